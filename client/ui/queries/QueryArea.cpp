/*
 * Runs the plan query and the two statistics queries from the main window's menu. Each action
 * opens a modal criteria dialog, and the criteria go to PlanQueries. When one of its collectors
 * reports finished, the matching open* slot takes the collected table and hands it to a new
 * top-level result window. m_windows keeps guarded pointers to those windows, so they can be
 * listed and are deleted along with the area. The actions follow the session: they are enabled on
 * login and disabled once it is no longer online.
 */
#include "client/ui/queries/QueryArea.h"

#include "client/core/queries/PlanQueries.h"
#include "client/core/queries/ResultTableModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/ItemOpeners.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/queries/PlanListWindow.h"
#include "client/ui/queries/PlanQueryDialog.h"
#include "client/ui/queries/QualityStatisticsWindow.h"
#include "client/ui/queries/StatisticsQueryDialog.h"
#include "client/ui/queries/StatusStatisticsWindow.h"

#include <QAction>

namespace ui {

QueryArea::QueryArea(ClientSession* session, ItemOpeners* openers, QWidget* mainWindow)
    : QObject(mainWindow), m_session(session), m_openers(openers), m_mainWindow(mainWindow) {
    m_queries = new PlanQueries(session, this);
    auto make = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_planQueryAction = make("N5", QStringLiteral("工作查询"));
    m_statusStatisticsAction = make("N12", QStringLiteral("工作状态统计"));
    m_qualityStatisticsAction = make("N13", QStringLiteral("工作质量统计"));
    connect(m_planQueryAction, &QAction::triggered, this, &QueryArea::queryPlans);
    connect(m_statusStatisticsAction, &QAction::triggered, this, &QueryArea::queryStatusStatistics);
    connect(m_qualityStatisticsAction, &QAction::triggered, this, &QueryArea::queryQualityStatistics);

    connect(m_queries->plans(), &QueryCollector::finished, this, &QueryArea::openPlanList);
    connect(m_queries->status(), &QueryCollector::finished, this, &QueryArea::openStatusStatistics);
    connect(m_queries->quality(), &QueryCollector::finished, this, &QueryArea::openQualityStatistics);
    // Only loggedIn turns the actions on. A phase change can only turn them off, so a session that
    // is online but has not logged in keeps them disabled.
    connect(session, &ClientSession::loggedIn, this, [this] { setOnline(true); });
    connect(session, &ClientSession::phaseChanged, this, [this] {
        if (!m_session->isOnline()) setOnline(false);
    });
    setOnline(false);
}

// A closed window deletes itself, and its QPointer becomes null. Deleting a null pointer does
// nothing, so only the windows still open are deleted here.
QueryArea::~QueryArea() {
    // The result windows have no owner of their own (each is a top-level window).
    for (const QPointer<QWidget>& w : m_windows)
        delete w.data();
}

QList<MenuEntry> QueryArea::menuEntries() const {
    return {{MenuSection::Plans, m_planQueryAction},
            {MenuSection::Plans, m_statusStatisticsAction},
            {MenuSection::Plans, m_qualityStatisticsAction}};
}

QList<QWidget*> QueryArea::resultWindows() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : m_windows)
        if (w) out << w.data();
    return out;
}

void QueryArea::setOnline(bool online) {
    // Enabled once the login is complete; off again when the session leaves Online.
    for (QAction* a : {m_planQueryAction, m_statusStatisticsAction, m_qualityStatisticsAction})
        permit(a, online && m_session->isOnline());
}

void QueryArea::queryPlans() {
    // The sender returns whatever queryPlans reports, so a failed send leaves the dialog open. The
    // answer arrives later through the plans collector's finished signal.
    PlanQueryDialog dialog([this](const PlanCriteria& c) { return m_queries->queryPlans(c); }, m_mainWindow);
    dialog.exec();
}

void QueryArea::queryStatusStatistics() {
    runStatistics(0);
}

void QueryArea::queryQualityStatistics() {
    runStatistics(1);
}

// typeID 0 asks for counts by status and 1 for counts by quality. A cancelled dialog sends
// nothing, and a failed send only shows a warning.
void QueryArea::runStatistics(int typeID) {
    StatisticsQueryDialog dialog(typeID, m_mainWindow);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!m_queries->queryStatistics(dialog.criteria()))
        warn(m_mainWindow, QStringLiteral("没有连接服务器，查询没有发出。"));
}

void QueryArea::showWindow(QWidget* window, bool maximised) {
    // Dropping the entries of windows that are already closed keeps the list from growing with
    // every answer.
    m_windows.removeAll(nullptr);
    m_windows << window;
    if (maximised)
        window->showMaximized();
    else
        window->show();
    window->raise();
    emit resultWindowOpened(window);
}

void QueryArea::openPlanList() {
    std::unique_ptr<ResultTableModel> rows = m_queries->plans()->takeResult();
    // An empty result opens no window.
    if (!rows) return;
    auto* w = new PlanListWindow(std::move(rows));
    // The connection lives in the window's context, so it ends when the window is deleted. The
    // opener gets the record id and the list window.
    connect(w, &ResultListWindow::rowOpened, w,
            [this, w](int id) { m_openers->open(ItemKind::Plan, id, w); });
    showWindow(w, true);
}

void QueryArea::openStatusStatistics() {
    if (std::unique_ptr<ResultTableModel> rows = m_queries->status()->takeResult())
        showWindow(new StatusStatisticsWindow(std::move(rows)), false);
}

void QueryArea::openQualityStatistics() {
    if (std::unique_ptr<ResultTableModel> rows = m_queries->quality()->takeResult())
        showWindow(new QualityStatisticsWindow(std::move(rows)), false);
}

} // namespace ui
