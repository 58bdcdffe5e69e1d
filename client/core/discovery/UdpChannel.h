#pragma once

// One UDP socket of the client: direct, or relayed through a SOCKS5 proxy (UDP ASSOCIATE, with
// user name and password where the settings carry one). Datagrams come with their real length
// and their sender; through the relay the sender is the one the relay names. Used by the server
// sweep and the update download, each for as long as its work lasts.

#include "client/core/ClientSettings.h"

#include <QHostAddress>
#include <QObject>

class QUdpSocket;

class UdpChannel : public QObject {
    Q_OBJECT
public:
    explicit UdpChannel(QObject* parent = nullptr);
    ~UdpChannel() override;

    // Opens the socket on a free port; with a SOCKS5 proxy in the settings, through it (the other
    // proxy kinds carry no datagrams, so the socket goes direct). False with the reason in
    // errorText() when no socket could be had.
    bool open(const ProxySettings& proxy);
    void close();
    bool isOpen() const;
    bool viaProxy() const { return m_viaProxy; }
    quint16 localPort() const;
    QString errorText() const { return m_error; }

    // One datagram; false when it could not be sent.
    bool send(const QByteArray& datagram, const QHostAddress& to, quint16 port);

    // The largest datagram read; anything longer is dropped unread.
    static constexpr int MaxDatagram = 2048;

signals:
    void datagram(const QByteArray& data, const QHostAddress& from, quint16 port);

private:
    void readPending();

    QUdpSocket* m_socket = nullptr;
    bool m_viaProxy = false;
    QString m_error;
};

// The sender as a plain IPv4 address (an IPv4-mapped IPv6 sender included); null otherwise.
QHostAddress plainIPv4(const QHostAddress& address);
