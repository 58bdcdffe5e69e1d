/*
 * Wraps one QUdpSocket that open() creates, bound to a free IPv4 port and either direct or relayed
 * through a SOCKS5 proxy; close() discards it, and the destructor calls close() too. While the
 * socket is open, readPending() turns each waiting datagram of acceptable size into the datagram
 * signal, and send() writes one datagram. plainIPv4() is a free helper that reduces a sender
 * address to plain IPv4.
 */
#include "client/core/discovery/UdpChannel.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

UdpChannel::UdpChannel(QObject* parent) : QObject(parent) {}

UdpChannel::~UdpChannel() {
    close();
}

bool UdpChannel::open(const ProxySettings& proxy) {
    // Reopening drops any earlier socket first, and the old reason is cleared so errorText() only
    // tells about this attempt.
    close();
    m_error.clear();
    m_socket = new QUdpSocket(this);
    m_viaProxy = proxy.ProxyCategory == pcSocks5;
    if (m_viaProxy) {
        // RFC 1929 carries each of user name and password in at most 255 bytes.
        if (proxy.ProxyUsername.toUtf8().size() > 255 || proxy.ProxyPassword.toUtf8().size() > 255) {
            m_error = QStringLiteral("代理服务器的用户名或密码过长");
            close();
            return false;
        }
        QNetworkProxy p(QNetworkProxy::Socks5Proxy, proxy.ProxyAddress, quint16(proxy.ProxyPort));
        // Credentials go to the proxy only when a user name is given; a blank or all-space name
        // means the proxy is asked without authentication.
        if (!proxy.ProxyUsername.trimmed().isEmpty()) {
            p.setUser(proxy.ProxyUsername);
            p.setPassword(proxy.ProxyPassword);
        }
        m_socket->setProxy(p);
    } else {
        m_socket->setProxy(QNetworkProxy::NoProxy);
    }
    if (!m_socket->bind(QHostAddress::AnyIPv4, 0)) {
        m_error = m_viaProxy
                      ? QStringLiteral("无法通过代理服务器收发UDP数据：%1").arg(m_socket->errorString())
                      : QStringLiteral("初始化套接字发生错误：%1").arg(m_socket->errorString());
        close();
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpChannel::readPending);
    return true;
}

void UdpChannel::close() {
    if (!m_socket) return;
    // Disconnecting before deleteLater() stops readPending() from running for a socket that is
    // already on its way out.
    m_socket->disconnect(this);
    m_socket->close();
    m_socket->deleteLater();
    m_socket = nullptr;
}

bool UdpChannel::isOpen() const {
    return m_socket && m_socket->state() == QAbstractSocket::BoundState;
}

quint16 UdpChannel::localPort() const {
    return m_socket ? m_socket->localPort() : 0;
}

bool UdpChannel::send(const QByteArray& datagram, const QHostAddress& to, quint16 port) {
    if (!isOpen() || to.isNull() || port == 0) return false;
    // A write that sends fewer bytes than the datagram holds counts as a failure too.
    return m_socket->writeDatagram(datagram, to, port) == datagram.size();
}

void UdpChannel::readPending() {
    // The socket may be closed by a handler of the signal below.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        // A negative size means the pending datagram could not be sized; it, like any datagram
        // over MaxDatagram, is read into nothing so the loop moves on to the next one.
        if (size < 0 || size > MaxDatagram) {
            m_socket->readDatagram(nullptr, 0); // dropped unread
            continue;
        }
        const QNetworkDatagram d = m_socket->receiveDatagram(MaxDatagram);
        if (!d.isValid()) continue;
        emit datagram(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
}

QHostAddress plainIPv4(const QHostAddress& address) {
    bool ok = false;
    // ok is set for IPv4 and for IPv4-mapped IPv6 addresses, and both come back as the same plain
    // IPv4 address.
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : QHostAddress();
}
