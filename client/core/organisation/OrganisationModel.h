#pragma once

#include "common/SessionRecords.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

// Kind of a tree node (the node's state index on the main window's trees).
enum class NodeKind { GroupRoot = -1, Department = 1, Employee = 2, Plan = 3 };

// The tree a view builds from: departments and accounts in the order the department tree shows.
struct OrgTreeNode {
    NodeKind kind = NodeKind::Department;
    int id = 0;   // Branch.ID or Employee.ID
    int row = -1; // index in branchs() or employees()
    QList<OrgTreeNode> children;
};

// One item of the own-state menu PpMenuStates; a separator has an empty objectName.
struct StateMenuItem {
    QString objectName; // "NS1" ... "NS9"
    QString caption;    // "联机(&O)" ...
};

// The organisation received at login (departments and accounts, in the order received) and the
// presence of every account. Account rows are kept without password content.
//
// As an item model it is the department tree Me sees (departmentTree()): departments with their
// accounts and sub-departments below them, one column. The tree is rebuilt (a model reset) when
// rows arrive or go; a presence or name change is a dataChanged of the account's index.
class OrganisationModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles {
        KindRole = Qt::UserRole + 1, // NodeKind as int
        IdRole,                      // Branch.ID or Employee.ID
        StateRole,                   // an account's presence text
        PresenceImageRole,           // presenceImage() of an account's presence
        NameRole,                    // the department's or account's name
    };

    explicit OrganisationModel(QObject* parent = nullptr);

    // QAbstractItemModel: DisplayRole is the node text (nodeText() for accounts), ToolTipRole
    // an account's description as received.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The index of an account or a department in the tree; invalid when it is not shown.
    QModelIndex accountIndex(int ID) const;
    QModelIndex departmentIndex(int ID) const;

    // The account name of the session; the row carrying it becomes Me.
    void setLoginName(const QString& loginName) { m_loginName = loginName; }
    QString loginName() const { return m_loginName; }

    void appendBranch(const Branch& row);
    // Returns the new row's index; the row becomes Me when its LoginName is the session's.
    int appendEmployee(const Employee& row);
    // Logout: every row "断开" (accountChanged for each, meChanged), then all rows go.
    void markAllDisconnectedAndClear();

    const QList<Branch>& branchs() const { return m_departments; }
    const QList<Employee>& employees() const { return m_accounts; }
    const Employee* me() const;
    int meRow() const { return m_meRow; }
    bool IsAutoState = false;

    const Employee* accountById(int ID) const;
    const Employee* accountByLogin(const QString& loginName) const;
    int accountRow(int ID) const;
    const Branch* departmentById(int ID) const;
    // The account a message names as its sender: by display name, else by login name; null when
    // none (the server itself, an account that is gone).
    const Employee* accountBySenderName(const QString& sender) const;
    // The sender as shown wherever a message is: display name and login name ("爱丽丝（alice）"),
    // so a look-alike name cannot pass for a colleague; the text as given when nobody has it.
    QString senderText(const QString& sender) const;
    // ID and every department below it, comma-separated; visited collects taken IDs (pass empty).
    QString departmentAndBelowIds(int ID, QString& visited) const;

    // The departments Me may oversee, as the comma-separated list of their IDs
    // (3: all, 2: own and below, otherwise own); empty without Me.
    QString visibleDepartmentList() const;
    // The same for another visibility level (a recipient choice follows the sending right).
    QString visibleDepartmentList(int level) const;
    static bool listContainsId(const QString& list, int id);
    // The department tree (GetListViewData with vsTree): shown departments nested under their
    // first shown parent, each department's accounts first and in list order.
    QList<OrgTreeNode> departmentTree() const;
    // The same tree for another visibility level.
    QList<OrgTreeNode> departmentTree(int level) const;

    // Relayed changes; false (nothing changed) for an unknown ID.
    bool applyStateChange(const TCBStateChanged& rec);
    bool applyNameAndPasswordChange(const TCBNameAndPasswordChanged& rec);
    // A department or an account added, changed or removed on the server while online; the
    // tree is rebuilt and organisationChanged follows. An account keeps its place in the list.
    void applyDepartmentChange(const Branch& row, bool removed);
    void applyAccountChange(const Employee& row, bool removed);

    // --- presentation rules of presence ---
    static QString employeeName(const Employee& e);
    static QString employeeState(const Employee& e);
    static QString employeeLoginName(const Employee& e);
    static QString employeeToolTips(const Employee& e);
    static QString branchName(const Branch& b);
    // Image of an account node: 6 offline, 7 online, 9 busy kinds, 8 away kinds and free text.
    static int presenceImage(const QString& state);
    // Node text: Name, or Name + "（" + State + "）" for every state but online/offline.
    static QString nodeText(const Employee& e);
    static bool drawnOffline(const QString& state);
    // Tray image of the own state (0 when logged out or "断开").
    static int trayImage(const QString& state);
    // The state menu item checked for the own state: "NS1".."NS9", "NS8" for free text, empty for "断开".
    static QString checkedStateItem(const QString& state);
    static const QList<StateMenuItem>& stateMenu();
    // The state a menu caption stands for: trimmed, without its 4-byte accelerator suffix.
    static QString stateFromMenuCaption(const QString& caption);
    // The text sent for a state: at most 20 bytes, cut at a character boundary.
    static QString clampState(const QString& state);

    // Tray hint: title + " -- " + Name + "（" + State + "）", or title + " -- 未登录".
    QString trayHint(const QString& title) const;
    // LblMyState: "未登录" without Me; Me.Name when it fits, else the name shortened (never
    // splitting a double-byte character) + " ...（" + State + "）".
    QString myStateLabel(const std::function<bool(const QString&)>& fits) const;
    // The tray image of the own presence, 0 when logged out.
    int myTrayImage() const;

signals:
    void departmentAdded(int row);
    void accountAdded(int row);
    void accountChanged(int id); // presence or display name
    void meChanged();            // Me's presence/name, or Me set/cleared
    void cleared();
    // Departments or accounts changed while online: trees built from the model are rebuilt.
    void organisationChanged();

private:
    // One node of the tree the model shows; children and parent are indices into m_nodes.
    struct Node {
        NodeKind kind = NodeKind::Department;
        int id = 0;
        int row = -1; // index in m_departments or m_accounts
        int parent = -1;
        int rowInParent = 0;
        std::vector<int> children;
    };
    void ensureTree() const;
    void resetTree();
    void accountDataChanged(int ID);
    QModelIndex nodeIndex(int node) const;
    const Node* nodeOf(const QModelIndex& index) const;

    QString m_loginName;
    QList<Branch> m_departments;
    QList<Employee> m_accounts;
    int m_meRow = -1;

    // The tree, built from departmentTree() when first asked for after a change.
    mutable bool m_treeBuilt = false;
    mutable std::vector<Node> m_nodes;
    mutable std::vector<int> m_topNodes;
    mutable QHash<int, int> m_accountNodes;    // Employee.ID -> node
    mutable QHash<int, int> m_departmentNodes; // Branch.ID -> first node
};
