#pragma once

// Work reports on the main window: the "工作报告" tab (tvLog) with the reports the server lists,
// the menu entries "工作报告录入" and "工作报告查询", and the report windows opened from them, from
// the list and from a query's result.

#include "client/core/queries/QueryCollector.h"
#include "client/core/reports/WorkListModels.h"
#include "client/ui/common/WorkArea.h"
#include "client/ui/reports/TFLog.h"
#include "client/ui/reports/TFLogPrint.h"
#include "common/QueryRecords.h"

#include <QObject>
#include <QPointer>

class ClientSession;
class OrganisationModel;
class QTreeView;
namespace transfer {
class FileService;
}

namespace ui {

class ReportArea : public QObject, public WorkArea {
    Q_OBJECT
public:
    // `window` is the main window the report windows belong to.
    ReportArea(OrganisationModel* org, ClientSession* session, transfer::FileService* files, QWidget* window);

    QList<WorkTab> tabs() const override;
    QList<MenuEntry> menuEntries() const override;

    worklists::WorkListModel* list() { return &m_list; }
    QTreeView* tree() const { return m_tree; }
    // The windows opened last (tests and screenshots look at them).
    TFLog* lastReport() const { return m_lastReport; }
    TFLogPrint* lastResult() const { return m_lastResult; }

    // "工作报告录入": a new report, modal.
    void N9Click();
    // "工作报告查询".
    void N10Click();
    // Asks the server for the whole report (skLogInfo); the answer opens its window.
    void requestReport(int logId);

private:
    void setOnline(bool online);
    void ProcessLogInfo(const TCBLog& rec);
    void ProcessCBSendQueryLog(const TCBSendQuryLog& rec);
    void showResult();

    OrganisationModel* m_org;
    ClientSession* m_session;
    transfer::FileService* m_files;
    QWidget* m_window;
    worklists::WorkListModel m_list;
    QueryCollector* m_collector;
    QTreeView* m_tree;
    QAction* N9;
    QAction* N10;
    QPointer<TFLog> m_lastReport;
    QPointer<TFLogPrint> m_lastResult;
};

} // namespace ui
