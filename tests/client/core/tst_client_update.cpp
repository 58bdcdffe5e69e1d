// The update download against the server's own UDP responder: a whole package, a link that loses,
// repeats and reorders datagrams, a foreign sender, a download that cannot finish (the old file
// stays, no temporary file is left), answers of the wrong form; and the hand-off plan.

#include "UdpPeers.h"
#include "tests/support/TestFiles.h"

#include "client/core/update/UpdateDownload.h"
#include "client/core/update/UpdateHandOff.h"
#include "common/CommandTable.h"
#include "common/QueryRecords.h"
#include "common/Wire.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using testfiles::writeFile;

// The same seed always gives the same bytes, so each run serves an identical package, while a
// piece written at the wrong offset would still differ from it.
QByteArray randomBytes(int size, quint32 seed) {
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : out)
        c = char(gen.bounded(256));
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short retry interval with many tries lets the lossy-link cases recover quickly; the tests that
// must fail lower both values.
UpdateDownload::Tuning quick() {
    UpdateDownload::Tuning t;
    t.retryMs = 250;
    t.maxTries = 40;
    return t;
}

// Skips the one-byte command code, decodes the rest as TCBUpdateFile and turns its byte offset
// into a piece index; for example, offset 3 * PieceSize gives piece 3.
quint16 offsetOf(const QByteArray& request) {
    return quint16(
        decodeRecord<TCBUpdateFile>(request.constData() + 1, size_t(request.size() - 1)).CurentSize /
        UpdateDownload::PieceSize);
}

} // namespace

// One Responder serves the same package for the whole class. Each test downloads into its own
// subfolder of m_dir, sometimes through a LossyLink set between client and server, or from a fake
// server instead.
class TstClientUpdate : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Twelve whole pieces plus 17 bytes, so the last piece is short; built once in initTestCase.
    QByteArray m_package;
    Responder m_server;

    QString serverFile() const { return m_dir.filePath(QStringLiteral("server/update.exe")); }

    // Runs one download to the end; the target's folder is fresh for each.
    bool download(UpdateDownload& d, quint16 port, const QString& target, int ms = 60000) {
        QSignalSpy done(&d, &UpdateDownload::finished);
        QSignalSpy failed(&d, &UpdateDownload::failed);
        // When start() fails, no signal will ever come, so there is nothing to wait for.
        if (!d.start(QHostAddress::LocalHost, port, target)) return false;
        (void)QTest::qWaitFor([&] { return done.count() + failed.count() > 0; }, ms);
        // The failure text is printed so a failed wait shows its cause; the result is still only
        // whether exactly one finished signal arrived.
        if (!failed.isEmpty()) qWarning() << failed.first().first().toString();
        return done.count() == 1;
    }

    // Files in a folder other than the expected ones (left-over temporary files).
    static QStringList filesIn(const QString& folder) {
        // Hidden files are listed too, so a dot-named temporary file would also be caught.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("server"))));
        // Twelve whole pieces and a short last one.
        m_package = randomBytes(12 * UpdateDownload::PieceSize + 17, 19);
        QVERIFY(writeFile(serverFile(), m_package));
        // Port 0 lets the system pick a free port, which port() reads back later.
        QVERIFY(m_server.start(QStringLiteral("127.0.0.1"), 0, serverFile()));
    }

    // The old file is replaced only after the whole package has arrived: contents, total size,
    // SHA-256 and the last progress value all match, and no other file is left in the folder.
    void wholePackageReplacesTheOldFile() {
        const QString folder = m_dir.filePath(QStringLiteral("whole"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QStringLiteral("update.exe"));
        QVERIFY(writeFile(target, "the old updater"));
        UpdateDownload d;
        d.setTuning(quick());
        QSignalSpy progress(&d, &UpdateDownload::progress);
        QVERIFY(download(d, m_server.port(), target));
        QCOMPARE(d.phase(), UpdateDownload::Phase::Done);
        QCOMPARE(d.totalSize(), qint64(m_package.size()));
        QCOMPARE(readAll(target), m_package);
        QCOMPARE(d.sha256(), QString::fromLatin1(
                                 QCryptographicHash::hash(m_package, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(filesIn(folder), QStringList{QStringLiteral("update.exe")});
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(m_package.size()));
    }

    // The link between client and server: what it does to the datagrams.
    void lossyLink_data() {
        // Mode 0 drops each request whose index modulo 3 is 2, mode 1 drops odd-numbered answers,
        // mode 2 sends every answer twice, and mode 3 drops the first request for each piece.
        QTest::addColumn<int>("mode");
        QTest::newRow("every third request lost") << 0;
        QTest::newRow("every second answer lost") << 1;
        QTest::newRow("every answer twice") << 2;
        QTest::newRow("first answers of each piece lost, then held back") << 3;
    }
    void lossyLink() {
        QFETCH(int, mode);
        LossyLink link;
        QVERIFY(link.start(m_server.port()));
        QHash<quint16, int> seen; // piece -> answers seen for it
        switch (mode) {
        case 0:
            link.requests = [](const QByteArray&, int i) { return i % 3 == 2 ? 0 : 1; };
            break;
        case 1:
            link.answers = [](const QByteArray&, int i) { return i % 2 == 1 ? 0 : 1; };
            break;
        case 2:
            link.answers = [](const QByteArray&, int) { return 2; };
            break;
        case 3:
            link.requests = [&seen](const QByteArray& r, int) {
                // Requests other than piece requests, such as the size question, are passed
                // through unchanged.
                if (quint8(r.at(0)) != skUpdateFile) return 1;
                // Post-increment: the first request for a piece reads 0 and is dropped, and every
                // retry for it passes.
                return seen[offsetOf(r)]++ == 0 ? 0 : 1;
            };
            break;
        }
        const QString folder = m_dir.filePath(QStringLiteral("lossy%1").arg(mode));
        QVERIFY(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QStringLiteral("update.exe"));
        UpdateDownload d;
        d.setTuning(quick());
        QVERIFY(download(d, link.port(), target));
        QCOMPARE(readAll(target), m_package);
        QCOMPARE(filesIn(folder), QStringList{QStringLiteral("update.exe")});
    }

    // A piece request is as long as its answer, so the server can answer it at a download's pace
    // (short requests, which would reflect more than they bring, get only a few answers a second).
    void pieceRequestsReflectNothing() {
        LossyLink link;
        QVERIFY(link.start(m_server.port()));
        QList<int> sizes;
        link.requests = [&sizes](const QByteArray& r, int) {
            if (quint8(r.at(0)) == skUpdateFile) sizes << int(r.size());
            return 1;
        };
        const QString folder = m_dir.filePath(QStringLiteral("padded"));
        QVERIFY(QDir().mkpath(folder));
        UpdateDownload d;
        d.setTuning(quick());
        QVERIFY(download(d, link.port(), QDir(folder).filePath(QStringLiteral("update.exe"))));
        // At least one request for each of the 13 pieces; retries can add more.
        QVERIFY(sizes.size() >= 13);
        // Every piece request is one code byte plus a whole TCBSendFile, the same length as an
        // answer.
        for (int size : sizes)
            QCOMPARE(size, 1 + int(sizeof(TCBSendFile)));
    }

    // Pieces of the right form but full of something else, from another address and from the
    // server's address with another port, while the download runs: none of them is written.
    void foreignSenderIsRefused() {
        const QString folder = m_dir.filePath(QStringLiteral("foreign"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QStringLiteral("update.exe"));
        UpdateDownload d;
        d.setTuning(quick());
        QUdpSocket other, samePlace;
        QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.9")), 0));
        QVERIFY(samePlace.bind(QHostAddress::LocalHost, 0));
        auto floodOnce = [&] {
            // Until start() has bound the client socket its port is 0, so there is nowhere to send
            // yet.
            if (!d.localPort()) return;
            for (int piece = 0; piece < 13; ++piece) {
                TCBSendFile f{};
                f.CurentSize = qint64(piece) * UpdateDownload::PieceSize;
                f.Length = piece == 12 ? 17 : UpdateDownload::PieceSize;
                // Offsets, lengths and the accepted flag match real pieces, so only the sender and
                // the 'X' content differ.
                f.IsAccepted = '1';
                memset(f.Buf, 'X', sizeof(f.Buf));
                const QByteArray bytes = encodeMessage(skUpdateFile, f);
                // One sender has a different address and the other has the server's address with a
                // different port; neither matches the responder.
                other.writeDatagram(bytes, QHostAddress::LocalHost, d.localPort());
                samePlace.writeDatagram(bytes, QHostAddress::LocalHost, d.localPort());
            }
            // A false size answer of 5 bytes as well; the download must keep the real size.
            TCBUpdateFile size{};
            size.FileSize = 5;
            other.writeDatagram(encodeMessage(skBuildFile, size), QHostAddress::LocalHost, d.localPort());
        };
        // Once as soon as the size is known (ahead of every piece, however fast the download),
        // then every few milliseconds while it runs.
        connect(&d, &UpdateDownload::sizeKnown, this, floodOnce);
        QTimer flood;
        flood.setInterval(5);
        connect(&flood, &QTimer::timeout, this, floodOnce);
        flood.start();
        QVERIFY(download(d, m_server.port(), target));
        flood.stop();
        QCOMPARE(readAll(target), m_package);
        // refused() must have counted at least one datagram turned away because of its sender.
        QVERIFY(d.refused() > 0);
    }

    // The server stops answering half-way: the download fails, the old file is untouched and
    // no partial file is left beside it.
    void unfinishedDownloadLeavesTheOldFile() {
        LossyLink link;
        QVERIFY(link.start(m_server.port()));
        // From piece 6 on, piece requests never reach the server, so six pieces arrive and every
        // later retry goes unanswered.
        link.requests = [](const QByteArray& r, int) {
            return quint8(r.at(0)) == skUpdateFile && offsetOf(r) >= 6 ? 0 : 1;
        };
        const QString folder = m_dir.filePath(QStringLiteral("unfinished"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QStringLiteral("update.exe"));
        QVERIFY(writeFile(target, "the old updater"));
        UpdateDownload d;
        UpdateDownload::Tuning t = quick();
        // With 100 ms and three tries the failure comes within a fraction of a second instead of
        // after the quick() budget.
        t.retryMs = 100;
        t.maxTries = 3;
        d.setTuning(t);
        QSignalSpy failed(&d, &UpdateDownload::failed);
        QVERIFY(!download(d, link.port(), target, 20000));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(d.phase(), UpdateDownload::Phase::Failed);
        // Some bytes arrived, but fewer than the whole package.
        QVERIFY(d.receivedBytes() > 0 && d.receivedBytes() < m_package.size());
        QCOMPARE(readAll(target), QByteArray("the old updater"));
        QCOMPARE(filesIn(folder), QStringList{QStringLiteral("update.exe")});
    }

    // A server that answers the size question wrongly, or whose pieces have the wrong length.
    void wrongAnswersFromTheServer_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reason"); // part of the failure text
        QTest::newRow("no update file") << 0 << QStringLiteral("没有应答");
        QTest::newRow("empty file") << 1 << QStringLiteral("空的");
        QTest::newRow("too large") << 2 << QStringLiteral("过大");
        QTest::newRow("size answer one byte short") << 3 << QStringLiteral("没有应答");
        QTest::newRow("piece with a short length") << 4 << QStringLiteral("不再应答");
    }
    void wrongAnswersFromTheServer() {
        QFETCH(int, mode);
        QFETCH(QString, reason);
        // A fake server on a free local port. It answers the size question according to the mode
        // and answers every piece request with a 100-byte piece at the requested offset.
        QUdpSocket fake;
        QVERIFY(fake.bind(QHostAddress::LocalHost, 0));
        connect(&fake, &QUdpSocket::readyRead, this, [&] {
            while (fake.hasPendingDatagrams()) {
                const QNetworkDatagram d = fake.receiveDatagram();
                const quint8 code = quint8(d.data().at(0));
                if (code == skBuildFile) {
                    // Mode 0 never answers the size question.
                    if (mode == 0) continue;
                    TCBUpdateFile size{};
                    // Mode 1 reports 0 bytes, mode 2 reports 2^40 bytes, and the other modes
                    // report 3000.
                    size.FileSize = mode == 1 ? 0 : mode == 2 ? (qint64(1) << 40) : 3000;
                    QByteArray bytes = encodeMessage(skBuildFile, size);
                    // Mode 3 drops the last byte of the size answer.
                    if (mode == 3) bytes.chop(1);
                    fake.writeDatagram(bytes, d.senderAddress(), quint16(d.senderPort()));
                } else if (code == skUpdateFile) {
                    TCBSendFile piece{};
                    piece.CurentSize = decodeRecord<TCBUpdateFile>(d.data().constData() + 1, 24).CurentSize;
                    piece.Length = 100; // every piece but the last must be whole
                    piece.IsAccepted = '1';
                    fake.writeDatagram(encodeMessage(skUpdateFile, piece), d.senderAddress(),
                                       quint16(d.senderPort()));
                }
            }
        });
        const QString folder = m_dir.filePath(QStringLiteral("wrong%1").arg(mode));
        QVERIFY(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QStringLiteral("update.exe"));
        UpdateDownload d;
        UpdateDownload::Tuning t = quick();
        t.retryMs = 80;
        t.maxTries = 4;
        d.setTuning(t);
        QSignalSpy failed(&d, &UpdateDownload::failed);
        QVERIFY(!download(d, fake.localPort(), target, 20000));
        QVERIFY2(failed.first().first().toString().contains(reason),
                 qPrintable(failed.first().first().toString()));
        // No target existed before, and the failed download creates neither the target nor any
        // temporary file.
        QVERIFY(!QFile::exists(target));
        QVERIFY(filesIn(folder).isEmpty());
    }

    // With the last argument true, plan() runs update.exe from the given folder with no arguments.
    // Otherwise, with no command, the file goes to the desktop's handler. Given a command, plan()
    // splits it into a program and arguments and puts the file in place of %f as a single
    // argument, or appends it when there is no %f.
    void handOffPlan() {
        const QString file = QStringLiteral("/data/update/velmora-client-update.deb");
        const auto win = update::plan(file, QStringLiteral("C:/Velmora/"), QString(), true);
        QCOMPARE(win.kind, update::HandOff::Kind::Program);
        QCOMPARE(win.program, QStringLiteral("C:/Velmora/update.exe"));
        QCOMPARE(win.workingFolder, QStringLiteral("C:/Velmora/"));
        QVERIFY(win.arguments.isEmpty());

        const auto desk = update::plan(file, QStringLiteral("/usr/bin/"), QString(), false);
        QCOMPARE(desk.kind, update::HandOff::Kind::DesktopHandler);
        QCOMPARE(desk.file, file);

        const auto named = update::plan(file, QStringLiteral("/usr/bin/"),
                                        QStringLiteral("pkexec apt-get install -y \"%f\""), false);
        QCOMPARE(named.program, QStringLiteral("pkexec"));
        // The quotes around %f are removed by the splitting and do not appear in the argument.
        QCOMPARE(named.arguments, (QStringList{"apt-get", "install", "-y", file}));
        // A file name is one argument, never read by a shell.
        const QString odd = QStringLiteral("/tmp/a b;rm -rf ~.deb");
        const auto appended =
            update::plan(odd, QString(), QStringLiteral("/usr/bin/my-updater --quiet"), false);
        QCOMPARE(appended.arguments, (QStringList{"--quiet", odd}));

        // packageFileName picks the suffix from the first bytes: an ar archive header gives .deb,
        // and the MZ start here gives .bin.
        QCOMPARE(update::packageFileName("!<arch>\ndebian-binary   1342"),
                 QStringLiteral("velmora-client-update.deb"));
        QCOMPARE(update::packageFileName("MZ\x90"), QStringLiteral("velmora-client-update.bin"));
    }

    void updaterIsStartedWithThePackage() {
        const QString script = m_dir.filePath(QStringLiteral("updater.sh"));
        const QString marker = m_dir.filePath(QStringLiteral("started"));
        // The script writes each argument followed by | into the marker file, so the test sees
        // exactly what startProgram passed, including whether the spaced path stayed one argument.
        QVERIFY(writeFile(script,
                          QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1'\n").arg(marker).toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const auto h = update::plan(QStringLiteral("/tmp/pkg one.deb"), QString(),
                                    script + QStringLiteral(" --install %f"), false);
        QString error;
        QVERIFY2(update::startProgram(h, &error), qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
        // Retried until it matches, because the file can exist before printf has finished writing
        // it.
        QTRY_COMPARE(readAll(marker), QByteArray("--install|/tmp/pkg one.deb|"));

        // A command naming a file that does not exist makes startProgram return false and fill in
        // the error text.
        const auto missing = update::plan(QStringLiteral("/tmp/x.deb"), QString(),
                                          m_dir.filePath(QStringLiteral("nope")), false);
        QVERIFY(!update::startProgram(missing, &error));
        QVERIFY(error.contains(QStringLiteral("无法启动升级程序")));
    }
};

// Runs the slots under a QCoreApplication, whose event loop serves the sockets, timers and spies
// without a display.
QTEST_GUILESS_MAIN(TstClientUpdate)
#include "tst_client_update.moc"
