#pragma once

// The main window's notices: the notice strip under the tabs, its menu entries and notice windows.
//
// The "公告" strip (its list's objectName stBoard) lists the notices the server announces; the menu
// entries "公告发送" and "公告查询" (offered with the notice right only) publish a notice and query
// notices; notices open from the strip and from a query's result.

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

    // The windows opened last (tests and screenshots look at them).
    NoticeEditor* lastNotice() const { return m_lastNotice; }
    NoticeListWindow* lastResult() const { return m_lastResult; }

    // "公告发送": a new notice, modal.
    void newNotice() { newRecord(); }
    // "公告查询".
    void queryNotices() { query(); }
    // Asks the server for the whole notice (skBoardInfo); the answer opens its window.
    void requestNotice(int id) { requestRecord(id); }

private:
    void requestRecord(int id) override;
    void newRecord() override;
    void query() override;
    ResultListWindow* makeResultWindow(std::unique_ptr<ResultTableModel> table) override;
    bool mayUse() const override;
    // The server's whole notice: its window.
    void openNotice(const TCBBoardMSG& rec);
    // One row of a query's answer; the collector shows the result once the answer is complete.
    void collectQueryRow(const TCBSendQuryBoard& rec);

    QWidget* m_strip;
    QPointer<NoticeEditor> m_lastNotice;
    QPointer<NoticeListWindow> m_lastResult;
};

} // namespace ui
