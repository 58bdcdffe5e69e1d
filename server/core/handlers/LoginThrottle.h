#pragma once

#include <QHash>
#include <QString>
#include <mutex>

// Slows down password guessing: after a few failed logins from one address, or for one login
// name, further attempts are refused unchecked for a while that doubles with each failure.
class LoginThrottle {
public:
    // Milliseconds until a login from this address for this name is checked again; 0: now.
    qint64 waitMs(const QString& address, const QString& loginName, qint64 nowMs);
    void failed(const QString& address, const QString& loginName, qint64 nowMs);
    void succeeded(const QString& address, const QString& loginName);

    static constexpr int kFreeFailuresPerAccount = 3;
    static constexpr int kFreeFailuresPerAddress = 10;
    static constexpr qint64 kFirstWaitMs = 2000;
    static constexpr qint64 kLongestWaitMs = 60000;
    static constexpr qint64 kForgetAfterMs = 15 * 60 * 1000;

private:
    struct Entry {
        int failures = 0;
        qint64 blockedUntil = 0;
        qint64 lastFailure = 0;
    };
    static void note(Entry& e, int freeFailures, qint64 nowMs);
    void forgetOld(qint64 nowMs);

    std::mutex m_mutex;
    QHash<QString, Entry> m_byAddress;
    QHash<QString, Entry> m_byAccount;
    qint64 m_lastCleanup = 0;
};
