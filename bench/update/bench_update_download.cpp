// Downloads a package of the given size (default 1.5 MB) from the server's own UDP responder,
// started with its usual limits on loopback, and prints how long it took.
//
//   bench_update_download [--kilobytes N] [--repeat N]

#include "client/core/update/UpdateDownload.h"
#include "server/core/udp/UdpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <asio.hpp>

#include <cstdio>
#include <optional>
#include <thread>

// Writes a package of pseudo-random bytes into a temporary directory and serves it from a
// UdpServer running on its own asio thread on loopback. It then times repeated downloads with
// UpdateDownload, each driven by the Qt event loop until it finishes or fails. Each run's time and
// rate are printed, then the server is stopped and the I/O thread joined.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int kilobytes = 1536;
    int repeat = 3;
    const QStringList args = app.arguments();
    // Arguments are read as flag-value pairs; a flag given last without a value is ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--kilobytes")) kilobytes = args[i + 1].toInt();
        if (args[i] == QLatin1String("--repeat")) repeat = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("update.exe"));
    {
        QByteArray bytes(kilobytes * 1024, Qt::Uninitialized);
        // A fixed seed gives the same package bytes on every run.
        QRandomGenerator gen(7);
        for (char& c : bytes)
            c = char(gen.bounded(256));
        QFile f(package);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 1;
    }
    asio::io_context io;
    UdpOptions options; // the limits velmora-server starts with
    options.updateFile = package;
    UdpServer server(io, options);
    QString error;
    if (!server.start(asio::ip::make_address("127.0.0.1"), 0, &error)) {
        std::fprintf(stderr, "responder: %s\n", qPrintable(error));
        return 1;
    }
    // The work guard keeps io.run() from returning while nothing is pending; it is reset before io
    // is stopped.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work(asio::make_work_guard(io));
    std::thread ioThread([&] { io.run(); });

    std::printf("update download, %d KiB, server limits as shipped\n", kilobytes);
    for (int run = 0; run < repeat; ++run) {
        UpdateDownload download;
        QElapsedTimer clock;
        bool ok = false;
        QObject::connect(&download, &UpdateDownload::finished, &app, [&] {
            ok = true;
            app.quit();
        });
        QObject::connect(&download, &UpdateDownload::failed, &app, [&](const QString& why) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(why));
            app.quit();
        });
        clock.start();
        if (!download.start(QHostAddress::LocalHost, server.port(),
                            dir.filePath(QStringLiteral("got%1").arg(run))))
            return 1;
        // Blocks until either handler calls quit; ok stays false when the download failed.
        app.exec();
        const double seconds = clock.elapsed() / 1000.0;
        // The rate is kilobytes times 1.024 over seconds, so 1536 KiB in 2 s prints 786 KB/s.
        std::printf("run %d: %s in %.2f s (%.0f KB/s)\n", run + 1, ok ? "done" : "FAILED", seconds,
                    kilobytes * 1.024 / seconds);
    }
    server.stop();
    work.reset();
    io.stop();
    ioThread.join();
    return 0;
}
