#pragma once

#include "common/ExtensionRecords.h"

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
    // The extensions agreed with this connection's client at login (none for a client that
    // speaks only the original records).
    virtual ExtensionSet extensions() const { return 0; }
    // After `afterMs`, queues `lastMessage` (code byte included) and closes the connection once
    // everything queued is written.
    virtual void closeAfter(const QByteArray& lastMessage, int afterMs) {
        (void)afterMs;
        send(uint8_t(lastMessage.at(0)), lastMessage.mid(1));
        close();
    }
};
