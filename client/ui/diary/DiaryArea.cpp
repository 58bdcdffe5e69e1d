/*
 * Ties the diary to the shared work-list machinery. The constructor hands WorkListArea the object,
 * tab and menu names and a factory for the result table, then routes the session's diary signals
 * to the tab list, the entry window and the query collector. The overridden hooks supply the
 * diary's own editor, query dialog, detail request and result window.
 */
#include "client/ui/diary/DiaryArea.h"

#include "client/core/diary/DiaryRules.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/diary/DiaryQueryDialog.h"

namespace ui {

DiaryArea::DiaryArea(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                     QWidget* window)
    : WorkListArea(org, session, files, window,
                   {QStringLiteral("DiaryArea"), QStringLiteral("工作日志"), QStringLiteral("tvWork"),
                    QStringLiteral("N26"), QStringLiteral("工作日记录入"), QStringLiteral("N27"),
                    QStringLiteral("工作日记查询"), MenuSection::Records},
                   [] { return DiaryListWindow::makeTable(); }) {
    // Entries that are announced or deleted are keyed by Workid in the tab's list.
    connect(session, &ClientSession::diaryEntryListed, this,
            [this](const TCBWorkSub& s) { list()->place(s.Workid, diary::nodeText(s)); });
    connect(session, &ClientSession::diaryEntryDeleted, this, [this](int id) { list()->remove(id); });
    connect(session, &ClientSession::diaryEntryDetailsReceived, this, &DiaryArea::openEntry);
    connect(session, &ClientSession::diaryQueryRow, this, &DiaryArea::collectQueryRow);
}

void DiaryArea::newRecord() {
    runNew<DiaryEditor, TCBWork>(m_lastEntry);
}

void DiaryArea::query() {
    runQuery<DiaryQueryDialog>();
}

void DiaryArea::requestRecord(int entryId) {
    // Ids of zero or below are ignored. Otherwise a record with only Workid set asks for the whole
    // entry, and the answer comes back through diaryEntryDetailsReceived to openEntry.
    if (entryId <= 0) return;
    TCBWork r{};
    r.Workid = entryId;
    session()->send<skWorkInfo>(r);
}

void DiaryArea::openEntry(const TCBWork& rec) {
    openRecord(rec, m_lastEntry)->show();
}

void DiaryArea::collectQueryRow(const TCBSendQuryWork& rec) {
    // Each row carries its position and the row count of the answer, which the collector is given
    // with the row.
    collector()->take(rec.Current, rec.Count, [&rec](ResultTableModel& table) {
        table.appendRow(rec.WorkData.Workid, diary::resultRow(rec.WorkData));
    });
}

ResultListWindow* DiaryArea::makeResultWindow(std::unique_ptr<ResultTableModel> table) {
    m_lastResult = new DiaryListWindow(std::move(table), window());
    return m_lastResult;
}

} // namespace ui
