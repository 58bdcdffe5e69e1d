#include "server/core/storage/PasswordHasher.h"

#include "server/core/storage/Database.h"

#include <mutex>
#include <sodium.h>

namespace {

// Argon2id cost: 2 passes over 19 MiB, a common recommendation for interactive logins.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

void ensureSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) qFatal("libsodium could not be initialised");
    });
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
        if (crypto_pwhash_str_verify(hash.constData(), utf8.constData(), size_t(utf8.size())) != 0)
            return false;
        if (needsRehash)
            *needsRehash = crypto_pwhash_str_needs_rehash(hash.constData(), kOpsLimit, kMemLimit) != 0;
        return true;
    }
    // A value set up by hand: accepted only when it matches exactly, then replaced.
    const bool match = stored == plain;
    if (match && needsRehash) *needsRehash = true;
    return match;
}
