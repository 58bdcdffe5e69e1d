#include "client/ui/diary/DiaryArea.h"

#include "client/core/diary/DiaryRules.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/diary/TFWork.h"
#include "client/ui/diary/TFWorkPint.h"
#include "client/ui/diary/TFWorkQuery.h"
#include "client/ui/reports/WorkListView.h"

#include <QAction>
#include <QTreeView>

namespace ui {

DiaryArea::DiaryArea(OrganisationModel* org, ClientSession* session, transfer::FileService* files,
                     QWidget* window)
    : QObject(window), m_org(org), m_session(session), m_files(files), m_window(window) {
    setObjectName(QStringLiteral("DiaryArea"));
    m_collector = new QueryCollector(
        QStringLiteral("工作日志"), [] { return TFWorkPint::makeTable(); }, this);
    connect(m_collector, &QueryCollector::finished, this, &DiaryArea::showResult);
    m_tree = makeWorkListView(QStringLiteral("tvWork"), QStringLiteral("工作日志"), &m_list);
    connect(m_tree, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { requestEntry(m_list.idAt(i.row())); });
    N26 = new QAction(QStringLiteral("工作日记录入"), this);
    N26->setObjectName(QStringLiteral("N26"));
    N27 = new QAction(QStringLiteral("工作日记查询"), this);
    N27->setObjectName(QStringLiteral("N27"));
    connect(N26, &QAction::triggered, this, [this] { N26Click(); });
    connect(N27, &QAction::triggered, this, [this] { N27Click(); });
    setOnline(false);

    connect(m_session, &ClientSession::loggedIn, this, [this] { setOnline(true); });
    connect(m_session, &ClientSession::loggedOut, this, [this] {
        setOnline(false);
        m_list.clear();
        m_collector->reset();
    });
    connect(m_org, &OrganisationModel::cleared, this, [this] { m_list.clear(); });
    connect(m_session, &ClientSession::ProcessWork, this,
            [this](const TCBWorkSub& s) { m_list.place(s.Workid, diary::nodeText(s)); });
    connect(m_session, &ClientSession::ProcessDelWork, this, [this](int id) { m_list.remove(id); });
    connect(m_session, &ClientSession::ProcessWorkInfo, this, &DiaryArea::ProcessWorkInfo);
    connect(m_session, &ClientSession::ProcessCBSendQueryWork, this, &DiaryArea::ProcessCBSendQueryWork);
}

QList<WorkTab> DiaryArea::tabs() const {
    return {{m_tree, QStringLiteral("工作日志")}};
}

QList<MenuEntry> DiaryArea::menuEntries() const {
    return {{MenuSection::Records, N26}, {MenuSection::Records, N27}};
}

void DiaryArea::setOnline(bool online) {
    permit(N26, online);
    permit(N27, online);
}

void DiaryArea::N26Click() {
    TFWork w(m_org, m_session, m_files, TCBWork{}, m_window);
    m_lastEntry = &w;
    w.exec();
}

void DiaryArea::N27Click() {
    TFWorkQuery w(m_session, m_window);
    w.exec();
}

void DiaryArea::requestEntry(int workId) {
    if (workId <= 0) return;
    TCBWork r{};
    r.Workid = workId;
    m_session->send<skWorkInfo>(r);
}

void DiaryArea::ProcessWorkInfo(const TCBWork& rec) {
    auto* w = new TFWork(m_org, m_session, m_files, rec, m_window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    m_lastEntry = w;
    w->show();
}

void DiaryArea::ProcessCBSendQueryWork(const TCBSendQuryWork& rec) {
    m_collector->take(rec.Current, rec.Count, [&rec](ResultTableModel& table) {
        table.appendRow(rec.WorkData.Workid, diary::resultRow(rec.WorkData));
    });
}

void DiaryArea::showResult() {
    std::unique_ptr<ResultTableModel> table = m_collector->takeResult();
    if (!table) return;
    auto* w = new TFWorkPint(std::move(table), m_window);
    connect(w, &ResultListWindow::rowOpened, this, [this](int id) { requestEntry(id); });
    m_lastResult = w;
    w->show();
}

} // namespace ui
