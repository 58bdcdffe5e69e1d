/*
 * Runs the FTP listener on a shared io_context. FtpServer owns a Core holding the acceptor, the
 * session tables, the options and a thread pool for file work, plus an FtpOwners record kept
 * across starts. start stops any earlier run, prepares the root folder and the ownership journal,
 * then builds a fresh Core and posts its accept loop. Each accepted socket becomes an FtpSession
 * tracked in sessions, and in pending by sequence number while counted as not logged in, with
 * per-address counts in pendingOf. stop runs closeAll on the io thread.
 */
#include "server/core/ftp/FtpServer.h"

#include "server/core/ftp/FtpPath.h"
#include "server/core/ftp/FtpSession.h"
#include "server/core/platform/Platform.h"

#include <QDir>

#include <cstring>

#include <future>

FtpServer::FtpServer(asio::io_context& io, FtpOptions options)
    : m_io(io), m_owners(std::make_shared<FtpOwners>()),
      m_core(std::make_shared<Core>(io, std::move(options), m_owners)) {}

FtpServer::~FtpServer() {
    stop();
    // Joining after stop waits for file work still queued on the pool.
    if (m_core->pool) m_core->pool->join();
}

bool FtpServer::start(const asio::ip::address& address, quint16 port, QString* error) {
    stop();
    // The earlier run's pool is joined and released first, so its file work has finished before
    // the new run begins.
    if (m_core->pool) {
        m_core->pool->join();
        m_core->pool.reset();
    }
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    // The root must resolve to a real folder; realRoot is what every path check compares against.
    platform::makePrivateFolder(m_core->options.root);
    m_core->realRoot = ftppath::realFolder(m_core->options.root);
    if (m_core->realRoot.empty())
        return fail(QStringLiteral("folder %1 cannot be used").arg(m_core->options.root));
    // The journal is opened once per server; later starts reuse it while it is open.
    if (!m_core->options.ownersFile.isEmpty() && !m_owners->isOpen()) {
        QString why;
        if (!m_owners->open(m_core->options.ownersFile, m_core->realRoot, &why))
            return fail(QStringLiteral("%1 cannot be written: %2").arg(m_core->options.ownersFile, why));
    }

    // A fresh core per start: connections of an earlier run keep their own.
    auto core = std::make_shared<Core>(m_io, m_core->options, m_owners);
    // m_core is replaced only after the listener is up. A failed start leaves the earlier, already
    // stopped core in place.
    core->realRoot = m_core->realRoot;
    std::error_code ec;
    const asio::ip::tcp::endpoint endpoint(address, port);
    core->acceptor.open(endpoint.protocol(), ec);
    if (!ec) core->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) core->acceptor.bind(endpoint, ec);
    if (!ec) core->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail(QString::fromStdString(ec.message()));
    // The bound port is read back, which matters when port 0 let the system choose one.
    core->port = core->acceptor.local_endpoint(ec).port();
    // At least one pool thread, even when fileThreads is zero or negative.
    core->pool = std::make_unique<asio::thread_pool>(std::max(1, core->options.fileThreads));
    core->stopped = false;
    m_core = core;
    // Accepting starts on the io thread, where all Core tables are touched.
    asio::post(m_io, [core] { core->accept(core); });
    return true;
}

void FtpServer::stop() {
    auto core = m_core;
    if (core->stopped) return;
    // Runs inline when the io_context is stopped or this is already its thread; waiting for a
    // posted task in either case could never finish.
    if (m_io.stopped() || m_io.get_executor().running_in_this_thread()) {
        core->closeAll();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    asio::post(m_io, [core, done] {
        core->closeAll();
        done->set_value();
    });
    // Bounded: at shutdown nobody may be running the io_context any more.
    finished.wait_for(std::chrono::seconds(5));
}

quint16 FtpServer::port() const {
    return m_core->port;
}

FtpOwners& FtpServer::owners() {
    return *m_owners;
}

// ---------------------------------------------------------------------------------------------
// Shared core and the listener

FtpServer::Core::Core(asio::io_context& io_, FtpOptions options_, std::shared_ptr<FtpOwners> owners_)
    : io(io_), options(std::move(options_)), owners(std::move(owners_)), acceptor(io_) {
    // Without a shared summariser, the core makes its own, which closeAll flushes.
    if (!options.repeatedLines) ownLines = std::make_unique<RepeatedLines>(options.log);
}

QSet<QString> FtpServer::Core::readableIn(int account, const QString& folder,
                                          const QStringList& names) const {
    QSet<QString> readable;
    QHash<QString, int> asked;
    for (const QString& name : names) {
        // Entries without a record count as owner 0, which never matches an account here because
        // account must be above 0.
        const int owner = owners->ownerOf(folder.isEmpty() ? name : folder + u'/' + name).value_or(0);
        // Without a readable callback, every name is readable. Otherwise an account reads its own
        // files directly.
        if (!options.readable || (account > 0 && owner == account))
            readable.insert(name);
        else if (folder == options.attachmentFolder)
            asked.insert(name, owner);
    }
    if (asked.isEmpty()) return readable;
    // Only what was asked about can come back readable.
    for (const QString& name : options.readable(account, asked))
        if (asked.contains(name)) readable.insert(name);
    return readable;
}

bool FtpServer::Core::mayRead(int account, const QString& relative) const {
    if (!options.readable) return true;
    if (relative.isEmpty()) return false; // the served folder itself is no file
    const qsizetype slash = relative.lastIndexOf(u'/');
    // For example, "att/x.png" splits into folder "att" and name "x.png", and "x.png" into an
    // empty folder and "x.png".
    const QString folder = slash < 0 ? QString() : relative.left(slash);
    const QString name = relative.mid(slash + 1);
    return readableIn(account, folder, {name}).contains(name);
}

void FtpServer::Core::log(const QString& line) const {
    if (options.log) options.log(line);
}

void FtpServer::Core::logRepeated(const QString& label, const QString& line) {
    // Chosen here, not stored in the options: the next start copies these options into a new
    // Core, which must not point at this one's summariser.
    RepeatedLines& lines = options.repeatedLines ? *options.repeatedLines : *ownLines;
    lines.note(QStringLiteral("ftp|") + label, label, line);
}

void FtpServer::Core::accept(std::shared_ptr<Core> self) {
    if (stopped) return;
    acceptor.async_accept([self](const std::error_code& ec, asio::ip::tcp::socket socket) {
        if (self->stopped) return;
        if (ec) {
            // Closing the acceptor cancels the pending accept with operation_aborted, which ends
            // the loop.
            if (ec == asio::error::operation_aborted) return;
            // Out of descriptors and the like: try again shortly rather than spin.
            auto timer = std::make_shared<asio::steady_timer>(self->io, std::chrono::milliseconds(100));
            timer->async_wait([self, timer](const std::error_code&) { self->accept(self); });
            return;
        }
        // Expired sessions are swept before counting, so the limit counts only live ones.
        for (auto it = self->sessions.begin(); it != self->sessions.end();)
            it = it->second.expired() ? self->sessions.erase(it) : std::next(it);
        std::error_code ignored;
        const auto address = ftpdetail::plainAddress(socket.remote_endpoint(ignored).address());
        const char* refusal = nullptr;
        // For example, with maxConnections 50 and 50 live sessions, the newcomer is refused.
        if (int(self->sessions.size()) >= self->options.maxConnections)
            refusal = "421 Too many connections.\r\n";
        else if (self->pendingOf[address] >= self->options.maxUnauthenticatedPerAddress)
            refusal = "421 Too many connections from your address.\r\n";
        if (refusal) {
            // The lookup above inserts a zero count for a new address. It is removed again so
            // pendingOf only holds addresses that have pending connections.
            if (self->pendingOf[address] == 0) self->pendingOf.erase(address);
            // A short synchronous reply on the fresh socket, whose errors are ignored.
            asio::write(socket, asio::buffer(refusal, std::strlen(refusal)), ignored);
            socket.close(ignored);
            self->logRepeated(QStringLiteral("ftp连接过多"),
                              QStringLiteral("ftp连接过多：拒绝来自 %1 的连接（未登录 %2 个，共 %3 个）")
                                  .arg(QString::fromStdString(address.to_string()))
                                  .arg(self->pending.size())
                                  .arg(self->sessions.size()));
        } else {
            // All places for connections not logged in are taken: the oldest one goes, so a
            // newcomer always gets its chance to log in.
            while (!self->pending.empty() && int(self->pending.size()) >= self->options.maxUnauthenticated) {
                // An expired entry is erased directly. A live one is evicted, and eviction has to
                // take it out of pending, or this loop would not end.
                auto oldest = self->pending.begin()->second.lock();
                if (oldest)
                    oldest->evict();
                else
                    self->pending.erase(self->pending.begin());
            }
            auto session = std::make_shared<FtpSession>(self, std::move(socket));
            // Sessions are keyed by raw pointer with weak values, so this table does not keep them
            // alive.
            self->sessions[session.get()] = session;
            self->addPending(session);
            session->start();
        }
        // The accept is re-armed after every socket, accepted or refused.
        self->accept(self);
    });
}

void FtpServer::Core::forget(FtpSession* session) {
    sessions.erase(session);
    dropPending(session);
}

void FtpServer::Core::addPending(const std::shared_ptr<FtpSession>& session) {
    // Sequence numbers start at 1 and only rise, so the first entry of pending is the oldest and 0
    // means not pending.
    session->m_pendingSeq = ++pendingSeq;
    pending[session->m_pendingSeq] = session;
    ++pendingOf[session->address()];
}

void FtpServer::Core::dropPending(FtpSession* session) {
    // m_pendingSeq is reset to 0 below, so a second call for the same session changes nothing.
    if (session->m_pendingSeq == 0) return;
    pending.erase(session->m_pendingSeq);
    session->m_pendingSeq = 0;
    auto it = pendingOf.find(session->address());
    // An address whose count falls to zero is erased.
    if (it != pendingOf.end() && --it->second <= 0) pendingOf.erase(it);
}

void FtpServer::Core::closeAll() {
    stopped = true;
    std::error_code ec;
    acceptor.close(ec);
    // The table is moved out before the sessions are closed, so anything that close() does to
    // sessions cannot disturb the walk below.
    auto all = std::move(sessions);
    sessions.clear();
    pending.clear();
    pendingOf.clear();
    for (auto& [raw, weak] : all)
        if (auto session = weak.lock()) session->close();
    if (ownLines) ownLines->flushAll();
}
