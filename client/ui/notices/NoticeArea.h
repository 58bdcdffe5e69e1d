#pragma once

// The bulletin board on the main window: the "公告" strip under the tabs (stBoard) with the
// notices the server announces, the menu entries "公告发送" and "公告查询" (offered with the notice
// right only), and the notice windows opened from them, from the strip and from a result.

#include "client/ui/notices/NoticeEditor.h"
#include "client/ui/notices/NoticeListWindow.h"
#include "client/ui/worklists/WorkListArea.h"
#include "common/QueryRecords.h"

namespace ui {

class NoticeArea : public WorkListArea {
    Q_OBJECT
public:
    NoticeArea(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
               QWidget* window);

    // The notices are no tab: they live in the strip.
    QList<WorkTab> tabs() const override { return {}; }
    // The strip the main window places under its tabs: its caption and the list.
    QWidget* strip() const { return m_strip; }

    NoticeEditor* lastNotice() const { return m_lastNotice; }
    NoticeListWindow* lastResult() const { return m_lastResult; }

    void N11Click() { newRecord(); }
    void N24Click() { query(); }
    void requestNotice(int id) { requestRecord(id); }

private:
    void requestRecord(int id) override;
    void newRecord() override;
    void query() override;
    ResultListWindow* makeResultWindow(std::unique_ptr<ResultTableModel> table) override;
    bool mayUse() const override;
    void ProcessInfoCBBoardInfo(const TCBBoardMSG& rec);
    void ProcessCBQueryBoard(const TCBSendQuryBoard& rec);

    QWidget* m_strip;
    QPointer<NoticeEditor> m_lastNotice;
    QPointer<NoticeListWindow> m_lastResult;
};

} // namespace ui
