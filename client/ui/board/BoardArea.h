#pragma once

// The bulletin board on the main window: the "公告" strip under the tabs (stBoard) with the
// notices the server announces, the menu entries "公告发送" and "公告查询" (offered with the notice
// right only), and the notice windows opened from them, from the strip and from a result.

#include "client/core/queries/QueryCollector.h"
#include "client/core/reports/WorkListModels.h"
#include "client/ui/board/TFBoard.h"
#include "client/ui/board/TFBoardPrint.h"
#include "client/ui/common/WorkArea.h"
#include "common/QueryRecords.h"

#include <QObject>
#include <QPointer>

class ClientSession;
class OrganisationModel;
class QTreeView;
namespace transfer {
class FileService;
}

namespace ui {

class BoardArea : public QObject, public WorkArea {
    Q_OBJECT
public:
    BoardArea(OrganisationModel* org, ClientSession* session, transfer::FileService* files, QWidget* window);

    QList<WorkTab> tabs() const override { return {}; }
    QList<MenuEntry> menuEntries() const override;
    // The strip the main window places under its tabs: its caption and the list.
    QWidget* strip() const { return m_strip; }

    worklists::WorkListModel* list() { return &m_list; }
    QTreeView* tree() const { return m_tree; }
    TFBoard* lastNotice() const { return m_lastNotice; }
    TFBoardPrint* lastResult() const { return m_lastResult; }

    void N11Click();
    void N24Click();
    void requestNotice(int id);

private:
    void setOnline(bool online);
    void ProcessInfoCBBoardInfo(const TCBBoardMSG& rec);
    void ProcessCBQueryBoard(const TCBSendQuryBoard& rec);
    void showResult();

    OrganisationModel* m_org;
    ClientSession* m_session;
    transfer::FileService* m_files;
    QWidget* m_window;
    worklists::WorkListModel m_list;
    QueryCollector* m_collector;
    QWidget* m_strip;
    QTreeView* m_tree;
    QAction* N11;
    QAction* N24;
    QPointer<TFBoard> m_lastNotice;
    QPointer<TFBoardPrint> m_lastResult;
};

} // namespace ui
