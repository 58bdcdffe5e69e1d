/*
 * Buffers incoming bytes and hands out one message per next() call: a code byte, then as many
 * record bytes as the command table gives for that code in this direction; m_pos marks the first
 * byte not yet taken.
 */
#include "common/Framer.h"

Framer::Framer(Direction incoming) : m_direction(incoming) {}

void Framer::feed(const char* data, size_t size) {
    if (!data || size == 0) return;
    // Drop what was taken before growing, so a long session never accumulates old bytes.
    if (m_pos > 0 && (m_pos == size_t(m_buffer.size()) || m_pos >= 4096)) {
        m_buffer.remove(0, qsizetype(m_pos));
        m_pos = 0;
    }
    m_buffer.append(data, qsizetype(size));
}

Framer::Result Framer::next(Frame& frame) {
    if (pending() == 0) return Result::NeedMore;
    const uint8_t code = uint8_t(m_buffer.at(qsizetype(m_pos)));
    const int size = recordSize(m_direction, code);
    if (size < 0) {
        ++m_pos;
        frame.code = code;
        frame.record.clear();
        return Result::UnknownCode;
    }
    // Nothing is consumed until the whole record is there, so the same code is read again after
    // the next feed.
    if (pending() < size_t(1 + size)) return Result::NeedMore;
    frame.code = code;
    frame.record = m_buffer.mid(qsizetype(m_pos + 1), size);
    m_pos += size_t(1 + size);
    return Result::Frame;
}

void Framer::clear() {
    m_buffer.clear();
    m_pos = 0;
}
