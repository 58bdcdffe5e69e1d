#include "client/ui/board/BoardArea.h"

#include "client/core/board/BoardRules.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/board/TFBoard.h"
#include "client/ui/board/TFBoardPrint.h"
#include "client/ui/board/TFBoardQueryCon.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/reports/WorkListView.h"

#include <QAction>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

namespace ui {

BoardArea::BoardArea(OrganisationModel* org, ClientSession* session, transfer::FileService* files,
                     QWidget* window)
    : QObject(window), m_org(org), m_session(session), m_files(files), m_window(window) {
    setObjectName(QStringLiteral("BoardArea"));
    m_collector = new QueryCollector(
        QStringLiteral("公告"), [] { return TFBoardPrint::makeTable(); }, this);
    connect(m_collector, &QueryCollector::finished, this, &BoardArea::showResult);
    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("BoardStrip"));
    auto* title = new QLabel(QStringLiteral("公告"));
    title->setObjectName(QStringLiteral("LblBoard"));
    title->setContentsMargins(6, 2, 6, 2);
    title->setStyleSheet(QStringLiteral("background: #e8f0fb; color: #1e5aa8;"));
    m_tree = makeWorkListView(QStringLiteral("stBoard"), QStringLiteral("公告"), &m_list);
    m_tree->setFixedHeight(60);
    auto* layout = new QVBoxLayout(m_strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { requestNotice(m_list.idAt(i.row())); });

    N11 = new QAction(QStringLiteral("公告发送"), this);
    N11->setObjectName(QStringLiteral("N11"));
    N24 = new QAction(QStringLiteral("公告查询"), this);
    N24->setObjectName(QStringLiteral("N24"));
    connect(N11, &QAction::triggered, this, [this] { N11Click(); });
    connect(N24, &QAction::triggered, this, [this] { N24Click(); });
    setOnline(false);

    connect(m_session, &ClientSession::loggedIn, this, [this] { setOnline(true); });
    connect(m_session, &ClientSession::loggedOut, this, [this] {
        setOnline(false);
        m_list.clear();
        m_collector->reset();
    });
    connect(m_org, &OrganisationModel::cleared, this, [this] { m_list.clear(); });
    connect(m_session, &ClientSession::ProcessCBBoardMSG, this,
            [this](const TCBBoardSub& s) { m_list.place(s.id, board::nodeText(s)); });
    connect(m_session, &ClientSession::ProcessDelBoardMsg, this,
            [this](const TCBBoardMSG& r) { m_list.remove(r.id); });
    connect(m_session, &ClientSession::ProcessInfoCBBoardInfo, this, &BoardArea::ProcessInfoCBBoardInfo);
    connect(m_session, &ClientSession::ProcessCBQueryBoard, this, &BoardArea::ProcessCBQueryBoard);
}

QList<MenuEntry> BoardArea::menuEntries() const {
    return {{MenuSection::Messages, N11}, {MenuSection::Messages, N24}};
}

void BoardArea::setOnline(bool online) {
    const Employee* me = online ? m_org->me() : nullptr;
    const bool right = me && board::mayPublish(me->BoardID);
    permit(N11, right);
    permit(N24, right);
}

void BoardArea::N11Click() {
    TFBoard w(m_org, m_session, m_files, TCBBoardMSG{}, m_window);
    m_lastNotice = &w;
    w.exec();
}

void BoardArea::N24Click() {
    TFBoardQueryCon w(m_session, m_window);
    w.exec();
}

void BoardArea::requestNotice(int id) {
    if (id <= 0) return;
    TCBBoardSub r{};
    r.id = id;
    m_session->send<skBoardInfo>(r);
}

void BoardArea::ProcessInfoCBBoardInfo(const TCBBoardMSG& rec) {
    auto* w = new TFBoard(m_org, m_session, m_files, rec, m_window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    m_lastNotice = w;
    w->show();
}

void BoardArea::ProcessCBQueryBoard(const TCBSendQuryBoard& rec) {
    m_collector->take(rec.Current, rec.Count, [&rec](ResultTableModel& table) {
        table.appendRow(rec.CBBoardSub.id, board::resultRow(rec.CBBoardSub));
    });
}

void BoardArea::showResult() {
    std::unique_ptr<ResultTableModel> table = m_collector->takeResult();
    if (!table) return;
    auto* w = new TFBoardPrint(std::move(table), m_window);
    connect(w, &ResultListWindow::rowOpened, this, [this](int id) { requestNotice(id); });
    m_lastResult = w;
    w->show();
}

} // namespace ui
