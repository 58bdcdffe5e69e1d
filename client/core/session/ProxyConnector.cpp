#include "client/core/session/ProxyConnector.h"

#include "client/core/ClientHelpers.h"
#include "client/core/session/Clock.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcConnect, "velmora.client.connect")

namespace {

QByteArray portBytes(quint16 port) {
    QByteArray b;
    b.append(char(port >> 8));
    b.append(char(port & 0xff));
    return b;
}

QByteArray ipv4Bytes(const QString& dotted) {
    const quint32 v = QHostAddress(dotted).toIPv4Address();
    QByteArray b;
    b.append(char(v >> 24));
    b.append(char((v >> 16) & 0xff));
    b.append(char((v >> 8) & 0xff));
    b.append(char(v & 0xff));
    return b;
}

} // namespace

ProxyConnector::ProxyConnector(SessionClock* clock, QObject* parent)
    : QObject(parent), m_clock(clock ? clock : SystemClock::instance()) {
    m_timeout = m_clock->createTimer(this);
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(AttemptTimeoutMs);
    connect(m_timeout, &SessionTimer::timeout, this, [this] {
        if (m_running) attemptFailed(QStringLiteral("time-out"));
    });
}

ProxyConnector::~ProxyConnector() {
    cleanupSocket();
}

QByteArray ProxyConnector::httpConnectRequest(const QString& host, quint16 port) {
    return QStringLiteral("CONNECT %1:%2 HTTP/1.0\r\nHost: %1\r\n\r\n").arg(host).arg(port).toLatin1();
}

bool ProxyConnector::httpTunnelAccepted(const QByteArray& statusLine) {
    const QByteArray head = statusLine.left(12);
    // Nearly every proxy answers in HTTP/1.1; an opened tunnel is a tunnel in either version.
    return head == "HTTP/1.0 200" || head == "HTTP/1.1 200";
}

void ProxyConnector::start(const ProxySettings& proxy, const QString& host, quint16 port) {
    abort();
    m_proxy = proxy;
    m_host = host;
    m_port = port;
    m_attemptsLeft = proxy.ProxyCategory == pcHTTP ? 1 : SocksAttempts;
    m_running = true;
    beginAttempt();
}

void ProxyConnector::abort() {
    m_running = false;
    m_timeout->stop();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    cleanupSocket();
}

void ProxyConnector::cleanupSocket() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_step = Step::Idle;
}

QTcpSocket* ProxyConnector::takeSocket(QObject* newParent) {
    QTcpSocket* s = m_socket;
    if (s) {
        s->disconnect(this);
        s->setParent(newParent);
    }
    m_socket = nullptr;
    m_step = Step::Idle;
    return s;
}

void ProxyConnector::beginAttempt() {
    if (!m_running) return;
    cleanupSocket();
    m_statusLine.clear();
    m_socket = new QTcpSocket(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::connected, this, &ProxyConnector::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &ProxyConnector::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ProxyConnector::onSocketError);
    m_timeout->start();
    m_step = Step::TcpConnect;
    if (m_proxy.ProxyCategory == pcNone)
        m_socket->connectToHost(m_host, m_port);
    else
        m_socket->connectToHost(m_proxy.ProxyAddress, quint16(m_proxy.ProxyPort));
}

void ProxyConnector::attemptFailed(const QString& reason) {
    qCInfo(lcConnect) << "connection attempt failed:" << reason;
    m_timeout->stop();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    cleanupSocket();
    if (!m_running) return;
    if (--m_attemptsLeft > 0) {
        QMetaObject::invokeMethod(this, &ProxyConnector::beginAttempt, Qt::QueuedConnection);
        return;
    }
    m_running = false;
    emit failed(reason);
}

void ProxyConnector::onSocketError() {
    if (m_running && m_step != Step::Idle)
        attemptFailed(m_socket ? m_socket->errorString() : QStringLiteral("socket error"));
}

void ProxyConnector::onConnected() {
    emit tcpConnected();
    if (!m_running || !m_socket) return;
    switch (m_proxy.ProxyCategory) {
    case pcNone:
        finishOk();
        return;
    case pcHTTP:
        m_step = Step::HttpReply;
        m_socket->write(httpConnectRequest(m_host, m_port));
        return;
    case pcSocks5: {
        m_step = Step::Socks5Method;
        QByteArray greet;
        greet.append(char(5));
        greet.append(char(1));
        greet.append(char(m_proxy.ProxyUsername.isEmpty() ? 0 : 2));
        m_socket->write(greet);
        return;
    }
    case pcSocks4:
    case pcSocks4A:
        if (isDottedIPv4(m_host)) {
            sendSocks4(ipv4Bytes(m_host));
        } else if (m_proxy.ProxyCategory == pcSocks4A) {
            // 0.0.0.1 tells the proxy that the name follows the user id.
            sendSocks4(QByteArray("\0\0\0\1", 4));
        } else {
            m_step = Step::Resolving;
            m_lookupId = QHostInfo::lookupHost(m_host, this, [this](const QHostInfo& info) {
                m_lookupId = -1;
                if (!m_running || m_step != Step::Resolving) return;
                for (const QHostAddress& a : info.addresses())
                    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                        sendSocks4(ipv4Bytes(a.toString()));
                        return;
                    }
                attemptFailed(QStringLiteral("target name does not resolve"));
            });
        }
        return;
    }
}

void ProxyConnector::sendSocks4(const QByteArray& ip) {
    QByteArray req;
    req.append(char(4));
    req.append(char(1));
    req.append(portBytes(m_port));
    req.append(ip);
    req.append(m_proxy.ProxyUsername.toUtf8());
    req.append('\0');
    if (ip.startsWith(QByteArray("\0\0\0", 3))) {
        req.append(m_host.toUtf8());
        req.append('\0');
    }
    m_step = Step::Socks4Reply;
    m_socket->write(req);
}

void ProxyConnector::sendSocks5Connect() {
    QByteArray req;
    req.append(char(5));
    req.append(char(1));
    req.append(char(0));
    if (isDottedIPv4(m_host)) {
        req.append(char(1));
        req.append(ipv4Bytes(m_host));
    } else {
        const QByteArray name = m_host.toUtf8().left(255);
        req.append(char(3));
        req.append(char(name.size()));
        req.append(name);
    }
    req.append(portBytes(m_port));
    m_step = Step::Socks5ReplyHead;
    m_socket->write(req);
}

void ProxyConnector::onReadyRead() {
    while (m_running && m_socket) {
        const qint64 avail = m_socket->bytesAvailable();
        switch (m_step) {
        case Step::Socks4Reply: {
            if (avail < 8) return;
            const QByteArray r = m_socket->read(8);
            if (quint8(r[1]) != 90)
                return attemptFailed(QStringLiteral("SOCKS4 request refused (%1)").arg(quint8(r[1])));
            return finishOk();
        }
        case Step::Socks5Method: {
            if (avail < 2) return;
            const QByteArray r = m_socket->read(2);
            if (r[0] != 5) return attemptFailed(QStringLiteral("not a SOCKS5 proxy"));
            if (r[1] == 0 && m_proxy.ProxyUsername.isEmpty()) {
                sendSocks5Connect();
                continue;
            }
            if (r[1] == 2 && !m_proxy.ProxyUsername.isEmpty()) {
                const QByteArray user = m_proxy.ProxyUsername.toUtf8().left(255);
                const QByteArray pass = m_proxy.ProxyPassword.toUtf8().left(255);
                QByteArray auth;
                auth.append(char(1));
                auth.append(char(user.size()));
                auth.append(user);
                auth.append(char(pass.size()));
                auth.append(pass);
                m_step = Step::Socks5Auth;
                m_socket->write(auth);
                continue;
            }
            return attemptFailed(QStringLiteral("SOCKS5 proxy offers no usable method"));
        }
        case Step::Socks5Auth: {
            if (avail < 2) return;
            const QByteArray r = m_socket->read(2);
            if (r[1] != 0) return attemptFailed(QStringLiteral("SOCKS5 authentication refused"));
            sendSocks5Connect();
            continue;
        }
        case Step::Socks5ReplyHead: {
            if (avail < 5) return;
            const QByteArray head = m_socket->peek(5);
            if (head[0] != 5 || head[1] != 0)
                return attemptFailed(QStringLiteral("SOCKS5 request refused (%1)").arg(quint8(head[1])));
            const int atyp = quint8(head[3]);
            if (atyp == 1)
                m_need = 4 + 4 + 2;
            else if (atyp == 4)
                m_need = 4 + 16 + 2;
            else if (atyp == 3)
                m_need = 4 + 1 + quint8(head[4]) + 2;
            else
                return attemptFailed(QStringLiteral("SOCKS5 reply malformed"));
            m_step = Step::Socks5ReplyTail;
            continue;
        }
        case Step::Socks5ReplyTail:
            if (avail < m_need) return;
            m_socket->read(m_need);
            return finishOk();
        case Step::HttpReply: {
            if (!m_socket->canReadLine()) {
                if (avail > 16384) return attemptFailed(QStringLiteral("HTTP proxy answer too long"));
                return;
            }
            const QByteArray line = m_socket->readLine();
            if (m_statusLine.isNull()) {
                m_statusLine = line.isEmpty() ? QByteArray("") : line;
                continue;
            }
            if (line == "\r\n" || line == "\n") {
                if (!httpTunnelAccepted(m_statusLine))
                    return attemptFailed(QStringLiteral("HTTP proxy refused: ") +
                                         QString::fromLatin1(m_statusLine.trimmed()));
                return finishOk();
            }
            continue;
        }
        default:
            return;
        }
    }
}

void ProxyConnector::finishOk() {
    m_timeout->stop();
    m_running = false;
    m_step = Step::Idle;
    if (m_socket) m_socket->disconnect(this);
    emit established();
}
