/*
 * Holds the client's copy of the organisation: department rows and employee rows as the server
 * sends them, and which employee row is the logged-in account. Rows are appended one at a time,
 * changed in place by state and name records, and found by ID or login name through linear scans;
 * each change emits a signal carrying the row index or ID. From these rows it works out which
 * departments the account may see by its level, builds the department tree from them, and gives
 * the texts, image indices and menu entries that show presence states.
 */
#include "client/core/OrganisationModel.h"

#include "client/core/ClientTexts.h"
#include "common/ShortString.h"

#include <QHash>
#include <QStringList>

#include <cstring>

using namespace ClientTexts;

OrganisationModel::OrganisationModel(QObject* parent) : QObject(parent) {}

void OrganisationModel::appendBranch(const Branch& row) {
    Branch b = row;
    b.Node = 0;
    m_branchs.append(b);
    emit branchAdded(int(m_branchs.size()) - 1);
}

// Returns the new row's index. The own row is set only by the first match, so a later row with the
// same login name does not move it; meChanged follows employeeAdded, so the own row is already in
// the list when listeners read me().
int OrganisationModel::appendEmployee(const Employee& row) {
    Employee e = row;
    e.Node = 0;
    e.AThread = 0;
    e.Password.clear(); // the client has no use for it and keeps none
    m_employees.append(e);
    const int index = int(m_employees.size()) - 1;
    // The own row: the login name compared byte for byte, as typed.
    if (m_meRow < 0 && !m_loginName.isEmpty() && e.LoginName.bytes() == gbk::encode(m_loginName))
        m_meRow = index;
    emit employeeAdded(index);
    if (m_meRow == index) emit meChanged();
    return index;
}

// Every row is marked offline and announced before the lists are emptied, so views can redraw
// people as disconnected first. meChanged fires twice: once while me() still gives the offline own
// row, and once after clearing, when it gives null.
void OrganisationModel::markAllDisconnectedAndClear() {
    for (Employee& e : m_employees) {
        e.State.assign(StateOffline);
        emit employeeChanged(e.ID);
    }
    emit meChanged();
    m_employees.clear();
    m_branchs.clear();
    m_meRow = -1;
    IsAutoState = false;
    emit cleared();
    emit meChanged();
}

// Null until the own login's row has arrived, and again after clearing.
const Employee* OrganisationModel::me() const {
    return (m_meRow >= 0 && m_meRow < m_employees.size()) ? &m_employees[m_meRow] : nullptr;
}

// Index of the first row with this ID, or -1; the scan grows with the number of employees.
int OrganisationModel::employeeRow(int ID) const {
    for (int i = 0; i < m_employees.size(); ++i)
        if (m_employees[i].ID == ID) return i;
    return -1;
}

const Employee* OrganisationModel::FindEmployeeByID(int ID) const {
    const int row = employeeRow(ID);
    return row >= 0 ? &m_employees[row] : nullptr;
}

// Matches the GBK bytes exactly, as appendEmployee does, so case and spacing count.
const Employee* OrganisationModel::FindEmployeeByName(const QString& loginName) const {
    const QByteArray wanted = gbk::encode(loginName);
    for (const Employee& e : m_employees)
        if (e.LoginName.bytes() == wanted) return &e;
    return nullptr;
}

const Branch* OrganisationModel::FindBranchByID(int ID) const {
    for (const Branch& b : m_branchs)
        if (b.ID == ID) return &b;
    return nullptr;
}

// Both sides are wrapped in commas so that only whole entries match: for list "1,12", id 2 looks
// for ",2," in ",1,12," and fails, while id 12 finds ",12,".
bool OrganisationModel::listContainsId(const QString& list, int id) {
    return (QLatin1Char(',') + list + QLatin1Char(','))
        .contains(QLatin1Char(',') + QString::number(id) + QLatin1Char(','));
}

// Depth-first walk through ParentID that gives the department and all departments below it as
// comma-separated IDs, with the given ID first. `visited` carries the IDs already taken through
// the recursion, so a parent loop ends: a revisited ID returns empty and adds nothing. Example:
// branches 1, 2 (parent 1) and 3 (parent 2) give "1,2,3" for ID 1.
QString OrganisationModel::FindBranchsByID(int ID, QString& visited) const {
    if (listContainsId(visited, ID)) return {};
    QString result = QString::number(ID);
    if (!visited.isEmpty()) visited += QLatin1Char(',');
    visited += result;
    for (const Branch& b : m_branchs) {
        if (b.ParentID != ID) continue;
        const QString sub = FindBranchsByID(b.ID, visited);
        if (!sub.isEmpty()) {
            result += QLatin1Char(',') + sub;
            visited += QLatin1Char(',') + result;
        }
    }
    return result;
}

// LevelID 3 sees every department, 2 its own department and all below it, and any other level only
// its own. Empty when there is no own row, which also leaves the tree empty.
QString OrganisationModel::visibleBranchList() const {
    const Employee* m = me();
    if (!m) return {};
    if (m->LevelID == 3) {
        QStringList ids;
        for (const Branch& b : m_branchs)
            ids << QString::number(b.ID);
        return ids.join(QLatin1Char(','));
    }
    if (m->LevelID == 2) {
        QString visited;
        return FindBranchsByID(m->BranchID, visited);
    }
    return QString::number(m->BranchID);
}

// Shown departments are gathered as indices into m_branchs. Each one moves under the shown
// department whose ID equals its ParentID; one whose parent is not shown stays at the top.
// Employees are attached next, then nodes are built recursively from the top list.
QList<OrgTreeNode> OrganisationModel::departmentTree() const {
    const QString shown = visibleBranchList();
    if (shown.isEmpty()) return {};
    // Shown departments, each with the rows of its children (indices into `depts`).
    QList<int> depts;
    for (int i = 0; i < m_branchs.size(); ++i)
        if (listContainsId(shown, m_branchs[i].ID)) depts << i;
    const int n = int(depts.size());
    QList<int> parent(n, -1);
    QList<QList<int>> children(n);
    QList<int> top;
    for (int i = 0; i < n; ++i)
        top << i;
    // Walks parent links up from candidate. Links that would close a loop are refused below, so
    // the walk reaches -1.
    auto isInSubtree = [&](int node, int candidate) {
        // candidate lies below node (or is node)?
        for (int p = candidate; p >= 0; p = parent[p])
            if (p == node) return true;
        return false;
    };
    // Example: 1 has ParentID 2 and 2 has ParentID 1, both shown. Department 1 moves under 2;
    // department 2 then finds 1 already below it and stays at the top.
    for (int i = 0; i < n; ++i) {
        const int parentId = m_branchs[depts[i]].ParentID;
        int target = -1;
        // When IDs repeat, the first shown department with the parent's ID is taken.
        for (int j = 0; j < n; ++j)
            if (m_branchs[depts[j]].ID == parentId) {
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
    QHash<int, int> firstDeptById;
    for (int j = 0; j < n; ++j)
        if (!firstDeptById.contains(m_branchs[depts[j]].ID)) firstDeptById.insert(m_branchs[depts[j]].ID, j);
    QList<QList<int>> accounts(n);
    // An employee is placed only when its department is shown and the row FindBranchByID returns
    // is the same row firstDeptById chose; otherwise the employee is left out of the tree.
    for (int r = 0; r < m_employees.size(); ++r) {
        const Employee& e = m_employees[r];
        if (!listContainsId(shown, e.BranchID)) continue;
        const Branch* first = FindBranchByID(e.BranchID);
        if (!first) continue;
        const auto it = firstDeptById.constFind(e.BranchID);
        if (it == firstDeptById.constEnd() || &m_branchs[depts[*it]] != first) continue;
        accounts[*it].append(r);
    }
    // In each department node the employees come before the sub-departments, each in list order.
    // row indexes m_branchs or m_employees, and id is the record's ID.
    std::function<OrgTreeNode(int)> build = [&](int i) {
        OrgTreeNode node;
        node.kind = NodeKind::Department;
        node.row = depts[i];
        node.id = m_branchs[depts[i]].ID;
        for (int r : accounts[i]) {
            OrgTreeNode a;
            a.kind = NodeKind::Employee;
            a.row = r;
            a.id = m_employees[r].ID;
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

// False, with nothing changed, when no row has the record's ID. The auto-state flag is taken from
// the record only for the own row.
bool OrganisationModel::ProcessCBStateChanged(const TCBStateChanged& rec) {
    const int row = employeeRow(rec.ID);
    if (row < 0) return false;
    Employee& e = m_employees[row];
    e.State.assignBytes(rec.State.Data, rec.State.size());
    emit employeeChanged(e.ID);
    if (row == m_meRow) {
        IsAutoState = rec.IsAutoState != 0;
        emit meChanged();
    }
    return true;
}

// Only the shown name is replaced, byte for byte as sent; the login name stays.
bool OrganisationModel::ProcessCBNameAndPasswordChanged(const TCBNameAndPasswordChanged& rec) {
    const int row = employeeRow(rec.ID);
    if (row < 0) return false;
    Employee& e = m_employees[row];
    e.Name.assignBytes(rec.Name.Data, rec.Name.size());
    emit employeeChanged(e.ID);
    if (row == m_meRow) emit meChanged();
    return true;
}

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

// Tree images: 6 for offline or appearing offline, 7 for online, 9 for busy, on the phone or in a
// meeting, and 8 for any other text, custom states included.
int OrganisationModel::presenceImage(const QString& state) {
    if (drawnOffline(state)) return 6;
    if (state == StateOnline) return 7;
    if (state == StateBusy || state == StateOnPhone || state == StateInMeeting) return 9;
    return 8;
}

// Online and both offline states show the bare name. Any other state is added in full-width
// brackets: a state X gives "name（X）".
QString OrganisationModel::nodeText(const Employee& e) {
    const QString name = employeeName(e);
    const QString state = employeeState(e);
    if (drawnOffline(state) || state == StateOnline) return name;
    return name + QStringLiteral("（") + state + QStringLiteral("）");
}

// Unlike presenceImage, appearing offline (4) has its own tray image apart from offline (0).
int OrganisationModel::trayImage(const QString& state) {
    if (state == StateOffline) return 0;
    if (state == StateOnline) return 1;
    if (state == StateBusy || state == StateOnPhone || state == StateInMeeting) return 3;
    if (state == StateAppearOffline) return 4;
    return 2;
}

// Menu entries in display order; the pair of empty strings stands for a separator. NS8 covers
// every state that no other entry names (see checkedStateItem).
const QList<StateMenuItem>& OrganisationModel::stateMenu() {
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

// No entry is checked when offline. Otherwise it is the entry whose caption, less its accelerator,
// equals the state, or NS8 for any other text. Example: "忙碌(&B)" matches the state "忙碌".
QString OrganisationModel::checkedStateItem(const QString& state) {
    if (state == StateOffline) return {};
    for (const StateMenuItem& item : stateMenu())
        if (!item.objectName.isEmpty() && item.objectName != QLatin1String("NS8") &&
            stateFromMenuCaption(item.caption) == state)
            return item.objectName;
    return QStringLiteral("NS8");
}

// Drops the last four characters, the "(&X)" accelerator: "联机(&O)" gives "联机". NS8's caption ends
// in "..." and would give "其它(&", so checkedStateItem skips it.
QString OrganisationModel::stateFromMenuCaption(const QString& caption) {
    const QString t = caption.trimmed();
    return t.left(qMax(0, int(t.size()) - 4));
}

// Cuts the text's GBK form to 20 bytes with gbk::encodeCut and decodes it back.
QString OrganisationModel::clampState(const QString& state) {
    return gbk::decode(gbk::encodeCut(state, 20));
}

QString OrganisationModel::trayHint(const QString& title) const {
    const Employee* m = me();
    if (!m) return title + TrayNotLoggedInSuffix;
    return title + QStringLiteral(" -- ") + employeeName(*m) + QStringLiteral("（") + employeeState(*m) +
           QStringLiteral("）");
}

// The first test is on the bare name, with no state. Each time fits rejects the text, one more
// byte is cut from the name's GBK bytes (gbk::cutLength sets where the cut falls), and "
// ...（state）" is appended. It stops at a one-byte cut. With no fits, the bare name is returned.
QString OrganisationModel::myStateLabel(const std::function<bool(const QString&)>& fits) const {
    const Employee* m = me();
    if (!m) return NotLoggedIn;
    const QByteArray name = m->Name.bytes();
    QString text = employeeName(*m);
    const QString suffix = QStringLiteral(" ...（") + employeeState(*m) + QStringLiteral("）");
    for (int i = 1; fits && !fits(text) && i < name.size(); ++i) {
        const int cut = gbk::cutLength(name, int(name.size()) - i);
        text = gbk::decode(name.left(cut)) + suffix;
    }
    return text;
}

// 0, the offline tray image, before login.
int OrganisationModel::myTrayImage() const {
    const Employee* m = me();
    return m ? trayImage(employeeState(*m)) : 0;
}
