// The file service's path rules on a real folder: the current folder and the argument a client
// writes (split where the input says), resolved to a service path, then to the disk entry it
// names. The served folder holds sub-folders, a file, a link to a folder outside and a link
// that points back inside. Checks: a resolved path is "/" or "/a/b" without ".", ".." or empty
// parts; no disk entry found for any path lies outside the served folder.

#include "fuzz/FuzzTarget.h"
#include "server/core/ftp/FtpPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

struct Tree {
    QTemporaryDir dir;
    std::string root;
    Tree() {
        QDir d(dir.path());
        d.mkpath(QStringLiteral("served/a/b"));
        d.mkpath(QStringLiteral("served/附件"));
        d.mkpath(QStringLiteral("outside/secret"));
        QFile f(d.filePath(QStringLiteral("served/a/p20260101.txt")));
        FUZZ_CHECK(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        const std::string base = dir.path().toStdString();
        FUZZ_CHECK(::symlink((base + "/outside").c_str(), (base + "/served/out").c_str()) == 0);
        FUZZ_CHECK(::symlink("a/b", (base + "/served/in").c_str()) == 0);
        FUZZ_CHECK(::symlink("../../..", (base + "/served/a/b/up").c_str()) == 0);
        root = ftppath::realFolder(d.filePath(QStringLiteral("served")));
        FUZZ_CHECK(!root.empty());
    }
};

void checkServicePath(const QString& p) {
    FUZZ_CHECK(p.startsWith(u'/'));
    if (p == u"/") return;
    FUZZ_CHECK(!p.endsWith(u'/'));
    for (const QString& part : p.mid(1).split(u'/')) {
        FUZZ_CHECK(!part.isEmpty() && part != u"." && part != u"..");
        FUZZ_CHECK(!part.contains(u'\\'));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Tree tree;
    FuzzInput in(data, size);
    const size_t split = in.byte();
    const char* text = reinterpret_cast<const char*>(in.here());
    const size_t rest = in.remaining();
    const size_t cut = split < rest ? split : rest;
    // The server reads command arguments as UTF-8 (see FtpSession::handleLine).
    const QString folderArg = QString::fromUtf8(text, qsizetype(cut));
    const QString argument = QString::fromUtf8(text + cut, qsizetype(rest - cut));

    // The current folder is always a resolved path: make one from the first part.
    const auto folder = ftppath::resolve(QStringLiteral("/"), folderArg);
    const QString current = folder.value_or(QStringLiteral("/"));
    checkServicePath(current);
    (void)ftppath::isParentOnly(argument);

    const auto resolved = ftppath::resolve(current, argument);
    if (!resolved) return 0;
    checkServicePath(*resolved);
    checkServicePath(ftppath::parentOf(*resolved));
    FUZZ_CHECK(!ftppath::leafOf(*resolved).contains(u'/'));

    if (const auto e = ftppath::existing(tree.root, *resolved)) {
        FUZZ_CHECK(ftppath::isInside(tree.root, e->real));
        FUZZ_CHECK(!e->relative.startsWith(u'/'));
    }
    if (const auto e = ftppath::newEntry(tree.root, *resolved)) {
        FUZZ_CHECK(ftppath::isInside(tree.root, e->real));
        FUZZ_CHECK(e->real != tree.root);
    }
    return 0;
}
