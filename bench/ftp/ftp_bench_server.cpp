// Runs the file service alone on loopback for the transfer benchmark.
// Prints "READY <port> <user> <password>" once it accepts connections; ends on SIGINT/SIGTERM.

#include "server/core/ftp/FtpCredentials.h"
#include "server/core/ftp/FtpServer.h"

#include <QCoreApplication>
#include <QStringList>

#include <asio.hpp>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString root;
    quint16 port = 0;
    int chunkKb = 0;
    // Arguments are read as flag and value pairs, so a flag left without a value at the end is
    // ignored, and an unknown flag skips the value after it.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--root")
            root = args[i + 1];
        else if (args[i] == u"--port")
            port = quint16(args[i + 1].toUInt());
        else if (args[i] == u"--chunk-kb")
            chunkKb = args[i + 1].toInt();
    }
    // Exit code 2 marks a usage error, apart from 1 for a server that failed to start.
    if (root.isEmpty()) {
        std::fprintf(stderr, "usage: %s --root DIR [--port N]\n", argv[0]);
        return 2;
    }

    FtpCredentials credentials;
    const FtpLogin login = credentials.issue(1, 1);
    FtpOptions options;
    options.root = root;
    // Both checks reach the same credentials object that issued the printed login, through
    // captures by reference that stay valid while main runs.
    options.checkLogin = [&](const QString& u, const QString& p) { return credentials.check(u, p); };
    options.sessionLive = [&](quint64 s) { return credentials.isLive(s); };
    // A positive --chunk-kb of 64, for example, gives 65536 bytes; otherwise the option's default
    // stays.
    if (chunkKb > 0) options.chunkSize = std::size_t(chunkKb) * 1024;

    asio::io_context io(1);
    FtpServer server(io, options);
    QString error;
    if (!server.start(asio::ip::make_address("127.0.0.1"), port, &error)) {
        std::fprintf(stderr, "cannot start: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("READY %u %s %s\n", unsigned(server.port()), qPrintable(login.user),
                qPrintable(login.password));
    // Flushed so that a process reading through a pipe sees the READY line at once.
    std::fflush(stdout);

    asio::signal_set stopSignals(io, SIGINT, SIGTERM);
    // Stopping the server and then the context lets io.run() return, so main exits with 0.
    stopSignals.async_wait([&](const std::error_code&, int) {
        server.stop();
        io.stop();
    });
    io.run();
    return 0;
}
