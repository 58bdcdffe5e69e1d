#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>

class Logger;

// Keeps a flood of one kind of line (time-outs, refused connections) out of the log: the first
// line of a kind is written at once, the ones after it within a minute are only counted, and
// `flush` writes their number as one line once the minute is over. Thread-safe.
class LogSummary {
public:
    explicit LogSummary(Logger* log) : m_log(log) {}

    static constexpr qint64 kWindowMs = 60000;

    // `kind` names the event in the summary line ("登录超时"); `line` is the full line for it.
    void note(const QString& kind, const QString& line);
    void note(const QString& kind, const QString& line, qint64 nowMs);
    // Writes the counts of the kinds whose minute is over (all of them with `all`).
    void flush(bool all = false);
    void flush(qint64 nowMs, bool all = false);
    // Lines of this kind counted and not written yet.
    int heldBack(const QString& kind) const;

private:
    struct Kind {
        qint64 windowStart = 0;
        int heldBack = 0;
        QString last;
    };
    static QString summaryLine(const QString& kind, const Kind& k);
    void write(const QStringList& lines);

    Logger* m_log;
    mutable std::mutex m_mutex;
    QHash<QString, Kind> m_kinds;
};
