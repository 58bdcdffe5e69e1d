// The file service under abuse and faults: connections that never log in, uploads that outlive
// the session that made them, quotas, a disk running low, failed and dropped uploads.

#include "server/core/ftp/FtpCredentials.h"
#include "server/core/ftp/FtpOwners.h"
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

#include <csignal>
#include <mutex>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <thread>

namespace {

// Produces the same bytes for the same seed, so a case can rebuild what it uploaded and compare
// it; each byte is drawn from 0..255.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(gen.bounded(256));
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // Returns an empty array when the file cannot be opened, so a missing file and an empty one
    // compare alike; cases check existence separately where that matters.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

int openDescriptors() {
    // Counts the process's open descriptors through /proc, which exists only on Linux. Cases use
    // only the difference between two counts.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Builds one operation for the Python client script: an object whose "op" names the kind, plus the
// given fields. A later field with the same key replaces an earlier one.
QJsonObject op(const QString& kind, std::initializer_list<std::pair<QString, QJsonValue>> fields = {}) {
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
QJsonObject stor(const QString& path, const QByteArray& data, bool append = false) {
    // JSON cannot carry raw bytes, so the payload travels as base64 text. The append flag asks the
    // client to append rather than replace.
    return op("stor", {{"path", path}, {"data", QString::fromLatin1(data.toBase64())}, {"append", append}});
}
QString replyOf(const QJsonValue& result) {
    // Yields an empty string when the result has no reply, so a prefix check on it fails.
    return result.toObject().value("reply").toString();
}

// A service on its own io_context thread, with a log it keeps.
struct Service {
    // Each Service has its own io_context and thread, unlike the wiring tests, so one case's
    // server cannot hold up another's.
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    std::unique_ptr<FtpServer> server;
    // The log callback runs on the io thread while log() is called from the test thread, so both
    // take this mutex.
    std::mutex mutex;
    QStringList lines;

    bool start(FtpOptions options) {
        // The capturing log hook replaces any log the caller set in options, so every server line
        // ends up in lines.
        options.log = [this](const QString& line) {
            std::lock_guard lock(mutex);
            lines << line;
        };
        server = std::make_unique<FtpServer>(io, options);
        QString error;
        if (!server->start(asio::ip::make_address("127.0.0.1"), 0, &error)) {
            qWarning() << error;
            return false;
        }
        work.emplace(asio::make_work_guard(io));
        thread = std::thread([this] { io.run(); });
        return true;
    }
    ~Service() {
        // The server is stopped and destroyed while the io thread still runs. Only then is the
        // guard released, the context stopped and the thread joined.
        if (server) server->stop();
        server.reset();
        work.reset();
        io.stop();
        if (thread.joinable()) thread.join();
    }
    quint16 port() const { return server->port(); }
    QStringList log() {
        std::lock_guard lock(mutex);
        // Returns a copy taken under the lock, so callers can iterate while the server keeps
        // logging.
        return lines;
    }
};

} // namespace

// Drives FtpServer directly through FtpOptions and a Python client, with a fresh folder and
// Service in each case. Login checks go through one FtpCredentials shared by all cases.
class TestFtpHardening : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_python, m_client, m_flood;
    // Shared by every case, so each case issues session numbers not used by any other (10, 11, 12,
    // 20 and so on).
    FtpCredentials m_credentials;
    // Incremented by newRoot, giving folders FILES1, FILES2 and so on under the temporary folder.
    int m_folders = 0;

    // A fresh served folder for each case.
    QString newRoot() {
        const QString root = m_tmp.filePath(QStringLiteral("FILES%1").arg(++m_folders));
        QDir().mkpath(root);
        return root;
    }

    FtpOptions options(const QString& root) {
        FtpOptions o;
        o.root = root;
        // Both callbacks consult m_credentials when the server calls them. A revoke or issue in
        // the test therefore takes effect on the running server without restarting it.
        o.checkLogin = [this](const QString& u, const QString& p) { return m_credentials.check(u, p); };
        o.sessionLive = [this](quint64 s) { return m_credentials.isLive(s); };
        // 64 KiB chunks, so the larger uploads in these cases span several chunks.
        o.chunkSize = 64 * 1024;
        return o;
    }

    // Sends the script one compact JSON line with host, port and the ops, then closes stdin so the
    // script sees end of input. It waits up to 180 s and parses the array after the first "RESULT
    // " marker, seven characters long. The array holds one entry ahead of the ops, so the n-th
    // op's result sits at index n, as the numbered comments below show. A script that cannot start
    // or prints no marker yields an empty array, which fails the callers' size or reply checks.
    QJsonArray ftplib(quint16 port, const QJsonArray& ops) {
        QProcess p;
        p.start(m_python, {m_client});
        if (!p.waitForStarted(30000)) return {};
        const QJsonObject request{{"host", "127.0.0.1"}, {"port", int(port)}, {"ops", ops}};
        p.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        p.closeWriteChannel();
        p.waitForFinished(180000);
        const QByteArray out = p.readAllStandardOutput();
        const qsizetype at = out.indexOf("RESULT ");
        if (at < 0) {
            qWarning() << "ftplib client said:" << out << p.readAllStandardError();
            return {};
        }
        return QJsonDocument::fromJson(out.mid(at + 7).trimmed()).array();
    }

    // Runs the flood script; `duringSync` runs while its connections are held open.
    struct Flood {
        // flood holds the object from the script's FLOOD line, hold the one from its HOLD line;
        // either stays empty if the line is missing.
        QJsonObject flood, hold;
    };
    Flood flood(quint16 port, const QStringList& args, const std::function<void()>& duringSync = {}) {
        QProcess p;
        p.start(m_python, QStringList{m_flood, "--port", QString::number(port), "--sync"} + args);
        Flood out;
        if (!p.waitForStarted(30000)) return out;
        QByteArray text;
        // Reads output until the SYNC line appears, then runs duringSync while the script holds
        // its connections. Writing go lets the script continue. If no SYNC arrives within 120 s of
        // silence, the loop ends without calling duringSync or writing go.
        while (p.waitForReadyRead(120000)) {
            text += p.readAllStandardOutput();
            if (text.contains("SYNC\n")) {
                // The marker is removed so that only the script's result lines are left to parse.
                text.replace("SYNC\n", "");
                if (duringSync) duringSync();
                p.write("go\n");
                break;
            }
        }
        p.waitForFinished(120000);
        text += p.readAllStandardOutput();
        for (const QByteArray& line : text.split('\n')) {
            if (line.startsWith("FLOOD ")) out.flood = QJsonDocument::fromJson(line.mid(6)).object();
            if (line.startsWith("HOLD ")) out.hold = QJsonDocument::fromJson(line.mid(5)).object();
        }
        if (out.flood.isEmpty()) qWarning() << "flood script said:" << text << p.readAllStandardError();
        return out;
    }

    // Waits up to ten seconds for a condition the service reaches on its own threads.
    static bool eventually(const std::function<bool()>& condition) {
        QElapsedTimer clock;
        clock.start();
        // Polls every 20 ms and gives up after 10 s; cases use it for cleanup the server does on
        // its own threads after the client has already returned.
        while (!condition()) {
            if (clock.elapsed() > 10000) return false;
            QThread::msleep(20);
        }
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // Without python3 every case is skipped, since all of them drive the service through the
        // scripts whose paths come from compile-time macros.
        if (m_python.isEmpty()) QSKIP("python3 is needed to drive the file service");
        m_client = QStringLiteral(VELMORA_FTP_CLIENT_SCRIPT);
        m_flood = QStringLiteral(VELMORA_FTP_FLOOD_SCRIPT);
    }

    // ---------------------------------------------------------------------------------------
    // Connections that never log in

    void silentConnectionsFromOneAddressLeaveRoom() {
        Service service;
        FtpOptions o = options(newRoot());
        // A 3-second login limit, well inside the script's 8-second hold, so the server, not the
        // script, must close the silent connections.
        o.loginTimeoutSec = 3;
        QVERIFY(service.start(o));
        const FtpLogin user = m_credentials.issue(10, 10);
        const int before = openDescriptors();
        int held = -1;
        // All 600 connections come from 127.0.0.2. Descriptors are counted at the sync point,
        // while the script still holds them open.
        const Flood f = flood(service.port(),
                              {"--sources", "127.0.0.2", "--count", "600", "--user", user.user, "--password",
                               user.password, "--hold", "8"},
                              [&] { held = openDescriptors() - before; });
        QVERIFY(!f.flood.isEmpty());
        qInfo("600 silent connections from one address: %d greeted, %d refused, %d descriptors held, "
              "login: %s in %.1f ms; closed %d, the last after %.2f s",
              f.flood["greeted"].toInt(), f.flood["refused"].toInt(), held,
              qPrintable(f.flood["victim"].toObject()["reply"].toString()),
              f.flood["victim"].toObject()["ms"].toDouble(), f.hold["closed"].toInt(),
              f.hold["last_s"].toDouble());
        // One address gets its share of connections not logged in, the rest is turned away.
        QCOMPARE(f.flood["greeted"].toInt(), o.maxUnauthenticatedPerAddress);
        // Greeted and refused must add up to the 600 connections, with exactly the per-address
        // limit greeted.
        QCOMPARE(f.flood["refused"].toInt(), 600 - o.maxUnauthenticatedPerAddress);
        // Beside the greeted ones, the real user's login and a connection being accepted or refused
        // at that moment may hold descriptors when they are counted.
        QVERIFY2(held <= o.maxUnauthenticatedPerAddress + 8, qPrintable(QString::number(held)));
        // A real user logs in meanwhile.
        QVERIFY2(f.flood["victim"].toObject()["reply"].toString().startsWith("230"),
                 qPrintable(f.flood["victim"].toObject()["reply"].toString()));
        // The silent ones go when their login time is over.
        QCOMPARE(f.hold["remaining"].toInt(), 0);
        QCOMPARE(f.hold["closed"].toInt(), o.maxUnauthenticatedPerAddress);
        // The last silent connection must close within loginTimeoutSec + 2 = 5 s, before the
        // script's 8-second hold would end it anyway.
        QVERIFY(f.hold["last_s"].toDouble() <= o.loginTimeoutSec + 2);
        // Refusals are summed up in the log rather than written one by one.
        int refusalLines = 0;
        for (const QString& line : service.log())
            refusalLines += line.startsWith(QStringLiteral("ftp连接过多")) ? 1 : 0;
        // Exactly one line starts with the too-many-connections text, however many connections
        // were refused.
        QCOMPARE(refusalLines, 1);
    }

    void silentConnectionsFromManyAddressesLeaveRoom() {
        Service service;
        FtpOptions o = options(newRoot());
        QVERIFY(service.start(o));
        const FtpLogin user = m_credentials.issue(11, 11);
        QStringList sources;
        for (int i = 0; i < 40; ++i)
            sources << QStringLiteral("127.0.3.%1").arg(i + 1);
        const int before = openDescriptors();
        int held = -1;
        const Flood f = flood(service.port(),
                              {"--sources", sources.join(','), "--count", "320", "--user", user.user,
                               "--password", user.password},
                              [&] { held = openDescriptors() - before; });
        QVERIFY(!f.flood.isEmpty());
        qInfo("320 silent connections from 40 addresses: %d still open, %d descriptors held, login: %s",
              f.flood["open"].toInt(), held, qPrintable(f.flood["victim"].toObject()["reply"].toString()));
        // Never more than the overall share stay: older ones made room for newer ones.
        QVERIFY2(f.flood["open"].toInt() <= o.maxUnauthenticated,
                 qPrintable(QString::number(f.flood["open"].toInt())));
        // The 4 extra descriptors leave room for the user's login and a connection being accepted
        // at the moment of counting.
        QVERIFY2(held <= o.maxUnauthenticated + 4, qPrintable(QString::number(held)));
        QVERIFY2(f.flood["victim"].toObject()["reply"].toString().startsWith("230"),
                 qPrintable(f.flood["victim"].toObject()["reply"].toString()));
    }

    void loggedInConnectionsIdleOut() {
        Service service;
        FtpOptions o = options(newRoot());
        o.idleTimeoutSec = 1;
        QVERIFY(service.start(o));
        const FtpLogin user = m_credentials.issue(12, 12);
        QElapsedTimer clock;
        clock.start();
        const QJsonArray res = ftplib(service.port(), {login(user), cmd("NOOP"), op("wait_close")});
        // Four entries: the leading one, then login, NOOP and wait_close.
        QCOMPARE(res.size(), 4);
        QVERIFY(replyOf(res[1]).startsWith("230"));
        QVERIFY(replyOf(res[2]).startsWith("200"));
        QVERIFY2(replyOf(res[3]).startsWith("421"), qPrintable(replyOf(res[3])));
        QVERIFY(clock.elapsed() < 60000);
    }

    // ---------------------------------------------------------------------------------------
    // Ownership

    void uploadsBelongToTheAccountAcrossLoginsAndRestarts() {
        const QString root = newRoot();
        // The owners record lies beside the served folder, named after it with .owners appended.
        const QString journal = root + QStringLiteral(".owners");
        const QByteArray first = randomBytes(150000, 1);
        const QByteArray more = randomBytes(70000, 2);
        // Sessions 20, 22 and 23 all belong to account 7, while session 21 belongs to account 8,
        // so ownership must follow the account rather than the session.
        const FtpLogin mine1 = m_credentials.issue(20, 7);
        const FtpLogin other = m_credentials.issue(21, 8);
        {
            Service service;
            FtpOptions o = options(root);
            o.ownersFile = journal;
            QVERIFY(service.start(o));
            QJsonArray r =
                ftplib(service.port(), {login(mine1), stor("mine.bin", first), stor("gone.bin", "x"),
                                        stor("moved.bin", "y"), cmd("MKD folder")});
            QVERIFY2(replyOf(r[2]).startsWith("226"), qPrintable(replyOf(r[2])));
            QVERIFY2(replyOf(r[5]).startsWith("257"), qPrintable(replyOf(r[5])));
            m_credentials.revoke(20); // the messenger session ends; the person logs in again

            const FtpLogin mine2 = m_credentials.issue(22, 7);
            r = ftplib(service.port(), {
                                           login(mine2),                 // 1
                                           stor("mine.bin", more, true), // 2 append
                                           cmd("DELE gone.bin"),         // 3
                                           cmd("RNFR moved.bin"),        // 4
                                           cmd("RNTO folder/moved.bin"), // 5
                                       });
            QVERIFY2(replyOf(r[2]).startsWith("226"), qPrintable(replyOf(r[2])));
            QVERIFY2(replyOf(r[3]).startsWith("250"), qPrintable(replyOf(r[3])));
            QVERIFY2(replyOf(r[5]).startsWith("250"), qPrintable(replyOf(r[5])));
            // The append kept the first upload's 150000 bytes and added the 70000 new ones.
            QCOMPARE(readAll(root + "/mine.bin"), first + more);
            QVERIFY(!QFile::exists(root + "/gone.bin"));
            m_credentials.revoke(22);
        }
        // A restart: a new service on the same folder and record.
        Service service;
        FtpOptions o = options(root);
        o.ownersFile = journal;
        QVERIFY(service.start(o));
        const FtpLogin mine3 = m_credentials.issue(23, 7);
        const QByteArray replaced = randomBytes(250000, 3);
        QJsonArray r = ftplib(service.port(), {
                                                  login(other),                 // 1 another account
                                                  stor("mine.bin", "theirs"),   // 2
                                                  stor("mine.bin", "+", true),  // 3
                                                  cmd("DELE folder/moved.bin"), // 4
                                                  cmd("RMD folder"),            // 5
                                              });
        // Account 8 is refused (550) at each of its four steps: replacing or appending to account
        // 7's file, deleting the renamed file, and removing its folder.
        for (int i : {2, 3, 4, 5})
            QVERIFY2(replyOf(r[i]).startsWith("550"), qPrintable(QString::number(i) + ": " + replyOf(r[i])));
        QCOMPARE(readAll(root + "/mine.bin"), first + more);

        // Resuming (REST + STOR) and replacing by the owner after the restart.
        r = ftplib(service.port(),
                   {login(mine3), cmd("REST 100000"), stor("mine.bin", replaced.mid(100000))});
        // REST 100000 is accepted with 350, and the following STOR writes from that offset. The
        // file becomes the first 100000 old bytes plus the last 150000 of replaced, 250000 bytes
        // in all.
        QVERIFY2(replyOf(r[2]).startsWith("350"), qPrintable(replyOf(r[2])));
        QVERIFY2(replyOf(r[3]).startsWith("226"), qPrintable(replyOf(r[3])));
        QCOMPARE(readAll(root + "/mine.bin"), (first + more).left(100000) + replaced.mid(100000));
        r = ftplib(service.port(), {
                                       login(mine3),                 // 1
                                       stor("mine.bin", replaced),   // 2 replace
                                       cmd("DELE folder/moved.bin"), // 3 renamed before the restart
                                       cmd("RMD folder"),            // 4
                                   });
        QVERIFY2(replyOf(r[2]).startsWith("226"), qPrintable(replyOf(r[2])));
        // The rename into folder happened before the restart, so success here shows the record
        // carried the new name across it.
        QVERIFY2(replyOf(r[3]).startsWith("250"), qPrintable(replyOf(r[3])));
        QVERIFY2(replyOf(r[4]).startsWith("250"), qPrintable(replyOf(r[4])));
        QCOMPARE(readAll(root + "/mine.bin"), replaced);
        QCOMPARE(service.server->owners().ownerOf("mine.bin").value_or(0), 7);
        // Usage is the 250000 bytes of the replacement alone. The deleted files and the earlier
        // 220000 bytes are no longer counted.
        QCOMPARE(service.server->owners().usage(7), qint64(replaced.size()));
        m_credentials.revoke(23);
    }

    void ownersRecordDropsWhatIsGoneAndSkipsBrokenLines() {
        const QString root = newRoot();
        const QString journal = root + QStringLiteral(".owners");
        QVERIFY(writeAll(root + "/kept.bin", "12345"));
        // The record holds two entries whose files exist and one whose file is missing. One name
        // is percent-encoded, standing for "sp ace". A line without the + form and a truncated "+
        // 9" are also present.
        QVERIFY(writeAll(journal, "+ 7 kept.bin\n+ 7 missing.bin\n+ 8 sp%20ace\ngarbage\n+ 9"));
        QVERIFY(writeAll(root + "/sp ace", "ab"));
        FtpOwners owners;
        // open takes the folder's canonical path, so the names in the record are resolved against
        // the real folder.
        QVERIFY(owners.open(journal, QDir(root).canonicalPath().toStdString()));
        QCOMPARE(owners.ownerOf("kept.bin").value_or(0), 7);
        QCOMPARE(owners.ownerOf("sp ace").value_or(0), 8);
        QVERIFY(!owners.ownerOf("missing.bin"));
        // Usage is the 5 bytes of kept.bin on disk.
        QCOMPARE(owners.usage(7), qint64(5));
        // Rewritten compactly.
        QCOMPARE(readAll(journal), QByteArray("+ 7 kept.bin\n+ 8 sp%20ace\n"));
    }

    // ---------------------------------------------------------------------------------------
    // Space

    void quotaPerAccount() {
        Service service;
        const QString root = newRoot();
        FtpOptions o = options(root);
        // The quota is 1048576 bytes per account; part is 614400 bytes.
        o.quotaBytes = 1024 * 1024;
        QVERIFY(service.start(o));
        const FtpLogin a1 = m_credentials.issue(30, 30);
        const FtpLogin a2 = m_credentials.issue(31, 30); // same account, another session
        const FtpLogin b = m_credentials.issue(32, 31);
        const QByteArray part = randomBytes(600 * 1024, 4);
        QJsonArray r = ftplib(service.port(), {login(a1), stor("one.bin", part)});
        QVERIFY2(replyOf(r[2]).startsWith("226"), qPrintable(replyOf(r[2])));
        r = ftplib(service.port(), {
                                       login(a2),               // 1
                                       stor("two.bin", part),   // 2 over the account's quota
                                       stor("one.bin", part),   // 3 replacing its own file fits
                                       stor("small.bin", "ok"), // 4 what still fits is taken
                                   });
        // one.bin already holds 614400 bytes, so two.bin would bring the total to 1228800, over
        // the quota. Replacing one.bin keeps the total at 614400, and small.bin brings it to
        // 614402.
        QVERIFY2(replyOf(r[2]).startsWith("552"), qPrintable(replyOf(r[2])));
        QVERIFY2(!QFile::exists(root + "/two.bin"), "the refused upload left a partial file");
        QVERIFY2(replyOf(r[3]).startsWith("226"), qPrintable(replyOf(r[3])));
        QVERIFY2(replyOf(r[4]).startsWith("226"), qPrintable(replyOf(r[4])));
        // Another account has its own quota.
        r = ftplib(service.port(), {login(b), stor("two.bin", part)});
        QVERIFY2(replyOf(r[2]).startsWith("226"), qPrintable(replyOf(r[2])));
        // At the limit nothing new starts.
        QVERIFY(writeAll(root + "/filler", ""));
        // Setting an empty file as account 30's with 1 MiB recorded puts the account at the limit,
        // so even a 1-byte upload is refused.
        service.server->owners().set("filler", 30, 1024 * 1024);
        r = ftplib(service.port(), {login(a1), stor("three.bin", "x")});
        QVERIFY2(replyOf(r[2]).startsWith("552"), qPrintable(replyOf(r[2])));
        QVERIFY(!QFile::exists(root + "/three.bin"));
        bool logged = false;
        for (const QString& line : service.log())
            logged = logged || line.contains(QStringLiteral("配额"));
        QVERIFY(logged);
    }

    void uploadsStopAboveTheFreeSpaceReserve() {
        Service service;
        const QString root = newRoot();
        struct statvfs st {};
        QCOMPARE(::statvfs(qPrintable(root), &st), 0);
        FtpOptions o = options(root);
        // More than the test's disk has free: every upload is below the reserve.
        o.reserveBytes = qint64(st.f_bavail) * qint64(st.f_frsize) + (qint64(1) << 30);
        QVERIFY(service.start(o));
        const FtpLogin a = m_credentials.issue(40, 40);
        const QJsonArray r = ftplib(
            service.port(), {login(a), stor("big.bin", randomBytes(100000, 5)), stor("again.bin", "x")});
        QVERIFY2(replyOf(r[2]).startsWith("452"), qPrintable(replyOf(r[2])));
        QVERIFY2(replyOf(r[3]).startsWith("452"), qPrintable(replyOf(r[3])));
        QVERIFY(!QFile::exists(root + "/big.bin"));
        QVERIFY(!QFile::exists(root + "/again.bin"));
        int lines = 0;
        for (const QString& line : service.log())
            lines += line.contains(QStringLiteral("保留")) ? 1 : 0;
        // Two uploads are refused, yet only one log line mentions the reserve.
        QCOMPARE(lines, 1); // summed up, not one line per refusal
    }

    void failedWritesLeaveNothingBehind() {
        // The file size limit of the process makes writes past 256 KiB fail as a full disk would.
        Service service;
        const QString root = newRoot();
        QVERIFY(service.start(options(root)));
        const FtpLogin a = m_credentials.issue(50, 50);
        const QByteArray start = randomBytes(100 * 1024, 6);
        QJsonArray r = ftplib(service.port(), {login(a), stor("appended.bin", start)});
        QVERIFY2(replyOf(r[2]).startsWith("226"), qPrintable(replyOf(r[2])));

        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending
        // the test process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // The 256 KiB limit applies to this whole process, server included, so the 1 MiB uploads
        // fail partway through.
        small.rlim_cur = 256 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        r = ftplib(service.port(), {login(a), stor("new.bin", randomBytes(1024 * 1024, 7)),
                                    stor("appended.bin", randomBytes(1024 * 1024, 8), true)});
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY2(replyOf(r[2]).startsWith("552"), qPrintable(replyOf(r[2])));
        QVERIFY2(!QFile::exists(root + "/new.bin"), "the failed upload left a partial file");
        QVERIFY2(replyOf(r[3]).startsWith("552"), qPrintable(replyOf(r[3])));
        QCOMPARE(readAll(root + "/appended.bin"), start); // cut back to what it was
        QVERIFY(!service.server->owners().ownerOf("new.bin"));
        // The account's usage is still only the 102400 bytes of the first upload.
        QCOMPARE(service.server->owners().usage(50), qint64(start.size()));
    }

    void droppedUploadsLeaveNothingBehind() {
        Service service;
        const QString root = newRoot();
        QVERIFY(service.start(options(root)));
        const FtpLogin a = m_credentials.issue(60, 60);
        const QByteArray start = randomBytes(50 * 1024, 9);
        QJsonArray r = ftplib(service.port(), {login(a), stor("kept.bin", start)});
        QVERIFY2(replyOf(r[2]).startsWith("226"), qPrintable(replyOf(r[2])));
        // 300 KiB, several 64 KiB chunks, so the client can drop the connection partway through
        // the upload.
        const QString part = QString::fromLatin1(randomBytes(300 * 1024, 10).toBase64());
        r = ftplib(service.port(), {login(a), op("drop_stor", {{"path", "dropped.bin"}, {"data", part}})});
        // drop_stor reports "dropped" instead of a server reply, since the client closed the
        // connection during the upload.
        QCOMPARE(replyOf(r[2]), QStringLiteral("dropped"));
        QVERIFY2(eventually([&] { return !QFile::exists(root + "/dropped.bin"); }),
                 "the dropped upload left a partial file");
        // Cleanup happens on the server's threads after the client has gone, so both the file and
        // its owner entry are polled for.
        QVERIFY(eventually([&] { return !service.server->owners().ownerOf("dropped.bin"); }));
        // The name is free again for a complete upload.
        r = ftplib(service.port(), {login(a), stor("dropped.bin", "whole")});
        QVERIFY2(replyOf(r[2]).startsWith("226"), qPrintable(replyOf(r[2])));
        QCOMPARE(readAll(root + "/kept.bin"), start);
    }
};

QTEST_GUILESS_MAIN(TestFtpHardening)
#include "tst_ftp_hardening.moc"
