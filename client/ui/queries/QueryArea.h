#pragma once

// The plan query and the statistics, as a work area of the main window.
//
// The menu entries "工作查询", "工作状态统计" and "工作质量统计", enabled while logged in; the
// dialogs they open; the progress bar that shows a long answer coming in; and a new result window
// for each answer, which owns its rows. Double-click on a plan opens it through the item openers
// (the plan area's opener asks the server for the plan and opens its window on the answer).

#include "client/ui/common/WorkArea.h"

#include <QList>
#include <QObject>
#include <QPointer>

class ClientSession;
class PlanQueries;
class QWidget;

namespace ui {

class ItemOpeners;

class QueryArea : public QObject, public WorkArea {
    Q_OBJECT
public:
    QueryArea(ClientSession* session, ItemOpeners* openers, QWidget* mainWindow);
    ~QueryArea() override;

    QList<WorkTab> tabs() const override { return {}; }
    QList<MenuEntry> menuEntries() const override;

    // The main window's progress bar, where a long answer's arrival is shown.
    PlanQueries* queries() const { return m_queries; }
    // The result windows open now (oldest first).
    QList<QWidget*> resultWindows() const;

    // The menu commands: each asks for its criteria in a dialog and sends the query; the answer
    // opens a result window.
    void queryPlans();             // "工作查询"
    void queryStatusStatistics();  // "工作状态统计"
    void queryQualityStatistics(); // "工作质量统计"

signals:
    // A result window was opened (tests and the main window may follow it).
    void resultWindowOpened(QWidget* window);

private:
    void runStatistics(int typeID);
    void openPlanList();
    void openStatusStatistics();
    void openQualityStatistics();
    void showWindow(QWidget* window, bool maximised);
    void setOnline(bool online);

    ClientSession* m_session;
    ItemOpeners* m_openers;
    QWidget* m_mainWindow;
    PlanQueries* m_queries;
    QList<QPointer<QWidget>> m_windows;
    QAction* m_planQueryAction;
    QAction* m_statusStatisticsAction;
    QAction* m_qualityStatisticsAction;
};

} // namespace ui
