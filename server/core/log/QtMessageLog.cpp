#include "server/core/log/QtMessageLog.h"

#include "server/core/log/Logger.h"

#include <QtGlobal>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

std::atomic<Logger*> g_log{nullptr};
std::atomic<QtMessageHandler> g_previous{nullptr};
// Messages being written to the log now; the log is not let go while there are any.
std::atomic<int> g_writing{0};
// A message raised while writing one goes to the previous handler only.
thread_local bool t_writing = false;

QString levelOf(QtMsgType type) {
    switch (type) {
    case QtInfoMsg:
        return QStringLiteral("信息");
    case QtWarningMsg:
        return QStringLiteral("警告");
    case QtCriticalMsg:
        return QStringLiteral("严重错误");
    case QtFatalMsg:
        return QStringLiteral("致命错误");
    case QtDebugMsg:
        break;
    }
    return QString();
}

void writeToLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString level = levelOf(type);
    if (level.isEmpty() || t_writing || Logger::writingOnThisThread()) return;
    t_writing = true;
    g_writing.fetch_add(1);
    if (Logger* log = g_log.load()) {
        const bool named = context.category && std::strcmp(context.category, "default") != 0;
        const QString head =
            named ? QStringLiteral("Qt %1（%2）：").arg(level, QString::fromUtf8(context.category))
                  : QStringLiteral("Qt %1：").arg(level);
        log->write(head + message, Logger::Echo::Never);
    }
    g_writing.fetch_sub(1);
    t_writing = false;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    writeToLog(type, context, message);
    if (QtMessageHandler previous = g_previous.load()) previous(type, context, message);
}

} // namespace

QtMessageLog::QtMessageLog(Logger& log) {
    Logger* none = nullptr;
    if (!g_log.compare_exchange_strong(none, &log)) return;
    m_installed = true;
    g_previous.store(qInstallMessageHandler(handleMessage));
}

QtMessageLog::~QtMessageLog() {
    if (!m_installed) return;
    qInstallMessageHandler(g_previous.load());
    g_log.store(nullptr);
    // A message half-way through its write still holds the log.
    while (g_writing.load() > 0)
        std::this_thread::yield();
}
