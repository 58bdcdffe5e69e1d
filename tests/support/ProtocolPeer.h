#pragma once

#include "common/Global.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A scripted client for server tests: speaks the wire format byte for byte (code byte + the
// fixed record of the server-to-client table), blocking, without an event loop. Every call
// waits at most the given time.
class ProtocolPeer {
public:
    ProtocolPeer();
    ~ProtocolPeer();
    ProtocolPeer(const ProtocolPeer&) = delete;
    ProtocolPeer& operator=(const ProtocolPeer&) = delete;

    // receiveBufferBytes > 0 shrinks the kernel's receive buffer (a client that reads slowly).
    bool connectTo(quint16 port, int timeoutMs = 10000, int receiveBufferBytes = 0);
    // The local address the next connections come from (a loopback address 127.0.0.N stands
    // for another computer); empty: whatever the system picks.
    void setSourceAddress(const QString& address) { m_source = address; }
    void disconnect();
    // Ends the connection with a TCP reset (SO_LINGER 0), as when a client's program or computer
    // dies: whatever is unread or unsent is thrown away, no orderly close is sent.
    void reset();
    bool isConnected() const;

    bool sendRaw(const QByteArray& bytes);
    bool sendCode(uint8_t code) { return sendRaw(encodeMessage(code)); }
    template <class T> bool send(uint8_t code, const T& record) {
        return sendRaw(encodeMessage(code, record));
    }

    static TCBLogin loginRecord(const QString& name, const QString& password,
                                const QString& state = QStringLiteral("联机"), int32_t version = Ver);
    bool sendLogin(const QString& name, const QString& password,
                   const QString& state = QStringLiteral("联机"), int32_t version = Ver);

    struct LoginOutcome {
        TCBLoginResult result{};
        std::vector<Branch> branches;
        std::vector<Employee> employees;
        bool accepted() const { return result.IsLogin != 0; }
        // The row of the logged-in account.
        std::optional<Employee> row(const QString& loginName) const;
    };
    // Sends the login and reads the answer; an accepted login also reads the organisation
    // streams up to the account row with Current = Count. Frames after that stay queued.
    std::optional<LoginOutcome> login(const QString& name, const QString& password,
                                      const QString& state = QStringLiteral("联机"), int32_t version = Ver,
                                      int timeoutMs = 20000);

    // The next message, or none when nothing complete arrived in time.
    std::optional<Frame> next(int timeoutMs = 10000);
    // The next message with this code; others are dropped (kept in skipped()).
    std::optional<Frame> waitFor(uint8_t code, int timeoutMs = 10000);
    template <class T>
    std::optional<T> waitForRecord(uint8_t code, const std::function<bool(const T&)>& match,
                                   int timeoutMs = 10000);
    template <class T> std::optional<T> waitForRecord(uint8_t code, int timeoutMs = 10000) {
        return waitForRecord<T>(
            code, [](const T&) { return true; }, timeoutMs);
    }
    // Every message that arrives until nothing has come for quietMs.
    QList<Frame> collect(int quietMs = 500);
    const QList<Frame>& skipped() const { return m_skipped; }
    void clearSkipped() { m_skipped.clear(); }

    // True once the server has closed the connection.
    bool waitForClosed(int timeoutMs = 10000);
    // Bytes read so far.
    qint64 bytesReceived() const { return m_bytesReceived; }

private:
    bool readSome(int timeoutMs);

    std::unique_ptr<QTcpSocket> m_socket;
    QString m_source;
    Framer m_framer{Direction::ServerToClient};
    std::deque<Frame> m_ready;
    QList<Frame> m_skipped;
    qint64 m_bytesReceived = 0;
    bool m_closed = false;
};

template <class T>
std::optional<T> ProtocolPeer::waitForRecord(uint8_t code, const std::function<bool(const T&)>& match,
                                             int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0) return std::nullopt;
        auto frame = next(left);
        if (!frame) return std::nullopt;
        if (frame->code == code) {
            T record = decodeRecord<T>(frame->record);
            if (match(record)) return record;
        }
        m_skipped.append(*frame);
    }
}
