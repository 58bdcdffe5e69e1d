/*
 * Sets up data connections, either active through PORT and EPRT or passive through PASV and EPSV,
 * and moves bytes for downloads, uploads and listings. Blocking work such as permission checks,
 * opening, reading, writing and undoing runs on the helper pool through Core::onPool, and each
 * result comes back on the I/O thread, where all session state is touched. A transfer command
 * replies 150, waits for the data socket through withData, and then startTransfer runs a
 * two-buffer pipeline: pump starts fills (disk read or socket receive) and drains (socket send or
 * disk write) on alternating slots until finishTransfer replies and calls next(). While an upload
 * runs, it is held in m_upload and in the core's writing set, so a failed upload can be undone and
 * no second writer opens the same file.
 */
#include "server/core/ftp/FtpSession.h"

#include "server/core/ftp/FtpListing.h"
#include "server/core/ftp/FtpPath.h"
#include "server/core/platform/Platform.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

// Data connections and transfers of a control connection.

namespace {

using ftpdetail::plainAddress;

// Carries the outcome of an open on a helper thread back to the I/O thread; fd stays kNoFile
// unless the open succeeded, and the flags tell the callback which reply to give.
struct OpenResult {
    platform::FileHandle fd = platform::kNoFile;
    int error = 0;
    qint64 size = 0;
    // Set only when the exclusive create succeeded, so a failed upload later removes the file.
    bool created = false;
    // True when an exclusive create found the file already there, which cmdStore reports as
    // another account's file.
    bool existed = false;
    bool lowSpace = false; // not opened: the disk is below the reserve
    bool refused = false;  // not opened: the account may not read it
};

// A write refused because the disk would go below the reserve.
constexpr int kBelowReserve = -1;

// Free bytes for ordinary users on the disk holding `folder`; unknown counts as plenty.
qint64 freeBytes(const std::string& folder) {
    // A negative result means unknown, and the maximum makes every reserve comparison pass.
    const qint64 free = platform::freeBytes(folder);
    return free < 0 ? std::numeric_limits<qint64>::max() : free;
}

qint64 megabytes(qint64 bytes) {
    // Integer division truncates, so 1,572,864 bytes (1.5 MB) is reported as 1.
    return bytes / (1024 * 1024);
}

// Opens the file and accepts only a regular file: a folder gives EISDIR and any other failure
// gives EINVAL, and the handle is closed again so callers see only kNoFile.
OpenResult openForReading(const std::string& path) {
    OpenResult r;
    r.fd = platform::openForReading(path, &r.error);
    if (r.fd == platform::kNoFile) return r;
    platform::FileStatus st;
    if (!platform::fileStatus(r.fd, &st) || !st.regular) {
        r.error = st.folder ? EISDIR : EINVAL;
        platform::closeFile(r.fd);
        r.fd = platform::kNoFile;
        return r;
    }
    r.size = st.size;
    return r;
}

// Opens for storing. A file this session owns may be replaced, appended to or continued;
// anything else is only created afresh, exclusively, so existing files stay untouched.
OpenResult openForWriting(const std::string& path, bool owned, bool append, bool restart) {
    OpenResult r;
    using platform::WriteMode;
    if (owned) {
        // An owned file is opened with Append for APPE, Keep after a REST so earlier content stays
        // for continuing, and Replace otherwise; for example, REST 100 then STOR on an owned file
        // opens with Keep.
        const WriteMode mode = append ? WriteMode::Append : restart ? WriteMode::Keep : WriteMode::Replace;
        r.fd = platform::openForWriting(path, mode, &r.error);
    } else {
        // An exclusive create fails with EEXIST when the file exists, which sets existed below.
        r.fd = platform::openForWriting(path, WriteMode::CreateNew, &r.error);
        r.created = r.fd != platform::kNoFile;
    }
    if (r.fd == platform::kNoFile) {
        r.existed = r.error == EEXIST;
        return r;
    }
    platform::FileStatus st;
    // A handle that is not a regular file is refused and closed, so nothing is written through it.
    if (!platform::fileStatus(r.fd, &st) || !st.regular) {
        r.error = EISDIR;
        platform::closeFile(r.fd);
        r.fd = platform::kNoFile;
        return r;
    }
    // cmdStore uses this size to clamp a restart position and as the starting size of an append.
    r.size = st.size;
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Data connection set-up

bool FtpSession::setActiveTarget(const tcp::endpoint& target) {
    // Data goes back only to the client that asked for it, never to a third host
    // and never to a privileged port.
    if (plainAddress(target.address()) != plainAddress(m_peer.address()) || target.port() < 1024) {
        // The refusal is answered here, so callers reply only when this returns true.
        reply(500, QStringLiteral("Illegal PORT command."));
        return false;
    }
    // Drops any earlier listener or data socket, so only the newest PORT, EPRT, PASV or EPSV stays
    // in force.
    closeData();
    m_activeTarget = tcp::endpoint(plainAddress(target.address()), target.port());
    return true;
}

bool FtpSession::cmdPort(const QString& arg) {
    const QStringList parts = arg.trimmed().split(u',');
    int numbers[6];
    // toInt clears ok on a non-number, and the loop stops at the first bad field.
    bool ok = parts.size() == 6;
    for (int i = 0; ok && i < 6; ++i) {
        numbers[i] = parts[i].trimmed().toInt(&ok);
        ok = ok && numbers[i] >= 0 && numbers[i] <= 255;
    }
    if (!ok) {
        reply(501, QStringLiteral("Illegal PORT command."));
        return true;
    }
    const asio::ip::address_v4 address(asio::ip::address_v4::bytes_type{
        {uint8_t(numbers[0]), uint8_t(numbers[1]), uint8_t(numbers[2]), uint8_t(numbers[3])}});
    // The port is p1*256+p2; "127,0,0,1,20,162" gives 20*256+162 = 5282. The host and port checks
    // happen inside setActiveTarget.
    if (setActiveTarget(tcp::endpoint(address, uint16_t(numbers[4] * 256 + numbers[5]))))
        reply(200, QStringLiteral("PORT command successful."));
    return true;
}

bool FtpSession::cmdEprt(const QString& arg) {
    const QString a = arg.trimmed();
    if (a.size() < 4) {
        reply(501, QStringLiteral("Illegal EPRT command."));
        return true;
    }
    // The first character is the delimiter the client chose, so any delimiter character is
    // accepted.
    const QStringList parts = a.split(a.front());
    // "|1|127.0.0.1|5282|" splits into "", "1", address, port, "".
    if (parts.size() != 5) {
        reply(501, QStringLiteral("Illegal EPRT command."));
        return true;
    }
    // Protocol 1 is IPv4 and protocol 2 is IPv6.
    if (parts[1] != u"1" && parts[1] != u"2") {
        reply(522, QStringLiteral("Network protocol not supported, use (1,2)."));
        return true;
    }
    std::error_code ec;
    const auto address = asio::ip::make_address(parts[2].toStdString(), ec);
    bool ok = false;
    const int port = parts[3].toInt(&ok);
    if (ec || !ok || port <= 0 || port > 65535 || (parts[1] == u"1") != address.is_v4()) {
        reply(501, QStringLiteral("Illegal EPRT command."));
        return true;
    }
    if (setActiveTarget(tcp::endpoint(address, uint16_t(port))))
        reply(200, QStringLiteral("EPRT command successful."));
    return true;
}

bool FtpSession::cmdPassive(bool extended, const QString& arg) {
    // EPSV ALL is only acknowledged and sets no state.
    if (extended && arg.trimmed().compare(QStringLiteral("ALL"), Qt::CaseInsensitive) == 0) {
        reply(200, QStringLiteral("EPSV ALL ok."));
        return true;
    }
    closeData();
    // The listener binds to the address the client reached on the control connection; port 0 lets
    // the system choose the port.
    const asio::ip::address local = plainAddress(m_local.address());
    // A PASV reply can carry only four IPv4 bytes, so an IPv6 control connection must use EPSV.
    if (!extended && !local.is_v4()) {
        reply(425, QStringLiteral("Use EPSV on IPv6."));
        return true;
    }
    auto acceptor = std::make_unique<tcp::acceptor>(m_core->io);
    std::error_code ec;
    const tcp::endpoint endpoint(local, 0);
    acceptor->open(endpoint.protocol(), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    // A backlog of 1 is enough, since one data connection is expected per listener.
    if (!ec) acceptor->listen(1, ec);
    if (ec) {
        reply(425, QStringLiteral("Cannot open passive connection."));
        return true;
    }
    const uint16_t port = acceptor->local_endpoint(ec).port();
    m_passive = std::move(acceptor);
    // The accept is queued before the reply goes out, so the client can connect as soon as it
    // reads the port.
    acceptData();
    if (extended) {
        reply(229, QStringLiteral("Entering Extended Passive Mode (|||%1|).").arg(port));
    } else {
        const auto b = local.to_v4().to_bytes();
        reply(227, QStringLiteral("Entering Passive Mode (%1,%2,%3,%4,%5,%6).")
                       .arg(b[0])
                       .arg(b[1])
                       .arg(b[2])
                       .arg(b[3])
                       .arg(port >> 8)
                       .arg(port & 0xFF));
    }
    return true;
}

// Keeps one accept pending on the current listener. A failed accept or a foreign peer re-arms it;
// a success stores the socket, closes the listener and wakes any waiting transfer.
void FtpSession::acceptData() {
    auto socket = std::make_shared<tcp::socket>(m_core->io);
    tcp::acceptor* acceptor = m_passive.get();
    acceptor->async_accept(*socket, [self = shared_from_this(), socket, acceptor](const std::error_code& ec) {
        // A stale completion is ignored: either the session closed, or a later PASV or closeData
        // replaced the listener this accept belonged to.
        if (self->m_closed || self->m_passive.get() != acceptor) return;
        if (ec) {
            // An aborted accept means the listener was closed on purpose; other errors try again.
            if (ec == asio::error::operation_aborted) return;
            self->acceptData();
            return;
        }
        std::error_code ignored;
        const auto from = socket->remote_endpoint(ignored);
        if (ignored || plainAddress(from.address()) != plainAddress(self->m_peer.address())) {
            socket->close(ignored); // only the client on the control connection may connect
            self->acceptData();
            return;
        }
        // The accepted socket moves into m_data, and the shared object left behind is empty.
        self->m_data = std::make_unique<tcp::socket>(std::move(*socket));
        self->m_passive->close(ignored);
        // When no command is waiting yet, the socket stays in m_data and the next withData uses it
        // at once.
        if (auto waiter = std::move(self->m_dataWaiter)) {
            self->m_dataWaiter = nullptr;
            self->m_dataTimer.cancel();
            waiter(true);
        }
    });
}

// Starts a fresh period of dataTimeoutSec counted from now.
void FtpSession::armDataTimer() {
    m_lastProgress = std::chrono::steady_clock::now();
    waitDataTimer(m_lastProgress + std::chrono::seconds(m_core->options.dataTimeoutSec));
}

// Only moves the timestamp; the pending timer is not re-armed, and on expiry waitDataTimer
// compares against this time.
void FtpSession::noteProgress() {
    m_lastProgress = std::chrono::steady_clock::now();
}

void FtpSession::waitDataTimer(std::chrono::steady_clock::time_point deadline) {
    m_dataTimer.expires_at(deadline);
    m_dataTimer.async_wait([self = shared_from_this()](const std::error_code& ec) {
        // The wait also ends with an error when closeData or a finished connect cancels the timer.
        if (ec || self->m_closed) return;
        // For example, with a 60 s timeout armed at t=0 and progress at t=45, the timer fires at
        // t=60, finds the deadline 105 still ahead, and waits again until 105.
        const auto deadline =
            self->m_lastProgress + std::chrono::seconds(self->m_core->options.dataTimeoutSec);
        if (deadline > std::chrono::steady_clock::now()) {
            self->waitDataTimer(deadline); // progress was made meanwhile
            return;
        }
        // A command still waiting for its connection is told it failed.
        if (auto waiter = std::move(self->m_dataWaiter)) {
            self->m_dataWaiter = nullptr;
            waiter(false);
            return;
        }
        // A transfer that made no progress for the whole period: drop its connection,
        // which ends the pending socket operation with an error.
        if (self->m_data) {
            std::error_code ignored;
            // Closing makes the pending read or write finish with an error, and its handler fails
            // the transfer with 426.
            self->m_data->close(ignored);
        }
    });
}

// Calls then(true) at once when a socket exists. With a listener it waits for acceptData, and with
// an active target it connects; either way only one waiter is kept, bounded by the data timer.
void FtpSession::withData(std::function<void(bool)> then) {
    if (m_data) {
        then(true);
        return;
    }
    if (m_passive) {
        m_dataWaiter = std::move(then);
        armDataTimer();
        return;
    }
    if (m_activeTarget) {
        // The socket sits in m_data before the connect finishes; when it fails, the waiter gets
        // false and its caller runs closeData.
        m_data = std::make_unique<tcp::socket>(m_core->io);
        m_dataWaiter = std::move(then);
        armDataTimer();
        m_data->async_connect(*m_activeTarget, [self = shared_from_this()](const std::error_code& ec) {
            if (self->m_closed) return;
            if (auto waiter = std::move(self->m_dataWaiter)) {
                self->m_dataWaiter = nullptr;
                self->m_dataTimer.cancel();
                waiter(!ec);
            }
        });
        return;
    }
    // No data connection has been set up at all.
    then(false);
}

// Resets every piece of data-connection state, so each PORT, EPRT, PASV or EPSV serves at most one
// transfer.
void FtpSession::closeData() {
    std::error_code ec;
    m_dataTimer.cancel();
    // Any waiter is dropped here without being called.
    m_dataWaiter = nullptr;
    if (m_passive) {
        m_passive->close(ec);
        m_passive.reset();
    }
    if (m_data) {
        m_data->shutdown(tcp::socket::shutdown_both, ec);
        m_data->close(ec);
        m_data.reset();
    }
    // The active target is cleared too, so the next transfer needs a new PORT or EPRT.
    m_activeTarget.reset();
}

// ---------------------------------------------------------------------------------------------
// Transfers

bool FtpSession::cmdRetr(const QString& arg) {
    // REST is consumed whatever happens next, so it applies only to this command.
    const qint64 restart = std::exchange(m_restart, 0);
    // Refused before any disk work when no data connection has been set up.
    if (!m_data && !m_passive && !m_activeTarget) {
        reply(425, QStringLiteral("Use PORT or PASV first."));
        return true;
    }
    const auto path = servicePath(arg);
    // Resolves the path inside the served folder; a bad or missing path gives nullopt.
    const auto entry = path ? ftppath::existing(m_core->realRoot, *path) : std::nullopt;
    if (!entry) {
        reply(550, QStringLiteral("No such file."));
        return true;
    }
    // Both the permission check and the open run on the pool, because mayRead may ask the
    // database.
    m_core->onPool(
        [core = m_core, real = entry->real, relative = entry->relative, account = m_session->account] {
            if (!core->mayRead(account, relative)) {
                OpenResult refused;
                refused.refused = true;
                return refused;
            }
            return openForReading(real);
        },
        [self = shared_from_this(), restart](OpenResult r) {
            // The connection went while the pool worked, so nobody else owns the opened handle and
            // it is closed here.
            if (self->m_closed) {
                platform::closeFile(r.fd);
                return;
            }
            if (r.refused) {
                // A refusal is logged as a repeated line, so a flood of them becomes one summary.
                self->m_core->logRepeated(QStringLiteral("ftp拒绝读取"),
                                          QStringLiteral("ftp拒绝读取（账号 %1 无权读取该附件）")
                                              .arg(self->m_session ? self->m_session->account : 0));
                self->reply(550, QStringLiteral("Permission denied."));
                self->next();
                return;
            }
            if (r.fd == platform::kNoFile) {
                self->reply(550, QStringLiteral("No such file."));
                self->next();
                return;
            }
            // A restart equal to the size is allowed and sends 0 bytes; with a 1000-byte file,
            // REST 1000 succeeds and REST 1001 gets 554.
            if (restart > r.size) {
                platform::closeFile(r.fd);
                self->reply(554, QStringLiteral("Restart position beyond end of file."));
                self->next();
                return;
            }
            self->reply(
                150, QStringLiteral("Opening BINARY mode data connection (%1 bytes).").arg(r.size - restart));
            self->m_transfer.fd = r.fd; // owned from here; closed when the transfer ends
            self->withData([self, restart](bool ok) {
                if (!ok) {
                    // The handle is taken out of m_transfer before it is closed, so nothing else
                    // can close it later.
                    platform::closeFile(std::exchange(self->m_transfer.fd, platform::kNoFile));
                    self->closeData();
                    self->reply(425, QStringLiteral("Cannot open data connection."));
                    self->next();
                    return;
                }
                self->startTransfer(self->m_transfer.fd, restart, true);
            });
        });
    // Returning false means the callbacks reply and call next() themselves.
    return false;
}

bool FtpSession::cmdStore(const QString& arg, bool append) {
    // APPE ignores any REST, but still clears it.
    const qint64 restart = append ? 0 : std::exchange(m_restart, 0);
    m_restart = 0;
    if (!m_data && !m_passive && !m_activeTarget) {
        reply(425, QStringLiteral("Use PORT or PASV first."));
        return true;
    }
    const auto path = servicePath(arg);
    const auto target = path ? ftppath::newEntry(m_core->realRoot, *path) : std::nullopt;
    if (!target) {
        reply(550, QStringLiteral("Cannot store there."));
        return true;
    }
    // Like an exclusive open: a file that is being stored takes no second writer.
    if (m_core->writing.count(target->relative)) {
        reply(550, QStringLiteral("File is being written."));
        return true;
    }
    // Ownership decides the open mode: an owned file may be replaced or continued, while any other
    // name may only be created afresh.
    const bool owned = mayChange(target->relative);
    // Replacing truncates the old file, so its recorded size does not count against the quota.
    const bool replacing = owned && !append && restart == 0;
    const int account = m_session->account;
    const FtpOptions& o = m_core->options;
    if (o.quotaBytes > 0) {
        // For example, with a 100 MB quota and 100 MB in use, replacing an owned 10 MB file leaves
        // 90 MB and is allowed, while any other store is refused. Growth during the upload is
        // checked chunk by chunk in drain.
        const qint64 freed = replacing ? m_core->owners->sizeOf(target->relative) : 0;
        if (m_core->owners->usage(account) - freed >= o.quotaBytes) {
            refuseUpload(552, uploadQuotaText(), QStringLiteral("ftp上传超出配额"),
                         QStringLiteral("ftp上传被拒绝（账号 %1 的文件已达配额 %2 MB）")
                             .arg(account)
                             .arg(megabytes(o.quotaBytes)));
            return true;
        }
    }
    // The file is claimed before the pool opens it, so a second STOR during the open is refused
    // too; every failure path gives the claim back through releaseWrite or failUpload.
    m_core->writing.insert(target->relative);
    m_storing = target->relative;
    m_core->onPool(
        [real = target->real, root = m_core->realRoot, reserve = o.reserveBytes, owned, append, restart] {
            // A disk already below the reserve gets no file opened at all.
            if (reserve > 0 && freeBytes(root) < reserve) {
                OpenResult r;
                r.lowSpace = true;
                return r;
            }
            return openForWriting(real, owned, append, restart > 0);
        },
        [self = shared_from_this(), relative = target->relative, real = target->real, restart, append,
         replacing, account](OpenResult r) {
            // The connection went during the open, so a file this open created is removed again.
            if (self->m_closed) {
                platform::closeFile(r.fd);
                if (r.created) platform::removeFile(real);
                return;
            }
            if (r.lowSpace) {
                self->releaseWrite();
                self->refuseUpload(452, QStringLiteral("Insufficient storage space."),
                                   QStringLiteral("ftp磁盘剩余空间不足"),
                                   QStringLiteral("ftp上传被拒绝（磁盘剩余空间低于保留的 %1 MB）")
                                       .arg(megabytes(self->m_core->options.reserveBytes)));
                self->next();
                return;
            }
            if (r.fd == platform::kNoFile) {
                self->releaseWrite();
                // existed is set only when the exclusive create hit a file that this account does
                // not own.
                self->reply(550, r.existed ? QStringLiteral("Permission denied: stored by another account.")
                                           : QStringLiteral("Cannot store there."));
                self->next();
                return;
            }
            // A new file is recorded for this account with size 0; a replaced file's recorded size
            // drops to 0, since Replace truncated it.
            if (r.created)
                self->m_core->owners->set(relative, account, 0);
            else if (replacing)
                self->m_core->owners->setSize(relative, 0);
            Upload upload;
            upload.relative = relative;
            upload.real = real;
            upload.account = account;
            // Created or replaced files are removed when the upload fails, while appended or
            // continued files are cut back to startSize.
            upload.removeOnFailure = r.created || replacing;
            // For example, REST 500 on a 300-byte file gives startSize 300, and the check below
            // then fails the upload, cutting the file back to 300.
            upload.startSize = append ? r.size : std::min(restart, r.size);
            self->m_upload = upload;
            self->m_transfer.fd = r.fd; // owned from here; closed when the upload ends
            // failUpload undoes the upload and takes back the handle set just above.
            if (restart > r.size) {
                self->failUpload(554, QStringLiteral("Restart position beyond end of file."));
                return;
            }
            self->reply(150, QStringLiteral("Ok to send data."));
            // Writing starts where the upload begins: the end for appending (the file is open
            // for appending anyway), else the restart position.
            self->withData([self, start = upload.startSize](bool ok) {
                if (!ok) {
                    self->closeData();
                    self->failUpload(425, QStringLiteral("Cannot open data connection."));
                    return;
                }
                self->startTransfer(self->m_transfer.fd, start, false);
            });
        });
    return false;
}

// Shows the quota in whole megabytes, rounded down.
QString FtpSession::uploadQuotaText() const {
    return QStringLiteral("Upload quota of %1 MB exceeded.").arg(megabytes(m_core->options.quotaBytes));
}

// Logs through logRepeated so floods are summarised, then replies; calling next() is left to the
// caller.
void FtpSession::refuseUpload(int code, const QString& text, const QString& label, const QString& logLine) {
    m_core->logRepeated(label, logLine);
    reply(code, text);
}

// Runs on the pool, or inline while stopping. It removes a created or replaced file, or otherwise
// truncates to startSize, through the open handle or by reopening the file with Keep when the
// handle is gone.
void FtpSession::undoUpload(int fd, const Upload& upload) {
    if (upload.removeOnFailure) {
        platform::removeFile(upload.real);
    } else if (fd != platform::kNoFile) {
        platform::truncateFile(fd, upload.startSize);
    } else if (const platform::FileHandle again =
                   platform::openForWriting(upload.real, platform::WriteMode::Keep);
               again != platform::kNoFile) {
        platform::truncateFile(again, upload.startSize);
        platform::closeFile(again);
    }
    platform::closeFile(fd);
}

// Brings the owners record in line with undoUpload on the I/O thread: the entry is erased, or its
// size goes back to startSize.
void FtpSession::settleOwners(FtpOwners& owners, const Upload& upload) {
    if (upload.removeOnFailure)
        owners.erase(upload.relative);
    else
        owners.setSize(upload.relative, upload.startSize);
}

// Takes the handle and the upload record out of the session first, so no later path closes or
// undoes them a second time.
void FtpSession::failUpload(int code, const QString& text) {
    const int fd = std::exchange(m_transfer.fd, -1);
    const auto upload = std::exchange(m_upload, std::nullopt);
    auto done = [self = shared_from_this(), upload, code, text](bool) {
        // Owners and the write claim are settled even when the connection has closed, so the
        // records match the disk.
        if (upload) settleOwners(*self->m_core->owners, *upload);
        self->releaseWrite();
        if (self->m_closed) return;
        self->reply(code, text);
        self->next();
    };
    if (!upload) {
        platform::closeFile(fd);
        done(true);
        return;
    }
    // onPool would run nothing now, so the undo is done inline on this thread.
    if (m_core->stopped || !m_core->pool) {
        undoUpload(fd, *upload);
        done(true);
        return;
    }
    m_core->onPool(
        [fd, upload] {
            undoUpload(fd, *upload);
            return true;
        },
        std::move(done));
}

bool FtpSession::cmdList(const QString& arg, bool namesOnly) {
    // Options such as "-la" are accepted and ignored; a wildcard lists its folder.
    QString name = arg.trimmed();
    // Option words are stripped: "-la /pub" becomes "/pub", and "-la" alone becomes empty.
    while (name.startsWith(u'-')) {
        const qsizetype space = name.indexOf(u' ');
        name = space < 0 ? QString() : name.mid(space + 1).trimmed();
    }
    if (name.contains(u'*') || name.contains(u'?'))
        name = ftppath::parentOf(ftppath::resolve(m_cwd, name).value_or(m_cwd));
    if (!m_data && !m_passive && !m_activeTarget) {
        reply(425, QStringLiteral("Use PORT or PASV first."));
        return true;
    }
    const auto path = servicePath(name);
    const auto entry = path ? ftppath::existing(m_core->realRoot, *path) : std::nullopt;
    if (!entry) {
        reply(550, QStringLiteral("No such file or directory."));
        return true;
    }
    // The pool's result; ok false turns into a 550 reply.
    struct Listing {
        bool ok = false;
        QByteArray text;
    };
    m_core->onPool(
        [core = m_core, real = entry->real, relative = entry->relative, leaf = ftppath::leafOf(*path),
         account = m_session->account, namesOnly] {
            Listing out;
            // One timestamp serves the whole listing, so every entry is rendered against the same
            // time.
            const QDateTime now = QDateTime::currentDateTimeUtc();
            ftplisting::Entry single;
            if (!ftplisting::statPath(real, &single)) return out;
            QList<ftplisting::Entry> entries;
            if (single.folder) {
                if (!ftplisting::readFolder(core->realRoot, real, !relative.isEmpty(), &entries)) return out;
                // Folders are shown; of the files, only those this account may read.
                QStringList files;
                for (const ftplisting::Entry& e : std::as_const(entries))
                    if (!e.folder) files << e.name;
                // One readableIn call covers all the files of the folder, rather than one mayRead
                // call per file.
                const QSet<QString> readable = core->readableIn(account, relative, files);
                entries.removeIf([&readable](const ftplisting::Entry& e) {
                    return !e.folder && !readable.contains(e.name);
                });
            } else {
                // A single file the account may not read is reported the same way as a missing
                // one.
                if (!core->mayRead(account, relative)) return out;
                // The listed name is the last part of the requested path.
                single.name = leaf;
                entries.append(single);
            }
            out.ok = true;
            out.text = ftplisting::render(entries, namesOnly, now);
            return out;
        },
        [self = shared_from_this()](Listing listing) {
            if (self->m_closed) return;
            if (!listing.ok) {
                self->reply(550, QStringLiteral("No such file or directory."));
                self->next();
                return;
            }
            self->reply(150, QStringLiteral("Here comes the directory listing."));
            self->withData([self, text = std::move(listing.text)](bool ok) mutable {
                if (!ok) {
                    self->closeData();
                    self->reply(425, QStringLiteral("Cannot open data connection."));
                    self->next();
                    return;
                }
                self->sendMemory(std::move(text), QStringLiteral("Directory send OK."));
            });
        });
    return false;
}

// The bytes live in a shared_ptr held by the handler until the write completes. noteProgress is
// never called here, so the whole listing must be sent within one data timeout.
void FtpSession::sendMemory(QByteArray bytes, const QString& okText) {
    auto data = std::make_shared<QByteArray>(std::move(bytes));
    armDataTimer();
    asio::async_write(*m_data, asio::buffer(data->constData(), std::size_t(data->size())),
                      [self = shared_from_this(), data, okText](const std::error_code& ec, std::size_t) {
                          if (self->m_closed) return;
                          // The data connection is closed before the reply, so the client has
                          // reached the end of the data before the 226 arrives.
                          self->closeData();
                          if (ec)
                              self->reply(426, QStringLiteral("Connection closed; transfer aborted."));
                          else
                              self->reply(226, okText);
                          self->next();
                      });
}

void FtpSession::startTransfer(platform::FileHandle fd, qint64 position, bool sending) {
    Transfer& t = m_transfer;
    // Transfer{} resets fd to kNoFile, so the handle is put back after the reset.
    const int keepFd = fd;
    t = Transfer{};
    for (auto& buffer : t.buffer)
        buffer.resize(m_core->options.chunkSize);
    t.fd = keepFd;
    t.position = position;
    t.sending = sending;
    t.active = true;
    armDataTimer();
    pump();
}

// Keeps at most one fill and one drain in flight. Fills take slot nextFill while it is Free,
// drains take slot nextDrain while it is Full, and each index flips after use, so the disk works
// on one buffer while the socket works on the other.
void FtpSession::pump() {
    Transfer& t = m_transfer;
    if (!t.active) return;
    if (!t.failed && !t.eof && !t.filling && t.slot[t.nextFill] == Slot::Free) fill(t.nextFill);
    if (!t.failed && !t.draining && t.slot[t.nextDrain] == Slot::Full) drain(t.nextDrain);
    const bool pendingData = t.slot[t.nextDrain] == Slot::Full;
    // Finishing waits until no fill or drain is in flight, so no callback touches the buffers
    // after they are freed.
    if (!t.filling && !t.draining && (t.failed || (t.eof && !pendingData))) finishTransfer();
}

// The first failure wins, and a later one keeps the first code and text.
void FtpSession::failTransfer(int code, const QString& text) {
    if (!m_transfer.failed) {
        m_transfer.failed = true;
        m_transfer.failCode = code;
        m_transfer.failText = text;
        // An upload that cannot go on stops reading at once.
        if (!m_transfer.sending && m_data) {
            std::error_code ignored;
            m_data->cancel(ignored);
        }
    }
}

// Marks the slot Busy, then reads it from the file on the pool when sending, or from the socket
// when receiving.
void FtpSession::fill(int slot) {
    Transfer& t = m_transfer;
    t.filling = true;
    t.slot[slot] = Slot::Busy;
    char* data = t.buffer[slot].data();
    const std::size_t size = t.buffer[slot].size();
    if (t.sending) {
        struct ReadResult {
            qint64 n;
            int error;
        };
        m_core->onPool(
            [fd = t.fd, data, size, offset = t.position] {
                int error = 0;
                const qint64 n = platform::readAt(fd, data, size, offset, &error);
                return ReadResult{n, n < 0 ? error : 0};
            },
            [self = shared_from_this(), slot](ReadResult r) {
                if (self->m_closed) return;
                Transfer& t = self->m_transfer;
                t.filling = false;
                if (r.n < 0) {
                    t.slot[slot] = Slot::Free;
                    self->failTransfer(451, QStringLiteral("file error"));
                } else if (r.n == 0) {
                    t.slot[slot] = Slot::Free;
                    t.eof = true;
                } else {
                    t.slot[slot] = Slot::Full;
                    t.length[slot] = std::size_t(r.n);
                    // The read position advances as soon as a chunk is read, so the next read can
                    // start while this chunk is still being sent.
                    t.position += r.n;
                    t.nextFill ^= 1;
                }
                self->pump();
            });
    } else {
        receiveInto(slot, 0);
    }
}

// Fills one buffer from the data connection. Every bit of progress keeps the transfer alive,
// so a slow client is not mistaken for a dead one.
void FtpSession::receiveInto(int slot, std::size_t have) {
    Transfer& t = m_transfer;
    char* data = t.buffer[slot].data();
    const std::size_t size = t.buffer[slot].size();
    m_data->async_read_some(
        asio::buffer(data + have, size - have),
        [self = shared_from_this(), slot, have, size](const std::error_code& ec, std::size_t n) {
            if (self->m_closed) return;
            Transfer& t = self->m_transfer;
            const std::size_t total = have + n;
            // End of stream is not an error; it ends the upload normally.
            if (ec && ec != asio::error::eof) {
                t.filling = false;
                t.slot[slot] = Slot::Free;
                self->failTransfer(426, QStringLiteral("Connection closed; transfer aborted."));
                self->pump();
                return;
            }
            self->noteProgress();
            // Reading continues until the buffer is full or the stream ends, so every chunk
            // written to disk is a whole chunkSize except the last.
            if (!ec && total < size) {
                self->receiveInto(slot, total);
                return;
            }
            t.filling = false;
            if (ec == asio::error::eof) t.eof = true;
            // End of stream with nothing read leaves the slot Free, and pump then finishes.
            if (total > 0) {
                t.slot[slot] = Slot::Full;
                t.length[slot] = total;
                t.nextFill ^= 1;
            } else {
                t.slot[slot] = Slot::Free;
            }
            self->pump();
        });
}

void FtpSession::drain(int slot) {
    Transfer& t = m_transfer;
    const FtpOptions& o = m_core->options;
    // The account's files with this one grown by the chunk must stay within the quota.
    if (!t.sending && m_upload &&
        !m_core->owners->grow(m_upload->relative, t.position + qint64(t.length[slot]), o.quotaBytes)) {
        // The refused chunk is dropped and its slot freed. The size asked of grow is the file's
        // size after this chunk: at position 4 MB with a 1 MB chunk, it asks for 5 MB.
        t.slot[slot] = Slot::Free;
        t.nextDrain ^= 1;
        m_core->logRepeated(QStringLiteral("ftp上传超出配额"),
                            QStringLiteral("ftp上传中止（账号 %1 的文件超出配额 %2 MB）")
                                .arg(m_upload->account)
                                .arg(megabytes(o.quotaBytes)));
        failTransfer(552, uploadQuotaText());
        pump();
        return;
    }
    t.draining = true;
    t.slot[slot] = Slot::Busy;
    const char* data = t.buffer[slot].data();
    const std::size_t size = t.length[slot];
    if (t.sending) {
        sendFrom(slot, 0);
    } else {
        struct WriteResult {
            int error;
        };
        m_core->onPool(
            [fd = t.fd, data, size, offset = t.position, root = m_core->realRoot, reserve = o.reserveBytes] {
                // The reserve check includes this chunk: with a 100 MB reserve and a 1 MB chunk,
                // 101 MB must be free.
                if (reserve > 0 && freeBytes(root) < reserve + qint64(size))
                    return WriteResult{kBelowReserve};
                std::size_t done = 0;
                while (done < size) {
                    int error = 0;
                    const qint64 n =
                        platform::writeAt(fd, data + done, size - done, offset + qint64(done), &error);
                    // A write of 0 bytes is treated as EIO, so the loop cannot spin forever.
                    if (n <= 0) return WriteResult{n < 0 ? error : EIO};
                    done += std::size_t(n);
                }
                return WriteResult{0};
            },
            [self = shared_from_this(), slot, size](WriteResult r) {
                if (self->m_closed) return;
                Transfer& t = self->m_transfer;
                t.draining = false;
                t.slot[slot] = Slot::Free;
                t.nextDrain ^= 1;
                // Disk errors map to FTP codes: lack of space gives 452, quota or file-size limits
                // give 552, and anything else gives 451 with the system text.
                if (r.error == kBelowReserve || r.error == ENOSPC) {
                    self->failTransfer(452, QStringLiteral("Insufficient storage space."));
                } else if (r.error == EDQUOT || r.error == EFBIG) {
                    self->failTransfer(552, QStringLiteral("Exceeded storage allocation."));
                } else if (r.error) {
                    self->failTransfer(451, QStringLiteral("Local error in processing: %1")
                                                .arg(QString::fromLocal8Bit(std::strerror(r.error))));
                } else {
                    // For uploads, the position advances only after a successful write, so the
                    // next chunk's offset and the quota check follow it.
                    t.position += qint64(size);
                    t.bytes += qint64(size);
                }
                self->pump();
            });
    }
}

// A partial write continues from sent+n, and each piece counts as progress for the data timer.
void FtpSession::sendFrom(int slot, std::size_t sent) {
    Transfer& t = m_transfer;
    const char* data = t.buffer[slot].data();
    const std::size_t size = t.length[slot];
    m_data->async_write_some(
        asio::buffer(data + sent, size - sent),
        [self = shared_from_this(), slot, sent, size](const std::error_code& ec, std::size_t n) {
            if (self->m_closed) return;
            Transfer& t = self->m_transfer;
            if (!ec) {
                t.bytes += qint64(n);
                self->noteProgress();
                if (sent + n < size) {
                    self->sendFrom(slot, sent + n);
                    return;
                }
            }
            t.draining = false;
            t.slot[slot] = Slot::Free;
            t.nextDrain ^= 1;
            // On error the slot is freed all the same, so pump can reach finishTransfer.
            if (ec) self->failTransfer(426, QStringLiteral("Connection closed; transfer aborted."));
            self->pump();
        });
}

// Gives back this connection's claim on the core's writing set; a second call finds m_storing
// empty and does nothing.
void FtpSession::releaseWrite() {
    if (m_storing) {
        m_core->writing.erase(*m_storing);
        m_storing.reset();
    }
}

void FtpSession::finishTransfer() {
    Transfer& t = m_transfer;
    t.active = false;
    // Idle connections keep no transfer buffers.
    for (auto& buffer : t.buffer)
        std::vector<char>().swap(buffer);
    // The data connection is closed before the final reply, so the client sees the end of the data
    // first.
    closeData();
    // A failed upload is handed to failUpload, which undoes it, replies and calls next().
    if (!t.sending && t.failed && m_upload) {
        m_core->logRepeated(QStringLiteral("ftp上传失败"),
                            QStringLiteral("ftp上传失败（%1：%2 %3），未完成的部分已删除")
                                .arg(m_upload->relative)
                                .arg(t.failCode)
                                .arg(t.failText));
        failUpload(t.failCode, t.failText);
        return;
    }
    // A finished upload keeps its file, so the record is dropped without any undo.
    platform::closeFile(std::exchange(t.fd, platform::kNoFile));
    m_upload.reset();
    releaseWrite();
    if (t.failed)
        reply(t.failCode, t.failText);
    else
        reply(226, QStringLiteral("Transfer complete."));
    next();
}
