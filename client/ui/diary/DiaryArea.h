#pragma once

// The work diary on the main window: the "工作日志" tab (tvWork), the menu entries "工作日记录入"
// and "工作日记查询", and the diary windows opened from them, from the list and from a result.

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

    DiaryEditor* lastEntry() const { return m_lastEntry; }
    DiaryListWindow* lastResult() const { return m_lastResult; }

    void N26Click() { newRecord(); }
    void N27Click() { query(); }
    void requestEntry(int workId) { requestRecord(workId); }

private:
    void requestRecord(int workId) override;
    void newRecord() override;
    void query() override;
    ResultListWindow* makeResultWindow(std::unique_ptr<ResultTableModel> table) override;
    void ProcessWorkInfo(const TCBWork& rec);
    void ProcessCBSendQueryWork(const TCBSendQuryWork& rec);

    QPointer<DiaryEditor> m_lastEntry;
    QPointer<DiaryListWindow> m_lastResult;
};

} // namespace ui
