#pragma once

// The work diary on the main window: the "工作日志" tab (tvWork), the menu entries "工作日记录入"
// and "工作日记查询", and the diary windows opened from them, from the list and from a result.

#include "client/ui/diary/TFWork.h"
#include "client/ui/diary/TFWorkPint.h"
#include "client/ui/worklists/WorkListArea.h"
#include "common/QueryRecords.h"

namespace ui {

class DiaryArea : public WorkListArea {
    Q_OBJECT
public:
    DiaryArea(OrganisationModel* org, ClientSession* session, transfer::FileService* files, QWidget* window);

    TFWork* lastEntry() const { return m_lastEntry; }
    TFWorkPint* lastResult() const { return m_lastResult; }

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

    QPointer<TFWork> m_lastEntry;
    QPointer<TFWorkPint> m_lastResult;
};

} // namespace ui
