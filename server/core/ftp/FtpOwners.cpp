/*
 * Keeps the map from entries to the accounts that stored them, and per-account byte totals, and
 * persists changes in an append-only journal. open replays the journal into m_owner, takes sizes
 * from disk, rebuilds m_usage, then replaces the journal with a compact snapshot and keeps it open
 * for appending. The public mutators take the mutex and update the maps through setLocked and
 * eraseLocked, so m_usage stays the sum of each account's entry sizes. set, erase and move then
 * append one journal line each; setSize and grow append none, because open takes sizes from disk
 * again.
 */
#include "server/core/ftp/FtpOwners.h"

#include "server/core/ftp/FtpPath.h"
#include "server/core/platform/Platform.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QUrl>

#include <vector>

// Journal lines, paths percent-encoded (UTF-8), fields separated by one space:
//   + <account> <path>     the account stored or created the entry
//   - <path>               the entry was deleted
//   > <from> <to>          the entry (and everything below it) was renamed

namespace {

QByteArray encoded(const QString& path) {
    // Slashes stay literal while spaces, which separate fields, are escaped, so every path is a
    // single field. For example, "a b/c" becomes "a%20b/c".
    return QUrl::toPercentEncoding(path, "/");
}

QString decoded(const QByteArray& field) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

bool writeAll(platform::FileHandle file, const QByteArray& bytes, int* error = nullptr) {
    return platform::writeAll(file, bytes.constData(), std::size_t(bytes.size()), error);
}

} // namespace

FtpOwners::~FtpOwners() {
    platform::closeFile(m_journal);
}

bool FtpOwners::open(const QString& journal, const std::string& realRoot, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    std::lock_guard lock(m_mutex);
    // A second open does nothing while a journal is held, so records are never replayed twice.
    if (m_journal != platform::kNoFile) return true;
    const std::string path = ftppath::toNative(journal);

    QFile in(journal);
    if (in.open(QIODevice::ReadOnly)) {
        while (!in.atEnd()) {
            // trimmed drops the line ending, so a last line without a newline is still parsed.
            const QByteArray line = in.readLine().trimmed();
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 3 && f[0] == "+") {
                bool ok = false;
                const int account = f[1].toInt(&ok);
                // Replayed entries start at size 0; their real sizes are taken from disk below.
                if (ok) setLocked(decoded(f[2]), account, 0);
            } else if (f.size() == 2 && f[0] == "-") {
                eraseLocked(decoded(f[1]));
            } else if (f.size() == 3 && f[0] == ">") {
                // Same as move(), without writing it down again.
                const QString from = decoded(f[1]), to = decoded(f[2]);
                // Renamed keys are collected and inserted only after the scan, because inserting
                // them into m_owner while iterating could revisit them. m_usage is not touched
                // here since it is rebuilt below.
                std::vector<std::pair<QString, Entry>> moved;
                for (auto it = m_owner.begin(); it != m_owner.end();) {
                    // Matching on from plus '/' keeps a sibling such as "ab" out of a rename of
                    // "a". For example, from "a" and to "x" turn "a/b/c" into "x/b/c".
                    if (it->first == from || it->first.startsWith(from + u'/')) {
                        moved.emplace_back(to + it->first.mid(from.size()), it->second);
                        it = m_owner.erase(it);
                    } else {
                        ++it;
                    }
                }
                for (auto& [key, entry] : moved)
                    m_owner[key] = entry;
            }
            // Anything else (a line cut short by a crash) is skipped.
        }
        in.close();
    }

    // Entries whose files went meanwhile are dropped; sizes come from the disk.
    m_usage.clear();
    // Entries with an empty key (the served folder itself) and entries that can no longer be
    // stat'ed are dropped. Only regular files add to an account's usage; everything else counts 0
    // bytes.
    for (auto it = m_owner.begin(); it != m_owner.end();) {
        platform::FileStatus st;
        const std::string real = realRoot + '/' + ftppath::toNative(it->first);
        if (it->first.isEmpty() || !platform::linkStatus(real, &st)) {
            it = m_owner.erase(it);
            continue;
        }
        it->second.size = st.regular ? st.size : 0;
        m_usage[it->second.account] += it->second.size;
        ++it;
    }

    // Written compactly to a new file that replaces the old one whole.
    QByteArray snapshot;
    for (const auto& [relative, entry] : m_owner)
        snapshot += "+ " + QByteArray::number(entry.account) + ' ' + encoded(relative) + '\n';
    // The snapshot is written to ".new", synced, then renamed over the journal, so a crash leaves
    // either the whole old file or the whole new one.
    const std::string temporary = path + ".new";
    int e = 0;
    const platform::FileHandle file = platform::openForWriting(temporary, platform::WriteMode::Private, &e);
    if (file == platform::kNoFile) return fail(platform::errorText(e));
    // syncFile's result becomes e, so a failed sync also prevents the rename and removes the
    // temporary file.
    if (writeAll(file, snapshot, &e)) e = platform::syncFile(file);
    platform::closeFile(file);
    if (e == 0) e = platform::renameReplacing(temporary, path);
    if (e != 0) {
        platform::removeFile(temporary);
        return fail(platform::errorText(e));
    }
    // From here on, every set, erase and move appends one line to this handle.
    m_journal = platform::openForWriting(path, platform::WriteMode::Append, &e);
    if (m_journal == platform::kNoFile) return fail(platform::errorText(e));
    return true;
}

bool FtpOwners::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_journal != platform::kNoFile;
}

// Callers already hold the mutex. Without an open journal, changes stay in memory only.
void FtpOwners::append(const QByteArray& line) {
    // One small write per change; the kernel keeps it even if the process dies right after.
    if (m_journal != platform::kNoFile) writeAll(m_journal, line);
}

std::optional<int> FtpOwners::ownerOf(const QString& relative) const {
    std::lock_guard lock(m_mutex);
    auto it = m_owner.find(relative);
    if (it == m_owner.end()) return std::nullopt;
    return it->second.account;
}

bool FtpOwners::isOwner(const QString& relative, int account) const {
    // ownerOf takes the lock itself, so isOwner must not hold it.
    const auto owner = ownerOf(relative);
    return owner && *owner == account;
}

void FtpOwners::setLocked(const QString& relative, int account, qint64 size) {
    // Erasing first subtracts any earlier record's size. Storing a path again under another
    // account therefore moves its bytes from one total to the other.
    eraseLocked(relative);
    m_owner[relative] = Entry{account, size};
    m_usage[account] += size;
}

void FtpOwners::eraseLocked(const QString& relative) {
    auto it = m_owner.find(relative);
    if (it == m_owner.end()) return;
    m_usage[it->second.account] -= it->second.size;
    m_owner.erase(it);
}

void FtpOwners::set(const QString& relative, int account, qint64 size) {
    std::lock_guard lock(m_mutex);
    setLocked(relative, account, size);
    append("+ " + QByteArray::number(account) + ' ' + encoded(relative) + '\n');
}

void FtpOwners::erase(const QString& relative) {
    std::lock_guard lock(m_mutex);
    // A path without a record writes no journal line.
    if (!m_owner.count(relative)) return;
    eraseLocked(relative);
    append("- " + encoded(relative) + '\n');
}

void FtpOwners::move(const QString& from, const QString& to) {
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<QString, Entry>> moved;
    const QString below = from + u'/';
    for (auto it = m_owner.begin(); it != m_owner.end();) {
        if (it->first == from || it->first.startsWith(below)) {
            moved.emplace_back(to + it->first.mid(from.size()), it->second);
            it = m_owner.erase(it);
        } else {
            ++it;
        }
    }
    // A rename that carries no records writes no journal line.
    if (moved.empty()) return;
    for (auto& [key, entry] : moved) {
        eraseLocked(key); // cannot exist (renames never replace), kept for the usage sums
        m_owner[key] = entry;
    }
    append("> " + encoded(from) + ' ' + encoded(to) + '\n');
}

qint64 FtpOwners::usage(int account) const {
    std::lock_guard lock(m_mutex);
    auto it = m_usage.find(account);
    return it == m_usage.end() ? 0 : it->second;
}

qint64 FtpOwners::sizeOf(const QString& relative) const {
    std::lock_guard lock(m_mutex);
    auto it = m_owner.find(relative);
    return it == m_owner.end() ? 0 : it->second.size;
}

void FtpOwners::setSize(const QString& relative, qint64 size) {
    std::lock_guard lock(m_mutex);
    auto it = m_owner.find(relative);
    if (it == m_owner.end()) return;
    // Adjusts by the difference: going from 100 to 40 bytes subtracts 60 from the owner's usage.
    // No quota is checked and no line is journaled.
    m_usage[it->second.account] += size - it->second.size;
    it->second.size = size;
}

bool FtpOwners::grow(const QString& relative, qint64 size, qint64 quota) {
    std::lock_guard lock(m_mutex);
    auto it = m_owner.find(relative);
    // Unrecorded paths, and sizes not above the recorded one, pass without any change; shrinking a
    // record goes through setSize.
    if (it == m_owner.end() || size <= it->second.size) return true;
    qint64& used = m_usage[it->second.account];
    // For example, with 900 bytes used, a record of 100 and a new size of 300, after is 1100. A
    // quota of 1000 refuses this and leaves both values as they were.
    const qint64 after = used + size - it->second.size;
    if (quota > 0 && after > quota) return false;
    used = after;
    it->second.size = size;
    return true;
}
