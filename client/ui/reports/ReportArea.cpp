/*
 * Plugs the work-report tab into the shared WorkListArea machinery. The constructor passes the
 * tab's names, its menu captions and a factory for the report table, then routes the session's
 * report signals to the list, the report windows and the query collector. The overrides supply the
 * report-specific editor, query dialog, record request and result window.
 */
#include "client/ui/reports/ReportArea.h"

#include "client/core/reports/ReportRules.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/reports/ReportQueryDialog.h"

namespace ui {

ReportArea::ReportArea(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                       QWidget* window)
    : WorkListArea(org, session, files, window,
                   {QStringLiteral("ReportArea"), QStringLiteral("工作报告"), QStringLiteral("tvLog"),
                    QStringLiteral("N9"), QStringLiteral("工作报告录入"), QStringLiteral("N10"),
                    QStringLiteral("工作报告查询"), MenuSection::Records},
                   [] { return ReportListWindow::makeTable(); }) {
    connect(session, &ClientSession::reportListed, this,
            [this](const TCBLogSub& s) { list()->place(s.Logid, reports::nodeText(s)); });
    connect(session, &ClientSession::reportDeleted, this, [this](int id) { list()->remove(id); });
    connect(session, &ClientSession::reportDetailsReceived, this, &ReportArea::openReport);
    connect(session, &ClientSession::reportQueryRow, this, &ReportArea::collectQueryRow);
}

void ReportArea::newRecord() {
    runNew<ReportEditor, TCBLog>(m_lastReport);
}

void ReportArea::query() {
    runQuery<ReportQueryDialog>();
}

void ReportArea::requestRecord(int reportId) {
    // Ids of zero or below are ignored. The request carries only Logid, and the answer arrives
    // through reportDetailsReceived in openReport.
    if (reportId <= 0) return;
    TCBLog r{};
    r.Logid = reportId;
    session()->send<skLogInfo>(r);
}

void ReportArea::openReport(const TCBLog& rec) {
    ReportEditor* w = openRecord(rec, m_lastReport);
    w->setWindowFlag(Qt::WindowStaysOnTopHint);
    w->show();
}

void ReportArea::collectQueryRow(const TCBSendQuryLog& rec) {
    // rec.Current and rec.Count give the row's place within the answer; the collector decides when
    // the table is complete.
    collector()->take(rec.Current, rec.Count, [&rec](ResultTableModel& table) {
        table.appendRow(rec.LogData.Logid, reports::resultRow(rec.LogData));
    });
}

ResultListWindow* ReportArea::makeResultWindow(std::unique_ptr<ResultTableModel> table) {
    m_lastResult = new ReportListWindow(std::move(table), window());
    return m_lastResult;
}

} // namespace ui
