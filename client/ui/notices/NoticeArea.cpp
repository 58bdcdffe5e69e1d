/*
 * Fills the "公告" strip and handles notices from the session. The constructor gives `WorkListArea`
 * the area's names and menu entries plus a factory for the result table. It then puts a caption
 * above the inherited list view to form `m_strip`. Session signals add, update or remove list
 * entries by notice id. Full notices arrive asynchronously after `requestRecord` and open an
 * editor. Query rows go to the collector, which builds the result window through
 * `makeResultWindow`.
 */
#include "client/ui/notices/NoticeArea.h"

#include "client/core/notices/NoticeRules.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/notices/NoticeQueryDialog.h"

#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

namespace ui {

NoticeArea::NoticeArea(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                       QWidget* window)
    : WorkListArea(org, session, files, window,
                   {QStringLiteral("NoticeArea"), QStringLiteral("公告"), QStringLiteral("stBoard"),
                    QStringLiteral("N11"), QStringLiteral("公告发送"), QStringLiteral("N24"),
                    QStringLiteral("公告查询"), MenuSection::Messages},
                   [] { return NoticeListWindow::makeTable(); }) {
    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("BoardStrip"));
    auto* title = new QLabel(QStringLiteral("公告"));
    title->setObjectName(QStringLiteral("LblBoard"));
    title->setContentsMargins(6, 2, 6, 2);
    title->setStyleSheet(QStringLiteral("background: #e8f0fb; color: #1e5aa8;"));
    // A fixed height of 60 keeps the strip short under the tabs.
    listView()->setFixedHeight(60);
    auto* layout = new QVBoxLayout(m_strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(listView());

    connect(session, &ClientSession::noticeListed, this,
            [this](const TCBBoardSub& s) { list()->place(s.id, notices::nodeText(s)); });
    connect(session, &ClientSession::noticeDeleted, this,
            [this](const TCBBoardMSG& r) { list()->remove(r.id); });
    connect(session, &ClientSession::noticeDetailsReceived, this, &NoticeArea::openNotice);
    connect(session, &ClientSession::noticeQueryRow, this, &NoticeArea::collectQueryRow);
}

// Refused when no employee is logged in.
bool NoticeArea::mayUse() const {
    const Employee* me = org()->me();
    return me && notices::mayPublish(me->BoardID);
}

void NoticeArea::newRecord() {
    runNew<NoticeEditor, TCBBoardMSG>(m_lastNotice);
}

void NoticeArea::query() {
    runQuery<NoticeQueryDialog>();
}

// Ids of 0 or below are never sent. The request is zero-initialised apart from `id`. The answer
// comes back through `noticeDetailsReceived` and opens in `openNotice`.
void NoticeArea::requestRecord(int id) {
    if (id <= 0) return;
    TCBBoardSub r{};
    r.id = id;
    session()->send<skBoardInfo>(r);
}

void NoticeArea::openNotice(const TCBBoardMSG& rec) {
    openRecord(rec, m_lastNotice)->show();
}

void NoticeArea::collectQueryRow(const TCBSendQuryBoard& rec) {
    // `Current` and `Count` let the collector tell when the answer is complete. Each row is keyed
    // by the notice id, which is used to open it from the result.
    collector()->take(rec.Current, rec.Count, [&rec](ResultTableModel& table) {
        table.appendRow(rec.CBBoardSub.id, notices::resultRow(rec.CBBoardSub));
    });
}

ResultListWindow* NoticeArea::makeResultWindow(std::unique_ptr<ResultTableModel> table) {
    // `m_lastResult` is a `QPointer`, so it becomes null once the window is deleted.
    m_lastResult = new NoticeListWindow(std::move(table), window());
    return m_lastResult;
}

} // namespace ui
