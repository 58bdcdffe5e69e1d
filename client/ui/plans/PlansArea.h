#pragma once

// The plans' part of the main window: the plan trees, the plan editors and the plan alerts.
//
// "我的工作" and "我发布的工作" with their pending and done roots, the plans under each colleague
// in "部门工作", the department tree's "工作安排" and "刷新部门工作", "工作提交", the plan editors
// (several at once, one per plan) and the plan alerts.
//
// Plan alerts: every plan record for "我的工作" (the list at each login and reconnection, a push)
// is alerted only when it is new to this login or its alert changed since it was alerted
// (PlanAlertMemory, kept per login beside the history); the alert queue makes one summary of a
// burst of many.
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

#include <memory>

class AlertQueue;
class ClientSession;
class PlanAlertMemory;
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

    QTreeWidget* myWorkTree() const { return m_myWorkTree; }
    QWidget* myWorkPage() const { return m_myWorkPage; }
    QTreeWidget* publishedTree() const { return m_publishedTree; }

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
    // A plan for me: filed in "我的工作", told to its open editor, alerted.
    void fileMyPlan(const TCBPlan& rec);
    // One of my plans changed: filed as above, and refiled in "部门工作" where it is shown.
    void fileChangedPlan(const TCBPlan& rec);
    // A plan I published: filed in "我发布的工作" (and "部门工作" where shown).
    void filePublishedPlan(const TCBPlan& rec);
    // A colleague's plan: filed under the colleague in "部门工作".
    void fileDepartmentPlan(const TCBPlan& rec);
    // The whole plan (the answer to requestPlan): opens its editor, or refreshes the open one.
    void showPlan(const TCBPlan& rec);
    // A deleted plan: gone from every tree; its open editor says so.
    void removePlan(int id);

    // "刷新部门工作".
    void refreshDepartmentPlans();

    // What the plan alerts have told the login of this session (null before any login).
    PlanAlertMemory* alertMemory();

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
    // A pushed plan that differs from what its open editor shows: the editor is told.
    void tellEditor(const TCBPlan& rec);
    void raiseAlert(const TCBPlan& rec);
    // A plan node double-clicked or activated: its plan is asked for (and opens on the answer).
    void openPlanAt(QTreeWidgetItem* item);
    // Enables the department popup's entries for the node now chosen.
    void updateDepartmentEntries(QTreeWidgetItem* current);
    QHash<int, QTreeWidgetItem*>& index(plans::PlanTree tree);
    const QHash<int, QTreeWidgetItem*>& index(plans::PlanTree tree) const;

    ClientSettings* m_settings;
    OrganisationModel* m_org;
    ClientSession* m_session;
    DepartmentTab* m_departments;
    QWidget* m_myWorkPage = nullptr;
    QTreeWidget* m_myWorkTree = nullptr;
    QTreeWidget* m_publishedTree = nullptr;
    QTreeWidget* m_departmentTree = nullptr; // owned by the department tab
    AlertQueue* m_alerts = nullptr;
    attachments::FileService* m_files = nullptr;
    QAction* m_assignPlanAction = nullptr;        // "工作安排" in the department tree's popup
    QAction* m_refreshDepartmentAction = nullptr; // "刷新部门工作"
    QTreeWidgetItem* m_myPendingRoot = nullptr;
    QTreeWidgetItem* m_myDoneRoot = nullptr;
    QTreeWidgetItem* m_publishedPendingRoot = nullptr;
    QTreeWidgetItem* m_publishedDoneRoot = nullptr;
    QHash<int, QTreeWidgetItem*> m_myNodes;
    QHash<int, QTreeWidgetItem*> m_publishedNodes;
    QHash<int, QTreeWidgetItem*> m_departmentNodes;
    QHash<int, QPointer<PlanEditor>> m_editors;
    std::unique_ptr<PlanAlertMemory> m_alertMemory;
};

} // namespace ui
