/*
 * Runs the server's network side around one shared ServerContext. The constructor builds the
 * logger, organisation, acknowledgement queue, login cache, attachment rule and database handle,
 * and starts a thread that runs the asio io_context every service uses. start() checks the
 * database and loads the organisation before it opens the TCP session server, the UDP responder on
 * the same port and, when enabled, the file service; stop() closes them and empties the
 * organisation. Two timers drive the rest: a reconnect timer that pings the database and starts or
 * stops listening, and a one-second timer that republishes the storage state and the counts. Every
 * change of state reaches the window through Qt signals.
 */
#include "server/core/ServerCore.h"

#include <QDir>
#include <QFileInfo>
#include <asio.hpp>
#include <exception>

#include "server/core/app/ServerStatus.h"
#include "server/core/ftp/FtpCredentials.h"
#include "server/core/ftp/FtpService.h"
#include "server/core/handlers/AckQueue.h"
#include "server/core/handlers/AttachmentAccess.h"
#include "server/core/handlers/Dispatcher.h"
#include "server/core/handlers/OrganisationUpdates.h"
#include "server/core/log/QtMessageLog.h"
#include "server/core/net/SessionServer.h"
#include "server/core/platform/Platform.h"
#include "server/core/storage/RecentLogins.h"
#include "server/core/storage/Schema.h"
#include "server/core/udp/UdpResponder.h"

ServerCore::ServerCore(const TServerConfig& config, QObject* parent) : QObject(parent) {
    m_ctx.config = config;
    m_ctx.dataDir = config.dataDir;
    // The logger comes first and goes into the context before anything writes to it; its files go
    // under Logs in the data folder.
    m_log = std::make_unique<Logger>(QDir(config.dataDir).filePath(QStringLiteral("Logs")));
    m_ctx.log = m_log.get();
    m_qtMessages = std::make_unique<QtMessageLog>(*m_log);
    m_ctx.org = &m_org;
    // Every change of the organisation (the administration window's, a reload) reaches the
    // online clients.
    m_org.setChangeListener(
        [this](const OrgChanges& changes) { publishOrganisationChanges(m_ctx, changes); });
    m_acks = std::make_unique<AckQueue>();
    m_ctx.acks = m_acks.get();
    m_recentLogins = std::make_unique<RecentLogins>();
    m_ctx.recentLogins = m_recentLogins.get();
    // The credentials are held here through a shared pointer, while the context keeps a plain
    // pointer that stays valid as long as ServerCore lives.
    auto credentials = std::make_shared<FtpCredentials>();
    m_ctx.ftpCredentials = credentials.get();
    m_ftpCredentials = credentials;
    m_ctx.readableAttachments = [this](int account, const QHash<QString, int>& uploaders) {
        return attachments::readableBy(m_ctx, account, uploaders);
    };
    QString error;
    // A null database means the settings could not describe one. The timers still start, and
    // ensureDatabase tries to build it again on every start.
    m_db = Database::create(config, &error);
    m_ctx.db = m_db.get();
    if (!m_db)
        m_log->write(QStringLiteral("数据库设置无效（ -- %1）").arg(error));
    else
        m_log->write(QStringLiteral("数据库：%1").arg(m_db->settings().describe()));

    // Every connection costs a descriptor: take all the system allows.
    const platform::DescriptorLimit descriptors = platform::raiseDescriptorLimit();
    m_log->write(QStringLiteral("描述符上限：%1（系统允许 %2）").arg(descriptors.soft).arg(descriptors.hard));

    // The work guard keeps io->run() from returning while no socket has work, so the thread stays
    // up between stops and starts; it is released only in the destructor.
    m_io = std::make_unique<asio::io_context>();
    m_ioGuard = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(
        asio::make_work_guard(*m_io));
    m_ioThread = std::thread([io = m_io.get(), log = m_log.get()] {
        // run() returns normally only once the context is stopped or out of work; after an
        // exception it is called again on the same context.
        for (;;) {
            try {
                io->run();
                return;
            } catch (const std::exception& e) {
                // A handler that throws must not take the server down; keep serving.
                log->write(QStringLiteral("网络处理出错（ -- %1）").arg(QString::fromLocal8Bit(e.what())));
            } catch (...) {
                log->write(QStringLiteral("网络处理出错（ -- 未知异常）"));
            }
        }
    });

    // May be called from request threads. The body is queued to this object's thread, and the
    // m_listening check makes a burst of failing requests stop the server only once.
    m_ctx.databaseLost = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_listening) return;
                m_log->write(QStringLiteral("未能连接至数据库服务器"));
                stop();
                m_reconnect.start();
            },
            Qt::QueuedConnection);
    };

    // Interval is clamped to 1..kMaxIntervalMinutes, and a positive IntervalSeconds overrides it.
    // For example, Interval 5 gives 300000 ms, while IntervalSeconds 30 gives 30000 ms.
    m_intervalMinutes = qBound(1, config.Interval, kMaxIntervalMinutes);
    m_reconnect.setInterval(config.IntervalSeconds > 0 ? config.IntervalSeconds * 1000
                                                       : m_intervalMinutes * 60000);
    connect(&m_reconnect, &QTimer::timeout, this, &ServerCore::reconnectTick);
    m_counts.setInterval(1000);
    connect(&m_counts, &QTimer::timeout, this, &ServerCore::publishCounts);
    // The counts timer runs for the object's whole life, whether or not the server is listening.
    m_counts.start();
}

// Teardown follows a set order. The timers stop first so no tick starts anything again, then the
// listeners and their services go. Next the work guard is released and the io_context stopped so
// the network thread can finish. Only after the join are the organisation and database cleared,
// since its handlers use them.
ServerCore::~ServerCore() {
    m_reconnect.stop();
    m_counts.stop();
    if (m_listening) stop();
    m_sessions.reset();
    m_udp.reset();
    m_ftp.reset();
    m_ioGuard.reset();
    m_io->stop();
    if (m_ioThread.joinable()) m_ioThread.join();
    m_org.clear();
    m_db.reset();
}

quint16 ServerCore::boundPort() const {
    // Returns 0 whenever the server is not listening, even if a session server remains from an
    // earlier start.
    if (m_sessions && m_listening) return m_sessions->port();
    return 0;
}

quint16 ServerCore::boundFtpPort() const {
    if (m_ftp) return m_ftp->port();
    return 0;
}

ServerServices ServerCore::services() const {
    ServerServices s;
    s.filesEnabled = m_ctx.config.UserInfo.ServerFtp;
    s.started = m_listening;
    // When not listening, only filesEnabled and started are filled, and the port fields keep
    // ServerServices' defaults.
    if (!m_listening) return s;
    s.tcp = boundPort();
    s.udp = m_udp ? m_udp->port() : 0;
    s.files = m_ftp ? m_ftp->port() : 0;
    return s;
}

void ServerCore::setState(ServerState state, const QString& detail) {
    m_state = state;
    m_stateDetail = detail;
    emit stateChanged(state, detail);
}

void ServerCore::setPhase(ServerPhase phase) {
    m_phase = phase;
    emit phaseChanged(phase);
}

void ServerCore::publishStorage() {
    const quint64 generation = m_ctx.storage.generation();
    // The storage state's generation changes on each update, and comparing it avoids emitting the
    // same state every second.
    if (generation == m_storageGeneration) return;
    m_storageGeneration = generation;
    emit storageChanged(m_ctx.storage.failing(), m_ctx.storage.error());
}

void ServerCore::publishCounts() {
    publishStorage();
    // All three counts read 0 while not listening, and the signal goes out only when at least one
    // of them changed.
    const int b = m_listening ? m_org.branchCount() : 0;
    const int e = m_listening ? m_org.employeeCount() : 0;
    const int o = m_listening ? m_org.onlineCount() : 0;
    if (b == m_lastCounts[0] && e == m_lastCounts[1] && o == m_lastCounts[2]) return;
    m_lastCounts[0] = b;
    m_lastCounts[1] = e;
    m_lastCounts[2] = o;
    emit countsChanged(b, e, o);
}

bool ServerCore::ensureDatabase(QString* error) {
    // A database that the constructor or an earlier attempt could not build is built again here
    // from the current settings.
    if (!m_db) {
        QString e;
        m_db = Database::create(m_ctx.config, &e);
        m_ctx.db = m_db.get();
        if (!m_db) {
            *error = e;
            return false;
        }
    }
    if (!m_db->ping(error)) {
        // For the Access kind the driver name is added to the message, since a missing ODBC driver
        // shows up as a failed ping.
        if (m_db->kind() == DbKind::Access)
            *error = QStringLiteral("Access 数据库经 ODBC 驱动“%1”打开失败，请确认本机装有该驱动：%2")
                         .arg(m_ctx.config.Access.Driver, *error);
        return false;
    }
    // The embedded database is created on first start; a managed schema is brought up to date.
    try {
        if (Schema(*m_db).needsWork()) {
            if (!Schema(*m_db).init(error)) return false;
            m_log->write(QStringLiteral("数据库结构已更新到第 %1 版").arg(Schema(*m_db).version()));
        }
        // A database that still has no TDept table after the schema step is treated as not yet
        // initialised.
        if (!Schema(*m_db).hasTable(QStringLiteral("TDept"))) {
            *error = QStringLiteral("数据库中还没有数据表，请先运行 velmora-server --init-db");
            return false;
        }
    } catch (const DbError& e) {
        *error = e.text();
        return false;
    }
    return true;
}

bool ServerCore::start() {
    // Calling start() again while already listening does nothing and reports success.
    if (m_listening) return true;
    emit labelsChanged();
    // Connections of workers that sat out a database outage would fail their first request.
    if (m_db) m_db->reopenConnections();
    QString error;
    // Both the database check and the organisation load must pass. On failure the reconnect timer
    // is started so that reconnectTick retries.
    if (!ensureDatabase(&error) || !m_org.reload(*m_db, &error)) {
        if (m_db) m_db->closeThreadConnection();
        setState(ServerState::DatabaseFailed, error);
        m_log->write(QStringLiteral("连接数据库服务器失败（ -- %1）").arg(error));
        m_reconnect.start();
        publishCounts();
        return false;
    }
    setPhase(ServerPhase::Ready);

    const int port = m_ctx.config.ServerPort;
    if (port > 0) {
        // The session server is created once and reused by later starts.
        if (!m_sessions)
            m_sessions = std::make_unique<SessionServer>(*m_io, m_ctx, makeRequestDispatcher(m_ctx));
        QString tcpError;
        // A number beyond the last port must fail, not wrap round to some other port.
        const bool tcpStarted = port <= 65535
                                    ? m_sessions->start(quint16(port), &tcpError)
                                    : (tcpError = QStringLiteral("port %1 out of range").arg(port), false);
        if (!tcpStarted) {
            setState(ServerState::TcpPortFailed, QString::number(port));
            m_log->write(QStringLiteral("启动监听失败（ -- %1）").arg(tcpError));
            showStopped();
            setPhase(ServerPhase::ListenFailed);
            emit labelsChanged();
            return false;
        }
        if (!m_udp) m_udp = std::make_unique<UdpResponder>(*m_io, m_ctx);
        QString udpError;
        // UDP uses the TCP port number. A failure there is only logged and does not stop
        // listening.
        if (!m_udp->start(quint16(port), &udpError))
            m_log->write(QStringLiteral("UDP 端口未能打开（ -- %1）").arg(udpError));
        setState(ServerState::Listening);
        m_log->write(QStringLiteral("启动监听成功（开始监听TCP端口：%1）").arg(port));
        // Acknowledgements whose delete the lost database refused are deleted now.
        if (!m_acks->empty()) deleteAcknowledged(m_ctx);
        // m_listening is set only after TCP listening has succeeded. An FTP failure below changes
        // the state shown but leaves the server listening.
        m_listening = true;
        emit listeningChanged(true);
        setPhase(ServerPhase::Listening);
        if (m_ctx.config.UserInfo.ServerFtp) {
            if (!m_ftp) m_ftp = std::make_unique<FtpService>(*m_io, m_ctx);
            QString ftpError;
            const int ftpPort = m_ctx.config.UserInfo.FtpPort;
            // Port 0 would pick a random port the clients are never told about.
            const bool ftpStarted =
                ftpPort > 0 && ftpPort <= 65535
                    ? m_ftp->start(quint16(ftpPort), &ftpError)
                    : (ftpError = QStringLiteral("port %1 out of range").arg(ftpPort), false);
            if (!ftpStarted) {
                setState(ServerState::FtpPortFailed, QString::number(m_ctx.config.UserInfo.FtpPort));
                m_log->write(QStringLiteral("启动ftp失败（ -- %1）").arg(ftpError));
            }
        }
        m_log->write(QStringLiteral("服务地址：") +
                     ServerStatus::serviceLines(services()).join(QStringLiteral("，")));
    }
    publishCounts();
    emit labelsChanged();
    // Returns true when listening, or when no TCP port is configured (0 or less); in that case
    // only the database and the organisation were brought up.
    return m_listening || port <= 0;
}

void ServerCore::showStopped() {
    m_listening = false;
    emit listeningChanged(false);
    publishCounts();
}

void ServerCore::stop() {
    // The listeners close before the organisation is cleared, and the file service is stopped
    // after that.
    if (m_udp) m_udp->stop();
    if (m_sessions) m_sessions->stop();
    setState(ServerState::Stopped);
    m_log->write(QStringLiteral("已停止监听"));
    showStopped();
    setPhase(ServerPhase::Stopped);
    m_org.clear();
    if (m_ftp) m_ftp->stop();
    // The session server wrote what was counted when it stopped; the file service stops after it.
    m_ctx.repeatedLines.flushAll();
    publishCounts();
    emit labelsChanged();
}

void ServerCore::restart() {
    stop();
    start();
}

void ServerCore::reloadOrganisation() {
    // Ignored while not listening, since start() loads the organisation anyway. The change
    // listener set in the constructor publishes what a reload changed to the online clients.
    if (!m_listening || !m_db) return;
    QString error;
    if (m_org.reload(*m_db, &error))
        m_log->write(QStringLiteral("组织已被修改，已重新载入"));
    else
        m_log->write(QStringLiteral("重新载入组织失败（ -- %1）").arg(error));
    publishCounts();
}

void ServerCore::reconnectTick() {
    try {
        QString error;
        // Each tick handles one case. If the database answers while stopped, the server starts; if
        // it fails while listening, the server stops. With no database object yet, start() is
        // called, which tries to build one.
        const bool ok = m_db && m_db->ping(&error);
        if (ok && !m_listening) {
            start();
        } else if (!ok && m_listening) {
            m_log->write(QStringLiteral("未能连接至数据库服务器"));
            stop();
        } else if (!ok && !m_db) {
            start(); // settings could not build a database yet; try again from scratch
        }
        // If the session server stopped listening on its own while the core still counts itself as
        // listening, both are restarted.
        if (m_listening && m_sessions && !m_sessions->listening()) {
            stop();
            start();
        }
    } catch (const DbError& e) {
        m_log->write(QStringLiteral("自动连接数据库出错（ -- %1）").arg(e.text()));
    } catch (const std::exception& e) {
        m_log->write(QStringLiteral("自动连接数据库出错（ -- %1）").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        m_log->write(QStringLiteral("自动连接数据库出错（ -- 未知异常）"));
    }
}

bool ServerCore::applyInterval(int minutes) {
    // Returns false with nothing changed for values outside 1..kMaxIntervalMinutes or equal to the
    // current one.
    if (minutes <= 0 || minutes > kMaxIntervalMinutes || minutes == m_intervalMinutes) return false;
    const bool wasActive = m_reconnect.isActive();
    m_reconnect.stop();
    m_intervalMinutes = minutes;
    // The new period is in minutes, for example 10 gives 600000 ms, and for this run it replaces
    // any IntervalSeconds value.
    m_reconnect.setInterval(minutes * 60000);
    m_reconnect.start();
    Q_UNUSED(wasActive);
    // Failing to store the value is only logged; the new interval still applies and true is
    // returned.
    if (!storeReconnectInterval(&m_ctx.config, minutes))
        m_log->write(QStringLiteral("自动连接数据库时间间隔未能写入 %1").arg(m_ctx.config.iniPath));
    return true;
}
