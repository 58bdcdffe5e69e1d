/*
 * Turns disk entries into FTP listing text. statPath fills an Entry from the platform status call.
 * readFolder gathers a folder's entries in sorted name order and drops links that resolve outside
 * the served root. render joins the entries either as bare names for NLST or as ls-style lines
 * built by unixLine. mdtm formats one timestamp for the MDTM reply.
 */
#include "server/core/ftp/FtpListing.h"

#include "server/core/ftp/FtpPath.h"
#include "server/core/platform/Platform.h"

#include <QLocale>

#include <algorithm>

namespace ftplisting {

QByteArray unixLine(const Entry& entry, const QDateTime& now) {
    const QLocale c = QLocale::c();
    const QDateTime when = entry.modified.toUTC();
    const qint64 age = when.secsTo(now);
    // Recent entries show the time of day, older (or future) ones the year, as ls does.
    const bool recent = age >= 0 && age < 180LL * 24 * 3600;
    const QString date =
        c.toString(when, recent ? QStringLiteral("MMM dd HH:mm") : QStringLiteral("MMM dd  yyyy"));
    const QString line = QStringLiteral("%1 1 anonymous all %2 %3 %4\r\n")
                             .arg(entry.folder ? QStringLiteral("d---------") : QStringLiteral("----------"))
                             .arg(entry.size, 12)
                             .arg(date, entry.name);
    return line.toUtf8();
}

bool statPath(const std::string& path, Entry* entry) {
    platform::FileStatus st;
    if (!platform::pathStatus(path, &st)) return false;
    entry->folder = st.folder;
    // Folders always report 4096 bytes rather than the size the platform gives.
    entry->size = entry->folder ? 4096 : st.size;
    entry->modified = QDateTime::fromSecsSinceEpoch(st.modified, Qt::UTC);
    return true;
}

bool readFolder(const std::string& realRoot, const std::string& realFolder, bool parentOk,
                QList<Entry>* entries) {
    std::vector<std::string> names;
    if (!platform::folderNames(realFolder, &names)) return false;
    std::sort(names.begin(), names.end());

    // At the filesystem root the base is empty, so joined paths start with one slash instead of
    // "//".
    const std::string base = realFolder == "/" ? std::string() : realFolder;
    for (const std::string& name : names) {
        Entry entry;
        entry.name = ftppath::fromNative(name);
        std::string path = base + '/' + name;
        if (name == ".")
            path = realFolder;
        else if (name == "..")
            path = parentOk ? base + "/.." : realFolder;
        else if (const auto real = platform::realPath(path); !real || !ftppath::isInside(realRoot, *real))
            continue; // a link that leads out, or one that leads nowhere
        if (!statPath(path, &entry)) continue;
        entries->append(entry);
    }
    return true;
}

QByteArray render(const QList<Entry>& entries, bool namesOnly, const QDateTime& now) {
    QByteArray out;
    for (const Entry& entry : entries) {
        if (namesOnly) {
            // NLST output leaves out "." and "..", which the long form keeps.
            if (entry.name == u"." || entry.name == u"..") continue;
            out += entry.name.toUtf8() + "\r\n";
        } else {
            out += unixLine(entry, now);
        }
    }
    return out;
}

QByteArray mdtm(const QDateTime& modified) {
    return modified.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
}

} // namespace ftplisting
