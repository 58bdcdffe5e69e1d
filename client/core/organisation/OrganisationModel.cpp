/*
 * Holds the departments and accounts received for a session, in arrival order, and presents them
 * as a one-column item model of the department tree the own account (Me) may see. Every structural
 * change (appendBranch, appendEmployee, applyDepartmentChange, applyAccountChange,
 * markAllDisconnectedAndClear) edits the flat lists between beginResetModel and endResetModel and
 * calls resetTree to drop the cached nodes. ensureTree then rebuilds them from departmentTree()
 * the next time a model method asks. Presence and name updates change a row in place and signal
 * dataChanged for the account's index only. Static helpers turn a presence text into images, node
 * texts and state-menu choices.
 */
#include "client/core/organisation/OrganisationModel.h"

#include "client/core/ClientTexts.h"
#include "common/ShortString.h"

#include <QHash>
#include <QStringList>

#include <cstring>

using namespace ClientTexts;

OrganisationModel::OrganisationModel(QObject* parent) : QAbstractItemModel(parent) {}

void OrganisationModel::appendBranch(const Branch& row) {
    Branch b = row;
    b.Node = 0;
    // A reset rather than a row insert: one new department can move other departments and their
    // accounts to other places in the tree.
    beginResetModel();
    m_departments.append(b);
    resetTree();
    endResetModel();
    // The row passed is the index in m_departments, not a row of the tree.
    emit departmentAdded(int(m_departments.size()) - 1);
}

int OrganisationModel::appendEmployee(const Employee& row) {
    Employee e = row;
    e.Node = 0;
    e.AThread = 0;
    e.Password.clear(); // the client has no use for it and keeps none
    // As with departments, the whole tree is rebuilt because the account's place depends on its
    // department.
    beginResetModel();
    m_accounts.append(e);
    const int index = int(m_accounts.size()) - 1;
    // The own row: the login name compared byte for byte, as typed.
    if (m_meRow < 0 && !m_loginName.isEmpty() && e.LoginName.bytes() == gbk::encode(m_loginName))
        m_meRow = index;
    resetTree();
    endResetModel();
    emit accountAdded(index);
    // m_meRow is only set while it is still negative, so a later row with the same login name
    // never takes Me over, and meChanged fires only for the row that became Me.
    if (m_meRow == index) emit meChanged();
    return index;
}

void OrganisationModel::markAllDisconnectedAndClear() {
    // The offline state goes out while the rows still exist, so listeners of accountChanged can
    // still look each account up before everything is removed.
    for (Employee& e : m_accounts) {
        e.State.assign(StateOffline);
        accountDataChanged(e.ID);
        emit accountChanged(e.ID);
    }
    // This first meChanged still finds Me, now offline.
    emit meChanged();
    beginResetModel();
    m_accounts.clear();
    m_departments.clear();
    m_meRow = -1;
    IsAutoState = false;
    resetTree();
    endResetModel();
    emit cleared();
    // The second meChanged is for Me being gone: me() now returns null.
    emit meChanged();
}

const Employee* OrganisationModel::me() const {
    return (m_meRow >= 0 && m_meRow < m_accounts.size()) ? &m_accounts[m_meRow] : nullptr;
}

// Linear scan; with duplicate IDs the first row wins, and -1 means no row.
int OrganisationModel::accountRow(int ID) const {
    for (int i = 0; i < m_accounts.size(); ++i)
        if (m_accounts[i].ID == ID) return i;
    return -1;
}

const Employee* OrganisationModel::accountById(int ID) const {
    const int row = accountRow(ID);
    return row >= 0 ? &m_accounts[row] : nullptr;
}

const Employee* OrganisationModel::accountByLogin(const QString& loginName) const {
    // Matched on encoded bytes, so the login name must match exactly, case included; the first
    // matching row is returned.
    const QByteArray wanted = gbk::encode(loginName);
    for (const Employee& e : m_accounts)
        if (e.LoginName.bytes() == wanted) return &e;
    return nullptr;
}

const Branch* OrganisationModel::departmentById(int ID) const {
    for (const Branch& b : m_departments)
        if (b.ID == ID) return &b;
    return nullptr;
}

bool OrganisationModel::listContainsId(const QString& list, int id) {
    // Both sides are wrapped in commas so only whole IDs match: for list "112,3", ",112,3,"
    // contains ",3," but not ",12,". An empty list never contains any ID.
    return (QLatin1Char(',') + list + QLatin1Char(','))
        .contains(QLatin1Char(',') + QString::number(id) + QLatin1Char(','));
}

// Depth-first walk over ParentID. Departments 1 (parent 0), 2 (parent 1) and 3 (parent 2) give
// "1,2,3" for ID 1.
QString OrganisationModel::departmentAndBelowIds(int ID, QString& visited) const {
    // visited stops the walk on a ParentID loop, such as 1 under 2 and 2 under 1: an ID already
    // taken yields an empty string, and the caller then adds nothing.
    if (listContainsId(visited, ID)) return {};
    QString result = QString::number(ID);
    if (!visited.isEmpty()) visited += QLatin1Char(',');
    visited += result;
    for (const Branch& b : m_departments) {
        if (b.ParentID != ID) continue;
        const QString sub = departmentAndBelowIds(b.ID, visited);
        if (!sub.isEmpty()) {
            result += QLatin1Char(',') + sub;
            visited += QLatin1Char(',') + result;
        }
    }
    return result;
}

QString OrganisationModel::visibleDepartmentList() const {
    const Employee* m = me();
    return m ? visibleDepartmentList(m->LevelID) : QString();
}

QString OrganisationModel::visibleDepartmentList(int level) const {
    const Employee* m = me();
    if (!m) return {};
    // Level 3 lists every department in list order, level 2 the own department and all below it,
    // and any other level the own department only. Without Me every level gives an empty list.
    if (level == 3) {
        QStringList ids;
        for (const Branch& b : m_departments)
            ids << QString::number(b.ID);
        return ids.join(QLatin1Char(','));
    }
    if (level == 2) {
        QString visited;
        return departmentAndBelowIds(m->BranchID, visited);
    }
    return QString::number(m->BranchID);
}

QList<OrgTreeNode> OrganisationModel::departmentTree() const {
    const Employee* m = me();
    return m ? departmentTree(m->LevelID) : QList<OrgTreeNode>();
}

QList<OrgTreeNode> OrganisationModel::departmentTree(int level) const {
    const QString shown = visibleDepartmentList(level);
    if (shown.isEmpty()) return {};
    // Shown departments, each with the rows of its children (indices into `departments`).
    QList<int> departments;
    for (int i = 0; i < m_departments.size(); ++i)
        if (listContainsId(shown, m_departments[i].ID)) departments << i;
    const int n = int(departments.size());
    QList<int> parent(n, -1);
    QList<QList<int>> children(n);
    QList<int> top;
    for (int i = 0; i < n; ++i)
        top << i;
    // Walks up from candidate through the parents assigned so far.
    auto isInSubtree = [&](int node, int candidate) {
        // candidate lies below node (or is node)?
        for (int p = candidate; p >= 0; p = parent[p])
            if (p == node) return true;
        return false;
    };
    for (int i = 0; i < n; ++i) {
        const int parentId = m_departments[departments[i]].ParentID;
        int target = -1;
        for (int j = 0; j < n; ++j)
            if (m_departments[departments[j]].ID == parentId) {
                target = j;
                break;
            }
        // A department under itself or under its own descendant stays where it is.
        if (target < 0 || isInSubtree(i, target)) continue;
        if (parent[i] >= 0)
            children[parent[i]].removeOne(i);
        else
            top.removeOne(i);
        parent[i] = target;
        children[target].append(i);
    }
    // Accounts go to the first department of the list with their department ID.
    QHash<int, int> firstDepartmentById;
    for (int j = 0; j < n; ++j)
        if (!firstDepartmentById.contains(m_departments[departments[j]].ID))
            firstDepartmentById.insert(m_departments[departments[j]].ID, j);
    QList<QList<int>> accounts(n);
    for (int r = 0; r < m_accounts.size(); ++r) {
        const Employee& e = m_accounts[r];
        // Accounts of departments that are not shown or do not exist are left out of the tree.
        if (!listContainsId(shown, e.BranchID)) continue;
        const Branch* first = departmentById(e.BranchID);
        if (!first) continue;
        const auto it = firstDepartmentById.constFind(e.BranchID);
        if (it == firstDepartmentById.constEnd() || &m_departments[departments[*it]] != first) continue;
        accounts[*it].append(r);
    }
    // Builds a node recursively: a department's own accounts come first, in m_accounts order, then
    // its sub-departments in the order they were attached. row holds indices into m_departments or
    // m_accounts.
    std::function<OrgTreeNode(int)> build = [&](int i) {
        OrgTreeNode node;
        node.kind = NodeKind::Department;
        node.row = departments[i];
        node.id = m_departments[departments[i]].ID;
        for (int r : accounts[i]) {
            OrgTreeNode a;
            a.kind = NodeKind::Employee;
            a.row = r;
            a.id = m_accounts[r].ID;
            node.children.append(a);
        }
        for (int c : children[i])
            node.children.append(build(c));
        return node;
    };
    QList<OrgTreeNode> out;
    for (int i : top)
        out.append(build(i));
    return out;
}

// An unknown ID returns false and emits nothing. IsAutoState is taken from the record only when
// the row is Me.
bool OrganisationModel::applyStateChange(const TCBStateChanged& rec) {
    const int row = accountRow(rec.ID);
    if (row < 0) return false;
    Employee& e = m_accounts[row];
    e.State.assignBytes(rec.State.Data, rec.State.size());
    accountDataChanged(e.ID);
    emit accountChanged(e.ID);
    if (row == m_meRow) {
        IsAutoState = rec.IsAutoState != 0;
        emit meChanged();
    }
    return true;
}

bool OrganisationModel::applyNameAndPasswordChange(const TCBNameAndPasswordChanged& rec) {
    const int row = accountRow(rec.ID);
    if (row < 0) return false;
    Employee& e = m_accounts[row];
    // Only the display name is copied from the record; nothing else of it is stored.
    e.Name.assignBytes(rec.Name.Data, rec.Name.size());
    accountDataChanged(e.ID);
    emit accountChanged(e.ID);
    if (row == m_meRow) emit meChanged();
    return true;
}

void OrganisationModel::applyDepartmentChange(const Branch& row, bool removed) {
    Branch b = row;
    b.Node = 0;
    int at = -1;
    // The loop does not stop at a match, so with duplicate IDs the last entry is the one replaced
    // or removed.
    for (int i = 0; i < m_departments.size(); ++i)
        if (m_departments[i].ID == b.ID) at = i;
    // Removing an unknown department is a no-op with no reset; changing an unknown one appends it.
    if (removed && at < 0) return;
    beginResetModel();
    if (removed)
        m_departments.removeAt(at);
    else if (at >= 0)
        m_departments[at] = b;
    else
        m_departments.append(b);
    resetTree();
    endResetModel();
    // departmentAdded fires only when the department was appended.
    if (!removed && at < 0) emit departmentAdded(int(m_departments.size()) - 1);
    emit organisationChanged();
}

void OrganisationModel::applyAccountChange(const Employee& row, bool removed) {
    Employee e = row;
    e.Node = 0;
    e.AThread = 0;
    e.Password.clear();
    const int at = accountRow(e.ID);
    if (removed && at < 0) return;
    // Computed before the change, because a removal resets m_meRow.
    const bool mine = at >= 0 && at == m_meRow;
    beginResetModel();
    if (removed) {
        m_accounts.removeAt(at);
        // Keeps m_meRow on the same account: with Me at row 5 and row 2 removed, Me becomes row 4.
        // An appended account is never checked against the login name here, so it cannot become
        // Me.
        if (m_meRow == at)
            m_meRow = -1;
        else if (m_meRow > at)
            --m_meRow;
    } else if (at >= 0) {
        m_accounts[at] = e;
    } else {
        m_accounts.append(e);
    }
    resetTree();
    endResetModel();
    if (!removed && at < 0) emit accountAdded(int(m_accounts.size()) - 1);
    // No accountChanged for a removed account; listeners get organisationChanged instead.
    if (!removed) emit accountChanged(e.ID);
    if (mine) emit meChanged();
    emit organisationChanged();
}

const Employee* OrganisationModel::accountBySenderName(const QString& sender) const {
    // The sender is trimmed; the first account whose display name matches wins over any login-name
    // match.
    const QString name = sender.trimmed();
    if (name.isEmpty()) return nullptr;
    for (const Employee& e : m_accounts)
        if (e.Name.toString() == name) return &e;
    return accountByLogin(name);
}

QString OrganisationModel::senderText(const QString& sender) const {
    const Employee* e = accountBySenderName(sender);
    if (!e) return sender;
    // Fullwidth brackets around the login name, e.g. name, "（", login, "）".
    return employeeName(*e) + QStringLiteral("（") + employeeLoginName(*e) + QStringLiteral("）");
}

// ---------------------------------------------------------------- item model

void OrganisationModel::resetTree() {
    // Called between beginResetModel and endResetModel. Clearing the flag makes the next model
    // call rebuild the nodes.
    m_treeBuilt = false;
    m_nodes.clear();
    m_topNodes.clear();
    m_accountNodes.clear();
    m_departmentNodes.clear();
}

// Flattens departmentTree() into m_nodes in pre-order, so a node's index there is its identity in
// every QModelIndex. It runs from const methods, which is why the cache is mutable.
void OrganisationModel::ensureTree() const {
    if (m_treeBuilt) return;
    m_treeBuilt = true;
    const std::function<int(const OrgTreeNode&, int, int)> add = [&](const OrgTreeNode& n, int parent,
                                                                     int rowInParent) {
        const int at = int(m_nodes.size());
        Node node;
        node.kind = n.kind;
        node.id = n.id;
        node.row = n.row;
        node.parent = parent;
        node.rowInParent = rowInParent;
        m_nodes.push_back(node);
        // insert replaces, so an account ID seen twice keeps its last node, while a department ID
        // keeps its first.
        if (n.kind == NodeKind::Employee)
            m_accountNodes.insert(n.id, at);
        else if (!m_departmentNodes.contains(n.id))
            m_departmentNodes.insert(n.id, at);
        for (int i = 0; i < n.children.size(); ++i) {
            const int child = add(n.children[i], at, i);
            // m_nodes[at] is indexed again, not kept as a reference, because the recursive
            // push_back may reallocate the vector.
            m_nodes[at].children.push_back(child);
        }
        return at;
    };
    // Uses Me's level, so without Me the tree is empty.
    const QList<OrgTreeNode> tree = departmentTree();
    for (int i = 0; i < tree.size(); ++i)
        m_topNodes.push_back(add(tree[i], -1, i));
}

void OrganisationModel::accountDataChanged(int ID) {
    // Before the tree is first asked for nobody holds an index of it.
    if (!m_treeBuilt) return;
    // accountIndex would build the tree, which the guard above avoids.
    const QModelIndex at = accountIndex(ID);
    if (at.isValid())
        emit dataChanged(at, at, {Qt::DisplayRole, Qt::ToolTipRole, StateRole, PresenceImageRole, NameRole});
}

QModelIndex OrganisationModel::nodeIndex(int node) const {
    if (node < 0 || node >= int(m_nodes.size())) return {};
    // The internal ID is the node index plus one, so 0 never names a node and nodeOf can reject
    // it.
    return createIndex(m_nodes[node].rowInParent, 0, quintptr(node) + 1);
}

const OrganisationModel::Node* OrganisationModel::nodeOf(const QModelIndex& index) const {
    // Indexes from another model are refused. The tree is built here because a view may hold an
    // index across a rebuild.
    if (!index.isValid() || index.model() != this) return nullptr;
    ensureTree();
    const quintptr id = index.internalId();
    // internalId() - 1 is the node index, so any ID above the node count is out of range.
    if (id == 0 || id > m_nodes.size()) return nullptr;
    return &m_nodes[id - 1];
}

QModelIndex OrganisationModel::index(int row, int column, const QModelIndex& parent) const {
    ensureTree();
    // Only column 0 exists; top-level rows come from m_topNodes, other rows from the parent node's
    // children.
    if (column != 0 || row < 0) return {};
    const std::vector<int>* rows = &m_topNodes;
    if (parent.isValid()) {
        const Node* p = nodeOf(parent);
        if (!p) return {};
        rows = &p->children;
    }
    if (row >= int(rows->size())) return {};
    return nodeIndex((*rows)[row]);
}

QModelIndex OrganisationModel::parent(const QModelIndex& child) const {
    const Node* n = nodeOf(child);
    // Top nodes have parent -1, and nodeIndex(-1) gives the invalid index that stands for the
    // root.
    return n ? nodeIndex(n->parent) : QModelIndex();
}

int OrganisationModel::rowCount(const QModelIndex& parent) const {
    ensureTree();
    if (!parent.isValid()) return int(m_topNodes.size());
    // Only column 0 has children.
    if (parent.column() != 0) return 0;
    const Node* p = nodeOf(parent);
    return p ? int(p->children.size()) : 0;
}

int OrganisationModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant OrganisationModel::data(const QModelIndex& index, int role) const {
    const Node* n = nodeOf(index);
    if (!n) return {};
    if (role == KindRole) return int(n->kind);
    if (role == IdRole) return n->id;
    if (n->kind == NodeKind::Department) {
        // The row checks guard against a node built before the lists shrank.
        if (n->row < 0 || n->row >= m_departments.size()) return {};
        const Branch& b = m_departments[n->row];
        if (role == Qt::DisplayRole || role == NameRole) return branchName(b);
        return {};
    }
    if (n->row < 0 || n->row >= m_accounts.size()) return {};
    const Employee& e = m_accounts[n->row];
    switch (role) {
    case Qt::DisplayRole:
        return nodeText(e);
    case Qt::ToolTipRole:
        return employeeToolTips(e);
    case NameRole:
        return employeeName(e);
    case StateRole:
        return employeeState(e);
    case PresenceImageRole:
        return presenceImage(employeeState(e));
    default:
        return {};
    }
}

QHash<int, QByteArray> OrganisationModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(IdRole, "id");
    names.insert(StateRole, "state");
    names.insert(PresenceImageRole, "presenceImage");
    names.insert(NameRole, "name");
    return names;
}

QModelIndex OrganisationModel::accountIndex(int ID) const {
    ensureTree();
    const auto it = m_accountNodes.constFind(ID);
    return it == m_accountNodes.constEnd() ? QModelIndex() : nodeIndex(*it);
}

QModelIndex OrganisationModel::departmentIndex(int ID) const {
    ensureTree();
    const auto it = m_departmentNodes.constFind(ID);
    return it == m_departmentNodes.constEnd() ? QModelIndex() : nodeIndex(*it);
}

// ---------------------------------------------------------------- presentation rules

QString OrganisationModel::employeeName(const Employee& e) {
    return e.Name.toString();
}
QString OrganisationModel::employeeState(const Employee& e) {
    return e.State.toString();
}
QString OrganisationModel::employeeLoginName(const Employee& e) {
    return e.LoginName.toString();
}
QString OrganisationModel::employeeToolTips(const Employee& e) {
    return e.ToolTips.toString();
}
QString OrganisationModel::branchName(const Branch& b) {
    return b.Name.toString();
}

bool OrganisationModel::drawnOffline(const QString& state) {
    return state == StateAppearOffline || state == StateOffline;
}

int OrganisationModel::presenceImage(const QString& state) {
    // drawnOffline is tested first, so "appear offline" draws the same image as offline. Busy,
    // on-phone and in-meeting give 9; every other state, away kinds and free text included, gives
    // 8.
    if (drawnOffline(state)) return 6;
    if (state == StateOnline) return 7;
    if (state == StateBusy || state == StateOnPhone || state == StateInMeeting) return 9;
    return 8;
}

QString OrganisationModel::nodeText(const Employee& e) {
    const QString name = employeeName(e);
    const QString state = employeeState(e);
    // Online and both offline kinds show the bare name; any other state is appended in fullwidth
    // brackets.
    if (drawnOffline(state) || state == StateOnline) return name;
    return name + QStringLiteral("（") + state + QStringLiteral("）");
}

int OrganisationModel::trayImage(const QString& state) {
    // Unlike presenceImage, appear-offline has its own tray image 4, and plain offline gives 0.
    if (state == StateOffline) return 0;
    if (state == StateOnline) return 1;
    if (state == StateBusy || state == StateOnPhone || state == StateInMeeting) return 3;
    if (state == StateAppearOffline) return 4;
    return 2;
}

const QList<StateMenuItem>& OrganisationModel::stateMenu() {
    // Built once, on first call. The entry with an empty objectName is the separator.
    static const QList<StateMenuItem> items = {
        {QStringLiteral("NS1"), QStringLiteral("联机(&O)")},
        {QStringLiteral("NS2"), QStringLiteral("忙碌(&B)")},
        {QStringLiteral("NS3"), QStringLiteral("马上回来(&E)")},
        {QStringLiteral("NS4"), QStringLiteral("离开(&A)")},
        {QStringLiteral("NS5"), QStringLiteral("接听电话(&P)")},
        {QStringLiteral("NS6"), QStringLiteral("外出就餐(&L)")},
        {QStringLiteral("NS7"), QStringLiteral("参加会议(&M)")},
        {QStringLiteral("NS8"), QStringLiteral("其它(&I)...")},
        {QString(), QString()},
        {QStringLiteral("NS9"), QStringLiteral("显示为脱机(&F)")},
    };
    return items;
}

QString OrganisationModel::checkedStateItem(const QString& state) {
    if (state == StateOffline) return {};
    // Compares the state with each caption stripped of its accelerator: "忙碌(&B)" stands for "忙碌".
    // The separator and NS8 ("其它(&I)...") are skipped, so any state without its own item falls to
    // NS8.
    for (const StateMenuItem& item : stateMenu())
        if (!item.objectName.isEmpty() && item.objectName != QLatin1String("NS8") &&
            stateFromMenuCaption(item.caption) == state)
            return item.objectName;
    return QStringLiteral("NS8");
}

QString OrganisationModel::stateFromMenuCaption(const QString& caption) {
    const QString t = caption.trimmed();
    // Drops the last 4 characters: "联机(&O)" (6 characters) becomes "联机". A caption shorter than 4
    // characters gives an empty string.
    return t.left(qMax(0, int(t.size()) - 4));
}

QString OrganisationModel::clampState(const QString& state) {
    // Encoded, cut to at most 20 bytes at a character boundary, then decoded back, so the text
    // shown matches what is sent.
    return gbk::decode(gbk::encodeCut(state, 20));
}

QString OrganisationModel::trayHint(const QString& title) const {
    const Employee* m = me();
    if (!m) return title + TrayNotLoggedInSuffix;
    return title + QStringLiteral(" -- ") + employeeName(*m) + QStringLiteral("（") + employeeState(*m) +
           QStringLiteral("）");
}

QString OrganisationModel::myStateLabel(const std::function<bool(const QString&)>& fits) const {
    const Employee* m = me();
    if (!m) return NotLoggedIn;
    const QByteArray name = m->Name.bytes();
    QString text = employeeName(*m);
    const QString suffix = QStringLiteral(" ...（") + employeeState(*m) + QStringLiteral("）");
    // The full name is tried first, without the suffix. Each further pass keeps one byte fewer of
    // the encoded name, at a character boundary, plus the suffix. It stops once fits accepts the
    // text or after the one-byte cut. With no fits callback the full name is returned.
    for (int i = 1; fits && !fits(text) && i < name.size(); ++i) {
        const int cut = gbk::cutLength(name, int(name.size()) - i);
        text = gbk::decode(name.left(cut)) + suffix;
    }
    return text;
}

int OrganisationModel::myTrayImage() const {
    const Employee* m = me();
    // Logged out gives 0, the same image as the offline state.
    return m ? trayImage(employeeState(*m)) : 0;
}
