/*
 * Issues per-session file-service logins and checks them. issue builds a user name from the
 * session id and a random password, and stores only the password's SHA-256 hash under that name. A
 * reverse map from session to user lets a reissue or revoke find and drop the old entry. check
 * hashes the offered password and looks up the user; isLive only asks whether the session still
 * has a user. Both maps change together under one mutex.
 */
#include "server/core/ftp/FtpCredentials.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

QByteArray hashOf(const QString& password) {
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

// Takes time that depends only on the length, not on where the first difference lies: each byte's
// XOR is ORed into diff, so one mismatch anywhere leaves it nonzero.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

FtpLogin FtpCredentials::issue(quint64 sessionId, int account) {
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    constexpr quint32 kAlphabetSize = sizeof(kAlphabet) - 1;
    QRandomGenerator* random = QRandomGenerator::system();
    FtpLogin login;
    // The user name is "s" plus the session id in lowercase hex, so session 255 gives "sff". A
    // session keeps the same name across reissues.
    login.user = QStringLiteral("s%1").arg(sessionId, 0, 16);
    for (int i = 0; i < kPasswordLength; ++i)
        login.password.append(QChar::fromLatin1(kAlphabet[random->bounded(kAlphabetSize)]));

    std::lock_guard lock(m_mutex);
    // The old entry is removed before the new one goes in, so only the latest password of a
    // session logs in.
    if (auto old = m_userOf.find(sessionId); old != m_userOf.end()) m_byUser.erase(old->second);
    m_byUser[login.user] = Entry{sessionId, account, hashOf(login.password)};
    m_userOf[sessionId] = login.user;
    return login;
}

void FtpCredentials::revoke(quint64 sessionId) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_userOf.find(sessionId); it != m_userOf.end()) {
        m_byUser.erase(it->second);
        m_userOf.erase(it);
    }
}

std::optional<FtpIdentity> FtpCredentials::check(const QString& user, const QString& password) const {
    // Hashing happens before the lock, which leaves only the map lookup inside the critical
    // section.
    const QByteArray hash = hashOf(password);
    std::lock_guard lock(m_mutex);
    auto it = m_byUser.find(user);
    if (it == m_byUser.end() || !sameBytes(it->second.passwordHash, hash)) return std::nullopt;
    return FtpIdentity{it->second.sessionId, it->second.account};
}

bool FtpCredentials::isLive(quint64 sessionId) const {
    std::lock_guard lock(m_mutex);
    return m_userOf.count(sessionId) != 0;
}
