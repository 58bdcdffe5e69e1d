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

// The server without its window: settings, database, organisation, the listening services
// and the reconnection timer. Lives on the Qt main thread; the sockets run on one I/O thread
// that this object owns. The window (or the headless runner) only watches its signals.
class ServerCore : public QObject {
    Q_OBJECT
public:
    explicit ServerCore(const TServerConfig& config, QObject* parent = nullptr);
    ~ServerCore() override;

    ServerContext& context() { return m_ctx; }
    Logger& logger() { return *m_log; }
    Organisation& organisation() { return m_org; }
    Database* database() { return m_db.get(); }

    // Application title and the four-part version shown after it.
    static QString title();
    static QString version();

    bool isListening() const { return m_listening; }
    QString stateText() const { return m_stateText; }
    QString caption() const { return m_caption; }
    QString kindLabel() const;
    QString databaseLabel() const;
    QString portLabel() const;
    quint16 boundPort() const; // the TCP port actually bound while listening
    quint16 boundFtpPort() const;

    // The longest reconnection period whose milliseconds still fit the timer.
    static constexpr int kMaxIntervalMinutes = std::numeric_limits<int>::max() / 60000;
    int intervalMinutes() const { return m_intervalMinutes; }
    bool reconnectTimerActive() const { return m_reconnect.isActive(); }
    // Checks the text of the interval field; returns the message to show, or an empty text
    // with *minutes set when the value is usable.
    static QString intervalError(const QString& text, int* minutes);
    // Applies a new interval; a changed value restarts the timer and is written to Server.ini.
    // Returns false when the value equals the current one (nothing changes).
    bool applyInterval(int minutes);

public slots:
    bool start();
    void stop();
    void restart();
    // The reconnection timer's work, also callable directly.
    void reconnectTick();

signals:
    void stateTextChanged(const QString& text);
    void captionChanged(const QString& caption);
    void listeningChanged(bool listening);
    void countsChanged(int branches, int employees, int online);
    void labelsChanged();

private:
    void setState(const QString& text);
    void setCaption(const QString& caption);
    void showStopped();
    void publishCounts();
    bool ensureDatabase(QString* error);

    ServerContext m_ctx;
    std::unique_ptr<Logger> m_log;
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
    QString m_stateText;
    QString m_caption;
    int m_lastCounts[3] = {-1, -1, -1};
};
