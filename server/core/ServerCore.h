#pragma once

#include "server/core/ServerContext.h"
#include "server/core/log/Logger.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Database.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <limits>
#include <memory>
#include <thread>

namespace asio {
class io_context;
}
class SessionServer;
class UdpResponder;
class FtpService;
class AckQueue;
class RecentLogins;
class QtMessageLog;

// What the server is doing, as the window's state line shows it.
enum class ServerState {
    Stopped,        // not listening (also before the first start)
    Listening,      // the TCP port is open
    DatabaseFailed, // detail: the database's error
    TcpPortFailed,  // detail: the port
    FtpPortFailed,  // detail: the FTP port; the TCP port still listens
};

// The stage the window's caption names.
enum class ServerPhase {
    Ready,        // built, or the database answered
    Listening,    // the TCP port is open
    ListenFailed, // the TCP port could not be opened
    Stopped,      // stopped on request or because the database went away
};

// Where the listening services are, for the window and the log (a port of 0: not running).
struct ServerServices {
    quint16 tcp = 0;
    quint16 udp = 0;
    quint16 files = 0;
    bool filesEnabled = false; // [UserInfo] ServerFtp
    bool started = false;      // the TCP port is open, so the others were tried
};

// The server without its window: settings, database, organisation, the listening services
// and the reconnection timer. Lives on the Qt main thread; the sockets run on one I/O thread
// that this object owns. The window (or the headless runner) only watches its signals, through
// ServerStatus, which turns them into texts.
class ServerCore : public QObject {
    Q_OBJECT
public:
    explicit ServerCore(const TServerConfig& config, QObject* parent = nullptr);
    ~ServerCore() override;

    ServerContext& context() { return m_ctx; }
    Logger& logger() { return *m_log; }
    Organisation& organisation() { return m_org; }
    Database* database() { return m_db.get(); }

    bool isListening() const { return m_listening; }
    // What the server is doing, with its detail (the error, or the port that failed); the
    // texts for these are composed by ServerStatus.
    ServerState state() const { return m_state; }
    QString stateDetail() const { return m_stateDetail; }
    ServerPhase phase() const { return m_phase; }
    // Whether writes to the database fail at the moment, and the last error while they do.
    bool storageFailing() const { return m_ctx.storage.failing(); }
    QString storageError() const { return m_ctx.storage.error(); }
    quint16 boundPort() const; // the TCP port actually bound while listening
    quint16 boundFtpPort() const;
    ServerServices services() const;

    // The longest reconnection period whose milliseconds still fit the timer.
    static constexpr int kMaxIntervalMinutes = std::numeric_limits<int>::max() / 60000;
    int intervalMinutes() const { return m_intervalMinutes; }
    bool reconnectTimerActive() const { return m_reconnect.isActive(); }
    // Applies a new interval; a changed value restarts the timer and is written to Server.ini.
    // Returns false when the value equals the current one (nothing changes).
    bool applyInterval(int minutes);

public slots:
    bool start();
    void stop();
    void restart();
    // The organisation changed in the database (the command line's administration): read it
    // again and tell the online clients, who stay connected where they can.
    void reloadOrganisation();
    // The reconnection timer's work, also callable directly.
    void reconnectTick();
    // Reports a change of the storage state (the counters timer calls it every second).
    void publishStorage();

signals:
    void stateChanged(ServerState state, const QString& detail);
    void phaseChanged(ServerPhase phase);
    void listeningChanged(bool listening);
    void countsChanged(int branches, int employees, int online);
    void labelsChanged();
    void storageChanged(bool failing, const QString& error);

private:
    void setState(ServerState state, const QString& detail = QString());
    void setPhase(ServerPhase phase);
    void showStopped();
    void publishCounts();
    bool ensureDatabase(QString* error);

    ServerContext m_ctx;
    std::unique_ptr<AckQueue> m_acks;
    std::unique_ptr<RecentLogins> m_recentLogins;
    std::unique_ptr<Logger> m_log;
    // Qt's warnings go to the log while the server lives (until every thread has ended).
    std::unique_ptr<QtMessageLog> m_qtMessages;
    std::unique_ptr<Database> m_db;
    Organisation m_org;
    std::shared_ptr<void> m_ftpCredentials;
    std::unique_ptr<asio::io_context> m_io;
    std::shared_ptr<void> m_ioGuard;
    std::thread m_ioThread;
    std::unique_ptr<SessionServer> m_sessions;
    std::unique_ptr<UdpResponder> m_udp;
    std::unique_ptr<FtpService> m_ftp;
    QTimer m_reconnect;
    QTimer m_counts;
    int m_intervalMinutes = 1;
    bool m_listening = false;
    ServerState m_state = ServerState::Stopped;
    QString m_stateDetail;
    ServerPhase m_phase = ServerPhase::Ready;
    int m_lastCounts[3] = {-1, -1, -1};
    quint64 m_storageGeneration = 0;
};
