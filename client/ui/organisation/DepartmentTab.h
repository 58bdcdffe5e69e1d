#pragma once

// The "部门工作" tab: the departments Me may oversee, with their accounts and presence.
//
// The tree is read from the organisation model; "查看详细资料" shows the account selected.

#include "client/ui/common/WorkArea.h"

#include <QHash>
#include <QObject>
#include <QSet>

class ClientSession;
class OrganisationModel;
class QMenu;
class QModelIndex;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

class DepartmentTab : public QObject, public WorkArea {
    Q_OBJECT
public:
    DepartmentTab(OrganisationModel* org, ClientSession* session, QObject* parent = nullptr);

    QList<WorkTab> tabs() const override;
    QList<MenuEntry> menuEntries() const override;
    QWidget* page() const;

    // Login: fills the tree when Me may oversee departments; returns whether the tab is shown.
    bool fill();
    void clear();
    // The menu entry follows the session: off while offline, on once logged in.
    void setOnline(bool online);
    // A node became current in one of the work trees: details only for an account.
    void nodeSelected(QTreeWidgetItem* current);

    QTreeWidgetItem* accountNode(int id) const { return m_accountNodes.value(id); }
    QTreeWidgetItem* departmentNode(int id) const { return m_departmentNodes.value(id); }
    // The departments open in the tree; they are opened again when the tree is filled anew after a
    // reconnection (the first fill opens the own department).
    QSet<int> expandedDepartments() const { return m_expanded; }
    // The tree's popup on a node (pmSend) and its entries.
    QMenu* popup() const { return m_popup; }

signals:
    // "消息发送" on a colleague in the popup.
    void sendMessageTo(int accountId);

private:
    void build(const QModelIndex& parent, QTreeWidgetItem* parentNode);
    void updateAccountNode(QTreeWidgetItem* node);

    OrganisationModel* m_org;
    ClientSession* m_session;
    QTreeWidget* m_tree;      // MMySendTV
    QAction* m_detailsAction; // C1
    QMenu* m_popup;           // pmSend
    QAction* m_sendAction;    // N21
    QHash<int, QTreeWidgetItem*> m_accountNodes;
    QHash<int, QTreeWidgetItem*> m_departmentNodes;
    QSet<int> m_expanded;
    int m_expandedFor = 0; // the account the remembered expansion belongs to
    bool m_filling = false;
};

} // namespace ui
