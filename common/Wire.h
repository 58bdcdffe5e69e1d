#pragma once

// A message is the code byte followed by the record's byte image; nothing else.

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T> QByteArray encodeRecord(const T& record) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>);
    return QByteArray(reinterpret_cast<const char*>(&record), qsizetype(sizeof(T)));
}

template <class T> QByteArray encodeMessage(uint8_t code, const T& record) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>);
    QByteArray out(qsizetype(1 + sizeof(T)), Qt::Uninitialized);
    out[0] = char(code);
    std::memcpy(out.data() + 1, &record, sizeof(T));
    return out;
}

// A code that travels alone.
inline QByteArray encodeMessage(uint8_t code) {
    return QByteArray(1, char(code));
}

// Zero-initialised record with as many bytes as both sides have.
template <class T> T decodeRecord(const char* data, size_t size) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>);
    T record{};
    if (data) std::memcpy(&record, data, std::min(size, sizeof(T)));
    return record;
}

template <class T> T decodeRecord(const QByteArray& bytes) {
    return decodeRecord<T>(bytes.constData(), size_t(bytes.size()));
}
