#pragma once

#include <QList>
#include <QString>
#include <optional>

class Database;
class RecentLogins;

// TUser as the session requests see it: recipients of messages, display name and password.
class AccountStore {
public:
    explicit AccountStore(Database& db) : m_db(db) {}

    // Every account except `exceptUserId` (0: none), deleted ones included, by UserID.
    QList<int> allUserIds(int exceptUserId);
    // Every account of the department.
    QList<int> userIdsOfDept(int deptId);
    bool userExists(int userId);
    // Whether an account other than `userId` (not deleted) shows this display name or one that
    // cannot be told from it.
    bool nameTakenByOther(int userId, const QString& name);

    // Sets the display name and, when `password` is not blank, a new password (hashed), in one
    // transaction. Returns false when the account does not exist. Throws DbError.
    bool changeNameAndPassword(int userId, const QString& name, const QString& password);

    // Checks TUser.Psw of the (not deleted) account and replaces a plain or outdated value by a
    // fresh hash. Throws DbError when the stored value cannot be read.
    // With `recent`: a password that passed against the same stored value for a session of the
    // account a short while ago is accepted without the slow hash (see RecentLogins), and one that
    // passes the full check is remembered there. `nowMs`: a steady clock's milliseconds.
    bool verifyPassword(int userId, const QString& plain, RecentLogins* recent = nullptr, qint64 nowMs = 0);

    // verifyPassword in its three steps, for a caller that runs the slow one elsewhere:
    // the stored value of the (not deleted) account, none when there is no such account
    // (throws DbError) ...
    std::optional<QString> storedPassword(int userId);
    // ... the check, which touches no database (a missing value is checked against a dummy hash,
    // so it takes as long; RecentLogins as for verifyPassword) ...
    struct PasswordVerdict {
        bool ok = false;
        QString freshHash; // the value to store in place of a plain or outdated one
    };
    static PasswordVerdict checkPassword(int userId, const std::optional<QString>& stored,
                                         const QString& plain, RecentLogins* recent, qint64 nowMs);
    // ... and the fresh hash stored unless the value changed meanwhile (a failure is only
    // logged: the login stands, the value is replaced at the next one).
    void storeFreshHash(int userId, const QString& stored, const QString& freshHash);
    // Stores a fresh hash of the password. Throws DbError.
    void setPassword(int userId, const QString& plain);

private:
    Database& m_db;
};
