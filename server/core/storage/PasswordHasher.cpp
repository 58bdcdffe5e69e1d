#include "server/core/storage/PasswordHasher.h"

#include "server/core/storage/Database.h"

#include <atomic>
#include <mutex>
#include <sodium.h>

namespace {

// Argon2id cost: 2 passes over 19 MiB, a common recommendation for interactive logins.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

std::atomic<quint64> g_checks{0};

void ensureSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) qFatal("libsodium could not be initialised");
    });
}

// A hash with the cost of the real ones, of random bytes nobody knows; made once.
const QByteArray& dummyHash() {
    static const QByteArray hash = [] {
        ensureSodium();
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(out, reinterpret_cast<const char*>(secret), sizeof secret, kOpsLimit,
                              kMemLimit) != 0)
            return QByteArray();
        return QByteArray(out);
    }();
    return hash;
}

} // namespace

QString PasswordHasher::hash(const QString& plain) {
    ensureSodium();
    const QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), size_t(utf8.size()), kOpsLimit, kMemLimit) != 0)
        throw DbError(QStringLiteral("password hashing ran out of memory"));
    return QString::fromLatin1(out);
}

bool PasswordHasher::isHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2"));
}

bool PasswordHasher::check(const QString& stored, const QString& plain, bool* needsRehash) {
    if (needsRehash) *needsRehash = false;
    if (isHash(stored)) {
        ensureSodium();
        const QByteArray hash = stored.toLatin1();
        const QByteArray utf8 = plain.toUtf8();
        g_checks.fetch_add(1);
        if (crypto_pwhash_str_verify(hash.constData(), utf8.constData(), size_t(utf8.size())) != 0)
            return false;
        if (needsRehash)
            *needsRehash = crypto_pwhash_str_needs_rehash(hash.constData(), kOpsLimit, kMemLimit) != 0;
        return true;
    }
    // A value set up by hand: accepted only when it matches exactly, then replaced. It costs
    // what a hashed one costs, so that such accounts do not stand out.
    checkAgainstDummy(plain);
    const bool match = stored == plain;
    if (match && needsRehash) *needsRehash = true;
    return match;
}

void PasswordHasher::checkAgainstDummy(const QString& plain) {
    const QByteArray& hash = dummyHash();
    const QByteArray utf8 = plain.toUtf8();
    g_checks.fetch_add(1);
    // The outcome is known (no match); only the time it takes matters.
    if (hash.isEmpty()) return;
    [[maybe_unused]] const int r =
        crypto_pwhash_str_verify(hash.constData(), utf8.constData(), size_t(utf8.size()));
}

quint64 PasswordHasher::checksDone() {
    return g_checks.load();
}
