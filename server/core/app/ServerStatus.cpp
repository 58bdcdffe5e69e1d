#include "server/core/app/ServerStatus.h"

#include "server/core/storage/Database.h"

ServerStatus::ServerStatus(ServerCore& core, QObject* parent) : QObject(parent), m_core(core) {
    connect(&core, &ServerCore::stateChanged, this,
            [this](ServerState, const QString&) { emit stateTextChanged(stateText()); });
    connect(&core, &ServerCore::storageChanged, this,
            [this](bool, const QString&) { emit stateTextChanged(stateText()); });
    connect(&core, &ServerCore::phaseChanged, this,
            [this](ServerPhase phase) { emit captionChanged(caption(phase)); });
    connect(&core, &ServerCore::labelsChanged, this, &ServerStatus::labelsChanged);
}

QString ServerStatus::title() {
    return QStringLiteral("Velmora(Server)");
}

QString ServerStatus::version() {
    QString v = QStringLiteral(VELMORA_VERSION);
    while (v.count(QLatin1Char('.')) < 3)
        v += QStringLiteral(".0");
    return v;
}

QString ServerStatus::stateText(ServerState state, const QString& detail, const QString& storageError) {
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
    case ServerPhase::Ready:
        return title() + version();
    case ServerPhase::Listening:
        return title() + QStringLiteral("(正在监听)") + version();
    case ServerPhase::ListenFailed:
        return title() + QStringLiteral("(已停止监听)") + version();
    case ServerPhase::Stopped:
        return title() + QStringLiteral("(已停止监听)");
    }
    return title();
}

QString ServerStatus::intervalError(const QString& text, int* minutes) {
    const QString t = text.trimmed();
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
