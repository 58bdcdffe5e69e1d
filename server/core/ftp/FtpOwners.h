#pragma once

#include "server/core/platform/Platform.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <string>

// Who logged in on a file-service connection: the messenger session whose credentials were
// used, and the account behind it. Files belong to the account, so every later session of
// the same person may change them.
struct FtpIdentity {
    quint64 session = 0;
    int account = 0;
};

// Which account stored which entry, keyed by the entry's real path relative to the served
// folder, with the size of each stored file (for the upload quota). An entry nobody here
// stored (older files) has no owner and can only be read.
//
// With a journal the records survive restarts: every change is appended as one line, and
// opening reads the lines back, drops entries whose files are gone and rewrites the file
// compactly. Thread-safe.
class FtpOwners {
public:
    FtpOwners() = default;
    ~FtpOwners();
    FtpOwners(const FtpOwners&) = delete;
    FtpOwners& operator=(const FtpOwners&) = delete;

    // Loads `journal` (a missing file is an empty record) for the folder whose real path is
    // `realRoot`, and keeps appending changes to it. False when it cannot be written.
    bool open(const QString& journal, const std::string& realRoot, QString* error = nullptr);
    bool isOpen() const;

    std::optional<int> ownerOf(const QString& relative) const;
    bool isOwner(const QString& relative, int account) const;
    void set(const QString& relative, int account, qint64 size = 0);
    void erase(const QString& relative);
    // A rename carries the record along, with everything below a renamed folder.
    void move(const QString& from, const QString& to);

    // Bytes in the files an account stored.
    qint64 usage(int account) const;
    qint64 sizeOf(const QString& relative) const;
    void setSize(const QString& relative, qint64 size);
    // A file being written reached `size` bytes: recorded when the owner stays within `quota`
    // (0 = no quota), otherwise false and nothing changes.
    bool grow(const QString& relative, qint64 size, qint64 quota);

private:
    struct Entry {
        int account = 0;
        qint64 size = 0;
    };
    void append(const QByteArray& line);
    void setLocked(const QString& relative, int account, qint64 size);
    void eraseLocked(const QString& relative);

    mutable std::mutex m_mutex;
    std::map<QString, Entry> m_owner;
    std::map<int, qint64> m_usage;
    platform::FileHandle m_journal = platform::kNoFile;
};
