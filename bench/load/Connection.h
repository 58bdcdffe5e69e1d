// One TCP connection of a load generator, on its Asio I/O thread: connect to the loopback
// server (optionally from a loopback address of its own), queued writes, and a read loop that
// hands every chunk to the protocol's reader. The session client, the MQTT client and the storm
// client are this plus their own reader.
#pragma once

#include <QByteArray>

#include <asio.hpp>

#include <array>
#include <deque>
#include <functional>
#include <memory>

namespace load {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::io_context& io, int index) : m_socket(io), m_index(index) {}
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to the loopback server and starts reading; done(false) when it was refused.
    void connect(quint16 port, std::function<void(bool)> done) {
        auto self = shared_from_this();
        m_socket.async_connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port),
                               [self, done](const asio::error_code& ec) {
                                   if (!ec) {
                                       asio::error_code e2;
                                       self->m_socket.set_option(asio::ip::tcp::no_delay(true), e2);
                                       self->read();
                                   }
                                   done(!ec);
                               });
    }

    // Connects from `source` and writes `first` at once, as an office PC does: on loopback the
    // connection is up as soon as connect() returns, and a login fits the socket's buffer.
    // Then reads asynchronously. False when any step failed.
    bool connectFrom(const asio::ip::address_v4& source, quint16 port, const QByteArray& first) {
        asio::error_code ec;
        m_socket.open(asio::ip::tcp::v4(), ec);
        if (!ec) m_socket.bind(asio::ip::tcp::endpoint(source, 0), ec);
        if (!ec) m_socket.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
        if (!ec) m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
        if (!ec) asio::write(m_socket, asio::buffer(first.constData(), size_t(first.size())), ec);
        if (ec) return false;
        read();
        return true;
    }

    void send(QByteArray bytes) {
        const bool idle = m_out.empty();
        m_out.push_back(std::move(bytes));
        if (idle) write();
    }

    void close() {
        asio::error_code ec;
        m_socket.close(ec);
    }

    int index() const { return m_index; }
    bool closed = false; // the peer closed the connection or it failed

protected:
    // Bytes as they came; called on the I/O thread.
    virtual void received(const char* data, size_t n) = 0;

private:
    void read() {
        auto self = shared_from_this();
        m_socket.async_read_some(asio::buffer(m_buf), [self](const asio::error_code& ec, size_t n) {
            if (ec) {
                self->closed = true;
                return;
            }
            self->received(self->m_buf.data(), n);
            self->read();
        });
    }
    void write() {
        auto self = shared_from_this();
        asio::async_write(m_socket, asio::buffer(m_out.front().constData(), size_t(m_out.front().size())),
                          [self](const asio::error_code& ec, size_t) {
                              self->m_out.pop_front();
                              if (!ec && !self->m_out.empty()) self->write();
                          });
    }

    asio::ip::tcp::socket m_socket;
    int m_index;
    std::array<char, 16384> m_buf{};
    std::deque<QByteArray> m_out;
};

} // namespace load
