/*
 * Finds servers by sending a one-byte skServer probe over UDP to a list of IPv4 addresses and
 * collecting each address that answers with that same byte from the probed port. The target list
 * comes from an environment variable, else a settings value, else loopback plus the local /24.
 * start resets the state, opens a UdpChannel and sends every probe; a single-shot timer then ends
 * the listening window by calling stop, which closes the channel and emits finished once per run.
 */
#include "client/core/discovery/ServerDiscovery.h"

#include "client/core/ClientHelpers.h"
#include "client/core/discovery/UdpChannel.h"
#include "common/CommandTable.h"

#include <QSettings>
#include <QTimer>

namespace discovery {

namespace {

// Only dotted-quad text is accepted; the result is the address as a host-order number.
std::optional<quint32> ipv4(const QString& text) {
    const QString t = text.trimmed();
    if (!isDottedIPv4(t)) return std::nullopt;
    bool ok = false;
    const quint32 v = QHostAddress(t).toIPv4Address(&ok);
    if (!ok) return std::nullopt;
    return v;
}

} // namespace

QList<QHostAddress> defaultTargets(const QString& localIp) {
    QList<QHostAddress> out{QHostAddress(QStringLiteral("127.0.0.1"))};
    const auto local = ipv4(localIp);
    if (!local) return out;
    const quint32 prefix = *local & 0xFFFFFF00u;
    for (quint32 i = 1; i <= 255; ++i)
        out.append(QHostAddress(prefix | i));
    return out;
}

std::optional<QList<QHostAddress>> parseRange(const QString& text, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<QList<QHostAddress>> {
        if (error) *error = why;
        return std::nullopt;
    };
    QList<QHostAddress> out;
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (items.isEmpty()) return fail(QStringLiteral("查找范围为空"));
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        quint32 first = 0, last = 0;
        if (item.contains(QLatin1Char('-'))) {
            const auto a = ipv4(item.section(QLatin1Char('-'), 0, 0));
            const auto b = ipv4(item.section(QLatin1Char('-'), 1));
            // section(1) takes everything after the first '-', so a second '-' makes the end
            // unparseable; an end below the start also fails.
            if (!a || !b || *b < *a) return fail(QStringLiteral("查找范围无效：%1").arg(item));
            first = *a;
            last = *b;
        } else if (item.contains(QLatin1Char('/'))) {
            const auto a = ipv4(item.section(QLatin1Char('/'), 0, 0));
            bool ok = false;
            const int bits = item.section(QLatin1Char('/'), 1).toInt(&ok);
            // Prefix lengths from 22 to 32 keep one block at 1024 addresses or fewer.
            if (!a || !ok || bits < 22 || bits > 32)
                return fail(QStringLiteral("查找范围无效：%1").arg(item));
            const quint32 mask = bits == 32 ? 0xFFFFFFFFu : ~((1u << (32 - bits)) - 1u);
            first = *a & mask;
            last = first | ~mask;
        } else {
            const auto a = ipv4(item);
            if (!a) return fail(QStringLiteral("查找范围无效：%1").arg(item));
            first = last = *a;
        }
        // Counts the addresses already collected from earlier items, in 64 bits so that it cannot
        // overflow; an address repeated across items is added twice.
        if (qint64(last) - qint64(first) + 1 + out.size() > MaxTargets)
            return fail(QStringLiteral("查找范围过大（最多 %1 个地址）").arg(MaxTargets));
        for (quint64 v = first; v <= last; ++v)
            out.append(QHostAddress(quint32(v)));
    }
    return out;
}

QString configuredRange(const ClientSettings& settings) {
    // The environment variable takes precedence over the Discovery/Range setting; a store that
    // cannot be opened gives an empty range.
    const QString env = qEnvironmentVariable("VELMORA_DISCOVERY_RANGE").trimmed();
    if (!env.isEmpty()) return env;
    const auto store = settings.openStore();
    return store ? store->value(QStringLiteral("Discovery/Range")).toString().trimmed() : QString();
}

std::optional<QList<QHostAddress>> sweepTargets(const ClientSettings& settings, QString* error) {
    const QString range = configuredRange(settings);
    // A configured range that does not parse returns nullopt with the error and does not fall back
    // to the default targets.
    if (!range.isEmpty()) return parseRange(range, error);
    return defaultTargets(hostIPv4());
}

quint16 sweepPort(const ClientSettings& settings) {
    // A port outside 1 to 65535 falls back to DefaultServerPort.
    return settings.ServerPort > 0 && settings.ServerPort <= 65535 ? quint16(settings.ServerPort)
                                                                   : DefaultServerPort;
}

QString answeringServer(const QByteArray& data, const QHostAddress& from, quint16 fromPort,
                        const QSet<quint32>& probed, quint16 probedPort) {
    // A reply counts only if it is exactly the skServer byte, it comes from the probed port and
    // its sender is one of the probed addresses.
    if (data.size() != 1 || quint8(data.at(0)) != skServer) return {};
    if (fromPort != probedPort) return {};
    const QHostAddress sender = plainIPv4(from);
    if (sender.isNull() || !probed.contains(sender.toIPv4Address())) return {};
    return sender.toString();
}

} // namespace discovery

ServerDiscovery::ServerDiscovery(QObject* parent) : QObject(parent) {
    m_window = new QTimer(this);
    m_window->setSingleShot(true);
    connect(m_window, &QTimer::timeout, this, &ServerDiscovery::stop);
}

ServerDiscovery::~ServerDiscovery() {
    // The destructor does not go through stop, so no finished is emitted; the channel is deleted
    // at once.
    m_running = false;
    delete m_channel;
}

quint16 ServerDiscovery::localPort() const {
    return m_channel ? m_channel->localPort() : 0;
}

bool ServerDiscovery::start(const QList<QHostAddress>& targets, quint16 port, const ProxySettings& proxy) {
    // Ends any previous run first, which emits finished for it if that run was still going.
    stop();
    m_found.clear();
    m_probed.clear();
    m_sent = 0;
    m_port = port;
    m_channel = new UdpChannel(this);
    // On failure the channel is dropped and failed is emitted; m_running stays false, so no
    // finished follows.
    if (!m_channel->open(proxy)) {
        const QString why = m_channel->errorText();
        delete m_channel;
        m_channel = nullptr;
        emit failed(why);
        return false;
    }
    connect(m_channel, &UdpChannel::datagram, this, &ServerDiscovery::onDatagram);
    m_running = true;
    const QByteArray probe(1, char(skServer));
    for (const QHostAddress& target : targets) {
        const QHostAddress a = plainIPv4(target);
        if (a.isNull()) continue;
        m_probed.insert(a.toIPv4Address());
        // Every valid target is recorded as probed, but m_sent counts only the sends that
        // succeeded.
        if (m_channel->send(probe, a, port)) ++m_sent;
    }
    m_window->start(m_windowMs);
    return true;
}

void ServerDiscovery::stop() {
    m_window->stop();
    if (m_channel) {
        m_channel->close();
        // deleteLater rather than delete, since stop can be reached while the channel is still
        // emitting, through a serverFound handler.
        m_channel->deleteLater();
        m_channel = nullptr;
    }
    // Only an active run emits finished, so calling stop again does nothing more.
    if (!m_running) return;
    m_running = false;
    emit finished();
}

void ServerDiscovery::onDatagram(const QByteArray& data, const QHostAddress& from, quint16 port) {
    if (!m_running) return;
    const QString address = discovery::answeringServer(data, from, port, m_probed, m_port);
    // An address that answers twice is reported only once; m_found keeps the order of first
    // answers.
    if (address.isEmpty() || m_found.contains(address)) return;
    m_found.append(address);
    emit serverFound(address);
}
