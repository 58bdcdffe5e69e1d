#pragma once

// The two list shapes the report, diary and notice areas share:
//  - WorkListModel: the nodes of a main-window list ("工作报告", "工作日志", "公告"), one text and
//    the record's ID per row, filled from the summaries the server sends;
//  - ResultTableModel: the rows of one query result. Each result window owns its own model with
//    its own copy of the rows, so a new query never changes or frees the rows of a window still
//    open.
// QueryStream collects a streamed query answer until its last record.

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QStringList>

#include <utility>
#include <vector>

namespace worklists {

constexpr int IdRole = Qt::UserRole + 2; // the record's ID (same role as the work trees use)

class WorkListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Puts the record's node in place: an existing node of that ID keeps its row and takes the new
    // text, otherwise a node is added at the end.
    void place(int id, const QString& text);
    // Removes the record's node; false when there was none.
    bool remove(int id);
    void clear();
    int rowOf(int id) const;
    int idAt(int row) const;
    QString textAt(int row) const;

private:
    struct Node {
        int id;
        QString text;
    };
    std::vector<Node> m_nodes;
};

class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        int id = 0;
        QStringList cells;
    };
    ResultTableModel(QStringList columns, std::vector<Row> rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    int idAt(int row) const;

private:
    QStringList m_columns;
    std::vector<Row> m_rows;
};

// Records of one query answer (TCBSendQury* with Current and Count), in arrival order. add()
// returns true when the answer is complete; take() then hands the records over and starts empty.
// A record with Current 1 starts a new answer, whatever was left of an earlier one.
template <class Answer> class QueryStream {
public:
    bool add(const Answer& a) {
        if (a.Current <= 1) m_rows.clear();
        m_rows.push_back(a);
        return a.Current >= a.Count;
    }
    std::vector<Answer> take() { return std::exchange(m_rows, {}); }
    void clear() { m_rows.clear(); }

private:
    std::vector<Answer> m_rows;
};

} // namespace worklists
