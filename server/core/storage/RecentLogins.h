#pragma once

#include <QString>
#include <array>
#include <mutex>
#include <unordered_map>

// Credentials that passed the full password check for a session that was then accepted, kept in
// this process's memory only, so that a client coming back soon (its connection dropped, a whole
// office reconnecting at once) is not run through the slow hash again.
//
// What is kept per account is a keyed BLAKE2b of the stored hash string and the password, under a
// key drawn at random when the process starts: nothing here is written anywhere, and nothing
// outlives the process. Because the stored value is part of what is hashed, a changed password
// (a new salt and hash in TUser), a deleted account (no stored value is read) or a value replaced
// by hand never matches an old entry. A match means: this very password was accepted against this
// very stored value, so the full check would accept it too.
//
// An entry holds while the account's session is connected and for kWindowMs after it ended.
class RecentLogins {
public:
    static constexpr qint64 kWindowMs = 10 * 60 * 1000;

    RecentLogins();
    RecentLogins(const RecentLogins&) = delete;
    RecentLogins& operator=(const RecentLogins&) = delete;

    // The full check accepted `plain` against `stored` and a session now holds the account.
    void remember(int accountId, const QString& stored, const QString& plain, qint64 nowMs);
    // Whether `plain` against `stored` is what was remembered for the account and the entry still
    // holds. A mismatch says nothing: the caller runs the full check.
    bool matches(int accountId, const QString& stored, const QString& plain, qint64 nowMs);
    // The account's session ended: the window starts now.
    void sessionEnded(int accountId, qint64 nowMs);
    void forget(int accountId);
    int size();

private:
    using Mac = std::array<unsigned char, 32>;
    struct Entry {
        Mac mac{};
        bool live = true;
        qint64 endedMs = 0;
    };
    Mac macOf(int accountId, const QString& stored, const QString& plain) const;
    void trim(qint64 nowMs); // m_mutex held

    std::array<unsigned char, 32> m_key{};
    std::mutex m_mutex;
    std::unordered_map<int, Entry> m_entries;
};
