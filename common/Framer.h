#pragma once

// Cuts a TCP byte stream into messages by the command table: partial reads, several messages per
// read and records split across reads are all fine.

#include "common/CommandTable.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

struct Frame {
    uint8_t code = 0;
    QByteArray record;
};

class Framer {
public:
    enum class Result {
        Frame,       // a complete message was taken
        NeedMore,    // wait for more bytes
        UnknownCode, // the next byte is no code of the incoming direction; it has been consumed and is
                     // reported in Frame::code (a client goes on, a server closes the connection)
    };

    explicit Framer(Direction incoming);

    void feed(const char* data, size_t size);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), size_t(bytes.size())); }

    Result next(Frame& frame);

    Direction direction() const { return m_direction; }
    // Bytes fed but not yet taken.
    size_t pending() const { return size_t(m_buffer.size()) - m_pos; }
    void clear();

private:
    Direction m_direction;
    QByteArray m_buffer;
    size_t m_pos = 0;
};
