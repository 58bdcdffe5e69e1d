#pragma once

#include <QString>

#include <optional>
#include <string>

// Service paths ("/a/b", "/" being the served folder) and their place on disk.
// Clients may write either separator. Nothing a client names may lead outside the
// served folder: ".." never climbs above "/", and the real path of every disk entry,
// symbolic links resolved, must lie inside the folder's own real path.
namespace ftppath {

// The current folder joined with what the client wrote, normalised to "/x/y" form
// ("." dropped, ".." applied, both separators, repeated separators collapsed).
// An argument starting with a separator is taken from "/". Returns nothing when the
// path climbs above "/" or holds a NUL character.
std::optional<QString> resolve(const QString& currentFolder, const QString& argument);

// True for an argument that only asks for the parent folder ("..", "../", "..\").
bool isParentOnly(const QString& argument);

// The parent of a normalised service path ("/" for "/x" and for "/").
QString parentOf(const QString& servicePath);
// The last part of a normalised service path (empty for "/").
QString leafOf(const QString& servicePath);

// Local 8-bit form of a disk path.
std::string toNative(const QString& path);
QString fromNative(const std::string& path);

// The real path of a folder to serve; empty when it does not exist.
std::string realFolder(const QString& folder);

struct DiskEntry {
    std::string real; // real path on disk (links resolved up to the last part for new entries)
    QString relative; // that path relative to the served folder, "" for the folder itself
};

// Where an existing entry lies: nothing when it does not exist or lies outside.
std::optional<DiskEntry> existing(const std::string& realRoot, const QString& servicePath);

// Where a new entry would go: its parent folder must exist inside the served folder.
// The last part itself is not looked at (callers create it exclusively, which refuses
// any existing name, links included). Nothing for "/" or when the parent is missing
// or outside.
std::optional<DiskEntry> newEntry(const std::string& realRoot, const QString& servicePath);

// True when `real` is the folder itself or lies below it.
bool isInside(const std::string& realRoot, const std::string& real);

} // namespace ftppath
