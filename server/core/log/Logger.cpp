/*
 * Appends timestamped lines to the day's file under m_dir, and to standard error when echo is set,
 * all under one mutex. It then announces each stamped line through lineWritten.
 */
#include "server/core/log/Logger.h"

#include "server/core/platform/Platform.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {
thread_local bool t_writing = false;
}

Logger::Logger(const QString& logDir, QObject* parent) : QObject(parent), m_dir(logDir) {}

bool Logger::writingOnThisThread() {
    return t_writing;
}

QString Logger::fileNameFor(const QDate& day) const {
    return QDir(m_dir).filePath(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
}

void Logger::write(const QString& line, Echo echo) {
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamped =
        QLatin1Char('[') + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("] ") + line;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // This is set only while the lock is held, so writingOnThisThread can tell a message
        // raised during this write from an ordinary one.
        t_writing = true;
        if (!m_dir.isEmpty()) {
            platform::makePrivateFolder(m_dir);
            // The name comes from this line's own date, so lines after midnight go to the next
            // day's file.
            const QString name = fileNameFor(now.date());
            platform::makePrivateFile(name);
            QFile file(name);
            // A file that cannot be opened drops the line, but the echo and the signal still
            // happen.
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write((stamped + QStringLiteral("\r\n")).toUtf8());
        }
        if (m_echo && echo == Echo::AsSet) {
            const QByteArray bytes = (stamped + QLatin1Char('\n')).toLocal8Bit();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
        }
        t_writing = false;
    }
    emit lineWritten(stamped);
}
