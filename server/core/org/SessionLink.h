#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// What the organisation registry knows of a logged-in account's connection.
// Implemented by the session layer.
class SessionLink {
public:
    virtual ~SessionLink() = default;
    virtual quint64 sessionId() const = 0;
    virtual void send(uint8_t code, const QByteArray& record, int pauseAfterMs = 0) = 0;
    virtual void close() = 0;
    virtual QString peerAddress() const = 0;
    virtual int peerPort() const = 0;
};
