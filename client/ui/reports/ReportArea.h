#pragma once

// The main window's work reports: the report list tab, its menu entries and the report windows.
//
// The "工作报告" tab (objectName tvLog) lists the reports the server announces; the menu entries
// "工作报告录入" and "工作报告查询" write a new report and query reports; reports open from the
// list, from a query's result and from a message that stands for one.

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
    void newReport() { newRecord(); }
    // "工作报告查询".
    void queryReports() { query(); }
    // Asks the server for the whole report (skLogInfo); the answer opens its window.
    void requestReport(int reportId) { requestRecord(reportId); }

private:
    void requestRecord(int reportId) override;
    void newRecord() override;
    void query() override;
    ResultListWindow* makeResultWindow(std::unique_ptr<ResultTableModel> table) override;
    // The server's whole report: its window, kept on top.
    void openReport(const TCBLog& rec);
    // One row of a query's answer; the collector shows the result once the answer is complete.
    void collectQueryRow(const TCBSendQuryLog& rec);

    QPointer<ReportEditor> m_lastReport;
    QPointer<ReportListWindow> m_lastResult;
};

} // namespace ui
