#pragma once

// The main window's work diary: the diary list tab, its menu entries and the diary windows.
//
// The "工作日志" tab (objectName tvWork) lists the entries the server announces; the menu entries
// "工作日记录入" and "工作日记查询" write a new entry and query entries; entries open from the
// list and from a query's result.

#include "client/ui/diary/DiaryEditor.h"
#include "client/ui/diary/DiaryListWindow.h"
#include "client/ui/worklists/WorkListArea.h"
#include "common/QueryRecords.h"

namespace ui {

class DiaryArea : public WorkListArea {
    Q_OBJECT
public:
    DiaryArea(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
              QWidget* window);

    // The windows opened last (tests and screenshots look at them).
    DiaryEditor* lastEntry() const { return m_lastEntry; }
    DiaryListWindow* lastResult() const { return m_lastResult; }

    // "工作日记录入": a new diary entry, modal.
    void newEntry() { newRecord(); }
    // "工作日记查询".
    void queryEntries() { query(); }
    // Asks the server for the whole entry (skWorkInfo); the answer opens its window.
    void requestEntry(int entryId) { requestRecord(entryId); }

private:
    void requestRecord(int entryId) override;
    void newRecord() override;
    void query() override;
    ResultListWindow* makeResultWindow(std::unique_ptr<ResultTableModel> table) override;
    // The server's whole diary entry: its window.
    void openEntry(const TCBWork& rec);
    // One row of a query's answer; the collector shows the result once the answer is complete.
    void collectQueryRow(const TCBSendQuryWork& rec);

    QPointer<DiaryEditor> m_lastEntry;
    QPointer<DiaryListWindow> m_lastResult;
};

} // namespace ui
