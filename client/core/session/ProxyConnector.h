#pragma once

#include "client/core/ClientSettings.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;
class SessionClock;
class SessionTimer;

// Opens the session's TCP connection: directly, through a SOCKS4, SOCKS4A or SOCKS5 proxy
// (user/password authentication when a user name is set) or through an HTTP proxy tunnel
// (CONNECT). Direct and SOCKS try up to 3 times, 8 s each; the HTTP tunnel tries once.
class ProxyConnector : public QObject {
    Q_OBJECT
public:
    static constexpr int AttemptTimeoutMs = 8000;
    static constexpr int SocksAttempts = 3;

    ProxyConnector(SessionClock* clock, QObject* parent = nullptr);
    ~ProxyConnector() override;

    // Starts an attempt series on a new socket. Emits tcpConnected when the TCP connection (to
    // the server or to the proxy) is up, then established or failed exactly once.
    void start(const ProxySettings& proxy, const QString& host, quint16 port);
    void abort();
    bool isRunning() const { return m_running; }

    // After established: the connected socket, handed over to the caller (re-parented to it).
    QTcpSocket* takeSocket(QObject* newParent);

    // The exact tunnel request for host:port.
    static QByteArray httpConnectRequest(const QString& host, quint16 port);
    // Whether a proxy status line opens the tunnel ("HTTP/1.0 200" or "HTTP/1.1 200").
    static bool httpTunnelAccepted(const QByteArray& statusLine);

signals:
    void tcpConnected();
    void established();
    void failed(const QString& reason);

private:
    enum class Step {
        Idle,
        Resolving,
        TcpConnect,
        Socks4Reply,
        Socks5Method,
        Socks5Auth,
        Socks5ReplyHead,
        Socks5ReplyTail,
        HttpReply
    };
    void beginAttempt();
    void attemptFailed(const QString& reason);
    void onConnected();
    void onReadyRead();
    void onSocketError();
    void sendSocks4(const QByteArray& ipv4Bytes);
    void sendSocks5Connect();
    void finishOk();
    void cleanupSocket();

    SessionClock* m_clock;
    SessionTimer* m_timeout;
    QPointer<QTcpSocket> m_socket;
    ProxySettings m_proxy;
    QString m_host;
    quint16 m_port = 0;
    int m_attemptsLeft = 0;
    bool m_running = false;
    Step m_step = Step::Idle;
    int m_need = 0;
    QByteArray m_statusLine;
    int m_lookupId = -1;
};
