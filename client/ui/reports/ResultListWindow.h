#pragma once

// A query's result list: one row per record in arrival order, double-click opens the record. The
// window owns its model, and the model owns its rows; closing the window frees them and nothing
// else. The report, diary and notice lists (TFLogPrint, TFWorkPint, TFBoardPrint) are this window
// with their columns and captions.

#include "client/core/reports/WorkListModels.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QTableView;

namespace ui {

class ResultListWindow : public QWidget {
    Q_OBJECT
public:
    // `open` is called with the record ID of a double-clicked row.
    ResultListWindow(const QString& objectName, const QString& caption, const QString& exportTitle,
                     worklists::ResultTableModel* model, std::function<void(int id)> open,
                     QWidget* parent = nullptr);

    worklists::ResultTableModel* model() const { return m_model; }
    QString exportTitle() const { return m_exportTitle; }
    // Opens the record of `row` as a double-click does.
    void openRow(int row);

private:
    worklists::ResultTableModel* m_model;
    QString m_exportTitle;
    std::function<void(int)> m_open;
    QTableView* m_table;
    QPushButton* m_print;
    QPushButton* m_export;
};

} // namespace ui
