#pragma once

// Work reports on the main window: the "工作报告" tab (tvLog) with the reports the server lists,
// the menu entries "工作报告录入" and "工作报告查询", and the report windows opened from them, from
// the list and from a query's result.

#include "client/ui/reports/ReportEditor.h"
#include "client/ui/reports/ReportListWindow.h"
#include "client/ui/worklists/WorkListArea.h"
#include "common/QueryRecords.h"

namespace ui {

class ReportArea : public WorkListArea {
    Q_OBJECT
public:
    // `window` is the main window the report windows belong to.
    ReportArea(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
               QWidget* window);

    // The windows opened last (tests and screenshots look at them).
    ReportEditor* lastReport() const { return m_lastReport; }
    ReportListWindow* lastResult() const { return m_lastResult; }

    // "工作报告录入": a new report, modal.
    void N9Click() { newRecord(); }
    // "工作报告查询".
    void N10Click() { query(); }
    // Asks the server for the whole report (skLogInfo); the answer opens its window.
    void requestReport(int logId) { requestRecord(logId); }

private:
    void requestRecord(int logId) override;
    void newRecord() override;
    void query() override;
    ResultListWindow* makeResultWindow(std::unique_ptr<ResultTableModel> table) override;
    void ProcessLogInfo(const TCBLog& rec);
    void ProcessCBSendQueryLog(const TCBSendQuryLog& rec);

    QPointer<ReportEditor> m_lastReport;
    QPointer<ReportListWindow> m_lastResult;
};

} // namespace ui
