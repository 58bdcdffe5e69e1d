// Sending and attachments from the client's side, against the real server and its file service:
// how long sixteen copies of a message take to go out and how long the GUI thread is held up
// meanwhile (the longest gap between ticks of a 5 ms timer), and the same for storing and
// fetching an attachment. Prints a table; asserts nothing.
//
//   bench_send [--megabytes 32] [--repeat 3]

#include "client/core/ClientSettings.h"
#include "client/core/attachments/FileService.h"
#include "client/core/messages/OutgoingMessage.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "tests/support/TestFileService.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// The longest pause of the event loop while `busy` holds, seen by a 5 ms timer.
struct StallMeter {
    // The 5 ms timer's ticks are measured against this clock.
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    StallMeter() {
        timer.setInterval(5);
        // Each tick records the gap since the previous tick. Ticks at 5, 10 and 52 ms give a worst
        // gap of 42, so about 5 is the floor when nothing blocks.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = qMax(worst, now - last);
            last = now;
        });
    }
    void start() {
        clock.start();
        // Resetting to zero makes the first gap count from start.
        last = 0;
        worst = 0;
        timer.start();
    }
    qint64 stop() {
        timer.stop();
        return worst;
    }
};

// Returns the value after the flag, or the fallback when the flag is missing or is the last
// argument. A non-numeric value gives 0.
int argValue(const QStringList& args, const QString& name, int fallback) {
    const int i = int(args.indexOf(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int megabytes = argValue(args, QStringLiteral("--megabytes"), 32);
    const int repeat = argValue(args, QStringLiteral("--repeat"), 3);

    TestOrg org = TestOrg::standard();
    // Sixteen extra recipients with ids 100..115, all in department 2.
    for (int i = 0; i < 16; ++i)
        org.users.push_back({100 + i, 2, QStringLiteral("r%1").arg(i), QStringLiteral("pw"),
                             QStringLiteral("收件人%1").arg(i), 0, 1, 0});
    TestServer server;
    TestServer::Options options;
    options.serverFtp = true;
    QString error;
    if (!server.start(org, options, &error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    TestFileService ftp(server);
    if (!ftp.start(&error)) {
        std::fprintf(stderr, "file service: %s\n", qPrintable(error));
        return 1;
    }

    QTemporaryDir dir;
    ClientSettings settings(dir.filePath(QStringLiteral("client.ini")));
    settings.HostName = QStringLiteral("127.0.0.1");
    settings.ServerPort = server.port();
    settings.LoginName = QStringLiteral("boss");
    settings.Password = QStringLiteral("boss-pw");
    settings.DontAutoConnect = true;
    OrganisationModel model;
    ClientSession session(&settings, &model);
    attachments::FileService files;
    files.attach(&session);
    session.sendIdentity();
    // Waits both for the session to be online and for the model to know the account that logged
    // in.
    if (!QTest::qWaitFor([&] { return session.isOnline() && model.me(); }, 30000)) {
        std::fprintf(stderr, "no login\n");
        return 1;
    }

    StallMeter meter;
    std::printf("%-34s %10s %14s\n", "what", "ms", "GUI stall ms");

    messages::Draft d;
    d.target = messages::Target::Person;
    for (int i = 0; i < 16; ++i)
        d.recipients << 100 + i;
    d.title = QStringLiteral("基准");
    // 120 copies of U+4E2D.
    d.content = QString(120, QChar(0x4E2D));
    messages::MessageSender sender(&session);
    for (int r = 0; r < repeat; ++r) {
        bool done = false;
        // Connected again each round. The disconnect below removes the connection, so a later
        // finished signal cannot write to this round's `done` after it has gone out of scope.
        QObject::connect(&sender, &messages::MessageSender::finished, &sender, [&] { done = true; });
        QElapsedTimer t;
        meter.start();
        t.start();
        sender.start(messages::buildRecords(d, QStringLiteral("老板"), QDateTime::currentDateTime()));
        // A timeout is only reported; the elapsed time is still printed.
        if (!QTest::qWaitFor([&] { return done; }, 30000)) std::fprintf(stderr, "no end of sending\n");
        const qint64 ms = t.elapsed();
        std::printf("%-34s %10lld %14lld\n", "16 copies of a message, paced", ms, meter.stop());
        QObject::disconnect(&sender, nullptr, nullptr, nullptr);
    }

    const QString local = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(local);
        f.open(QIODevice::WriteOnly);
        // One MiB of 'b' per megabyte, so 32 gives 33,554,432 bytes.
        const QByteArray chunk(1024 * 1024, 'b');
        for (int i = 0; i < megabytes; ++i)
            f.write(chunk);
    }
    // Takes the ticket returned by the start call and keeps only the finished result carrying that
    // ticket. After 300 s it gives up with the error "no end".
    auto run = [&](int ticket) {
        attachments::Result got;
        bool done = false;
        auto c = QObject::connect(&files, &attachments::FileService::finished, &files,
                                  [&](const attachments::Result& r) {
                                      if (r.ticket == ticket) {
                                          got = r;
                                          done = true;
                                      }
                                  });
        if (!QTest::qWaitFor([&] { return done; }, 300000)) got.error = QStringLiteral("no end");
        // Removes the handler so a later result cannot write to this call's locals.
        QObject::disconnect(c);
        return got;
    };
    const QByteArray label = QByteArray::number(megabytes) + " MB";
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer t;
        meter.start();
        t.start();
        const attachments::Result up = run(files.startUpload(local, attachments::FileService::MessagePrefix));
        const qint64 upMs = t.elapsed();
        const qint64 upStall = meter.stop();
        std::printf("%-34s %10lld %14lld%s\n", ("upload " + label).constData(), upMs, upStall,
                    up.ok ? "" : qPrintable(QStringLiteral("  failed: ") + up.error));
        meter.start();
        t.restart();
        // Downloads the name the server stored the upload under, overwriting the previous round's
        // copy.
        const attachments::Result down = run(files.startDownload(
            up.storedName, dir.filePath(QStringLiteral("copy.bin")), attachments::SaveMode::Overwrite));
        std::printf("%-34s %10lld %14lld%s\n", ("download " + label).constData(), t.elapsed(), meter.stop(),
                    down.ok ? "" : qPrintable(QStringLiteral("  failed: ") + down.error));
    }
    session.logout();
    return 0;
}
