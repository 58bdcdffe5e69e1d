#pragma once

#include "common/Framer.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

// Cuts the server's byte stream into whole records, in order. A heartbeat echo (the code byte
// alone) only calls the echo callback; a byte that is no server-to-client code is skipped alone.
class FrameReader {
public:
    using FrameHandler = std::function<void(uint8_t code, const QByteArray& record)>;
    using EchoHandler = std::function<void()>;

    FrameReader(FrameHandler onFrame, EchoHandler onEcho);

    // Feeds received bytes; handlers run for every complete message before feed returns.
    // Handlers may call reset() (e.g. a logout inside a handler): the rest is then dropped.
    void feed(const QByteArray& bytes);
    void reset();
    int pendingBytes() const { return int(m_framer.pending()); }
    quint64 skippedBytes() const { return m_skipped; }

private:
    FrameHandler m_onFrame;
    EchoHandler m_onEcho;
    Framer m_framer;
    quint64 m_skipped = 0;
    quint64 m_generation = 0;
};
