/*
 * Maps client-written paths to normalised service paths, then to real disk paths confined to the
 * served root. resolve works on text only. existing and newEntry go to disk through
 * platform::realPath and require the result to pass isInside. They return both the real path and
 * its root-relative form, which is the key FtpOwners uses. toNative and fromNative convert between
 * QString and the local 8-bit form used for every disk call.
 */
#include "server/core/ftp/FtpPath.h"

#include "server/core/platform/Platform.h"

#include <QFile>
#include <QStringList>

namespace ftppath {

static bool isSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

std::optional<QString> resolve(const QString& currentFolder, const QString& argument) {
    // Native paths end at a NUL byte, so a path holding one is refused outright.
    if (argument.contains(QChar(0)) || currentFolder.contains(QChar(0))) return std::nullopt;
    QString whole =
        (!argument.isEmpty() && isSeparator(argument.front())) ? argument : currentFolder + u'/' + argument;
    whole.replace(u'\\', u'/');
    QStringList parts;
    for (const QString& part : whole.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".") continue;
        if (part == u"..") {
            if (parts.isEmpty()) return std::nullopt; // would climb above "/"
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    // An empty parts list yields "/".
    return u'/' + parts.join(u'/');
}

bool isParentOnly(const QString& argument) {
    QString a = argument;
    while (!a.isEmpty() && isSeparator(a.back()))
        a.chop(1);
    return a == u"..";
}

QString parentOf(const QString& servicePath) {
    const qsizetype cut = servicePath.lastIndexOf(u'/');
    // A cut at 0 means a path like "/x", and -1 a path with no slash; both give "/".
    return cut <= 0 ? QStringLiteral("/") : servicePath.left(cut);
}

QString leafOf(const QString& servicePath) {
    return servicePath.mid(servicePath.lastIndexOf(u'/') + 1);
}

std::string toNative(const QString& path) {
    return QFile::encodeName(path).toStdString();
}
QString fromNative(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

static std::optional<std::string> realPath(const std::string& path) {
    return platform::realPath(path);
}

std::string realFolder(const QString& folder) {
    return realPath(toNative(folder)).value_or(std::string());
}

bool isInside(const std::string& realRoot, const std::string& real) {
    if (realRoot.empty()) return false;
    if (real == realRoot) return true;
    // With "/" as root, every absolute path is inside.
    if (realRoot == "/") return !real.empty() && real.front() == '/';
    // The slash check keeps "/srv/ab" from counting as inside "/srv/a".
    return real.size() > realRoot.size() && real.compare(0, realRoot.size(), realRoot) == 0 &&
           real[realRoot.size()] == '/';
}

static QString relativeTo(const std::string& realRoot, const std::string& real) {
    if (real == realRoot) return QString();
    // For example, root "/srv/f" and real path "/srv/f/a/b" skip 7 characters and give "a/b".
    const size_t skip = realRoot == "/" ? 1 : realRoot.size() + 1;
    return fromNative(real.substr(skip));
}

std::optional<DiskEntry> existing(const std::string& realRoot, const QString& servicePath) {
    // A normalised service path already starts with '/', so it is appended directly to the root;
    // "/" maps to the root itself.
    const std::string disk = realRoot + toNative(servicePath == u"/" ? QString() : servicePath);
    const auto real = realPath(disk);
    if (!real || !isInside(realRoot, *real)) return std::nullopt;
    return DiskEntry{*real, relativeTo(realRoot, *real)};
}

std::optional<DiskEntry> newEntry(const std::string& realRoot, const QString& servicePath) {
    const QString leaf = leafOf(servicePath);
    if (leaf.isEmpty()) return std::nullopt;
    const auto parent = existing(realRoot, parentOf(servicePath));
    if (!parent) return std::nullopt;
    // The leaf is appended, unresolved, to the parent's real path. At a root of "/" the parent
    // part is dropped to avoid a double slash.
    const std::string real = (parent->real == "/" ? std::string() : parent->real) + '/' + toNative(leaf);
    return DiskEntry{real, relativeTo(realRoot, real)};
}

} // namespace ftppath
