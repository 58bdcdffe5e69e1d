#pragma once

// A window that shows one query answer as a list.
//
// It owns the answer's table (closing the window frees it and nothing else), sorts by any column
// on a header click (the first click up, the next down), and offers print, preview and export of
// the list as sorted. Double-click (or Enter) on a row reports the row's record id. The plan list,
// the statistics windows and the other areas' result lists are made from it.
//
//   auto* w = new ui::ResultListWindow(std::move(table), caption, exportTitle);
//   connect(w, &ui::ResultListWindow::rowOpened, ..., [](int id) { ... });
//   w->show();

#include <QWidget>

#include <memory>

class QTableView;
class QVBoxLayout;
class ResultTableModel;

namespace ui {

class ListOutputBar;

class ResultListWindow : public QWidget {
    Q_OBJECT
public:
    // `exportTitle` heads the printed page and the exported sheet.
    ResultListWindow(std::unique_ptr<ResultTableModel> table, const QString& caption,
                     const QString& exportTitle, QWidget* parent = nullptr);
    ~ResultListWindow() override;

    ResultTableModel* table() const { return m_table; }
    QTableView* view() const { return m_listView; }
    ListOutputBar* outputBar() const { return m_bar; }

signals:
    void rowOpened(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Puts `below` (a chart, ...) under the list, in a scroll area, the two parted by a splitter.
    void addBelowList(QWidget* below);
    // Every column `width` pixels wide; 0: fitted to the texts of the first rows.
    void fitColumns(int width = 0);

private:
    void openRow(const QModelIndex& index);

    ResultTableModel* m_table; // owned: a child of this window
    QTableView* m_listView;
    ListOutputBar* m_bar;
    QVBoxLayout* m_body;
};

} // namespace ui
