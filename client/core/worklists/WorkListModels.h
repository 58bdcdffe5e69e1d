#pragma once

// The nodes of a main-window work list ("工作报告", "工作日志", "公告"): one text and the
// record's ID per row, filled from the summaries the server sends. (Query answers are tables of
// their own, one per result window: client/core/queries.)

#include <QAbstractListModel>
#include <QString>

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

} // namespace worklists
