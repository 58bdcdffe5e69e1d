#pragma once

#include <QString>

#include <map>
#include <mutex>
#include <optional>

// Which session stored which entry, keyed by the entry's real path relative to the served
// folder. An entry nobody here stored (older files, files from before a restart) has no
// owner and can only be read. Thread-safe.
class FtpOwners {
public:
    std::optional<quint64> ownerOf(const QString& relative) const;
    bool isOwner(const QString& relative, quint64 session) const;
    void set(const QString& relative, quint64 session);
    void erase(const QString& relative);
    // A rename carries the record along, with everything below a renamed folder.
    void move(const QString& from, const QString& to);

private:
    mutable std::mutex m_mutex;
    std::map<QString, quint64> m_owner;
};
