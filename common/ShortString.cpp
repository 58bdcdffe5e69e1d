#include "common/ShortString.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace gbk {

QByteArray encode(const QString& text) {
    // One converter per thread: the converters are not thread-safe and opening one costs a look-up.
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString decode(const char* data, int size) {
    if (!data || size <= 0) return QString();
    // A NUL byte ends the text: it is never part of a GBK character, and stored text must not carry it.
    if (const void* nul = std::memchr(data, 0, size_t(size)))
        size = int(static_cast<const char*>(nul) - data);
    if (size == 0) return QString();
    thread_local QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(data, size));
}

int cutLength(const QByteArray& bytes, int maxBytes) {
    const int total = int(bytes.size());
    if (maxBytes <= 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int limit = total < maxBytes ? total : maxBytes;
    int pos = 0;
    // Walk whole characters; a lead byte whose trail bytes lie beyond the limit is left out.
    while (pos < limit) {
        int width = 1;
        if (p[pos] >= 0x81 && p[pos] <= 0xFE) {
            // GB18030 four-byte form: lead, digit, lead, digit; otherwise lead + trail.
            width = (pos + 1 < total && p[pos + 1] >= 0x30 && p[pos + 1] <= 0x39) ? 4 : 2;
        }
        if (pos + width > limit) break;
        pos += width;
    }
    return pos;
}

QByteArray encodeCut(const QString& text, int maxBytes) {
    QByteArray bytes = encode(text);
    bytes.truncate(cutLength(bytes, maxBytes));
    return bytes;
}

} // namespace gbk
