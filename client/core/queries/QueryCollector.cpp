/*
 * Assembles one streamed answer at a time. m_pending grows by one row per accepted record while
 * m_next holds the Current expected next, and the last record moves the table into m_ready. Every
 * accepted record but the last emits its progress; (0, 0) marks an answer that completed or a
 * partial one that was lost. A table in m_ready stays there until takeResult, reset, or a later
 * completed answer replaces it.
 */
#include "client/core/queries/QueryCollector.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcQueries, "velmora.queries")

QueryCollector::QueryCollector(QString kind, Factory makeTable, QObject* parent)
    : QObject(parent), m_kind(std::move(kind)), m_make(std::move(makeTable)) {}

int QueryCollector::received() const {
    return m_pending ? m_pending->rowCount() : 0;
}

void QueryCollector::take(int current, int count, const Append& append) {
    // Bad numbering drops any partial answer, even when a valid Current 1 would otherwise have
    // started a new one.
    if (count < 1 || current < 1 || current > count) {
        drop(QStringLiteral("序号不对（%1/%2）").arg(current).arg(count));
        return;
    }
    // A new Current 1 always restarts collecting; a partial answer it replaces is only logged,
    // with no (0, 0) signal in between.
    if (current == 1) {
        if (m_pending)
            qCWarning(lcQueries).noquote() << m_kind << "查询结果未收完就开始了新的结果，未收完的已丢弃";
        m_pending = m_make();
        m_count = count;
        m_next = 1;
    } else if (!m_pending) {
        // The tail of an answer already dropped: nothing to add it to.
        return;
    } else if (count != m_count || current != m_next) {
        drop(QStringLiteral("序号不连续（收到 %1/%2，应为 %3/%4）")
                 .arg(current)
                 .arg(count)
                 .arg(m_next)
                 .arg(m_count));
        return;
    }
    append(*m_pending);
    ++m_next;
    // With Count 3, records 1 and 2 emit (1, 3) and (2, 3), and record 3 completes the table with
    // (0, 0) and finished. With Count 1 the first record completes at once.
    if (current < count) {
        emit progress(current, count);
        return;
    }
    m_ready = std::move(m_pending);
    m_count = m_next = 0;
    emit progress(0, 0);
    emit finished();
}

void QueryCollector::reset() {
    const bool had = m_pending != nullptr;
    m_pending.reset();
    m_ready.reset();
    m_count = m_next = 0;
    // (0, 0) is emitted only when a partial answer was lost, so a reset after a completed answer
    // stays silent.
    if (had) emit progress(0, 0);
}

std::unique_ptr<ResultTableModel> QueryCollector::takeResult() {
    return std::move(m_ready);
}

void QueryCollector::drop(const QString& why) {
    qCWarning(lcQueries).noquote() << m_kind << "查询结果记录" << why << "，这次结果已丢弃";
    const bool had = m_pending != nullptr;
    m_pending.reset();
    m_count = m_next = 0;
    if (had) emit progress(0, 0);
}
