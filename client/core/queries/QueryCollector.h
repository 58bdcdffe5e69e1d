#pragma once

// Collects one streamed query answer into a table of its own. The record with Current = 1 starts a
// new table; each record adds its row; the record with Current = Count completes the table, which
// the collector then hands over (takeResult) to the window that shows it: every finished answer
// is a table owned by one window, so a later answer never touches an earlier window's rows.
// Records out of sequence (Current outside 1..Count, a Count that changes within an answer, the
// tail of an answer whose start was not seen) are dropped with a log line, and so is the answer
// they belong to.

#include "client/core/queries/ResultTableModel.h"

#include <QObject>

#include <functional>
#include <memory>

class QueryCollector : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<ResultTableModel>()>;
    using Append = std::function<void(ResultTableModel&)>;

    QueryCollector(QString kind, Factory makeTable, QObject* parent = nullptr);

    // One record of the answer: its place and the answer's size, and how to add its row.
    void take(int current, int count, const Append& append);
    // Drops an answer still coming (the session ended).
    void reset();

    bool collecting() const { return m_pending != nullptr; }
    int received() const;
    // The table of the answer that finished last; null when there is none (or it was taken).
    std::unique_ptr<ResultTableModel> takeResult();

signals:
    // While an answer comes: Current of Count. (0, 0) when it ended or was dropped.
    void progress(int current, int count);
    // An answer is complete: takeResult() has its table.
    void finished();

private:
    void drop(const QString& why);

    QString m_kind;
    Factory m_make;
    std::unique_ptr<ResultTableModel> m_pending;
    std::unique_ptr<ResultTableModel> m_ready;
    int m_count = 0;
    int m_next = 0;
};
