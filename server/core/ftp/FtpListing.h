#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <string>

// Folder listings in the UNIX style every FTP client understands: owner "anonymous",
// group "all", no permission bits shown.
namespace ftplisting {

struct Entry {
    QString name;
    bool folder = false;
    qint64 size = 0;
    QDateTime modified; // UTC
};

// One "ls -l" line ending in CR LF; `now` decides between the time and the year column.
QByteArray unixLine(const Entry& entry, const QDateTime& now);

// Type, size and modification time of one disk entry (links followed).
bool statPath(const std::string& path, Entry* entry);

// The entries of a folder (with "." and "..") in name order, read from disk. `parentOk`
// says whether ".." may show its real data (false at the top of the served folder, where
// ".." shows the folder itself). Entries whose links lead outside `realRoot` are left out.
// Returns false when the folder cannot be read.
bool readFolder(const std::string& realRoot, const std::string& realFolder, bool parentOk,
                QList<Entry>* entries);

// The listing of one file, or of a folder's entries; NLST form when `namesOnly`.
QByteArray render(const QList<Entry>& entries, bool namesOnly, const QDateTime& now);

// "YYYYMMDDHHMMSS" in UTC for MDTM.
QByteArray mdtm(const QDateTime& modified);

} // namespace ftplisting
