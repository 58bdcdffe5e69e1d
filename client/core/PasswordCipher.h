#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// The saved-password cipher: DES in ECB mode over the GBK bytes of the text, NUL padding to
// whole blocks, written as lower-case hex. The key is the DESKEY setting, NUL-padded to 8 bytes.
class CipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Byte-level cores. Throw CipherError with the texts "Error: the last char is NULL char."
// and "Error: not a Hex String".
QByteArray encryptBytes(const QByteArray& text, const QByteArray& key);
QByteArray decryptBytes(const QByteArray& cipher, const QByteArray& key);

// Text forms used for the stored password (GBK inside, hex outside).
QString encryptToHex(const QString& text, const QString& key);
QString decryptFromHex(const QString& hex, const QString& key);

// The non-throwing form for start-up: false (and an empty result) when the stored value
// is not valid hex.
bool tryDESryStrHex(const QString& hex, const QString& key, QString* result);
