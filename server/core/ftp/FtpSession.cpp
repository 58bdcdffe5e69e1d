/*
 * Runs one FTP control connection: it reads newline-terminated command lines, dispatches each verb
 * to a handler, and queues replies that are written one at a time. A handler returning true has
 * finished its reply, and the next command is read at once. Handlers that wait on the helper pool
 * (read checks, XCRC) return false and call next() from their callback. One timer per connection
 * covers the login deadline, idle and session-end checks, and the cut-off after a final reply.
 * closeAfterReply sets m_closing, which stops reading, and close() runs once the reply queue
 * drains.
 */
#include "server/core/ftp/FtpSession.h"

#include "server/core/ftp/FtpListing.h"
#include "server/core/ftp/FtpPath.h"
#include "server/core/platform/Platform.h"

#include <QDateTime>
#include <QStringList>

#include <cstdio>
#include <zlib.h>

namespace {

using ftpdetail::plainAddress;

// Largest size m_in may grow to; a line that reaches it without a newline fails the read with
// not_found and closes the connection.
constexpr std::size_t kMaxLine = 8192;

// Used for 257 replies: inner quotes are doubled, e.g. a"b becomes "a""b".
QString quoted(const QString& path) {
    QString out = path;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

} // namespace

// Reads a file in steps on the helper threads, so one large checksum does not hold a
// helper for long while transfers wait.
struct FtpSession::CrcJob {
    // The handle is opened by the first crcStep and closed when the last shared owner of the job
    // lets go.
    ~CrcJob() { platform::closeFile(fd); }
    std::string path;
    platform::FileHandle fd = platform::kNoFile;
    // Seeded with zlib's initial value so the checksum can be extended chunk by chunk.
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<unsigned char> buffer;
};

namespace {

// Neither flag set means the file has more to read.
struct CrcStep {
    bool failed = false;
    bool done = false;
};

// Opens the file on the first call and fails for anything that is not a regular file. It then
// reads up to `chunks` buffers, folding each into the running CRC, and a zero-length read marks
// the end. With a 256 KiB buffer and 32 chunks, one call covers at most 8 MiB.
CrcStep crcStep(FtpSession::CrcJob& job, int chunks) {
    CrcStep step;
    if (job.fd == platform::kNoFile) {
        job.fd = platform::openForReading(job.path);
        platform::FileStatus st;
        if (job.fd == platform::kNoFile || !platform::fileStatus(job.fd, &st) || !st.regular) {
            step.failed = true;
            return step;
        }
    }
    for (int i = 0; i < chunks; ++i) {
        const qint64 n = platform::readNext(job.fd, job.buffer.data(), job.buffer.size());
        if (n < 0) {
            step.failed = true;
            return step;
        }
        if (n == 0) {
            step.done = true;
            return step;
        }
        job.crc = crc32(job.crc, job.buffer.data(), uInt(n));
    }
    return step;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Control connection

FtpSession::FtpSession(std::shared_ptr<FtpServer::Core> core, tcp::socket socket)
    : m_core(std::move(core)), m_control(std::move(socket)), m_in(kMaxLine), m_idle(m_core->io),
      m_dataTimer(m_core->io) {
    // Endpoint errors are ignored here; a socket that is already gone fails on its first read
    // instead.
    std::error_code ec;
    m_peer = m_control.remote_endpoint(ec);
    m_local = m_control.local_endpoint(ec);
    m_address = plainAddress(m_peer.address());
    // Both the login deadline and the idle clock start at connection time.
    m_connectedAt = m_quietSince = std::chrono::steady_clock::now();
}

FtpSession::~FtpSession() {
    // The connection went while an upload was under way: its partial file goes too.
    if (m_upload) {
        // std::exchange hands the handle to undoUpload and leaves -1 in its place, so the
        // closeFile below does not act on the same handle again.
        undoUpload(std::exchange(m_transfer.fd, -1), *m_upload);
        settleOwners(*m_core->owners, *m_upload);
        m_core->logRepeated(
            QStringLiteral("ftp上传中断"),
            QStringLiteral("ftp上传中断（%1，连接已断开），未完成的部分已删除").arg(m_upload->relative));
    }
    platform::closeFile(m_transfer.fd);
    releaseWrite();
    // Covers a connection that never logged in and so is still on the pending list.
    m_core->dropPending(this);
}

void FtpSession::start() {
    // The greeting is queued before the first read arms the timer.
    reply(220, QStringLiteral("Service ready."));
    readCommand();
}

void FtpSession::close() {
    // m_closed makes close run once and tells every later completion handler to do nothing.
    if (m_closed) return;
    m_closed = true;
    // A file being stored stays locked until the upload's last step is over (the destructor).
    std::error_code ec;
    m_idle.cancel();
    closeData();
    m_control.shutdown(tcp::socket::shutdown_both, ec);
    m_control.close(ec);
    // The object itself lives on while pending handlers still hold shared_from_this().
    m_core->forget(this);
}

void FtpSession::evict() {
    // Leaves the pending list at once, then closes after its 421 is written or the 2 s cut-off
    // passes.
    m_core->dropPending(this);
    reply(421, QStringLiteral("Too many connections not logged in; try again later."));
    closeAfterReply();
}

bool FtpSession::sessionEnded() const {
    const auto& live = m_core->options.sessionLive;
    // Without a sessionLive callback, and before login, a session never counts as ended.
    return m_session && live && !live(m_session->session);
}

// One timer per connection, armed while it waits for a command (transfers have their own):
// before the login it runs out a fixed time after connecting; after it, when the connection
// was quiet too long or its session ended; once closing, it cuts a peer that does not read.
void FtpSession::armIdle() {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const FtpOptions& o = m_core->options;
    steady_clock::time_point deadline;
    // Example after login with idleTimeoutSec 600 and sessionCheckSec 30: quiet for 590 s, the
    // deadline is 10 s away; quiet for 10 s, it is 30 s away, when the session is checked and the
    // timer is rearmed.
    if (m_closing)
        deadline = now + seconds(2);
    else if (!m_session)
        deadline = m_connectedAt + seconds(o.loginTimeoutSec);
    else
        deadline = std::min(m_quietSince + seconds(o.idleTimeoutSec), now + seconds(o.sessionCheckSec));
    m_idle.expires_at(deadline);
    m_idle.async_wait([self = shared_from_this()](const std::error_code& ec) {
        // An error here is a cancel (a command arrived, or close ran), so the wait simply ends.
        if (ec || self->m_closed) return;
        if (self->m_closing) {
            self->close();
            return;
        }
        const FtpOptions& o = self->m_core->options;
        const auto now = steady_clock::now();
        // The conditions are tested again because the deadline may have been only a session check;
        // if none holds, the timer is armed anew.
        if (!self->m_session && now >= self->m_connectedAt + seconds(o.loginTimeoutSec)) {
            self->reply(421, QStringLiteral("Login timeout."));
            self->closeAfterReply();
        } else if (self->sessionEnded()) {
            self->reply(421, QStringLiteral("Session ended."));
            self->closeAfterReply();
        } else if (self->m_session && now >= self->m_quietSince + seconds(o.idleTimeoutSec)) {
            self->reply(421, QStringLiteral("Idle timeout."));
            self->closeAfterReply();
        } else {
            self->armIdle();
        }
    });
}

void FtpSession::readCommand() {
    if (m_closed || m_closing) return;
    // The idle clock restarts whenever the connection goes back to waiting for a command.
    m_quietSince = std::chrono::steady_clock::now();
    armIdle();
    asio::async_read_until(m_control, m_in, '\n',
                           [self = shared_from_this()](const std::error_code& ec, std::size_t n) {
                               // A line that arrives after closeAfterReply is discarded.
                               if (self->m_closed || self->m_closing) return;
                               self->m_idle.cancel();
                               // not_found means kMaxLine bytes arrived without a newline.
                               if (ec == asio::error::not_found) {
                                   self->reply(500, QStringLiteral("Command line too long."));
                                   self->closeAfterReply();
                                   return;
                               }
                               if (ec) {
                                   self->close();
                                   return;
                               }
                               // Takes exactly the n bytes up to and including the newline;
                               // anything read past it stays in m_in for the next command.
                               std::string line(asio::buffers_begin(self->m_in.data()),
                                                asio::buffers_begin(self->m_in.data()) + std::ptrdiff_t(n));
                               self->m_in.consume(n);
                               self->handleLine(std::move(line));
                           });
}

void FtpSession::next() {
    // Asynchronous handlers call this once their reply is queued to resume the read loop.
    if (!m_closed && !m_closing) readCommand();
}

void FtpSession::handleLine(std::string line) {
    // Telnet control sequences (IAC xx) may precede ABOR; they carry nothing for us.
    std::string clean;
    clean.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // 0xFF and the byte after it are dropped together, so each two-byte sequence before ABOR
        // disappears.
        if (c == 0xFF) {
            ++i;
            continue;
        }
        // CR and LF are removed wherever they appear, the terminator included.
        if (c == '\r' || c == '\n') continue;
        clean.push_back(char(c));
    }
    // The verb is everything before the first space, upper-cased; the rest is the argument as
    // UTF-8, inner spaces kept, e.g. "stor my file.txt" gives STOR and "my file.txt".
    const std::size_t space = clean.find(' ');
    std::string verb = clean.substr(0, space);
    for (char& c : verb)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const QString arg = space == std::string::npos ? QString() : QString::fromUtf8(clean.substr(space + 1));
    // An empty line gets no reply.
    if (verb.empty()) {
        next();
        return;
    }
    // dispatch returns false when it closes the connection or will call next() itself later.
    if (dispatch(verb, arg)) next();
}

void FtpSession::reply(int code, const QString& text) {
    // A client that sends commands but never reads the answers is not served further.
    if (m_out.size() > 256) {
        close();
        return;
    }
    m_out.push_back(std::to_string(code) + ' ' + text.toStdString() + "\r\n");
    flush();
}

void FtpSession::replyLines(int code, const QStringList& lines) {
    // Multi-line form: "code-" before the first line, a leading space on the middle lines, and
    // "code " before the last, e.g. FEAT starts with 211-Features: and ends with 211 End.
    std::string out = std::to_string(code) + '-' + lines.value(0).toStdString() + "\r\n";
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        out += ' ' + lines[i].toStdString() + "\r\n";
    out += std::to_string(code) + ' ' + lines.back().toStdString() + "\r\n";
    m_out.push_back(std::move(out));
    flush();
}

void FtpSession::flush() {
    // Only one write is in flight at a time; its completion pops the sent reply and starts the
    // next.
    if (m_writing || m_closed) return;
    if (m_out.empty()) {
        // An empty queue while closing is the moment the connection actually closes.
        if (m_closing) close();
        return;
    }
    m_writing = true;
    asio::async_write(m_control, asio::buffer(m_out.front()),
                      [self = shared_from_this()](const std::error_code& ec, std::size_t) {
                          self->m_writing = false;
                          if (self->m_closed) return;
                          self->m_out.pop_front();
                          if (ec) {
                              self->close();
                              return;
                          }
                          self->flush();
                      });
}

void FtpSession::closeAfterReply() {
    // m_closing stops further reads, and armIdle now sets a 2 s deadline.
    m_closing = true;
    armIdle(); // a peer that does not take the last reply is cut anyway
    flush();
}

// ---------------------------------------------------------------------------------------------
// Commands

bool FtpSession::dispatch(const std::string& verb, const QString& arg) {
    // Commands that work before the login.
    if (verb == "USER") return cmdUser(arg);
    if (verb == "PASS") return cmdPass(arg);
    if (verb == "QUIT") {
        reply(221, QStringLiteral("Goodbye."));
        closeAfterReply();
        return false;
    }
    if (verb == "SYST") {
        reply(215, QStringLiteral("UNIX Type: L8"));
        return true;
    }
    if (verb == "FEAT") {
        replyLines(211, {QStringLiteral("Features:"), QStringLiteral("EPRT"), QStringLiteral("EPSV"),
                         QStringLiteral("MDTM"), QStringLiteral("PASV"), QStringLiteral("REST STREAM"),
                         QStringLiteral("SIZE"), QStringLiteral("TVFS"), QStringLiteral("UTF8"),
                         QStringLiteral("XCRC"), QStringLiteral("End")});
        return true;
    }
    if (verb == "HELP") {
        reply(214, QStringLiteral("Help is not implemented"));
        return true;
    }
    if (verb == "NOOP") {
        reply(200, QStringLiteral("NOOP ok."));
        return true;
    }
    if (verb == "OPTS") {
        if (arg.trimmed().compare(QStringLiteral("UTF8 ON"), Qt::CaseInsensitive) == 0)
            reply(200, QStringLiteral("Always in UTF8 mode."));
        else
            reply(501, QStringLiteral("Option not understood."));
        return true;
    }
    if (verb == "AUTH" || verb == "PBSZ" || verb == "PROT") {
        reply(502, QStringLiteral("Command not implemented."));
        return true;
    }

    // Every command below needs a login.
    if (!m_session) {
        reply(530, QStringLiteral("Please login with USER and PASS."));
        return true;
    }
    // A withdrawn session is caught on the next command as well as by the timer.
    if (sessionEnded()) {
        reply(421, QStringLiteral("Session ended."));
        closeAfterReply();
        return false;
    }
    // Any command other than RNTO cancels a pending RNFR, so RNTO has to come right after it.
    if (verb != "RNTO") m_renameFrom.reset();

    if (verb == "PWD" || verb == "XPWD") {
        reply(257, quoted(m_cwd) + QStringLiteral(" is the current directory."));
        return true;
    }
    if (verb == "CWD" || verb == "XCWD") return cmdCwd(arg);
    if (verb == "CDUP" || verb == "XCUP") return cmdCwd(QStringLiteral(".."));
    if (verb == "TYPE") {
        const QString t = arg.trimmed().toUpper();
        // Only these four forms are accepted; the reply echoes just the first letter, e.g. "L 8"
        // answers "Type set to L.".
        if (t == u"I" || t == u"A" || t == u"A N" || t == u"L 8") {
            reply(200, QStringLiteral("Type set to %1.").arg(t.left(1)));
        } else {
            reply(504, QStringLiteral("Type not supported."));
        }
        return true;
    }
    if (verb == "MODE") {
        if (arg.trimmed().toUpper() == u"S")
            reply(200, QStringLiteral("Mode set to S."));
        else
            reply(504, QStringLiteral("Only stream mode is supported."));
        return true;
    }
    if (verb == "STRU") {
        if (arg.trimmed().toUpper() == u"F")
            reply(200, QStringLiteral("Structure set to F."));
        else
            reply(504, QStringLiteral("Only file structure is supported."));
        return true;
    }
    if (verb == "PORT") return cmdPort(arg);
    if (verb == "EPRT") return cmdEprt(arg);
    if (verb == "PASV") return cmdPassive(false, arg);
    if (verb == "EPSV") return cmdPassive(true, arg);
    if (verb == "REST") return cmdRest(arg);
    if (verb == "RETR") return cmdRetr(arg);
    if (verb == "STOR") return cmdStore(arg, false);
    if (verb == "APPE") return cmdStore(arg, true);
    if (verb == "LIST") return cmdList(arg, false);
    if (verb == "NLST") return cmdList(arg, true);
    if (verb == "SIZE") return cmdSize(arg);
    if (verb == "MDTM") return cmdMdtm(arg);
    if (verb == "XCRC") return cmdXcrc(arg);
    if (verb == "DELE") return cmdDele(arg);
    if (verb == "RNFR") return cmdRnfr(arg);
    if (verb == "RNTO") return cmdRnto(arg);
    if (verb == "MKD" || verb == "XMKD") return cmdMkd(arg);
    if (verb == "RMD" || verb == "XRMD") return cmdRmd(arg);
    if (verb == "ABOR") {
        reply(226, QStringLiteral("No transfer to abort."));
        return true;
    }
    if (verb == "ALLO") {
        reply(202, QStringLiteral("No storage allocation necessary."));
        return true;
    }
    if (verb == "ACCT" || verb == "SMNT" || verb == "REIN" || verb == "STOU" || verb == "SITE" ||
        verb == "STAT" || verb == "MLSD" || verb == "MLST") {
        reply(502, QStringLiteral("Command not implemented."));
        return true;
    }
    reply(500, QStringLiteral("Unknown command."));
    return true;
}

bool FtpSession::cmdUser(const QString& arg) {
    m_user = arg;
    // Logging in anew on a connection that was logged in starts a fresh login period.
    if (m_session) m_connectedAt = std::chrono::steady_clock::now();
    // USER always logs out the current login, so a wrong password afterwards leaves the connection
    // logged out.
    m_session.reset();
    m_cwd = QStringLiteral("/");
    reply(331, QStringLiteral("Password required."));
    return true;
}

bool FtpSession::cmdPass(const QString& arg) {
    // PASS without a preceding USER is refused and is not counted as a failure; a failed PASS
    // clears m_user, so a retry needs USER again.
    if (m_user.isEmpty()) {
        reply(503, QStringLiteral("Login with USER first."));
        return true;
    }
    const QString peer = QString::fromStdString(plainAddress(m_peer.address()).to_string());
    std::optional<FtpIdentity> session;
    if (m_core->options.checkLogin) session = m_core->options.checkLogin(m_user, arg);
    if (!session) {
        m_core->log(QStringLiteral("ftp登录失败（%1，来自 %2）").arg(m_user, peer));
        m_user.clear();
        reply(530, QStringLiteral("Login incorrect."));
        // Failures add up over the whole connection; with maxFailedLogins 3 the third wrong
        // password gets its 530 and then the connection closes.
        if (++m_failedLogins >= m_core->options.maxFailedLogins) {
            closeAfterReply();
            return false;
        }
        return true;
    }
    m_session = session;
    // Once logged in, the connection no longer counts against the not-logged-in limits.
    m_core->dropPending(this);
    m_cwd = QStringLiteral("/");
    m_core->log(QStringLiteral("ftp登录（%1，来自 %2）").arg(m_user, peer));
    reply(230, QStringLiteral("User logged in."));
    return true;
}

std::optional<QString> FtpSession::servicePath(const QString& arg) const {
    // Every handler resolves its argument here, relative to m_cwd; an empty result makes the
    // handler refuse the command.
    return ftppath::resolve(m_cwd, arg);
}

bool FtpSession::mayChange(const QString& relative) const {
    // Delete, rename and folder removal need the account to be the recorded owner of the entry.
    return m_session && m_core->owners->isOwner(relative, m_session->account);
}

void FtpSession::whenReadable(const QString& relative, std::function<void(bool)> then) {
    // Account 0 is asked about when no one is logged in.
    const int account = m_session ? m_session->account : 0;
    // The check runs on the helper pool. The callback holds self, which keeps `this` valid for
    // handlers that capture it, and is skipped once the connection has closed.
    m_core->onPool([core = m_core, account, relative] { return core->mayRead(account, relative); },
                   [self = shared_from_this(), then = std::move(then)](bool readable) {
                       if (!self->m_closed) then(readable);
                   });
}

bool FtpSession::cmdCwd(const QString& arg) {
    // Going up from the root is answered as a change to / without any lookup.
    if (ftppath::isParentOnly(arg) && m_cwd == u"/") {
        reply(250, QStringLiteral("Directory changed to /."));
        return true;
    }
    const auto path = servicePath(arg);
    const auto entry = path ? ftppath::existing(m_core->realRoot, *path) : std::nullopt;
    platform::FileStatus st;
    // The path has to name an existing folder under realRoot.
    if (!entry || !platform::pathStatus(entry->real, &st) || !st.folder) {
        reply(550, QStringLiteral("No such directory."));
        return true;
    }
    m_cwd = *path;
    reply(250, QStringLiteral("Directory changed to %1.").arg(m_cwd));
    return true;
}

bool FtpSession::cmdRest(const QString& arg) {
    bool ok = false;
    const qint64 offset = arg.trimmed().toLongLong(&ok);
    if (!ok || offset < 0) {
        reply(501, QStringLiteral("Invalid restart position."));
        return true;
    }
    // The offset is kept for the next transfer; a negative or non-numeric value such as REST -1
    // gets 501.
    m_restart = offset;
    reply(350, QStringLiteral("Restarting at %1. Send STORE or RETRIEVE.").arg(offset));
    return true;
}

bool FtpSession::cmdSize(const QString& arg) {
    const auto path = servicePath(arg);
    const auto entry = path ? ftppath::existing(m_core->realRoot, *path) : std::nullopt;
    platform::FileStatus st;
    if (!entry || !platform::pathStatus(entry->real, &st) || !st.regular) {
        reply(550, QStringLiteral("Could not get file size."));
        return true;
    }
    // The size is taken now but sent only after the read check, so this returns false and the
    // callback calls next().
    whenReadable(entry->relative, [this, size = st.size](bool readable) {
        if (readable)
            reply(213, QString::number(size));
        else
            reply(550, QStringLiteral("Permission denied."));
        next();
    });
    return false;
}

bool FtpSession::cmdMdtm(const QString& arg) {
    const auto path = servicePath(arg);
    const auto entry = path ? ftppath::existing(m_core->realRoot, *path) : std::nullopt;
    platform::FileStatus st;
    if (!entry || !platform::pathStatus(entry->real, &st) || !st.regular) {
        reply(550, QStringLiteral("Could not get file modification time."));
        return true;
    }
    // The modification time is read as seconds since the epoch and formatted in UTC.
    whenReadable(entry->relative, [this, modified = st.modified](bool readable) {
        if (readable)
            reply(213,
                  QString::fromLatin1(ftplisting::mdtm(QDateTime::fromSecsSinceEpoch(modified, Qt::UTC))));
        else
            reply(550, QStringLiteral("Permission denied."));
        next();
    });
    return false;
}

bool FtpSession::cmdXcrc(const QString& arg) {
    QString name = arg.trimmed();
    // A name wrapped in double quotes is unwrapped first, e.g. "a b.txt" in quotes gives a b.txt.
    if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.mid(1, name.size() - 2);
    const auto path = servicePath(name);
    const auto entry = path ? ftppath::existing(m_core->realRoot, *path) : std::nullopt;
    if (!entry) {
        // This command answers lookup and read failures with 500 rather than 550.
        reply(500, QStringLiteral("file error"));
        return true;
    }
    auto job = std::make_shared<CrcJob>();
    job->path = entry->real;
    // Each step reads into one buffer of chunkSize bytes.
    job->buffer.resize(m_core->options.chunkSize);
    whenReadable(entry->relative, [this, job = std::move(job)](bool readable) mutable {
        if (readable) {
            continueCrc(std::move(job));
            return;
        }
        reply(550, QStringLiteral("Permission denied."));
        next();
    });
    return false;
}

void FtpSession::continueCrc(std::shared_ptr<CrcJob> job) {
    m_core->onPool(
        [job] { return crcStep(*job, 32); },
        [self = shared_from_this(), job](CrcStep step) {
            if (self->m_closed) return;
            if (!step.failed && !step.done) {
                self->continueCrc(job);
                return;
            }
            if (step.done)
                self->reply(213, QStringLiteral("%1").arg(quint32(job->crc), 8, 16, QChar(u'0')).toUpper());
            else
                self->reply(500, QStringLiteral("file error"));
            self->next();
        });
}

bool FtpSession::cmdDele(const QString& arg) {
    const auto path = servicePath(arg);
    const auto entry = path ? ftppath::existing(m_core->realRoot, *path) : std::nullopt;
    platform::FileStatus st;
    // Folders are refused here; RMD removes them.
    if (!entry || !platform::pathStatus(entry->real, &st) || st.folder) {
        reply(550, QStringLiteral("No such file."));
        return true;
    }
    if (!mayChange(entry->relative)) {
        reply(550, QStringLiteral("Permission denied."));
        return true;
    }
    if (const int error = platform::removeFile(entry->real)) {
        reply(550, platform::errorText(error));
        return true;
    }
    // The owner record goes only after the file is gone, so a failed remove keeps its ownership.
    m_core->owners->erase(entry->relative);
    reply(250, QStringLiteral("File deleted."));
    return true;
}

bool FtpSession::cmdRnfr(const QString& arg) {
    const auto path = servicePath(arg);
    const auto entry = path ? ftppath::existing(m_core->realRoot, *path) : std::nullopt;
    // An empty relative path is the root itself, which cannot be renamed.
    if (!entry || entry->relative.isEmpty()) {
        reply(550, QStringLiteral("No such file or directory."));
        return true;
    }
    if (!mayChange(entry->relative)) {
        reply(550, QStringLiteral("Permission denied."));
        return true;
    }
    // Both the real and the relative path are kept: the first for the rename, the second for the
    // owner record.
    m_renameFrom = std::make_pair(entry->real, entry->relative);
    reply(350, QStringLiteral("Ready for RNTO."));
    return true;
}

bool FtpSession::cmdRnto(const QString& arg) {
    if (!m_renameFrom) {
        reply(503, QStringLiteral("RNFR required first."));
        return true;
    }
    const auto from = *m_renameFrom;
    // RNFR is used up even if this rename fails, so a retry needs a new RNFR.
    m_renameFrom.reset();
    const auto path = servicePath(arg);
    const auto target = path ? ftppath::newEntry(m_core->realRoot, *path) : std::nullopt;
    if (!target) {
        reply(550, QStringLiteral("Rename failed: invalid target."));
        return true;
    }
    // Never over an existing entry: it may belong to someone else.
    if (const int error = platform::renameNoReplace(from.first, target->real)) {
        reply(550, QStringLiteral("Rename failed: %1").arg(platform::errorText(error)));
        return true;
    }
    // Ownership follows the entry to its new name.
    m_core->owners->move(from.second, target->relative);
    reply(250, QStringLiteral("Rename successful."));
    return true;
}

bool FtpSession::cmdMkd(const QString& arg) {
    const auto path = servicePath(arg);
    const auto target = path ? ftppath::newEntry(m_core->realRoot, *path) : std::nullopt;
    // newEntry gives the place for a name yet to be created; any failure, including an existing
    // name, answers 550.
    if (!target || platform::makeFolder(target->real) != 0) {
        reply(550, QStringLiteral("I/O error."));
        return true;
    }
    // The creator becomes the folder's owner and so may later rename or remove it.
    m_core->owners->set(target->relative, m_session->account);
    reply(257, quoted(*path) + QStringLiteral(" created."));
    return true;
}

bool FtpSession::cmdRmd(const QString& arg) {
    const auto path = servicePath(arg);
    const auto entry = path ? ftppath::existing(m_core->realRoot, *path) : std::nullopt;
    platform::FileStatus st;
    // The root (empty relative path) cannot be removed.
    if (!entry || entry->relative.isEmpty() || !platform::pathStatus(entry->real, &st) || !st.folder) {
        reply(550, QStringLiteral("No such directory."));
        return true;
    }
    if (!mayChange(entry->relative)) {
        reply(550, QStringLiteral("Permission denied."));
        return true;
    }
    if (platform::removeFolder(entry->real) != 0) {
        reply(550, QStringLiteral("I/O error."));
        return true;
    }
    // The owner record is dropped only after the folder itself is gone.
    m_core->owners->erase(entry->relative);
    reply(250, QStringLiteral("Directory removed."));
    return true;
}
