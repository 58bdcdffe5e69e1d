#pragma once

// Peers for the client's UDP tests, all on loopback: the server's own UDP responder on an I/O
// thread of its own, and a link that loses, repeats or delays datagrams between a client and it.

#include "server/core/udp/UdpServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

#include <asio.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

// The server's UDP responder (the one velmora-server runs), with its usual limits unless told.
class Responder {
public:
    Responder() = default;
    ~Responder() { stop(); }

    bool start(const QString& address, quint16 port, const QString& updateFile, UdpOptions options = {}) {
        options.updateFile = updateFile;
        m_server = std::make_unique<UdpServer>(m_io, options);
        QString error;
        if (!m_server->start(asio::ip::make_address(address.toStdString()), port, &error)) {
            qWarning() << "responder" << address << port << error;
            m_server.reset();
            return false;
        }
        m_work.emplace(asio::make_work_guard(m_io));
        m_thread = std::thread([this] { m_io.run(); });
        return true;
    }
    void stop() {
        if (m_server) m_server->stop();
        m_server.reset();
        m_work.reset();
        m_io.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    quint16 port() const { return m_server ? m_server->port() : 0; }

private:
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::thread m_thread;
    std::unique_ptr<UdpServer> m_server;
};

// Stands between one client and a server: the client talks to this link's port, the link talks
// to the server from a port of its own. The filters decide per datagram: how many copies go on
// (0 = lost).
class LossyLink : public QObject {
public:
    using Filter = std::function<int(const QByteArray& datagram, int index)>;

    bool start(quint16 serverPort) {
        m_serverPort = serverPort;
        if (!m_front.bind(QHostAddress::LocalHost, 0) || !m_back.bind(QHostAddress::LocalHost, 0))
            return false;
        connect(&m_front, &QUdpSocket::readyRead, this, [this] {
            while (m_front.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_front.receiveDatagram();
                m_client = d.senderAddress();
                m_clientPort = quint16(d.senderPort());
                const int copies = requests ? requests(d.data(), m_requestCount) : 1;
                ++m_requestCount;
                for (int i = 0; i < copies; ++i)
                    m_back.writeDatagram(d.data(), QHostAddress::LocalHost, m_serverPort);
            }
        });
        connect(&m_back, &QUdpSocket::readyRead, this, [this] {
            while (m_back.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_back.receiveDatagram();
                const int copies = answers ? answers(d.data(), m_answerCount) : 1;
                ++m_answerCount;
                for (int i = 0; i < copies; ++i)
                    m_front.writeDatagram(d.data(), m_client, m_clientPort);
            }
        });
        return true;
    }
    quint16 port() const { return m_front.localPort(); }
    int requestCount() const { return m_requestCount; }
    int answerCount() const { return m_answerCount; }

    Filter requests;
    Filter answers;

private:
    QUdpSocket m_front, m_back;
    quint16 m_serverPort = 0;
    QHostAddress m_client;
    quint16 m_clientPort = 0;
    int m_requestCount = 0;
    int m_answerCount = 0;
};
