// The operating-system layer for Linux and the other POSIX systems (see Platform.h).

#include "server/core/platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// A null pointer means the caller does not want the code.
void setError(int* error, int value) {
    if (error) *error = value;
}

void fill(const struct stat& st, FileStatus* status) {
    status->regular = S_ISREG(st.st_mode);
    status->folder = S_ISDIR(st.st_mode);
    status->size = qint64(st.st_size);
    // Whole seconds only; the sub-second part is dropped.
    status->modified = qint64(st.st_mtim.tv_sec);
}

// Self-pipes: index 0 is watched by a notifier and index 1 is written by the signal handler. -1
// means not installed yet, which is also what refuses a second install.
int g_stopPipe[2] = {-1, -1};

int g_reloadPipe[2] = {-1, -1};

// Makes only a write() call, which is allowed in a signal handler; the byte merely wakes the
// notifier and is read and discarded.
void onReloadSignal(int) {
    const char c = 'r';
    [[maybe_unused]] auto n = ::write(g_reloadPipe[1], &c, 1);
}

void onStopSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_stopPipe[1], &c, 1);
}

} // namespace

FileHandle openForReading(const std::string& path, int* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) setError(error, errno);
    return fd;
}

FileHandle openForWriting(const std::string& path, WriteMode mode, int* error) {
    // O_CREAT is set in every mode. 0600 applies only to a newly created file and is narrowed
    // further by the umask. O_NOFOLLOW makes the open fail when the last step is a symbolic link.
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT;
    switch (mode) {
    case WriteMode::CreateNew:
        flags |= O_EXCL;
        break;
    case WriteMode::Replace:
        flags |= O_TRUNC;
        break;
    case WriteMode::Append:
        flags |= O_APPEND;
        break;
    case WriteMode::Keep:
        break;
    // Same flags as Replace.
    case WriteMode::Private:
        flags |= O_TRUNC;
        break;
    }
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) setError(error, errno);
    return fd;
}

void closeFile(FileHandle file) {
    if (file >= 0) ::close(file);
}

bool fileStatus(FileHandle file, FileStatus* status) {
    struct stat st {};
    if (::fstat(file, &st) != 0) return false;
    fill(st, status);
    return true;
}

bool pathStatus(const std::string& path, FileStatus* status) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    fill(st, status);
    return true;
}

bool linkStatus(const std::string& path, FileStatus* status) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    fill(st, status);
    return true;
}

// An interrupted call is retried; any other error gives -1. End of file gives 0, and a short count
// is returned as is, so the caller loops.
qint64 readAt(FileHandle file, void* data, std::size_t size, qint64 offset, int* error) {
    for (;;) {
        const ssize_t n = ::pread(file, data, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) setError(error, errno);
        return qint64(n);
    }
}

qint64 writeAt(FileHandle file, const void* data, std::size_t size, qint64 offset, int* error) {
    for (;;) {
        const ssize_t n = ::pwrite(file, data, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) setError(error, errno);
        return qint64(n);
    }
}

qint64 readNext(FileHandle file, void* data, std::size_t size, int* error) {
    for (;;) {
        const ssize_t n = ::read(file, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) setError(error, errno);
        return qint64(n);
    }
}

bool writeAll(FileHandle file, const void* data, std::size_t size, int* error) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(file, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes with bytes still left would loop forever, so it is reported as EIO.
        if (n <= 0) {
            setError(error, n < 0 ? errno : EIO);
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

int syncFile(FileHandle file) {
    return ::fsync(file) == 0 ? 0 : errno;
}

std::optional<std::string> realPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

bool folderNames(const std::string& folder, std::vector<std::string>* names) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    // Names are appended to whatever the vector already holds; it is not cleared first.
    while (dirent* d = ::readdir(dir))
        names->emplace_back(d->d_name);
    ::closedir(dir);
    return true;
}

int truncateFile(FileHandle file, qint64 size) {
    for (;;) {
        if (::ftruncate(file, off_t(size)) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

qint64 freeBytes(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return -1;
    // Available blocks times fragment size, for example 1000 × 4096 = 4,096,000 bytes; f_bavail
    // leaves out blocks reserved for the superuser.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

int renameReplacing(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int makeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
}

void keepNewFilesPrivate() {
    ::umask(077);
}

bool makePrivateFolder(const QString& path) {
    // Made absolute and cleaned, so there is no trailing slash or "..".
    const QByteArray native = QFile::encodeName(QDir::cleanPath(QDir(path).absolutePath()));
    struct stat st {};
    // An existing path succeeds only if it is a folder, and its mode is left alone.
    if (::stat(native.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    // The missing folders from the top down: each is made, then given exactly 0700.
    for (qsizetype at = native.indexOf('/', 1);; at = native.indexOf('/', at + 1)) {
        const QByteArray part = at < 0 ? native : native.left(at);
        if (::stat(part.constData(), &st) != 0) {
            // EEXIST is accepted when another process made the folder between the stat and the
            // mkdir. The chmod that follows sets exactly 0700, whatever the umask took away.
            if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) return false;
            ::chmod(part.constData(), 0700);
        }
        if (at < 0) return true;
    }
}

bool makePrivateFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL leaves an existing file alone and counts it as success; fchmod then sets 0600
    // whatever the umask is.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno == EEXIST;
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

int removeFolder(const std::string& path) {
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

int renameNoReplace(const std::string& from, const std::string& to) {
    // renameat2 with RENAME_NOREPLACE fails with EEXIST in one step when the target exists;
    // relative paths resolve from the working folder.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

namespace {
qint64 limitValue(rlim_t value) {
    // Unlimited becomes the largest qint64, matching the header's "very large value".
    return value == RLIM_INFINITY ? std::numeric_limits<qint64>::max() : qint64(value);
}
} // namespace

DescriptorLimit descriptorLimit() {
    struct rlimit r {};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return {};
    return {limitValue(r.rlim_cur), limitValue(r.rlim_max)};
}

DescriptorLimit raiseDescriptorLimit() {
    struct rlimit r {};
    // Nothing is changed when the soft limit already equals the hard limit or getrlimit fails.
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != r.rlim_max) {
        struct rlimit raised = r;
        raised.rlim_cur = r.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
            // Some systems refuse an unlimited soft value; the largest one they name will do.
            if (r.rlim_max == RLIM_INFINITY) {
                // 1 << 20 is 1048576 descriptors; the result of this second try is not checked,
                // since descriptorLimit reports what is in force.
                raised.rlim_cur = rlim_t(1) << 20;
                ::setrlimit(RLIMIT_NOFILE, &raised);
            }
        }
    }
    return descriptorLimit();
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool onStopRequest(QObject* context, std::function<void()> stop) {
    // The handler only writes a byte into a pipe; the work happens on the context's thread.
    if (g_stopPipe[0] >= 0 || ::pipe(g_stopPipe) != 0) return false;
    // The notifier is a child of context, so it is deleted with context and fires on context's
    // thread.
    auto* notifier = new QSocketNotifier(g_stopPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [stop = std::move(stop)] {
        char c;
        // Reads one byte per activation; each signal leaves one byte, so each leads to its own
        // call.
        [[maybe_unused]] auto n = ::read(g_stopPipe[0], &c, 1);
        stop();
    });
    // Both SIGTERM and SIGINT share one handler and one pipe.
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    return true;
}

bool onReloadRequest(QObject* context, std::function<void()> reload) {
    if (g_reloadPipe[0] >= 0 || ::pipe(g_reloadPipe) != 0) return false;
    auto* notifier = new QSocketNotifier(g_reloadPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [reload = std::move(reload)] {
        char c;
        [[maybe_unused]] auto n = ::read(g_reloadPipe[0], &c, 1);
        reload();
    });
    struct sigaction sa {};
    sa.sa_handler = onReloadSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by SIGHUP restart instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGHUP, &sa, nullptr) == 0;
}

bool inputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

QString readInputLine(bool hideTyping) {
    struct termios saved {};
    // Echo is turned off only when asked, stdin is a terminal and its settings could be read, so
    // the restore below has something to restore.
    const bool hide = hideTyping && inputIsTerminal() && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hide) {
        struct termios quiet = saved;
        // TCSAFLUSH discards input typed before the switch.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // Stops at a newline, end of input or an error; the newline is not kept.
        if (n <= 0 || c == '\n') break;
        line.push_back(c);
    }
    if (hide) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // Enter was not echoed either, so a newline on stderr puts the next output on its own
        // line.
        std::fputs("\n", stderr);
    }
    // Drops the CR of a CRLF line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

bool askToReload(qint64 pid) {
    // kill with 0 or a negative pid signals whole process groups, so such values are refused.
    if (pid <= 0) return false;
    return ::kill(pid_t(pid), SIGHUP) == 0;
}

qint64 sendNow(qintptr socket, const char* data, std::size_t size) {
    for (;;) {
        // MSG_NOSIGNAL avoids SIGPIPE when the peer is gone; MSG_DONTWAIT never blocks.
        const ssize_t n = ::send(int(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void useOneAllocatorHeap() {
#if defined(__GLIBC__)
    // glibc only: limits malloc to a single arena shared by all threads.
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace platform
