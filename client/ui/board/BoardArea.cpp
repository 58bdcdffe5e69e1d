/*
 * Builds the board area on the shared work-list base and keeps its list in step with the session.
 * The constructor passes the base the area's names, menu captions and section, plus a factory for
 * empty result tables. It then puts a coloured caption over the base's tree to make the strip.
 * Session signals do the rest: a pushed notice is placed in the list by its id, a deleted one is
 * removed, a full record opens a notice window, and each query reply adds one row through the
 * collector.
 */
#include "client/ui/board/BoardArea.h"

#include "client/core/board/BoardRules.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/board/TFBoardQueryCon.h"

#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

namespace ui {

// The last argument is the factory the base calls for a new result table; TFBoardPrint::makeTable
// gives it the board's result columns.
BoardArea::BoardArea(OrganisationModel* org, ClientSession* session, transfer::FileService* files,
                     QWidget* window)
    : WorkListArea(org, session, files, window,
                   {QStringLiteral("BoardArea"), QStringLiteral("公告"), QStringLiteral("stBoard"),
                    QStringLiteral("N11"), QStringLiteral("公告发送"), QStringLiteral("N24"),
                    QStringLiteral("公告查询"), MenuSection::Messages},
                   [] { return TFBoardPrint::makeTable(); }) {
    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("BoardStrip"));
    auto* title = new QLabel(QStringLiteral("公告"));
    title->setObjectName(QStringLiteral("LblBoard"));
    title->setContentsMargins(6, 2, 6, 2);
    title->setStyleSheet(QStringLiteral("background: #e8f0fb; color: #1e5aa8;"));
    // The fixed height keeps the strip to a few lines under the tabs; addWidget below moves the
    // base's tree into the strip.
    tree()->setFixedHeight(60);
    auto* layout = new QVBoxLayout(m_strip);
    // Zero margins and spacing make the caption and the list sit flush with no gap between them.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(tree());

    // The list is keyed by notice id: a pushed notice is placed under its id, and a delete message
    // removes that same id.
    connect(session, &ClientSession::ProcessCBBoardMSG, this,
            [this](const TCBBoardSub& s) { list()->place(s.id, board::nodeText(s)); });
    connect(session, &ClientSession::ProcessDelBoardMsg, this,
            [this](const TCBBoardMSG& r) { list()->remove(r.id); });
    connect(session, &ClientSession::ProcessInfoCBBoardInfo, this, &BoardArea::ProcessInfoCBBoardInfo);
    connect(session, &ClientSession::ProcessCBQueryBoard, this, &BoardArea::ProcessCBQueryBoard);
}

// False while org() knows no own employee; otherwise board::mayPublish decides from that
// employee's BoardID.
bool BoardArea::mayUse() const {
    const Employee* me = org()->me();
    return me && board::mayPublish(me->BoardID);
}

void BoardArea::newRecord() {
    runNew<TFBoard, TCBBoardMSG>(m_lastNotice);
}

void BoardArea::query() {
    runQuery<TFBoardQueryCon>();
}

void BoardArea::requestRecord(int id) {
    // An id of zero or below sends nothing.
    if (id <= 0) return;
    TCBBoardSub r{};
    r.id = id;
    // Only the id is filled in; the full record comes back through ProcessInfoCBBoardInfo,
    // connected in the constructor.
    session()->send<skBoardInfo>(r);
}

void BoardArea::ProcessInfoCBBoardInfo(const TCBBoardMSG& rec) {
    openRecord(rec, m_lastNotice)->show();
}

void BoardArea::ProcessCBQueryBoard(const TCBSendQuryBoard& rec) {
    // Each reply carries a single notice together with rec.Current and rec.Count for the
    // collector; the callback appends that notice as one row keyed by its id.
    collector()->take(rec.Current, rec.Count, [&rec](ResultTableModel& table) {
        table.appendRow(rec.CBBoardSub.id, board::resultRow(rec.CBBoardSub));
    });
}

ResultListWindow* BoardArea::makeResultWindow(std::unique_ptr<ResultTableModel> table) {
    // The result window is parented to the main window, and m_lastResult keeps it for
    // lastResult().
    m_lastResult = new TFBoardPrint(std::move(table), window());
    return m_lastResult;
}

} // namespace ui
