#pragma once

#include <QHash>
#include <QString>
#include <mutex>

// Slows down password guessing without letting a guesser lock the real user out.
//
// Failures are counted per login name and address together, per address, and per login name:
//  - a name guessed at from one address: after a few failures that address is refused for that
//    name for a while that doubles with each further failure;
//  - one address guessing many names: after more failures it is refused for every name;
//  - a name guessed at from many addresses (failures for it from all addresses past an alarm
//    level): every address that has failed for it waits long between tries, however few of
//    its own failures it has; an address that has not failed for it is checked as always.
// So a correct password from an address without failures is always checked, and a guesser
// rotating addresses gets one try per address per long wait.
class LoginThrottle {
public:
    // Milliseconds until a login for this name from this address is checked again; 0: now.
    qint64 waitMs(const QString& address, const QString& loginName, qint64 nowMs);
    void failed(const QString& address, const QString& loginName, qint64 nowMs);
    // A correct password: that address starts afresh for that name. The counts per address and
    // per name stay (they fade with time), so logging in to an own account between guesses
    // gains a guesser nothing.
    void succeeded(const QString& address, const QString& loginName);

    static constexpr int kFreeFailuresPerPair = 3;
    static constexpr int kFreeFailuresPerAddress = 20;
    static constexpr int kAccountAlarm = 10;
    static constexpr qint64 kFirstWaitMs = 2000;
    static constexpr qint64 kLongestWaitMs = 60000;
    static constexpr qint64 kAlarmLongestWaitMs = 5 * 60 * 1000;
    static constexpr qint64 kForgetAfterMs = 15 * 60 * 1000;

    // Entries held, for the tests (the maps are trimmed as they age).
    int entries();

private:
    struct Entry {
        int failures = 0;
        qint64 blockedUntil = 0;
        qint64 lastFailure = 0;
    };
    static void note(Entry& e, int freeFailures, qint64 nowMs);
    static QString pairKey(const QString& address, const QString& loginName);
    void forgetOld(qint64 nowMs);

    std::mutex m_mutex;
    QHash<QString, Entry> m_byPair;
    QHash<QString, Entry> m_byAddress;
    QHash<QString, Entry> m_byAccount;
    qint64 m_lastCleanup = 0;
};
