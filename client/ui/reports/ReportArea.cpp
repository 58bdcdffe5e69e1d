#include "client/ui/reports/ReportArea.h"

#include "client/core/organisation/OrganisationModel.h"
#include "client/core/reports/ReportRules.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/reports/TFLog.h"
#include "client/ui/reports/TFLogPrint.h"
#include "client/ui/reports/TFQueryLog.h"
#include "client/ui/reports/WorkListView.h"

#include <QAction>
#include <QTreeView>

namespace ui {

ReportArea::ReportArea(OrganisationModel* org, ClientSession* session, transfer::FileService* files,
                       QWidget* window)
    : QObject(window), m_org(org), m_session(session), m_files(files), m_window(window) {
    setObjectName(QStringLiteral("ReportArea"));
    m_collector = new QueryCollector(
        QStringLiteral("工作报告"), [] { return TFLogPrint::makeTable(); }, this);
    connect(m_collector, &QueryCollector::finished, this, &ReportArea::showResult);
    m_tree = makeWorkListView(QStringLiteral("tvLog"), QStringLiteral("工作报告"), &m_list);
    connect(m_tree, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { requestReport(m_list.idAt(i.row())); });
    N9 = new QAction(QStringLiteral("工作报告录入"), this);
    N9->setObjectName(QStringLiteral("N9"));
    N10 = new QAction(QStringLiteral("工作报告查询"), this);
    N10->setObjectName(QStringLiteral("N10"));
    connect(N9, &QAction::triggered, this, [this] { N9Click(); });
    connect(N10, &QAction::triggered, this, [this] { N10Click(); });
    setOnline(false);

    connect(m_session, &ClientSession::loggedIn, this, [this] { setOnline(true); });
    connect(m_session, &ClientSession::loggedOut, this, [this] {
        setOnline(false);
        m_list.clear();
        m_collector->reset();
    });
    connect(m_org, &OrganisationModel::cleared, this, [this] { m_list.clear(); });
    connect(m_session, &ClientSession::ProcessLog, this,
            [this](const TCBLogSub& s) { m_list.place(s.Logid, reports::nodeText(s)); });
    connect(m_session, &ClientSession::ProcessDelLog, this, [this](int id) { m_list.remove(id); });
    connect(m_session, &ClientSession::ProcessLogInfo, this, &ReportArea::ProcessLogInfo);
    connect(m_session, &ClientSession::ProcessCBSendQueryLog, this, &ReportArea::ProcessCBSendQueryLog);
}

QList<WorkTab> ReportArea::tabs() const {
    return {{m_tree, QStringLiteral("工作报告")}};
}

QList<MenuEntry> ReportArea::menuEntries() const {
    return {{MenuSection::Records, N9}, {MenuSection::Records, N10}};
}

void ReportArea::setOnline(bool online) {
    permit(N9, online);
    permit(N10, online);
}

void ReportArea::N9Click() {
    TFLog w(m_org, m_session, m_files, TCBLog{}, m_window);
    m_lastReport = &w;
    w.exec();
}

void ReportArea::N10Click() {
    TFQueryLog w(m_session, m_window);
    w.exec();
}

void ReportArea::requestReport(int logId) {
    if (logId <= 0) return;
    TCBLog r{};
    r.Logid = logId;
    m_session->send<skLogInfo>(r);
}

void ReportArea::ProcessLogInfo(const TCBLog& rec) {
    auto* w = new TFLog(m_org, m_session, m_files, rec, m_window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_lastReport = w;
    w->show();
}

void ReportArea::ProcessCBSendQueryLog(const TCBSendQuryLog& rec) {
    m_collector->take(rec.Current, rec.Count, [&rec](ResultTableModel& table) {
        table.appendRow(rec.LogData.Logid, reports::resultRow(rec.LogData));
    });
}

void ReportArea::showResult() {
    std::unique_ptr<ResultTableModel> table = m_collector->takeResult();
    if (!table) return;
    auto* w = new TFLogPrint(std::move(table), m_window);
    connect(w, &ResultListWindow::rowOpened, this, [this](int id) { requestReport(id); });
    m_lastResult = w;
    w->show();
}

} // namespace ui
