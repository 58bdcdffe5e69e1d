#pragma once

// The work diary on the main window: the "工作日志" tab (tvWork), the menu entries "工作日记录入"
// and "工作日记查询", and the diary windows opened from them, from the list and from a result.

#include "client/core/queries/QueryCollector.h"
#include "client/core/reports/WorkListModels.h"
#include "client/ui/common/WorkArea.h"
#include "client/ui/diary/TFWork.h"
#include "client/ui/diary/TFWorkPint.h"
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

class DiaryArea : public QObject, public WorkArea {
    Q_OBJECT
public:
    DiaryArea(OrganisationModel* org, ClientSession* session, transfer::FileService* files, QWidget* window);

    QList<WorkTab> tabs() const override;
    QList<MenuEntry> menuEntries() const override;

    worklists::WorkListModel* list() { return &m_list; }
    QTreeView* tree() const { return m_tree; }
    TFWork* lastEntry() const { return m_lastEntry; }
    TFWorkPint* lastResult() const { return m_lastResult; }

    void N26Click();
    void N27Click();
    void requestEntry(int workId);

private:
    void setOnline(bool online);
    void ProcessWorkInfo(const TCBWork& rec);
    void ProcessCBSendQueryWork(const TCBSendQuryWork& rec);
    void showResult();

    OrganisationModel* m_org;
    ClientSession* m_session;
    transfer::FileService* m_files;
    QWidget* m_window;
    worklists::WorkListModel m_list;
    QueryCollector* m_collector;
    QTreeView* m_tree;
    QAction* N26;
    QAction* N27;
    QPointer<TFWork> m_lastEntry;
    QPointer<TFWorkPint> m_lastResult;
};

} // namespace ui
