/*
 * Holds back repeats of a keyed line for kPeriodMs. `note` writes the first line of a key and
 * counts later ones with the times of the first and last held. A later `note`, `flush`, `flushAll`
 * or `end` writes that count as one summary line through the sink. State lives in m_kinds under
 * m_mutex; output is gathered under the lock and passed to the sink after release.
 */
#include "server/core/log/RepeatedLines.h"

RepeatedLines::RepeatedLines(Sink sink, Clock clock) : m_sink(std::move(sink)), m_clock(std::move(clock)) {}

QDateTime RepeatedLines::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

bool RepeatedLines::periodOver(const Kind& kind, const QDateTime& now) {
    const qint64 age = kind.opened.msecsTo(now);
    // A clock set back ends the period too, so nothing waits for a time that will not come.
    return age >= kPeriodMs || age < 0;
}

QString RepeatedLines::summaryOf(const Kind& kind, const QDateTime& now) {
    // The day is named when it is not the day the summary is written.
    const auto timeOf = [&now](const QDateTime& t) {
        return t.toString(t.date() == now.date() ? QStringLiteral("HH:mm:ss")
                                                 : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // Example: holds at 10:00:05 and 10:00:30 give the span "10:00:05 至 10:00:30"; a single hold
    // shows one time.
    const QString first = timeOf(kind.firstHeld);
    const QString last = timeOf(kind.lastHeld);
    const QString span = first == last ? first : first + QStringLiteral(" 至 ") + last;
    return QStringLiteral("%1：另有 %2 次（%3，最后一次：%4）")
        .arg(kind.label, QString::number(kind.held), span, kind.lastLine);
}

void RepeatedLines::note(const QString& key, const QString& label, const QString& line) {
    const QDateTime at = now();
    QStringList out;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_kinds.find(key);
        if (it != m_kinds.end() && !periodOver(*it, at)) {
            // firstHeld is set only on the first hold of a period. This path returns before write,
            // so a held line reaches the sink only as part of a summary.
            if (it->held++ == 0) it->firstHeld = at;
            it->lastHeld = at;
            it->lastLine = line;
            return;
        }
        if (it != m_kinds.end()) {
            // No flush came since the period ended: its count goes first, with its own times.
            if (it->held > 0) out << summaryOf(*it, at);
            *it = Kind{label, at, 0, {}, {}, {}};
        } else if (m_kinds.size() < kMaxKinds) {
            // Past kMaxKinds a new key is not tracked, so each of its lines is written at once.
            m_kinds.insert(key, Kind{label, at, 0, {}, {}, {}});
        }
        out << line;
    }
    write(out);
}

void RepeatedLines::flush() {
    const QDateTime at = now();
    QStringList out;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_kinds.begin(); it != m_kinds.end();) {
            if (!periodOver(*it, at)) {
                ++it;
                continue;
            }
            if (it->held > 0) out << summaryOf(*it, at);
            // Expired kinds are dropped rather than restarted, so the next line of that key is
            // written at once and opens a new period.
            it = m_kinds.erase(it);
        }
    }
    write(out);
}

void RepeatedLines::flushAll() {
    const QDateTime at = now();
    QStringList out;
    {
        std::lock_guard lock(m_mutex);
        for (const Kind& kind : std::as_const(m_kinds))
            if (kind.held > 0) out << summaryOf(kind, at);
        m_kinds.clear();
    }
    write(out);
}

void RepeatedLines::end(const QString& key, const QString& closingLine) {
    const QDateTime at = now();
    QStringList out;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_kinds.constFind(key);
        if (it != m_kinds.constEnd()) {
            if (it->held > 0) out << summaryOf(*it, at);
            m_kinds.erase(it);
        }
    }
    // The closing line follows the summary and is written even when the key was not tracked.
    if (!closingLine.isEmpty()) out << closingLine;
    write(out);
}

void RepeatedLines::write(const QStringList& lines) const {
    if (!m_sink) return;
    for (const QString& line : lines)
        m_sink(line);
}
