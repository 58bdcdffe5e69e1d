/*
 * Checks the block cipher in Des against known-answer rows in both directions, then the
 * PasswordCipher helpers built on it. The helper tests cover hex output length and case, round
 * trips, how a short key is padded, and the errors raised. The helpers block and toHex convert
 * between 16-digit hex text and 8-byte blocks, which is how every block comparison here is made.
 */
#include "client/core/Des.h"
#include "client/core/PasswordCipher.h"

#include <QTest>

namespace {
// Copies exactly 8 bytes from the decoded hex, so every caller here passes 16 hex digits.
std::array<uint8_t, 8> block(const char* hex) {
    const QByteArray b = QByteArray::fromHex(hex);
    std::array<uint8_t, 8> out{};
    std::memcpy(out.data(), b.constData(), 8);
    return out;
}
QByteArray toHex(const std::array<uint8_t, 8>& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), 8).toHex();
}
} // namespace

class TstClientCipher : public QObject {
    Q_OBJECT
private slots:
    void knownAnswers_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        // Worked example and validation vectors published with the standard.
        QTest::newRow("worked example") << QByteArray("133457799bbcdff1") << QByteArray("0123456789abcdef")
                                        << QByteArray("85e813540f0ab405");
        QTest::newRow("zero result") << QByteArray("0e329232ea6d0d73") << QByteArray("8787878787878787")
                                     << QByteArray("0000000000000000");
        QTest::newRow("variable plaintext 1")
            << QByteArray("0101010101010101") << QByteArray("8000000000000000")
            << QByteArray("95f8a5e5dd31d900");
        QTest::newRow("variable plaintext 64")
            << QByteArray("0101010101010101") << QByteArray("0000000000000001")
            << QByteArray("166b40b44aba4bd6");
        QTest::newRow("variable key 1") << QByteArray("8001010101010101") << QByteArray("0000000000000000")
                                        << QByteArray("95a8d72813daa94d");
        QTest::newRow("permutation") << QByteArray("1046913489980131") << QByteArray("0000000000000000")
                                     << QByteArray("88d55e54f54c97b4");
        QTest::newRow("substitution") << QByteArray("7ca110454a1a6e57") << QByteArray("01a1d6d039776742")
                                      << QByteArray("690f5b0d9a26939b");
        // Parity bits are ignored: flipping every low bit gives the same key.
        QTest::newRow("parity ignored") << QByteArray("123556789abcdef0") << QByteArray("0123456789abcdef")
                                        << QByteArray("85e813540f0ab405");
    }
    void knownAnswers() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        // Each row encrypts plain and expects cipher, then decrypts cipher and expects plain, so
        // one table checks both directions.
        const Des des(block(key.constData()));
        QCOMPARE(toHex(des.encryptBlock(block(plain.constData()))), cipher);
        QCOMPARE(toHex(des.decryptBlock(block(cipher.constData()))), plain);
    }

    void hexLengthsAndRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hexDigits");
        QTest::newRow("empty") << QString() << 0;
        // The hex length follows whole 8-byte blocks at 16 digits each: 1 byte gives 16, 9 bytes
        // give 32 and 20 bytes give 48. Exactly 8 bytes stays at 16, so no extra padding block is
        // added for a full block, and empty text gives empty hex.
        QTest::newRow("1 byte") << QStringLiteral("a") << 16;
        QTest::newRow("8 bytes, no padding block") << QStringLiteral("12345678") << 16;
        QTest::newRow("9 bytes") << QStringLiteral("123456789") << 32;
        QTest::newRow("chinese 4 chars = 8 bytes") << QStringLiteral("密码测试") << 16;
        QTest::newRow("20 bytes") << QStringLiteral("abcdefghijklmnopqrst") << 48;
    }
    void hexLengthsAndRoundTrip() {
        QFETCH(QString, text);
        QFETCH(int, hexDigits);
        const QString hex = encryptToHex(text, QStringLiteral("kmwz"));
        QCOMPARE(hex.size(), hexDigits);
        // Output is expected in lower case, while decryption must also accept the upper-case form
        // checked two lines below.
        QCOMPARE(hex, hex.toLower());
        QCOMPARE(decryptFromHex(hex, QStringLiteral("kmwz")), text);
        QCOMPARE(decryptFromHex(hex.toUpper(), QStringLiteral("kmwz")), text);
        // A different key must change the output; the empty case is skipped because both keys give
        // empty hex.
        if (!text.isEmpty()) QVERIFY(encryptToHex(text, QStringLiteral("other")) != hex);
    }

    void keyIsNulPadded() {
        // "kmwz" is the key bytes 6b 6d 77 7a 00 00 00 00.
        const QByteArray c = encryptBytes("12345678", "kmwz");
        const Des des(block("6b6d777a00000000"));
        // Eight bytes of input must encrypt to exactly one raw block under the padded key, so no
        // second block is appended.
        QCOMPARE(c.toHex(), toHex(des.encryptBlock(block("3132333435363738"))));
    }

    void errors() {
        // A byte string holding a NUL must be refused with CipherError instead of being encrypted.
        QVERIFY_THROWS_EXCEPTION(CipherError, encryptBytes(QByteArray("abc\0", 4), "kmwz"));
        try {
            decryptFromHex(QStringLiteral("12zz"), QStringLiteral("kmwz"));
            QFAIL("no error for a non-hex text");
        } catch (const CipherError& e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Error: not a Hex String"));
        }
        QString out = QStringLiteral("x");
        // The non-throwing variant reports failure by returning false for text that is not hex,
        // and it clears the output it was given.
        QVERIFY(!tryDESryStrHex(QStringLiteral("密码"), QStringLiteral("kmwz"), &out));
        QVERIFY(out.isEmpty());
        // A single trailing digit is ignored.
        const QString hex = encryptToHex(QStringLiteral("secret"), QStringLiteral("kmwz"));
        QCOMPARE(decryptFromHex(hex + QLatin1Char('f'), QStringLiteral("kmwz")), QStringLiteral("secret"));
    }
};

QTEST_APPLESS_MAIN(TstClientCipher)
#include "tst_client_cipher.moc"
