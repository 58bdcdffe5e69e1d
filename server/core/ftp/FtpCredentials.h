#pragma once

#include "server/core/ftp/FtpOwners.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

struct FtpLogin {
    QString user, password;
};

// File-service accounts handed out per messenger session: every accepted login gets a
// user name and a random password that work while that session lives, tied to the account
// that logged in (what it stores belongs to that account). Only a hash of each password is
// kept. Thread-safe.
class FtpCredentials {
public:
    // New credentials for a session of `account`; any earlier ones of that session stop working.
    FtpLogin issue(quint64 sessionId, int account);
    // The session ended: its credentials no longer log in, and connections that logged
    // in with them are turned away at their next command.
    void revoke(quint64 sessionId);
    // The session and account the credentials belong to, if they are current. Exact and
    // case-sensitive.
    std::optional<FtpIdentity> check(const QString& user, const QString& password) const;
    bool isLive(quint64 sessionId) const;

    static constexpr int kPasswordLength = 16; // fits the 20-byte fields of the login result

private:
    struct Entry {
        quint64 sessionId;
        int account;
        QByteArray passwordHash;
    };
    mutable std::mutex m_mutex;
    std::map<QString, Entry> m_byUser;
    std::map<quint64, QString> m_userOf;
};
