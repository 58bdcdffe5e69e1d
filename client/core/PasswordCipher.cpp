/*
 * Saved-password cipher: the text is padded with NULs to whole 8-byte blocks, each block is
 * encrypted alone with DES, and the result is written as hex. Decryption reverses these steps and
 * strips trailing NULs. The hex and GBK layers wrap the byte-level cores, and tryDESryStrHex turns
 * their CipherError into a false return.
 */
#include "client/core/PasswordCipher.h"

#include "client/core/Des.h"
#include "common/ShortString.h"

#include <cstring>

namespace {

// Only the first 8 bytes of a longer key count; a shorter key is filled out with zeros.
Des makeDes(const QByteArray& key) {
    std::array<uint8_t, 8> k{};
    std::memcpy(k.data(), key.constData(), size_t(qMin<qsizetype>(8, key.size())));
    return Des(k);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray encryptBytes(const QByteArray& text, const QByteArray& key) {
    if (text.isEmpty()) return {};
    // Decryption strips every trailing NUL, so such a text could not come back whole.
    if (text.endsWith('\0')) throw CipherError("Error: the last char is NULL char.");
    QByteArray padded = text;
    // Example: 10 bytes get 6 NULs, making two blocks of 16 bytes.
    if (padded.size() % 8) padded.append(QByteArray(8 - padded.size() % 8, '\0'));
    const Des des = makeDes(key);
    QByteArray out;
    out.reserve(padded.size());
    for (qsizetype i = 0; i < padded.size(); i += 8) {
        std::array<uint8_t, 8> block{};
        std::memcpy(block.data(), padded.constData() + i, 8);
        const auto c = des.encryptBlock(block);
        out.append(reinterpret_cast<const char*>(c.data()), 8);
    }
    return out;
}

QByteArray decryptBytes(const QByteArray& cipher, const QByteArray& key) {
    const Des des = makeDes(key);
    QByteArray out;
    // A trailing partial block is zero-filled, as the block buffer it would be read into.
    for (qsizetype i = 0; i < cipher.size(); i += 8) {
        std::array<uint8_t, 8> block{};
        std::memcpy(block.data(), cipher.constData() + i, size_t(qMin<qsizetype>(8, cipher.size() - i)));
        const auto p = des.decryptBlock(block);
        out.append(reinterpret_cast<const char*>(p.data()), 8);
    }
    while (out.endsWith('\0'))
        out.chop(1);
    return out;
}

QString encryptToHex(const QString& text, const QString& key) {
    return QString::fromLatin1(encryptBytes(gbk::encode(text), gbk::encode(key)).toHex());
}

QString decryptFromHex(const QString& hex, const QString& key) {
    const QByteArray h = hex.toLatin1();
    if (h.size() != hex.size()) throw CipherError("Error: not a Hex String");
    QByteArray bytes;
    // Each pair of digits becomes one byte, high digit first, in either case.
    for (qsizetype i = 0; i + 1 < h.size(); i += 2) {
        const int hi = hexValue(h[i]);
        const int lo = hexValue(h[i + 1]);
        if (hi < 0 || lo < 0) throw CipherError("Error: not a Hex String");
        bytes.append(char(hi * 16 + lo));
    }
    return gbk::decode(decryptBytes(bytes, gbk::encode(key)));
}

// result must point to a string; it is cleared when the input is rejected.
bool tryDESryStrHex(const QString& hex, const QString& key, QString* result) {
    try {
        *result = decryptFromHex(hex, key);
        return true;
    } catch (const CipherError&) {
        result->clear();
        return false;
    }
}
