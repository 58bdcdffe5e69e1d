#pragma once

// Text on the wire is GBK. Short strings are a length byte followed by N bytes;
// long texts are a raw char array with a separate Integer length field.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

namespace gbk {

// Unicode -> GBK. Characters GBK cannot hold become '?'.
QByteArray encode(const QString& text);

// GBK -> Unicode, ending at the first NUL byte. Invalid sequences never crash; they decode to
// replacement characters.
QString decode(const char* data, int size);
inline QString decode(const QByteArray& bytes) {
    return decode(bytes.constData(), int(bytes.size()));
}

// Largest prefix length of `bytes` that is at most `maxBytes` long and ends on a character boundary,
// so a cut never leaves half a double-byte character behind.
int cutLength(const QByteArray& bytes, int maxBytes);

// encode() cut to at most maxBytes at a character boundary.
QByteArray encodeCut(const QString& text, int maxBytes);

} // namespace gbk

template <int N> struct ShortString {
    static_assert(N > 0 && N <= 255, "a short string holds at most 255 bytes");
    static constexpr int Capacity = N;

    uint8_t Len;
    char Data[N];

    void assign(const QString& text) {
        const QByteArray bytes = gbk::encodeCut(text, N);
        assignBytes(bytes.constData(), int(bytes.size()));
    }
    // Raw GBK bytes; cut to N at a character boundary.
    void assignBytes(const char* data, int size) {
        const int n = size <= 0 ? 0 : gbk::cutLength(QByteArray::fromRawData(data, size), N);
        std::memset(Data, 0, sizeof Data);
        if (n > 0) std::memcpy(Data, data, size_t(n));
        Len = uint8_t(n);
    }
    // Rebuilt from its own text: the length byte clamped to the capacity, a half character at the
    // end cut off, every byte after the text zeroed.
    void normalise() {
        char copy[N];
        const int n = size();
        std::memcpy(copy, Data, size_t(n));
        assignBytes(copy, n);
    }
    void clear() {
        Len = 0;
        std::memset(Data, 0, sizeof Data);
    }
    // Length byte clamped to the capacity: a peer may send any value.
    int size() const { return Len > N ? N : Len; }
    bool isEmpty() const { return size() == 0; }
    QByteArray bytes() const { return QByteArray(Data, size()); }
    QString toString() const { return gbk::decode(Data, size()); }

    ShortString& operator=(const QString& text) {
        assign(text);
        return *this;
    }
};

// Long text: a sender copies at most the array's size, cut at a character boundary, and sets
// Length to the bytes actually copied; the rest of the array is zeroed.
template <size_t N> void setLongText(char (&array)[N], int32_t& Length, const QString& text) {
    const QByteArray bytes = gbk::encodeCut(text, int(N));
    std::memset(array, 0, N);
    std::memcpy(array, bytes.constData(), size_t(bytes.size()));
    Length = int32_t(bytes.size());
}

// Receiver side: the first Length bytes, never more than the array holds, never negative.
template <size_t N> QString longText(const char (&array)[N], int32_t Length) {
    const int n = Length < 0 ? 0 : (Length > int32_t(N) ? int(N) : int(Length));
    return gbk::decode(array, n);
}
