// What reaches the client's server sweep over UDP. The first input byte chooses:
//  - even: datagrams from any sender (IPv4, IPv6, IPv4 mapped into IPv6), any port, any bytes,
//    against a sweep of addresses and a port the input names, through the sweep's decision;
//  - odd: the rest is one datagram as a SOCKS5 UDP relay hands it over (relay header, then the
//    answer), sent on loopback by a relay played here to a real UDP channel associated through
//    it, and what the channel passes on goes through the sweep's decision.
// Checks: an answer counts exactly when it is the single byte skServer from the probed port of a
// probed address; the channel passes on only what a well-formed, unfragmented relay header
// carries, with that header's sender, and nothing longer than its largest datagram.

#include "client/core/discovery/ServerDiscovery.h"
#include "client/core/discovery/UdpChannel.h"
#include "common/CommandTable.h"
#include "fuzz/FuzzTarget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

const QByteArray kAnswer(1, char(skServer));

quint32 takeIPv4(FuzzInput& in) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | in.byte();
    return v;
}

quint16 takePort(FuzzInput& in) {
    const quint16 hi = in.byte();
    return quint16((hi << 8) | in.byte());
}

QHostAddress mappedIPv6(quint32 v4) {
    Q_IPV6ADDR a{};
    a[10] = a[11] = 0xFF;
    for (int i = 0; i < 4; ++i)
        a[12 + i] = quint8(v4 >> (24 - 8 * i));
    return QHostAddress(a);
}

void checkDecision(const QByteArray& data, const QHostAddress& from, quint16 port,
                   std::optional<quint32> senderV4, const QSet<quint32>& probed, quint16 probedPort) {
    const QString found = discovery::answeringServer(data, from, port, probed, probedPort);
    const bool counts = data == kAnswer && port == probedPort && senderV4 && probed.contains(*senderV4);
    if (found.isEmpty() == counts)
        std::fprintf(stderr, "from %s port %u (probed %u), %d bytes: found \"%s\"\n",
                     qPrintable(from.toString()), port, probedPort, int(data.size()), qPrintable(found));
    FUZZ_CHECK(found.isEmpty() == !counts);
    if (counts) {
        // Reported as the plain dotted address, whatever form the sender had.
        bool ok = false;
        FUZZ_CHECK(QHostAddress(found).toIPv4Address(&ok) == *senderV4 && ok);
        FUZZ_CHECK(found == QHostAddress(*senderV4).toString());
    }
}

// Datagrams from senders chosen by the input against a sweep chosen by the input.
void decide(FuzzInput& in) {
    QSet<quint32> probed;
    QList<quint32> probedList;
    const int count = in.byte() % 6;
    for (int i = 0; i < count; ++i) {
        const quint32 v = takeIPv4(in);
        probed.insert(v);
        probedList.append(v);
    }
    const quint16 probedPort = takePort(in);
    while (in.remaining() > 0) {
        const uint8_t kind = in.byte();
        std::optional<quint32> v4;
        QHostAddress from;
        const quint32 picked =
            probedList.isEmpty() ? takeIPv4(in) : probedList.at(in.byte() % probedList.size());
        switch (kind % 4) {
        case 0:
            v4 = takeIPv4(in);
            from = QHostAddress(*v4);
            break;
        case 1:
            v4 = picked;
            from = QHostAddress(*v4);
            break;
        case 2:
            v4 = picked;
            from = mappedIPv6(*v4);
            break;
        default: {
            Q_IPV6ADDR a{};
            for (auto& b : a.c)
                b = in.byte();
            from = QHostAddress(a);
            bool mapped = a[10] == 0xFF && a[11] == 0xFF;
            bool unspecified = true; // "::" is taken as 0.0.0.0
            for (int i = 0; i < 16; ++i) {
                if (i < 10) mapped = mapped && a[i] == 0;
                unspecified = unspecified && a[i] == 0;
            }
            if (mapped) v4 = (quint32(a[12]) << 24) | (quint32(a[13]) << 16) | (quint32(a[14]) << 8) | a[15];
            if (unspecified) v4 = 0;
            break;
        }
        }
        const quint16 port = (kind & 4) ? probedPort : takePort(in);
        const size_t length = (kind & 8) ? size_t(in.byte()) * 8 : in.byte() % 4;
        const char* bytes = reinterpret_cast<const char*>(in.here());
        const QByteArray data(bytes, qsizetype(in.take(length)));
        checkDecision(data, from, port, v4, probed, probedPort);
    }
}

// A SOCKS5 proxy on loopback that grants one UDP association and relays what it is told to: the
// control connection on a thread of its own (the channel opens its association blocking), the
// relay socket driven from here.
class Relay {
public:
    Relay() {
        m_control = socket(AF_INET, SOCK_STREAM, 0);
        m_udp = socket(AF_INET, SOCK_DGRAM, 0);
        FUZZ_CHECK(m_control >= 0 && m_udp >= 0);
        const sockaddr_in any = loopback(0);
        FUZZ_CHECK(bind(m_control, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0);
        FUZZ_CHECK(listen(m_control, 1) == 0);
        FUZZ_CHECK(bind(m_udp, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0);
        timeval wait{5, 0};
        setsockopt(m_udp, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::thread([this] { serveControl(); }).detach();

        ProxySettings proxy;
        proxy.ProxyCategory = pcSocks5;
        proxy.ProxyAddress = QStringLiteral("127.0.0.1");
        proxy.ProxyPort = portOf(m_control);
        const bool opened = channel.open(proxy);
        if (!opened) std::fprintf(stderr, "relay: %s\n", qPrintable(channel.errorText()));
        FUZZ_CHECK(opened && channel.viaProxy());

        // The probe goes out through the relay with the target in the header; its source is where
        // the relay sends answers.
        FUZZ_CHECK(
            channel.send(kAnswer, QHostAddress(QStringLiteral("127.0.0.3")), discovery::DefaultServerPort));
        char buf[64];
        socklen_t len = sizeof m_client;
        const ssize_t n = recvfrom(m_udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&m_client), &len);
        FUZZ_CHECK(n == 11);
        const char header[] = {0,
                               0,
                               0,
                               1,
                               127,
                               0,
                               0,
                               3,
                               char(discovery::DefaultServerPort >> 8),
                               char(discovery::DefaultServerPort & 0xff),
                               '<'};
        FUZZ_CHECK(std::memcmp(buf, header, sizeof header) == 0);

        QObject::connect(&channel, &UdpChannel::datagram,
                         [this](const QByteArray& data, const QHostAddress& from, quint16 port) {
                             received.append({data, from, port});
                         });
    }

    struct Datagram {
        QByteArray data;
        QHostAddress from;
        quint16 port;
    };

    // Hands `bytes` to the channel as a relayed datagram, then a marker datagram; returns what
    // the channel passed on before the marker.
    QList<Datagram> relay(const QByteArray& bytes) {
        received.clear();
        ++m_sequence;
        QByteArray marker("\x00\x00\x00\x01\x7f\x00\x00\xfe\x00\x01", 10);
        marker.append(reinterpret_cast<const char*>(&m_sequence), sizeof m_sequence);
        sendToClient(bytes);
        sendToClient(marker);
        const QDeadlineTimer deadline(5000);
        while (received.isEmpty() || received.last().data != marker.mid(10)) {
            FUZZ_CHECK(!deadline.hasExpired());
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        received.removeLast();
        return received;
    }

    UdpChannel channel;

private:
    static sockaddr_in loopback(quint16 port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }
    static quint16 portOf(int fd) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    static bool readExactly(int fd, char* to, size_t n) {
        while (n > 0) {
            const ssize_t k = recv(fd, to, n, 0);
            if (k <= 0) return false;
            to += k;
            n -= size_t(k);
        }
        return true;
    }
    void serveControl() {
        const int c = accept(m_control, nullptr, nullptr);
        if (c < 0) return;
        char b[262];
        // Greeting: version, methods; "no authentication".
        if (!readExactly(c, b, 2) || !readExactly(c, b + 2, quint8(b[1]))) return;
        send(c, "\x05\x00", 2, 0);
        // UDP ASSOCIATE with the client's address; granted at the relay socket.
        if (!readExactly(c, b, 4)) return;
        const size_t rest = b[3] == 1 ? 6 : b[3] == 4 ? 18 : 0;
        if (rest == 0 || !readExactly(c, b, rest)) return;
        const quint16 port = portOf(m_udp);
        const char reply[10] = {5, 0, 0, 1, 127, 0, 0, 1, char(port >> 8), char(port & 0xFF)};
        send(c, reply, sizeof reply, 0);
        while (recv(c, b, sizeof b, 0) > 0) {
        } // the association lasts as long as this connection
        close(c);
    }
    void sendToClient(const QByteArray& bytes) {
        FUZZ_CHECK(sendto(m_udp, bytes.constData(), size_t(bytes.size()), 0,
                          reinterpret_cast<const sockaddr*>(&m_client), sizeof m_client) == bytes.size());
    }

    int m_control = -1;
    int m_udp = -1;
    sockaddr_in m_client{};
    quint32 m_sequence = 0;
    QList<Datagram> received;
};

void relayed(const QByteArray& bytes) {
    static Relay* relay = new Relay;
    const QList<Relay::Datagram> passed = relay->relay(bytes);
    FUZZ_CHECK(passed.size() <= 1);
    const bool unfragmented = bytes.size() >= 3 && bytes.startsWith(QByteArray(3, '\0'));
    if (!unfragmented) FUZZ_CHECK(passed.isEmpty());
    // A well-formed IPv4 header: the sender it names, the bytes after it.
    const bool ipv4 = unfragmented && bytes.size() >= 10 && bytes.at(3) == 1;
    const qsizetype payload = bytes.size() - 10;
    if (ipv4) FUZZ_CHECK(passed.size() == (payload <= UdpChannel::MaxDatagram ? 1 : 0));

    QSet<quint32> probed;
    for (quint32 last = 1; last <= 8; ++last)
        probed.insert((127u << 24) | last);
    for (const Relay::Datagram& d : passed) {
        FUZZ_CHECK(d.data.size() <= UdpChannel::MaxDatagram);
        FUZZ_CHECK(bytes.endsWith(d.data));
        std::optional<quint32> v4;
        bool ok = false;
        const quint32 v = d.from.toIPv4Address(&ok);
        if (ok) v4 = v;
        if (ipv4) {
            const auto* h = reinterpret_cast<const quint8*>(bytes.constData());
            FUZZ_CHECK(v4 &&
                       *v4 == ((quint32(h[4]) << 24) | (quint32(h[5]) << 16) | (quint32(h[6]) << 8) | h[7]));
            FUZZ_CHECK(d.port == ((quint16(h[8]) << 8) | h[9]));
            FUZZ_CHECK(d.data == bytes.mid(10));
        }
        checkDecision(d.data, d.from, d.port, v4, probed, discovery::DefaultServerPort);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Qt's SOCKS5 engine says every header it skips; here that would be most of the output.
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;
    static int argc = 1;
    static char name[] = "fuzz_discovery_answers";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;

    FuzzInput in(data, size);
    if ((in.byte() & 1) == 0) {
        decide(in);
    } else {
        relayed(QByteArray(reinterpret_cast<const char*>(in.here()), qsizetype(in.remaining())));
    }
    return 0;
}
