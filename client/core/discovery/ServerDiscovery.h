#pragma once

// Finding the server: one probe (the single byte skServer) to each address of the sweep on the
// server port, then a few seconds in which answers count. An answer counts only while a sweep
// runs, only from an address that was probed and from the server port, and only when it is the
// single byte skServer; anything else is dropped. The socket is closed when the sweep ends, so a
// late answer reaches nothing. What was found is only reported: the caller shows it, and keeps
// the server the user confirms.

#include "client/core/ClientSettings.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

class QTimer;
class UdpChannel;

namespace discovery {

// The port a fresh server installation listens on; a sweep uses it while none is configured.
inline constexpr quint16 DefaultServerPort = 3627;
// How long answers are taken after the probes went out.
inline constexpr int DefaultAnswerWindowMs = 3000;
// A configured range names at most this many addresses.
inline constexpr int MaxTargets = 1024;

// The sweep of an unconfigured client: 127.0.0.1, then the 255 addresses that share the first
// three numbers of localIp (x.y.z.1 to x.y.z.255). Without a usable local IPv4 address only the
// loopback address.
QList<QHostAddress> defaultTargets(const QString& localIp);

// A configured range, replacing the default sweep (tests and demonstrations keep it on loopback):
// comma-separated items, each "a.b.c.d", "a.b.c.d-e.f.g.h" or "a.b.c.d/nn" (nn 22 to 32).
// Nothing (and the reason) for a text that is not such a list or names more than MaxTargets.
std::optional<QList<QHostAddress>> parseRange(const QString& text, QString* error = nullptr);

// The configured range: the environment's VELMORA_DISCOVERY_RANGE, else the value "Range" of the
// group "Discovery" in the client's settings; empty when neither is set.
QString configuredRange(const ClientSettings& settings);

// What the next sweep probes: the configured range when there is one, else the default sweep.
std::optional<QList<QHostAddress>> sweepTargets(const ClientSettings& settings, QString* error = nullptr);

// The port a sweep probes: the configured server port, or DefaultServerPort while there is none.
quint16 sweepPort(const ClientSettings& settings);

// Whether one datagram that reached the sweep's socket is a server's answer: the single byte
// skServer, from the probed port, sent by an address of the sweep (IPv4, or IPv4 mapped into
// IPv6). The answering server's address as the sweep reports it; empty when the datagram does
// not count.
QString answeringServer(const QByteArray& data, const QHostAddress& from, quint16 fromPort,
                        const QSet<quint32>& probed, quint16 probedPort);

} // namespace discovery

class ServerDiscovery : public QObject {
    Q_OBJECT
public:
    explicit ServerDiscovery(QObject* parent = nullptr);
    ~ServerDiscovery() override;

    void setAnswerWindowMs(int ms) { m_windowMs = ms; }

    // Sends the probes and starts taking answers. False (and failed()) when no socket could be
    // opened; a probe that cannot be sent is skipped.
    bool start(const QList<QHostAddress>& targets, quint16 port, const ProxySettings& proxy = {});
    // Ends the sweep now: the socket is closed, nothing more counts.
    void stop();

    bool isRunning() const { return m_running; }
    // The servers that answered in this sweep, in the order their answers came.
    QStringList servers() const { return m_found; }
    int probesSent() const { return m_sent; }
    quint16 localPort() const;
    quint16 port() const { return m_port; }

signals:
    void serverFound(const QString& address);
    // The answer window is over (or stop() was called); servers() holds what was found.
    void finished();
    void failed(const QString& reason);

private:
    void onDatagram(const QByteArray& data, const QHostAddress& from, quint16 port);

    UdpChannel* m_channel = nullptr;
    QTimer* m_window = nullptr;
    QSet<quint32> m_probed;
    QStringList m_found;
    quint16 m_port = 0;
    int m_windowMs = discovery::DefaultAnswerWindowMs;
    int m_sent = 0;
    bool m_running = false;
};
