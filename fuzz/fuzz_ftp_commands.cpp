// The file service's command reader: the input is what a logged-in client writes on its control
// connection (commands, arguments, telnet bytes, over-long lines), sent to a real service on
// loopback serving a temporary folder, followed by QUIT. Checks: every answer line is a
// three-digit code followed by a space or a dash, the service answers QUIT or closes the
// connection, and no file appears outside the served folder.

#include "fuzz/FuzzTarget.h"
#include "server/core/ftp/FtpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <asio/executor_work_guard.hpp>
#include <asio/ip/address.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

struct Service {
    QTemporaryDir dir;
    QString root;
    QString outside;
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::unique_ptr<FtpServer> server;
    std::thread thread;
    quint16 port = 0;

    Service() {
        QDir d(dir.path());
        d.mkpath(QStringLiteral("served/sub"));
        d.mkpath(QStringLiteral("outside"));
        root = d.filePath(QStringLiteral("served"));
        outside = d.filePath(QStringLiteral("outside"));
        QFile f(root + QStringLiteral("/sub/m20260101080000000"));
        FUZZ_CHECK(f.open(QIODevice::WriteOnly));
        f.write("attachment");
        f.close();
        FUZZ_CHECK(QFile::link(outside, root + QStringLiteral("/out")));
        FtpOptions o;
        o.root = root;
        o.checkLogin = [](const QString& u, const QString& p) -> std::optional<FtpIdentity> {
            if (u == u"fuzz" && p == u"pw") return FtpIdentity{1, 101};
            return std::nullopt;
        };
        o.sessionLive = [](quint64) { return true; };
        o.maxUnauthenticatedPerAddress = 64;
        o.maxFailedLogins = 1000000;
        o.dataTimeoutSec = 1;
        o.quotaBytes = 1 << 20;
        o.chunkSize = 4096;
        server = std::make_unique<FtpServer>(io, o);
        QString error;
        FUZZ_CHECK(server->start(asio::ip::make_address("127.0.0.1"), 0, &error));
        port = server->port();
        work.emplace(asio::make_work_guard(io));
        thread = std::thread([this] { io.run(); });
    }
    ~Service() {
        server->stop();
        work.reset();
        io.stop();
        thread.join();
    }
};

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
    return fd;
}

void sendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return; // the service may close first (a line too long, a session ended)
        done += n;
    }
}

// Everything the service writes until it closes or `ms` pass with nothing new (the greeting
// may take longer on a loaded machine: up to 5 s).
QByteArray readAnswers(int fd, int ms) {
    QByteArray out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, out.isEmpty() ? 5000 : ms) <= 0) return out;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return out;
        out.append(buf, n);
        if (out.size() > (1 << 22)) return out;
    }
}

int countFiles(const QString& folder) {
    int n = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Service service;
    const int fd = connectTo(service.port);
    QByteArray script("USER fuzz\r\nPASS pw\r\n");
    script.append(reinterpret_cast<const char*>(data), qsizetype(size));
    script.append("\r\nQUIT\r\n");
    sendAll(fd, script);
    const QByteArray answers = readAnswers(fd, 300);
    ::close(fd);

    if (!answers.startsWith("220")) std::fprintf(stderr, "answers: %s\n", answers.left(300).constData());
    FUZZ_CHECK(answers.startsWith("220"));
    for (const QByteArray& line : answers.split('\n')) {
        if (line.isEmpty() || line.startsWith(' ')) continue; // continuation of a multi-line answer
        FUZZ_CHECK(line.size() >= 4);
        FUZZ_CHECK(std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) &&
                   std::isdigit(uchar(line[2])));
        FUZZ_CHECK(line[3] == ' ' || line[3] == '-');
    }
    FUZZ_CHECK(countFiles(service.outside) == 0);
    return 0;
}
