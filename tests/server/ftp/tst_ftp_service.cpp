// The file service driven by FTP clients written elsewhere: curl and Python's ftplib.

#include "server/core/ftp/FtpCredentials.h"
#include "server/core/ftp/FtpOwners.h"
#include "server/core/ftp/FtpPath.h"
#include "server/core/ftp/FtpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <asio.hpp>

#include <thread>
#include <zlib.h>

namespace {

// Runs a live FTP server on a loopback port inside the test process and drives it with curl and
// with a Python script that plays a JSON list of ftplib operations and prints "RESULT " followed
// by a JSON array. initTestCase builds a temporary served folder with files and symbolic links
// that lead inside and outside it, issues two logins, and runs the server's asio context on its
// own thread until cleanupTestCase stops it. Each slot then checks reply codes and the files on
// disk. All slots share one served folder, so files written by earlier slots are still there for
// later ones.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(gen.bounded(256));
    return out;
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one; tests that need the difference check QFile::exists instead.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only if the open works and every byte is written; Truncate makes a shorter rewrite drop
// the old tail instead of leaving it behind.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// exitCode stays -1 when the process crashed or was killed, so any check for exit code 0 fails in
// that case.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

// One FTP operation for the Python client.
QJsonObject op(const QString& kind, std::initializer_list<std::pair<QString, QJsonValue>> fields = {}) {
    // The "op" key names the action and the other fields are added after it; QJsonObject::insert
    // overwrites, so a repeated key keeps its last value.
    QJsonObject o{{"op", kind}};
    for (const auto& [key, value] : fields)
        o.insert(key, value);
    return o;
}
QJsonObject login(const FtpLogin& l) {
    return op("login", {{"user", l.user}, {"pass", l.password}});
}
QJsonObject cmd(const QString& line) {
    return op("cmd", {{"line", line}});
}
QJsonObject retr(const QString& path) {
    return op("retr", {{"path", path}});
}
QJsonObject stor(const QString& path, const QByteArray& data, bool append = false) {
    // The payload travels base64-encoded as Latin-1 text so binary bytes survive the JSON; append
    // asks the client to append to the file instead of replacing it.
    return op("stor", {{"path", path}, {"data", QString::fromLatin1(data.toBase64())}, {"append", append}});
}

QString replyOf(const QJsonValue& result) {
    // A result without a "reply" key yields an empty string, so startsWith checks on it fail
    // instead of crashing.
    return result.toObject().value("reply").toString();
}
bool okOf(const QJsonValue& result) {
    return result.toObject().value("ok").toBool();
}
QByteArray dataOf(const QJsonValue& result) {
    // A missing "data" key decodes to an empty array, which never equals the expected content.
    return QByteArray::fromBase64(result.toObject().value("data").toString().toLatin1());
}

} // namespace

// The slots run in declaration order against one server, one credential store and one served
// folder set up in initTestCase.
class TestFtpService : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    // m_root is the served folder and m_outside sits beside it in the same temporary folder, so
    // escapes from the root have a real target to hit.
    QString m_root, m_outside, m_curl, m_python, m_script;
    asio::io_context m_io;
    // The work guard keeps m_io.run() from returning while no handlers are queued; resetting it in
    // cleanupTestCase lets run() finish.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::thread m_ioThread;
    FtpCredentials m_credentials;
    std::unique_ptr<FtpServer> m_server;
    // Logins for sessions 1 and 2 (accounts 101 and 102), issued once and used by several slots.
    FtpLogin m_a, m_b;

    QString url(const QString& path) const {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(m_server->port()).arg(path);
    }
    // Joins the service path to the root on disk without normalising it, so it is used only with
    // plain relative paths the test itself chose.
    QString disk(const QString& servicePath) const { return m_root + u'/' + servicePath; }

    Run run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        Run r;
        // Waits up to 180 seconds; on timeout the process is killed and waited for again so its
        // exit status and output can still be read.
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    Run curl(const FtpLogin& l, QStringList args) {
        // Each prepend puts its argument at the front, so the final order is -sS --user
        // user:password, then the caller's arguments, then --max-time 120.
        args.prepend(l.user + u':' + l.password);
        args.prepend(QStringLiteral("--user"));
        args.prepend(QStringLiteral("-sS"));
        // curl gives up after 120 seconds, before run() stops waiting at 180, so a hang shows up
        // as a curl error with its message instead of a kill.
        args << QStringLiteral("--max-time") << QStringLiteral("120");
        return run(m_curl, args);
    }

    // Runs the ops on one ftplib connection; result 0 is the greeting. `onSync` runs while the
    // client waits at a "sync" op.
    QJsonArray ftplib(const QJsonArray& ops, const std::function<void()>& onSync = {}, quint16 port = 0) {
        QProcess p;
        // The script reads one compact JSON request line on stdin and answers on stdout; if it
        // does not start within 30 seconds the empty result makes every size check fail.
        p.start(m_python, {m_script});
        if (!p.waitForStarted(30000)) return {};
        const QJsonObject request{
            {"host", "127.0.0.1"}, {"port", int(port ? port : m_server->port())}, {"ops", ops}};
        p.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        QByteArray out;
        for (;;) {
            // Each wait lasts up to 180 seconds; when nothing arrives the loop stops, and the
            // missing RESULT marker leads to the warning and an empty array below.
            if (!p.waitForReadyRead(180000)) break;
            out += p.readAllStandardOutput();
            // The marker is removed so the same text is not handled again; onSync runs on the test
            // thread while the script is blocked, and "go" lets it continue with the next
            // operation.
            if (out.contains("SYNC\n")) {
                out.replace("SYNC\n", "");
                if (onSync) onSync();
                p.write("go\n");
            }
            if (out.contains("RESULT ")) break;
        }
        // Closing stdin after the result lets the script reach its end, and any output still
        // buffered is read after it exits.
        p.closeWriteChannel();
        p.waitForFinished(180000);
        out += p.readAllStandardOutput();
        const qsizetype at = out.indexOf("RESULT ");
        if (at < 0) {
            qWarning() << "ftplib client said:" << out << p.readAllStandardError();
            return {};
        }
        // Skips the 7 characters of "RESULT " and parses the rest as the result array, with the
        // greeting at index 0.
        return QJsonDocument::fromJson(out.mid(at + 7).trimmed()).array();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // The script path comes from a compile definition, so it needs no lookup at run time.
        m_script = QStringLiteral(VELMORA_FTP_CLIENT_SCRIPT);
        // Without either tool every slot would fail, so the whole case is skipped instead.
        if (m_curl.isEmpty() || m_python.isEmpty())
            QSKIP("curl and python3 are needed to drive the file service");

        m_root = m_tmp.filePath(QStringLiteral("FILES"));
        m_outside = m_tmp.filePath(QStringLiteral("outside"));
        // mkpath creates FILES and FILES/sub in one call.
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(m_outside));
        QVERIFY(writeAll(m_outside + QStringLiteral("/secret.txt"), "outside the served folder"));
        QVERIFY(writeAll(m_root + QStringLiteral("/sub/inside.txt"), "inside"));
        QVERIFY(writeAll(m_root + QStringLiteral("/legacy.txt"), "stored before the service started"));
        // Links out of the folder must not work; a link that stays inside may.
        QVERIFY(QFile::link(m_outside, m_root + QStringLiteral("/escape")));
        // escape.txt points at the file outside, and inner points at sub, which stays inside the
        // root and acts as the control case.
        QVERIFY(
            QFile::link(m_outside + QStringLiteral("/secret.txt"), m_root + QStringLiteral("/escape.txt")));
        QVERIFY(QFile::link(m_root + QStringLiteral("/sub"), m_root + QStringLiteral("/inner")));

        // issue takes a session and an account; the slot loginNeedsCurrentCredentials checks this
        // with issue(4, 104).
        m_a = m_credentials.issue(1, 101);
        m_b = m_credentials.issue(2, 102);
        FtpOptions options;
        options.root = m_root;
        // The server asks the credential store at each login and, through sessionLive, whether the
        // session of a logged-in connection still exists.
        options.checkLogin = [this](const QString& u, const QString& p) { return m_credentials.check(u, p); };
        options.sessionLive = [this](quint64 s) { return m_credentials.isLive(s); };
        options.chunkSize = 64 * 1024; // several chunks even for small test files
        options.maxFailedLogins = 10;
        m_server = std::make_unique<FtpServer>(m_io, options);
        QString error;
        // Port 0 lets the system pick a free port; url() and ftplib() read it back through port().
        QVERIFY2(m_server->start(asio::ip::make_address("127.0.0.1"), 0, &error), qPrintable(error));
        // The guard is in place before the thread starts, so run() does not return at once for
        // lack of work.
        m_work.emplace(asio::make_work_guard(m_io));
        // All server handlers run on this thread while the test thread blocks waiting for the
        // client processes.
        m_ioThread = std::thread([this] { m_io.run(); });
    }

    void cleanupTestCase() {
        // The server stops first, then the guard is dropped and the context stopped, and only then
        // is the thread joined, so no handler runs on a destroyed server.
        if (m_server) m_server->stop();
        m_server.reset();
        m_work.reset();
        m_io.stop();
        if (m_ioThread.joinable()) m_ioThread.join();
    }

    void servicePathsNormalise_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected"); // "" = refused
        // A relative argument is taken from the current folder.
        QTest::newRow("relative") << "/"
                                  << "a"
                                  << "/a";
        QTest::newRow("backslashes") << "/a"
                                     << "b\\c"
                                     << "/a/b/c";
        QTest::newRow("absolute forward") << "/a"
                                          << "/x/y"
                                          << "/x/y";
        QTest::newRow("absolute backslash") << "/a"
                                            << "\\x\\y"
                                            << "/x/y";
        QTest::newRow("dots and doubles") << "/a"
                                          << ".//b/./c/"
                                          << "/a/b/c";
        QTest::newRow("parent inside") << "/a/b"
                                       << "../c"
                                       << "/a/c";
        QTest::newRow("parent to top") << "/a"
                                       << ".."
                                       << "/";
        // Climbing above the top is refused rather than clamped to "/".
        QTest::newRow("climb above top") << "/"
                                         << ".."
                                         << "";
        QTest::newRow("climb deep") << "/a"
                                    << "../../etc/passwd"
                                    << "";
        QTest::newRow("climb backslashes") << "/"
                                           << "\\..\\.."
                                           << "";
        QTest::newRow("climb after descent") << "/"
                                             << "a/../../b"
                                             << "";
        // A path containing a NUL character is refused outright.
        QTest::newRow("nul") << "/" << QString("a") + QChar(0) + "b"
                             << "";
    }
    void servicePathsNormalise() {
        QFETCH(QString, current);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        // resolve returns an optional; value_or turns a refusal into the empty string that the
        // refused rows expect.
        QCOMPARE(ftppath::resolve(current, argument).value_or(QString()), expected);
    }

    void curlTransfersAndResumes() {
        // 3,000,017 bytes spans 46 chunks of 64 KiB (45 full ones plus 50,897 bytes), so chunk
        // edges and a short last chunk are covered.
        const QByteArray big = randomBytes(3 * 1000 * 1000 + 17, 7);
        const QString local = m_tmp.filePath(QStringLiteral("big.bin"));
        QVERIFY(writeAll(local, big));

        // Upload into a folder curl creates itself.
        Run r = curl(m_a, {"--ftp-create-dirs", "-T", local, url("up/big.bin")});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(readAll(disk("up/big.bin")), big);

        // Download over EPSV, PASV and active EPRT/PORT.
        const QList<QStringList> modes = {{}, {"--disable-epsv"}, {"-P", "-"}, {"-P", "-", "--disable-eprt"}};
        for (const QStringList& mode : modes) {
            const QString out = m_tmp.filePath(QStringLiteral("down.bin"));
            // Removed first so a file left by the previous mode cannot make this one pass.
            QFile::remove(out);
            r = curl(m_a, QStringList(mode) << "-o" << out << url("up/big.bin"));
            QVERIFY2(r.exitCode == 0, qPrintable(mode.join(' ') + ": " + r.err));
            QVERIFY2(readAll(out) == big, qPrintable(mode.join(' ')));
        }

        // Size as curl asks for it.
        r = curl(m_b, {"-I", url("up/big.bin")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("Content-Length: " + QByteArray::number(big.size())), r.out.constData());

        // Resumed download: curl sends REST with the size of what it already has.
        const QString partial = m_tmp.filePath(QStringLiteral("partial.bin"));
        // With 1,234,567 bytes present, curl sends REST 1234567 and appends the remaining
        // 1,765,450 bytes.
        QVERIFY(writeAll(partial, big.left(1234567)));
        r = curl(m_b, {"-C", "-", "-o", partial, url("up/big.bin")});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(readAll(partial), big);

        // Resumed upload by the owner: SIZE, then APPE of the rest.
        const QString half = m_tmp.filePath(QStringLiteral("half.bin"));
        // After 1,000,000 bytes are uploaded, the resumed upload sends the other 2,000,017 bytes
        // with APPE.
        QVERIFY(writeAll(half, big.left(1000000)));
        r = curl(m_a, {"-T", half, url("up/resumed.bin")});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        r = curl(m_a, {"-C", "-", "-T", local, url("up/resumed.bin")});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(readAll(disk("up/resumed.bin")), big);

        // A file that does not exist is an error, not an empty download.
        r = curl(m_a, {"-o", m_tmp.filePath("none.bin"), url("up/missing.bin")});
        // curl must exit with an error instead of writing an empty file.
        QVERIFY(r.exitCode != 0);
    }

    void ftplibCommands() {
        // 5,000,003 bytes spread over many chunks checks that the checksum goes on across chunk
        // edges.
        const QByteArray content = randomBytes(5 * 1000 * 1000 + 3, 11); // a checksum over several steps
        QVERIFY(writeAll(disk("sub/crc.bin"), content));
        // crc32(0, nullptr, 0) gives zlib's starting value; the sum is then printed as 8 hex
        // digits, zero-padded and upper case, so 0x1a2b would read "213 00001A2B".
        const quint32 crc = quint32(crc32(
            crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size())));
        const QString expectedCrc = QStringLiteral("213 %1").arg(crc, 8, 16, QChar('0')).toUpper();

        // The numbers in the comments are indices into the result, because index 0 holds the
        // greeting.
        const QJsonArray res = ftplib({
            login(m_a),                                 // 1
            op("list"),                                 // 2 a fresh connection lists "/"
            cmd("CWD ../"),                             // 3
            cmd("PWD"),                                 // 4
            cmd("XCRC sub/crc.bin"),                    // 5
            cmd("XCRC sub/nothing.bin"),                // 6
            cmd("HELP"),                                // 7
            retr("sub/crc.bin"),                        // 8  passive
            op("pasv", {{"on", false}}),                // 9
            retr("/sub/crc.bin"),                       // 10 active (PORT)
            op("list", {{"path", "sub"}}),              // 11 active
            stor("fresh/../appended.txt", "abc", true), // 12 APPE onto a missing file creates it
            cmd("SIZE appended.txt"),                   // 13
            cmd("MDTM appended.txt"),                   // 14
            cmd("CWD \\sub"),                           // 15
            op("nlst"),                                 // 16
            cmd("CDUP"),                                // 17
            cmd("PWD"),                                 // 18
            cmd("SYST"),                                // 19
            cmd("TYPE I"),                              // 20
            cmd("XCRC"),                                // 21 the folder itself is no file
        });
        // 21 operations plus the greeting.
        QCOMPARE(res.size(), 22);
        QVERIFY(replyOf(res[0]).startsWith("220"));
        QVERIFY2(replyOf(res[1]).startsWith("230"), qPrintable(replyOf(res[1])));

        // The listing of "/" is in UNIX form with the fixed owner and group.
        const QJsonArray lines = res[2].toObject().value("lines").toArray();
        QStringList names;
        for (const QJsonValue& line : lines) {
            // Fields are permissions, link count, owner, group, size, month, day, time and name;
            // the name is joined from field 8 on, so names with spaces stay whole.
            const QStringList f = line.toString().split(' ', Qt::SkipEmptyParts);
            QVERIFY2(f.size() >= 9, qPrintable(line.toString()));
            QCOMPARE(f[2], QStringLiteral("anonymous"));
            QCOMPARE(f[3], QStringLiteral("all"));
            // No permission bits are shown, only the directory flag.
            QVERIFY(f[0] == "----------" || f[0] == "d---------");
            names << f.mid(8).join(' ');
        }
        QVERIFY2(names.contains("sub") && names.contains("legacy.txt") && names.contains("inner"),
                 qPrintable(names.join(',')));
        QVERIFY2(names.contains(".") && names.contains(".."), qPrintable(names.join(',')));
        // Links that point outside the root are left out of the listing, while the inner link that
        // stays inside is listed.
        QVERIFY2(!names.contains("escape") && !names.contains("escape.txt"), qPrintable(names.join(',')));
        for (const QJsonValue& line : lines)
            if (line.toString().endsWith(" sub")) QVERIFY(line.toString().startsWith("d---------"));

        QVERIFY(replyOf(res[3]).startsWith("250"));
        // CWD ../ at the top answers 250, and PWD still reports "/".
        QVERIFY2(replyOf(res[4]).startsWith("257 \"/\""), qPrintable(replyOf(res[4])));
        QCOMPARE(replyOf(res[5]), expectedCrc);
        // A missing file gives a plain file error.
        QCOMPARE(replyOf(res[6]), QStringLiteral("500 file error"));
        QVERIFY2(replyOf(res[7]).contains("Help is not implemented"), qPrintable(replyOf(res[7])));
        QVERIFY(okOf(res[8]));
        QCOMPARE(dataOf(res[8]), content);
        // Index 9, which only turns passive mode off, is not checked; this retrieval goes over an
        // active connection.
        QVERIFY2(okOf(res[10]), qPrintable(replyOf(res[10])));
        QCOMPARE(dataOf(res[10]), content);
        QVERIFY(okOf(res[11]));
        QVERIFY(res[11].toObject().value("lines").toArray().size() >= 4); // ".", "..", crc.bin, inside.txt
        QVERIFY2(replyOf(res[12]).startsWith("226"), qPrintable(replyOf(res[12])));
        // The path fresh/../appended.txt resolves to the root, and appending to a missing file
        // creates it with just the appended bytes.
        QCOMPARE(readAll(disk("appended.txt")), QByteArray("abc"));
        QCOMPARE(replyOf(res[13]), QStringLiteral("213 3"));
        // MDTM answers with a 14-digit timestamp and nothing after it.
        QVERIFY(QRegularExpression("^213 \\d{14}$").match(replyOf(res[14])).hasMatch());
        QVERIFY(replyOf(res[15]).startsWith("250"));
        QStringList nlst;
        for (const QJsonValue& v : res[16].toObject().value("lines").toArray())
            nlst << v.toString();
        nlst.sort();
        // NLST in sub lists bare names, without "." and "..".
        QCOMPARE(nlst, QStringList({"crc.bin", "inside.txt"}));
        // CDUP from /sub leads back to "/".
        QVERIFY2(replyOf(res[18]).startsWith("257 \"/\""), qPrintable(replyOf(res[18])));
        QVERIFY(replyOf(res[19]).startsWith("215 UNIX"));
        QVERIFY(replyOf(res[20]).startsWith("200"));
        QCOMPARE(replyOf(res[21]), QStringLiteral("500 file error"));
    }

    void pathEscapesFail_data() {
        QTest::addColumn<QString>("path");    // an existing file, as the client names it
        QTest::addColumn<QString>("newPath"); // a file to create there
        QTest::addColumn<bool>("allowed");
        QTest::newRow("link inside (control)") << "inner/inside.txt"
                                               << "inner/new.txt" << true;
        QTest::newRow("dot-dot") << "../../etc/passwd"
                                 << "../../tmp/new.txt" << false;
        QTest::newRow("dot-dot to sibling") << "../outside/secret.txt"
                                            << "../outside/new.txt" << false;
        QTest::newRow("backslashes") << "\\..\\..\\outside\\secret.txt"
                                     << "\\..\\outside\\new.txt" << false;
        QTest::newRow("mixed separators") << "sub/..\\..\\outside/secret.txt"
                                          << "sub/..\\../outside/new.txt" << false;
        QTest::newRow("absolute service path") << "/etc/passwd"
                                               << "/etc/new.txt" << false;
        // Absolute paths on the disk are built at run time from the temporary folder, so they
        // point at the real outside file.
        QTest::newRow("absolute disk path") << QString(m_tmp.filePath("outside/secret.txt"))
                                            << QString(m_tmp.filePath("outside/new.txt")) << false;
        QTest::newRow("link to outside folder") << "escape/secret.txt"
                                                << "escape/new.txt" << false;
        // This new path treats the linked file as a folder.
        QTest::newRow("link to outside file") << "escape.txt"
                                              << "escape.txt/new.txt" << false;
    }
    void pathEscapesFail() {
        QFETCH(QString, path);
        QFETCH(QString, newPath);
        QFETCH(bool, allowed);
        // The secret's bytes and the outside folder's entries are read before and compared after,
        // to show nothing was read into, changed or created there.
        const QByteArray secret = readAll(m_outside + "/secret.txt");
        const QStringList before = QDir(m_outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        // The folder is everything before the last separator of either kind, e.g.
        // "../../tmp/new.txt" gives "../../tmp".
        const QString folder = newPath.left(std::max(newPath.lastIndexOf('/'), newPath.lastIndexOf('\\')));
        // Ten operations plus the greeting give 11 results; index 8 is the STOR of newPath.
        const QJsonArray res =
            ftplib({login(m_a), retr(path), cmd("SIZE " + path), cmd("MDTM " + path), cmd("XCRC " + path),
                    op("list", {{"path", path}}), stor(path, "overwritten"), stor(newPath, "created"),
                    cmd("DELE " + path), cmd("CWD " + folder)});
        QCOMPARE(res.size(), 11);
        QVERIFY(replyOf(res[1]).startsWith("230"));
        if (allowed) {
            QVERIFY2(okOf(res[2]), qPrintable(replyOf(res[2])));
            QCOMPARE(dataOf(res[2]), QByteArray("inside"));
            QVERIFY(replyOf(res[3]).startsWith("213"));
            QVERIFY2(replyOf(res[8]).startsWith("226"), qPrintable(replyOf(res[8])));
            // The inner link resolves to sub, so inner/new.txt lands in sub/new.txt on disk.
            QCOMPARE(readAll(disk("sub/new.txt")), QByteArray("created"));
            return;
        }
        // Labels for results 2 to 10, used in the failure message as what[i - 2].
        const char* what[] = {"RETR", "SIZE", "MDTM", "XCRC", "LIST", "STOR", "STOR new", "DELE", "CWD"};
        for (int i = 2; i < 11; ++i) {
            const QString reply = replyOf(res[i]);
            // No operation may succeed, so a 2xx reply is accepted only alongside ok being false,
            // and every reply must be a 4xx or 5xx.
            QVERIFY2(!reply.startsWith('2') || !okOf(res[i]),
                     qPrintable(QString(what[i - 2]) + ": " + reply));
            QVERIFY2(reply.startsWith('5') || reply.startsWith('4'),
                     qPrintable(QString(what[i - 2]) + ": " + reply));
        }
        QCOMPARE(readAll(m_outside + "/secret.txt"), secret);
        QCOMPARE(QDir(m_outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    void loginNeedsCurrentCredentials() {
        // Each of these near-miss logins must be refused.
        const FtpLogin wrongPassword{m_a.user, m_a.password + "x"};
        const FtpLogin otherCase{m_a.user.toUpper(), m_a.password};
        const FtpLogin anonymous{"anonymous", "guest@"};
        const FtpLogin sharedAccount{"hint", "qelmar"}; // the old fixed account is no login here
        for (const FtpLogin& l : {wrongPassword, otherCase, anonymous, sharedAccount}) {
            const QJsonArray res = ftplib({login(l), cmd("PWD")});
            QCOMPARE(res.size(), 3);
            QVERIFY2(replyOf(res[1]).startsWith("530"), qPrintable(l.user + ": " + replyOf(res[1])));
            // After a refused login the connection stays unauthenticated, so PWD also gets 530.
            QVERIFY2(replyOf(res[2]).startsWith("530"), qPrintable(replyOf(res[2])));
        }
        // Nothing works before a login.
        const QJsonArray before =
            ftplib({cmd("SIZE legacy.txt"), cmd("XCRC legacy.txt"), retr("legacy.txt")});
        for (int i = 1; i < before.size(); ++i)
            QVERIFY2(replyOf(before[i]).startsWith("530") || replyOf(before[i]).startsWith("425"),
                     qPrintable(replyOf(before[i])));

        // A session that ends takes its credentials along, also from a connection that is logged in.
        const FtpLogin c = m_credentials.issue(3, 103);
        const QJsonArray live =
            ftplib({login(c), cmd("NOOP"), op("sync"), cmd("PWD")}, [&] { m_credentials.revoke(3); });
        QCOMPARE(live.size(), 5);
        QVERIFY(replyOf(live[1]).startsWith("230"));
        QVERIFY(replyOf(live[2]).startsWith("200"));
        QVERIFY2(replyOf(live[4]).startsWith("421"), qPrintable(replyOf(live[4])));
        // After the revocation the same credentials can no longer log in.
        const QJsonArray after = ftplib({login(c)});
        QVERIFY2(replyOf(after[1]).startsWith("530"), qPrintable(replyOf(after[1])));

        // New credentials for a session replace the old ones.
        const FtpLogin d1 = m_credentials.issue(4, 104);
        const FtpLogin d2 = m_credentials.issue(4, 104);
        // Issuing again for session 4 leaves the first login either refused or identical to the
        // new one.
        QVERIFY(!m_credentials.check(d1.user, d1.password) || d1.password == d2.password);
        const auto identity = m_credentials.check(d2.user, d2.password);
        QVERIFY(identity.has_value());
        QCOMPARE(identity->session, quint64(4));
        QCOMPARE(identity->account, 104);
        // Both user and password fit within 20 characters.
        QVERIFY(d2.password.size() <= 20 && d2.user.size() <= 20);
    }

    void storedFilesBelongToTheirSession() {
        // Session A stores owned.txt and creates adir, so it owns both.
        const QJsonArray a = ftplib({login(m_a), stor("owned.txt", "by A"), cmd("MKD adir")});
        QVERIFY2(replyOf(a[2]).startsWith("226"), qPrintable(replyOf(a[2])));
        QVERIFY2(replyOf(a[3]).startsWith("257"), qPrintable(replyOf(a[3])));

        const QJsonArray b = ftplib({
            login(m_b),                      // 1
            retr("owned.txt"),               // 2 reading is for everyone
            stor("owned.txt", "by B"),       // 3
            stor("owned.txt", "more", true), // 4
            cmd("DELE owned.txt"),           // 5
            cmd("RNFR owned.txt"),           // 6
            cmd("RMD adir"),                 // 7
            stor("legacy.txt", "by B"),      // 8 nobody here stored it
            stor("adir/b.txt", "new by B"),  // 9 new files anywhere are fine
            cmd("RNFR adir/b.txt"),          // 10 own file
            cmd("RNTO owned.txt"),           // 11 never over someone else's file
            cmd("RNFR adir/b.txt"),          // 12
            cmd("RNTO adir/b2.txt"),         // 13
            cmd("DELE adir/b2.txt"),         // 14
            op("cmd", {{"line", "REST 2"}}), // 15
            stor("owned.txt", "X"),          // 16 a restart does not open another's file either
        });
        QCOMPARE(b.size(), 17);
        QCOMPARE(dataOf(b[2]), QByteArray("by A"));
        // Every write, rename or delete that touches another session's file or folder, and every
        // write to a file stored before the service started, is refused with 550 or 554.
        for (int i : {3, 4, 5, 6, 7, 8, 11, 16})
            QVERIFY2(replyOf(b[i]).startsWith("550") || replyOf(b[i]).startsWith("554"),
                     qPrintable(QString::number(i) + ": " + replyOf(b[i])));
        QVERIFY2(replyOf(b[9]).startsWith("226"), qPrintable(replyOf(b[9])));
        QVERIFY(replyOf(b[10]).startsWith("350"));
        QVERIFY(replyOf(b[12]).startsWith("350"));
        QVERIFY2(replyOf(b[13]).startsWith("250"), qPrintable(replyOf(b[13])));
        QVERIFY2(replyOf(b[14]).startsWith("250"), qPrintable(replyOf(b[14])));
        // B's attempts left A's content and the older file untouched.
        QCOMPARE(readAll(disk("owned.txt")), QByteArray("by A"));
        QCOMPARE(readAll(disk("legacy.txt")), QByteArray("stored before the service started"));
        // B could rename and delete its own file inside A's folder.
        QVERIFY(!QFile::exists(disk("adir/b2.txt")));

        // The owner may replace, append to, rename and delete what it stored.
        const QJsonArray again =
            ftplib({login(m_a), stor("owned.txt", "A again"), stor("owned.txt", "!", true), cmd("RMD adir"),
                    cmd("DELE owned.txt")});
        QVERIFY2(replyOf(again[2]).startsWith("226"), qPrintable(replyOf(again[2])));
        QVERIFY2(replyOf(again[3]).startsWith("226"), qPrintable(replyOf(again[3])));
        QVERIFY2(replyOf(again[4]).startsWith("250"), qPrintable(replyOf(again[4])));
        QVERIFY2(replyOf(again[5]).startsWith("250"), qPrintable(replyOf(again[5])));
        QVERIFY(!QFile::exists(disk("owned.txt")));
    }

    void aFileBeingStoredTakesNoSecondWriter() {
        // Operations tagged with conn 1 go over a second connection; untagged ones use the first.
        auto on1 = [](QJsonObject o) {
            o.insert("conn", 1);
            return o;
        };
        // begin_stor opens an upload on the first connection and leaves it open until end_stor,
        // while the second connection of the same session tries to write the same file.
        const QJsonArray res = ftplib({
            login(m_a),      // 1
            on1(login(m_a)), // 2 same session, second connection
            op("begin_stor",
               {{"path", "busy.bin"}, {"data", QString::fromLatin1(QByteArray("part").toBase64())}}),
            on1(stor("busy.bin", "other")),      // 4
            on1(stor("busy.bin", "more", true)), // 5
            on1(retr("busy.bin")),               // 6 reading is fine meanwhile
            op("end_stor"),                      // 7
            on1(stor("busy.bin", "second")),     // 8
        });
        QCOMPARE(res.size(), 9);
        QVERIFY2(replyOf(res[4]).startsWith("550"), qPrintable(replyOf(res[4])));
        QVERIFY2(replyOf(res[5]).startsWith("550"), qPrintable(replyOf(res[5])));
        QVERIFY2(okOf(res[6]), qPrintable(replyOf(res[6])));
        QVERIFY2(replyOf(res[7]).startsWith("226"), qPrintable(replyOf(res[7])));
        QVERIFY2(replyOf(res[8]).startsWith("226"), qPrintable(replyOf(res[8])));
        // After end_stor the file is free again, and the second connection's STOR replaces "part"
        // with "second".
        QCOMPARE(readAll(disk("busy.bin")), QByteArray("second"));
    }

    void quietConnectionsCloseUnlessTheirSessionLives() {
        // A separate server with 1-second limits shares m_io, so its handlers run on the same io
        // thread.
        FtpOptions options;
        options.root = m_root;
        options.checkLogin = [this](const QString& u, const QString& p) { return m_credentials.check(u, p); };
        options.sessionLive = [this](quint64 s) { return m_credentials.isLive(s); };
        options.loginTimeoutSec = 1;
        options.sessionCheckSec = 1;
        FtpServer quick(m_io, options);
        QString error;
        QVERIFY2(quick.start(asio::ip::make_address("127.0.0.1"), 0, &error), qPrintable(error));
        const FtpLogin fifth = m_credentials.issue(5, 105);
        auto on1 = [](QJsonObject o) {
            o.insert("conn", 1);
            return o;
        };
        // Connection 1 never logs in and is closed after the login timeout; connection 0 stays
        // served while session 5 lives, then is closed with 421 once the session is revoked at the
        // sync op.
        const QJsonArray res = ftplib(
            {login(fifth), on1(cmd("NOOP")), on1(op("wait_close")), cmd("NOOP"), op("sync"),
             op("wait_close")},
            [&] { m_credentials.revoke(5); }, quick.port());
        QCOMPARE(res.size(), 7);
        QVERIFY(replyOf(res[1]).startsWith("230"));
        QVERIFY2(replyOf(res[3]).startsWith("421"), qPrintable(replyOf(res[3]))); // never logged in
        // Quiet at least as long, but its session lives: still served.
        QVERIFY2(replyOf(res[4]).startsWith("200"), qPrintable(replyOf(res[4])));
        QVERIFY2(replyOf(res[6]).startsWith("421"), qPrintable(replyOf(res[6]))); // session ended
        // Stopped before the local server goes out of scope.
        quick.stop();
    }

    void dataConnectionsOnlyToTheClient() {
        // A PORT address ends in two bytes of port, p1*256 + p2, so 4,1 is 1025 and 0,21 is 21; a
        // foreign host or port 21 is refused, and loopback port 1025 is accepted.
        const QJsonArray res = ftplib({login(m_a), cmd("PORT 10,0,0,1,4,1"), cmd("EPRT |1|10.0.0.1|1025|"),
                                       cmd("PORT 127,0,0,1,0,21"), cmd("EPRT |1|127.0.0.1|21|"),
                                       cmd("PORT 127,0,0,1,4,1"), cmd("EPRT |1|127.0.0.1|1025|")});
        QCOMPARE(res.size(), 8);
        for (int i = 2; i <= 5; ++i)
            QVERIFY2(replyOf(res[i]).startsWith("500"), qPrintable(replyOf(res[i])));
        QVERIFY(replyOf(res[6]).startsWith("200"));
        QVERIFY(replyOf(res[7]).startsWith("200"));
    }
};

// QTEST_GUILESS_MAIN runs the slots on a QCoreApplication; the moc include is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TestFtpService)
#include "tst_ftp_service.moc"
