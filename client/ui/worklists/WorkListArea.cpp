/*
 * Implements the machinery every work list area shares. It owns the list model and its view, a
 * query collector whose finished result opens a result window, and the new and query actions,
 * which are enabled only while logged in and mayUse allows. Double-clicking a list row and opening
 * a row in a result window both end in requestRecord, which the derived area implements. Logging
 * out disables the actions, empties the list and resets the collector; clearing the organisation
 * model only empties the list.
 */
#include "client/ui/worklists/WorkListArea.h"

#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/queries/ResultListWindow.h"
#include "client/ui/worklists/WorkListView.h"

#include <QAction>
#include <QTreeView>

namespace ui {

WorkListArea::WorkListArea(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                           QWidget* window, const Names& names, QueryCollector::Factory makeTable)
    : QObject(window), m_org(org), m_session(session), m_files(files), m_window(window), m_kind(names.kind),
      m_section(names.section) {
    setObjectName(names.area);
    // The collector is a child of this area. Its progress signal is forwarded unchanged as the
    // area's own answerProgress signal.
    m_collector = new QueryCollector(names.kind, std::move(makeTable), this);
    connect(m_collector, &QueryCollector::finished, this, &WorkListArea::showResult);
    connect(m_collector, &QueryCollector::progress, this, &WorkListArea::answerProgress);
    m_listView = makeWorkListView(names.view, names.kind, &m_list);
    connect(m_listView, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { requestRecord(m_list.idAt(i.row())); });
    m_newAction = new QAction(names.newActionCaption, this);
    m_newAction->setObjectName(names.newAction);
    m_queryAction = new QAction(names.queryActionCaption, this);
    m_queryAction->setObjectName(names.queryAction);
    connect(m_newAction, &QAction::triggered, this, [this] { newRecord(); });
    connect(m_queryAction, &QAction::triggered, this, [this] { query(); });
    // The actions start disabled and are enabled only by the session's loggedIn signal.
    setOnline(false);

    connect(m_session, &ClientSession::loggedIn, this, [this] { setOnline(true); });
    connect(m_session, &ClientSession::loggedOut, this, [this] {
        setOnline(false);
        // The list and the collector are cleared so the list shows nothing from the ended session.
        m_list.clear();
        m_collector->reset();
    });
    // This only empties the list; the actions keep their state.
    connect(m_org, &OrganisationModel::cleared, this, [this] { m_list.clear(); });
}

QList<WorkTab> WorkListArea::tabs() const {
    // One tab: the list view, captioned with the kind.
    return {{m_listView, m_kind}};
}

QList<MenuEntry> WorkListArea::menuEntries() const {
    return {{m_section, m_newAction}, {m_section, m_queryAction}};
}

void WorkListArea::setOnline(bool online) {
    // mayUse() is asked only once logged in (never while the derived area is still being built).
    const bool allowed = online && mayUse();
    permit(m_newAction, allowed);
    permit(m_queryAction, allowed);
}

void WorkListArea::showResult() {
    std::unique_ptr<ResultTableModel> table = m_collector->takeResult();
    // When the collector hands back no table, no window is opened.
    if (!table) return;
    ResultListWindow* w = makeResultWindow(std::move(table));
    // Rows opened in the result window go to the same requestRecord as a double-click in the list.
    connect(w, &ResultListWindow::rowOpened, this, [this](int id) { requestRecord(id); });
    w->show();
}

} // namespace ui
