#pragma once

// The plans on the main window: "我的工作" and "我发布的工作" with their pending and done roots, the
// plans under each colleague in "部门工作", the department tree's "工作安排" and "刷新部门工作",
// "工作提交", the plan editors (several at once, one per plan) and the plan alerts.
//
// Trees are updated node by node: each tree keeps an index from plan id to its node, so a pushed
// plan is refiled without walking or rebuilding the tree. Where a node goes and how it reads is
// plans::PlanNodes; what an editor allows is plans::editorControls.

#include "client/core/plans/PlanNodes.h"
#include "client/ui/common/WorkArea.h"
#include "common/WorkRecords.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class AlertQueue;
class ClientSession;
class ClientSettings;
class OrganisationModel;
class QTreeWidget;
class QTreeWidgetItem;

namespace attachments {
class FileService;
}

namespace ui {

class DepartmentTab;
class ItemOpeners;
class PlanEditor;

class PlansArea : public QObject, public WorkArea {
    Q_OBJECT
public:
    PlansArea(ClientSettings* settings, OrganisationModel* org, ClientSession* session,
              DepartmentTab* departments, QObject* parent = nullptr);
    ~PlansArea() override;

    // "我的工作" (its page) and "我发布的工作".
    QList<WorkTab> tabs() const override;
    QList<MenuEntry> menuEntries() const override { return {}; }

    QTreeWidget* myWorkTree() const { return TrevUserList; }
    QWidget* myWorkPage() const { return m_myWorkPage; }
    QTreeWidget* publishedTree() const { return trOver; }

    // The services the area uses once they are there: plans opened by id from elsewhere (alerts,
    // notifications), the alert queue for plan alerts, attachments.
    void useServices(ItemOpeners* openers, AlertQueue* alerts, attachments::FileService* files);

    // "工作提交": the assignment dialog, empty (or preset to `assignee`).
    void openAssignment(int assignee = 0);
    // Asks the server for a plan; the answer opens (or refreshes) its editor.
    void requestPlan(int id);
    // The open editor of a plan, if any.
    PlanEditor* editor(int planId) const;

    // The node of a plan in one of the trees, if shown.
    QTreeWidgetItem* planNode(plans::PlanTree tree, int planId) const;
    QTreeWidgetItem* groupRoot(plans::PlanTree tree, plans::PlanGroup group) const;

    // Handlers of the plan records from the server.
    void ProcessWaitCBPlan(const TCBPlan& rec);
    void ProcessInfoUpdateCBPlan(const TCBPlan& rec);
    void ProcessOverCBPlan(const TCBPlan& rec);
    void ProcessEmpCBPlan(const TCBPlan& rec);
    void ProcessInfoCBPlan(const TCBPlan& rec);
    void ProcessDelPlan(int id);

    // "刷新部门工作".
    void N23Click();

signals:
    // A plan alert for the alert queue (only while "消息提示" is on).
    void planAlert(const plans::PlanAlert& alert);
    // An editor was opened for a plan.
    void editorOpened(int planId);

private:
    void fill();
    void clear();
    QTreeWidgetItem* place(plans::PlanTree tree, const TCBPlan& rec, const plans::PlanNode& node);
    void removeNode(plans::PlanTree tree, int planId);
    void refileAfterEdit(const TCBPlan& sent, bool asAssignee, bool asGrader);
    void pushedToEditor(const TCBPlan& rec);
    void raiseAlert(const TCBPlan& rec);
    void doubleClicked(QTreeWidgetItem* item);
    void departmentNodeChanged(QTreeWidgetItem* current);
    QHash<int, QTreeWidgetItem*>& index(plans::PlanTree tree);
    const QHash<int, QTreeWidgetItem*>& index(plans::PlanTree tree) const;

    ClientSettings* m_settings;
    OrganisationModel* m_org;
    ClientSession* m_session;
    DepartmentTab* m_departments;
    QWidget* m_myWorkPage = nullptr;
    QTreeWidget* TrevUserList = nullptr;
    QTreeWidget* trOver = nullptr;
    QTreeWidget* m_deptTree = nullptr; // MMySendTV, owned by the department tab
    AlertQueue* m_alerts = nullptr;
    attachments::FileService* m_files = nullptr;
    QAction* N22 = nullptr; // "工作安排" in the department tree's popup
    QAction* N23 = nullptr; // "刷新部门工作"
    QTreeWidgetItem* WaitNode = nullptr;
    QTreeWidgetItem* OverNode = nullptr;
    QTreeWidgetItem* MySendWaitNode = nullptr;
    QTreeWidgetItem* MySendOverNode = nullptr;
    QHash<int, QTreeWidgetItem*> m_myNodes;
    QHash<int, QTreeWidgetItem*> m_publishedNodes;
    QHash<int, QTreeWidgetItem*> m_deptNodes;
    QHash<int, QPointer<PlanEditor>> m_editors;
};

} // namespace ui
