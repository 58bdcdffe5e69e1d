/*
 * Turns what ServerCore reports into the words the window, the log and the headless runner show.
 * The static helpers build each text from plain values, so they work without a core, while the
 * member overloads feed them the core's current state. The constructor relays the core's signals
 * as ready-made texts, so a watcher connects only to this object and never composes a text itself.
 */
#include "server/core/app/ServerStatus.h"

#include "server/core/storage/Database.h"

#include <QDir>

ServerStatus::ServerStatus(ServerCore& core, QObject* parent) : QObject(parent), m_core(core) {
    connect(&core, &ServerCore::stateChanged, this,
            [this](ServerState, const QString&) { emit stateTextChanged(stateText()); });
    // The state line also carries the storage error, so a storage change recomputes it just as a
    // state change does.
    connect(&core, &ServerCore::storageChanged, this,
            [this](bool, const QString&) { emit stateTextChanged(stateText()); });
    connect(&core, &ServerCore::phaseChanged, this,
            [this](ServerPhase phase) { emit captionChanged(caption(phase)); });
    // Forwarded signal to signal; the labels themselves are read on demand through kindLabel() and
    // the other label getters.
    connect(&core, &ServerCore::labelsChanged, this, &ServerStatus::labelsChanged);
}

QString ServerStatus::title() {
    return QStringLiteral("Velmora 服务器");
}

QString ServerStatus::version() {
    QString v = QStringLiteral(VELMORA_VERSION);
    while (v.count(QLatin1Char('.')) < 3)
        v += QStringLiteral(".0");
    return v;
}

QString ServerStatus::stateText(ServerState state, const QString& detail, const QString& storageError) {
    // A storage error replaces the text only while the TCP port is serving; in the stopped and
    // failed states their own text is shown and the error is ignored.
    const bool serving = state == ServerState::Listening || state == ServerState::FtpPortFailed;
    if (serving && !storageError.isEmpty()) return QStringLiteral("数据库写入失败：%1").arg(storageError);
    switch (state) {
    case ServerState::Stopped:
        return QStringLiteral("已停止监听");
    case ServerState::Listening:
        return QStringLiteral("正在监听...");
    case ServerState::DatabaseFailed:
        return QStringLiteral("连接数据库服务器失败（ -- %1）").arg(detail);
    case ServerState::TcpPortFailed:
        return QStringLiteral("未能打开TCP端口：%1").arg(detail);
    case ServerState::FtpPortFailed:
        return QStringLiteral("未能打开ftp端口：%1").arg(detail);
    }
    return QString();
}

QString ServerStatus::caption(ServerPhase phase) {
    switch (phase) {
    // The state in full-width brackets, the version after a space: "Velmora 服务器（正在监听） 1.0.0.0".
    case ServerPhase::Ready:
        return title() + QLatin1Char(' ') + version();
    case ServerPhase::Listening:
        return title() + QStringLiteral("（正在监听） ") + version();
    case ServerPhase::ListenFailed:
        return title() + QStringLiteral("（已停止监听） ") + version();
    case ServerPhase::Stopped:
        // Unlike the other phases, the stopped caption carries no version.
        return title() + QStringLiteral("（已停止监听）");
    }
    return title();
}

QString ServerStatus::intervalError(const QString& text, int* minutes) {
    const QString t = text.trimmed();
    // The checks stop at the first failure: " 15 " passes and sets *minutes to 15, "abc" fails
    // toInt, "0" or "-3" fail the last check; *minutes is written only on success.
    if (t.isEmpty()) return QStringLiteral("请输入自动连接数据库时间间隔！");
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok) return QStringLiteral("自动连接数据库时间间隔必须为数字！");
    if (v <= 0) return QStringLiteral("自动连接数据库时间间隔必须为大于零数字！");
    *minutes = v;
    return QString();
}

QString ServerStatus::kindLabel() const {
    if (const Database* db = m_core.database()) return db->kindName();
    // Settings that could not build a database still name the configured kind.
    const QString name = Database::kindName(m_core.context().config.kind());
    return name.isEmpty() ? QStringLiteral("未知") : name;
}

QString ServerStatus::databaseLabel() const {
    return Database::databaseLabel(m_core.context().config);
}

QString ServerStatus::portLabel() const {
    const int port = m_core.context().config.ServerPort;
    return port > 0 ? QString::number(port) : QStringLiteral("未设定");
}

QStringList ServerStatus::serviceLines(const ServerServices& s) {
    // Every service binds all IPv4 addresses (TCP takes IPv6 as well).
    auto at = [](quint16 port) { return QStringLiteral("0.0.0.0:%1").arg(port); };
    const QString notStarted = QStringLiteral("未启动");
    const QString failed = QStringLiteral("未能打开");
    QStringList lines;
    lines << QStringLiteral("TCP ") + (s.tcp ? at(s.tcp) : notStarted);
    lines << QStringLiteral("UDP ") + (s.udp ? at(s.udp) : s.started ? failed : notStarted);
    QString files;
    if (!s.filesEnabled)
        files = QStringLiteral("未启用");
    else
        files = s.files ? at(s.files) : s.started ? failed : notStarted;
    lines << QStringLiteral("文件服务 ") + files;
    return lines;
}

QString ServerStatus::alreadyRunningText(const QString& dataDir, qint64 pid) {
    // The process number is named only when it is known, that is above 0.
    const QString who =
        pid > 0 ? QStringLiteral("另一个服务器（进程 %1）").arg(pid) : QStringLiteral("另一个服务器");
    return who + QStringLiteral("已在使用数据文件夹 %1。一个数据文件夹只能由一个服务器使用，本服务器退出。")
                     .arg(QDir::toNativeSeparators(dataDir));
}
