// A minimal MQTT 3.1.1 client for the comparison runs of the load generator: CONNECT/CONNACK,
// SUBSCRIBE/SUBACK, PUBLISH at QoS 0 and 1, PUBACK, PINGREQ/PINGRESP and DISCONNECT, on the
// load generator's Asio thread like the session clients. Only what the runs need; a packet it
// does not expect counts as a protocol error.
#pragma once

#include "bench/load/Connection.h"

#include <QByteArray>

#include <asio.hpp>

#include <array>
#include <deque>
#include <functional>
#include <memory>

namespace mqtt {

enum PacketType : uint8_t {
    Connect = 1,
    ConnAck = 2,
    Publish = 3,
    PubAck = 4,
    Subscribe = 8,
    SubAck = 9,
    PingReq = 12,
    PingResp = 13,
    Disconnect = 14,
};

// Remaining length: seven bits a byte, low bits first, the top bit set while more follow.
inline void appendLength(QByteArray& out, int length) {
    do {
        uint8_t b = uint8_t(length % 128);
        length /= 128;
        if (length > 0) b |= 0x80;
        out.append(char(b));
    } while (length > 0);
}

inline void appendU16(QByteArray& out, int v) {
    out.append(char((v >> 8) & 0xff));
    out.append(char(v & 0xff));
}

inline void appendString(QByteArray& out, const QByteArray& s) {
    appendU16(out, int(s.size()));
    out.append(s);
}

inline QByteArray packet(uint8_t typeAndFlags, const QByteArray& body) {
    QByteArray out;
    out.reserve(body.size() + 5);
    out.append(char(typeAndFlags));
    appendLength(out, int(body.size()));
    out.append(body);
    return out;
}

inline QByteArray connectPacket(const QByteArray& clientId, int keepAliveSeconds, bool cleanSession) {
    QByteArray body;
    appendString(body, QByteArrayLiteral("MQTT"));
    body.append(char(4));                          // protocol level 3.1.1
    body.append(char(cleanSession ? 0x02 : 0x00)); // no will, no user name, no password
    appendU16(body, keepAliveSeconds);
    appendString(body, clientId);
    return packet(Connect << 4, body);
}

struct Filter {
    QByteArray topic;
    int qos = 0;
};

inline QByteArray subscribePacket(quint16 id, const std::vector<Filter>& filters) {
    QByteArray body;
    appendU16(body, id);
    for (const Filter& f : filters) {
        appendString(body, f.topic);
        body.append(char(f.qos));
    }
    return packet(uint8_t(Subscribe << 4 | 0x02), body);
}

inline QByteArray publishPacket(const QByteArray& topic, const QByteArray& payload, int qos, quint16 id,
                                bool dup = false) {
    QByteArray body;
    appendString(body, topic);
    if (qos > 0) appendU16(body, id);
    body.append(payload);
    return packet(uint8_t(Publish << 4 | (dup ? 0x08 : 0) | (qos << 1)), body);
}

inline QByteArray pubAckPacket(quint16 id) {
    QByteArray body;
    appendU16(body, id);
    return packet(PubAck << 4, body);
}

inline QByteArray pingPacket() {
    return packet(PingReq << 4, {});
}
inline QByteArray disconnectPacket() {
    return packet(Disconnect << 4, {});
}

struct Message {
    QByteArray topic;
    QByteArray payload;
    int qos = 0;
    quint16 id = 0;
    bool dup = false;
};

// Splits a byte stream into packets. Returns the packets complete so far; a malformed length or
// an unknown packet sets error.
class Reader {
public:
    struct Packet {
        uint8_t header = 0;
        QByteArray body;
    };
    void feed(const char* data, size_t n) { m_buf.append(data, qsizetype(n)); }
    // False when no complete packet is buffered (or the stream is broken: see error()).
    bool next(Packet& p) {
        if (m_error || m_buf.size() - m_pos < 2) return false;
        int length = 0;
        int multiplier = 1;
        qsizetype i = m_pos + 1;
        for (int k = 0;; ++k) {
            if (k == 4) {
                m_error = true;
                return false;
            }
            if (i >= m_buf.size()) return false;
            const uint8_t b = uint8_t(m_buf[i++]);
            length += (b & 0x7f) * multiplier;
            multiplier *= 128;
            if (!(b & 0x80)) break;
        }
        if (m_buf.size() - i < length) return false;
        p.header = uint8_t(m_buf[m_pos]);
        p.body = m_buf.mid(i, length);
        m_pos = i + length;
        if (m_pos > 65536) {
            m_buf.remove(0, m_pos);
            m_pos = 0;
        }
        return true;
    }
    bool error() const { return m_error; }

private:
    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_error = false;
};

inline int readU16(const QByteArray& b, int at) {
    return (uint8_t(b[at]) << 8) | uint8_t(b[at + 1]);
}

// Decodes a PUBLISH packet; false when it is malformed.
inline bool decodePublish(uint8_t header, const QByteArray& body, Message* m) {
    m->qos = (header >> 1) & 0x03;
    m->dup = header & 0x08;
    if (body.size() < 2 || m->qos > 1) return false;
    const int topicLength = readU16(body, 0);
    int at = 2 + topicLength;
    if (body.size() < at + (m->qos > 0 ? 2 : 0)) return false;
    m->topic = body.mid(2, topicLength);
    m->id = 0;
    if (m->qos > 0) {
        m->id = quint16(readU16(body, at));
        at += 2;
    }
    m->payload = body.mid(at);
    return true;
}

// One client connection. Everything runs on the load generator's I/O thread.
class Client : public load::Connection {
public:
    using Connection::Connection;

    quint16 publish(const QByteArray& topic, const QByteArray& payload, int qos) {
        const quint16 id = qos > 0 ? nextId() : 0;
        send(publishPacket(topic, payload, qos, id));
        return id;
    }
    quint16 subscribe(const std::vector<Filter>& filters) {
        const quint16 id = nextId();
        send(subscribePacket(id, filters));
        return id;
    }

    std::function<void(Client&, bool accepted)> onConnAck;
    std::function<void(Client&, quint16 id, const QByteArray& codes)> onSubAck;
    std::function<void(Client&, const Message&)> onPublish; // a QoS 1 one is acknowledged before
    std::function<void(Client&, quint16 id)> onPubAck;
    int protocolErrors = 0;
    long pingResponses = 0;

private:
    quint16 nextId() {
        if (++m_lastId == 0) m_lastId = 1;
        return m_lastId;
    }
    void received(const char* data, size_t n) override {
        m_reader.feed(data, n);
        Reader::Packet p;
        while (m_reader.next(p))
            dispatch(p);
        if (m_reader.error()) ++protocolErrors;
    }
    void dispatch(const Reader::Packet& p) {
        switch (p.header >> 4) {
        case ConnAck:
            if (p.body.size() != 2) ++protocolErrors;
            if (onConnAck) onConnAck(*this, p.body.size() == 2 && p.body[1] == 0);
            break;
        case SubAck:
            if (p.body.size() < 3) {
                ++protocolErrors;
                break;
            }
            if (onSubAck) onSubAck(*this, quint16(readU16(p.body, 0)), p.body.mid(2));
            break;
        case Publish: {
            Message m;
            if (!decodePublish(p.header, p.body, &m)) {
                ++protocolErrors;
                break;
            }
            if (m.qos == 1) send(pubAckPacket(m.id));
            if (onPublish) onPublish(*this, m);
            break;
        }
        case PubAck:
            if (p.body.size() != 2) {
                ++protocolErrors;
                break;
            }
            if (onPubAck) onPubAck(*this, quint16(readU16(p.body, 0)));
            break;
        case PingResp:
            ++pingResponses;
            break;
        default:
            ++protocolErrors;
        }
    }

    quint16 m_lastId = 0;
    Reader m_reader;
};

} // namespace mqtt
