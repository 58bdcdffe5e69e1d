/*
 * Keeps a keyed hash, per account, of a password that passed the full check, so a later login with
 * that same password against that same stored value can skip the slow hash. macOf builds the hash
 * under a key drawn at random in the constructor. remember stores the hash as a live entry,
 * sessionEnded starts its expiry window, matches compares against it, and forget drops it
 * outright. Expired entries are removed by trim during remember, or one at a time when matches
 * finds one. Each map access holds m_mutex; hashing runs before the lock is taken.
 */
#include "server/core/storage/RecentLogins.h"

#include <sodium.h>

#include <QByteArray>
#include <QtGlobal>

// If libsodium cannot start, the process stops here, because neither the random key nor the keyed
// hash below can work without it.
RecentLogins::RecentLogins() {
    if (sodium_init() < 0) qFatal("libsodium could not be initialised");
    randombytes_buf(m_key.data(), m_key.size());
}

// Returns the keyed BLAKE2b of the id, the stored value and the password. It only reads m_key,
// which is fixed once constructed, so callers run it outside the lock.
RecentLogins::Mac RecentLogins::macOf(int accountId, const QString& stored, const QString& plain) const {
    // Each part with its length ahead of it, so that no two different inputs read the same.
    const QByteArray s = stored.toUtf8();
    const QByteArray p = plain.toUtf8();
    // The account id and both byte lengths go in first as fixed-size numbers. Without the lengths,
    // stored "ab" with plain "c" and stored "a" with plain "bc" would hash the same bytes.
    const qint64 sizes[3] = {qint64(accountId), qint64(s.size()), qint64(p.size())};
    crypto_generichash_state state;
    crypto_generichash_init(&state, m_key.data(), m_key.size(), crypto_generichash_BYTES);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(sizes), sizeof sizes);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(s.constData()),
                              size_t(s.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(p.constData()),
                              size_t(p.size()));
    Mac mac{};
    crypto_generichash_final(&state, mac.data(), mac.size());
    static_assert(sizeof(Mac) == crypto_generichash_BYTES);
    return mac;
}

void RecentLogins::remember(int accountId, const QString& stored, const QString& plain, qint64 nowMs) {
    const Mac mac = macOf(accountId, stored, plain);
    std::lock_guard lock(m_mutex);
    trim(nowMs);
    // Overwrites any earlier entry for the account and makes it live with endedMs 0, so a new
    // session restarts the window. The sweep before it clears expired entries of every account.
    m_entries[accountId] = Entry{mac, true, 0};
}

bool RecentLogins::matches(int accountId, const QString& stored, const QString& plain, qint64 nowMs) {
    const Mac mac = macOf(accountId, stored, plain);
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(accountId);
    if (it == m_entries.end()) return false;
    // A live entry never expires. An ended one holds while the gap is at most kWindowMs. For
    // example, an entry that ended at 1,000,000 ms still matches at 1,600,000 and is erased at
    // 1,600,001.
    if (!it->second.live && nowMs - it->second.endedMs > kWindowMs) {
        m_entries.erase(it);
        return false;
    }
    // sodium_memcmp takes the same time wherever the bytes differ, so the timing of a failed
    // comparison does not reveal how much of the hash matched.
    return sodium_memcmp(mac.data(), it->second.mac.data(), mac.size()) == 0;
}

void RecentLogins::sessionEnded(int accountId, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(accountId);
    // If the account has no entry (never remembered, forgotten or already expired), there is no
    // window to start.
    if (it == m_entries.end()) return;
    it->second.live = false;
    it->second.endedMs = nowMs;
}

void RecentLogins::forget(int accountId) {
    std::lock_guard lock(m_mutex);
    m_entries.erase(accountId);
}

int RecentLogins::size() {
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

// Called only with m_mutex held. It is the only sweep across accounts, so expired entries of
// accounts that never log in again are removed only when some account calls remember.
void RecentLogins::trim(qint64 nowMs) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->second.live && nowMs - it->second.endedMs > kWindowMs)
            it = m_entries.erase(it);
        else
            ++it;
    }
}
