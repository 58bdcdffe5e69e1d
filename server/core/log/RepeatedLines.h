#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

// Keeps lines that come in floods (login time-outs, refused connections and requests, failed
// writes, withheld UDP answers) from filling the log. Lines are grouped by kind (`key`):
//  - the first line of a kind is written at once and opens a period of kPeriodMs;
//  - further lines of that kind within the period are only counted;
//  - once the period is over, what was counted is written as one line that names the kind, the
//    number, the time of the first and of the last counted line, and the last line itself:
//      登录超时：另有 39 次（10:00:01 至 10:00:07，最后一次：关闭连接（10.0.0.9:5100）：登录超时）
//    by `flush` (which a timer calls, so the rest of a burst is written even when no further
//    line comes) or by the next line of that kind, whichever comes first. The kind is then
//    forgotten: its next line opens a new period and is written at once.
// The server has one (ServerContext::repeatedLines), flushed every ten seconds by the session
// server's timer on the I/O thread. Thread-safe; a leaf lock: lines go to the sink after the
// lock is released.
class RepeatedLines {
public:
    using Sink = std::function<void(const QString& line)>;
    // Where the time comes from; the system clock unless a test drives it.
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 kPeriodMs = 60000;
    // Kinds followed at once at most; a line of a further kind is written as it comes.
    static constexpr int kMaxKinds = 4096;

    explicit RepeatedLines(Sink sink, Clock clock = {});

    // Writes `line` or counts it under `key`; `label` names the kind in the summary line.
    void note(const QString& key, const QString& label, const QString& line);
    // The same with the label as the key.
    void note(const QString& label, const QString& line) { note(label, label, line); }
    // Writes what was counted in every period that is over, and forgets those kinds.
    void flush();
    // Writes everything counted, period over or not, and forgets every kind (the server stops).
    void flushAll();
    // A state that ended (the database takes writes again): writes what was counted of `key`,
    // then `closingLine` if there is one, and forgets the kind, so its next line is news again.
    void end(const QString& key, const QString& closingLine = QString());

private:
    struct Kind {
        QString label;
        QDateTime opened;
        qint64 held = 0;
        QDateTime firstHeld, lastHeld;
        QString lastLine;
    };
    static bool periodOver(const Kind& kind, const QDateTime& now);
    static QString summaryOf(const Kind& kind, const QDateTime& now);
    QDateTime now() const;
    void write(const QStringList& lines) const;

    Sink m_sink;
    Clock m_clock;
    std::mutex m_mutex;
    QHash<QString, Kind> m_kinds;
};
