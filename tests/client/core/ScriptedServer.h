/*
 * Runs a QTcpServer on loopback with a port the OS picks. Each accepted socket gets an index in
 * arrival order, and a byte buffer at the same index in m_received collects everything that socket
 * sends. Tests call listen, read port(), wait with QTest::qWaitFor (which spins the event loop so
 * the readyRead handlers can run), then take bytes or send. An index of -1 in any accessor means
 * the most recent connection, and with echo on each chunk read is also written straight back.
 */
#pragma once

// A loopback TCP peer for client tests: accepts connections, collects what each sends and sends
// whatever the test scripts.

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class ScriptedServer : public QObject {
public:
    ScriptedServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can cover several queued sockets, so the loop drains them
            // all until nextPendingConnection returns null.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                m_clients.append(s);
                m_received.append(QByteArray());
                // The index is captured by value, so each socket appends to its own buffer however
                // many clients connect later.
                const int index = int(m_clients.size()) - 1;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, index] {
                    const QByteArray data = s->readAll();
                    m_received[index] += data;
                    if (m_echo) s->write(data);
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    // Echo server mode: every byte received is sent back.
    void setEcho(bool on) { m_echo = on; }

    int connectionCount() const { return int(m_clients.size()); }
    bool waitForConnections(int n, int ms = 20000) {
        return QTest::qWaitFor([&] { return connectionCount() >= n; }, ms);
    }
    QTcpSocket* client(int i = -1) const { return i < 0 ? m_clients.last().data() : m_clients[i].data(); }
    QByteArray& received(int i = -1) { return i < 0 ? m_received.last() : m_received[i]; }
    bool waitForBytes(int n, int i = -1, int ms = 20000) {
        // The connection count is checked before received(i) is called, so the buffer is never
        // indexed before connection i (or any connection, for -1) exists.
        return QTest::qWaitFor([&] { return connectionCount() > (i < 0 ? 0 : i) && received(i).size() >= n; },
                               ms);
    }
    // Takes the first n bytes received on connection i.
    QByteArray take(int n, int i = -1) {
        QByteArray& r = received(i);
        const QByteArray out = r.left(n);
        // Consumed bytes are removed, so the next take starts after them: take(4) on "abcdef"
        // returns "abcd" and leaves "ef".
        r.remove(0, n);
        return out;
    }
    void send(const QByteArray& bytes, int i = -1) {
        client(i)->write(bytes);
        client(i)->flush();
    }
    bool waitForClosed(int i = -1, int ms = 20000) {
        return QTest::qWaitFor(
            [&] {
                QTcpSocket* s = client(i);
                // The QPointer turns null once the socket is deleted, and that also counts as
                // closed.
                return !s || s->state() == QAbstractSocket::UnconnectedState;
            },
            ms);
    }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_clients;
    QList<QByteArray> m_received;
    bool m_echo = false;
};
