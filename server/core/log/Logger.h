#pragma once

#include <QObject>
#include <QString>
#include <mutex>

// The server log: one file per day, Logs/yyyy-MM-dd.log in the data folder,
// lines "[date time] text". Writing never fails outward; a line that cannot
// be written is dropped. Thread-safe.
class Logger : public QObject {
    Q_OBJECT
public:
    explicit Logger(const QString& logDir = QString(), QObject* parent = nullptr);

    // Whether a line goes to standard error too: as setEchoToStderr says, or never (a line that
    // reaches standard error another way).
    enum class Echo { AsSet, Never };

    void write(const QString& line, Echo echo = Echo::AsSet);
    void setEchoToStderr(bool on) { m_echo = on; }
    QString logDir() const { return m_dir; }
    QString fileNameFor(const QDate& day) const;
    // Whether this thread is inside a write (holding the log's lock): a message raised there must
    // not come back into the log.
    static bool writingOnThisThread();

signals:
    // Emitted from the writing thread; connect queued for widgets.
    void lineWritten(const QString& stampedLine);

private:
    QString m_dir;
    bool m_echo = false;
    std::mutex m_mutex;
};
