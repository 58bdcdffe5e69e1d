/*
 * Builds a flat vector of nodes from the organisation model, linked by parent and child indexes,
 * in one of three layouts, and applies the check-box rules to it. Checked ids are also kept in
 * m_chosen, which outlives rebuilds: setChecked updates it through rememberChecks, refresh reads
 * it back into the rebuilt nodes, and build and clearChecks empty it. choice and checkedCount walk
 * the nodes depth-first from the roots, so their results come in tree order. Nodes are only
 * appended, each after its parent.
 */
#include "client/core/recipients/RecipientTree.h"

#include "common/Values.h"

#include <functional>

namespace recipients {

namespace {
// Picture indices of the trees (client/ui/common/TreeIcons.h).
constexpr int kImgFolder = 2;
constexpr int kImgRoot = 4;
} // namespace

RecipientTree::RecipientTree(const OrganisationModel* org, const Options& options)
    : m_org(org), m_options(options) {
    // A limit of zero or less falls back to MaxRecipients, which is 16.
    if (m_options.limit <= 0) m_options.limit = MaxRecipients;
    build(Layout::Tree);
}

int RecipientTree::add(NodeKind kind, int id, const QString& text, const QString& name, int image,
                       int parent) {
    Node n;
    n.kind = kind;
    n.id = id;
    n.text = text;
    n.name = name;
    n.image = image;
    n.parent = parent;
    m_nodes.push_back(std::move(n));
    // The new node's index is its position in the vector. A parent must already exist, so every
    // child index is greater than its parent's, and refresh relies on this.
    const int index = size() - 1;
    if (parent >= 0)
        m_nodes[size_t(parent)].children.push_back(index);
    else
        m_roots.push_back(index);
    return index;
}

void RecipientTree::addPerson(const Employee& e, int parent) {
    add(NodeKind::Employee, e.ID, OrganisationModel::nodeText(e), OrganisationModel::employeeName(e),
        OrganisationModel::presenceImage(OrganisationModel::employeeState(e)), parent);
}

void RecipientTree::addDepartment(const OrgTreeNode& d, int parent) {
    const Branch* b = m_org->departmentById(d.id);
    // A department the model does not know is skipped together with everything below it.
    if (!b) return;
    const QString name = OrganisationModel::branchName(*b);
    const int self = add(NodeKind::Department, d.id, name, name, kImgFolder, parent);
    for (const OrgTreeNode& c : d.children) {
        if (c.kind == NodeKind::Employee) {
            // People are added only in people mode, and only when their row lies inside the
            // employee list.
            if (m_options.mode == Mode::People && c.row >= 0 && c.row < m_org->employees().size())
                addPerson(m_org->employees()[c.row], self);
        } else {
            addDepartment(c, self);
        }
    }
}

QList<const Employee*> RecipientTree::visiblePeople() const {
    QList<const Employee*> out;
    // Keeps the people whose BranchID appears in the list of departments that the visibility level
    // shows.
    const QString shown = m_org->visibleDepartmentList(m_options.level);
    for (const Employee& e : m_org->employees())
        if (OrganisationModel::listContainsId(shown, e.BranchID)) out << &e;
    return out;
}

void RecipientTree::build(Layout layout) {
    // Department mode has no people, so it always uses the tree layout.
    if (m_options.mode == Mode::Departments) layout = Layout::Tree;
    m_layout = layout;
    // A new build starts unchecked, so the remembered ids are dropped as well; refresh keeps them.
    m_chosen.clear();
    rebuild();
}

void RecipientTree::refresh() {
    rebuild();
    const NodeKind wanted = m_options.mode == Mode::Departments ? NodeKind::Department : NodeKind::Employee;
    for (Node& n : m_nodes)
        if (n.kind == wanted && m_chosen.contains(n.id)) n.checked = true;
    if (m_options.mode == Mode::Departments) return; // each department stands for itself
    // Children come after their parents: from the last node back, every parent sees its
    // children's final state.
    for (int i = size() - 1; i >= 0; --i) {
        Node& n = m_nodes[size_t(i)];
        // A node without children keeps its restored state, so an empty department or group stays
        // unchecked.
        if (n.children.empty()) continue;
        bool all = true;
        for (int c : n.children)
            all = all && m_nodes[size_t(c)].checked;
        // Example: a department with people A and B, where only A is remembered, ends unchecked;
        // with both remembered it ends checked, and so does its parent if all its other children
        // are checked.
        n.checked = all;
    }
}

void RecipientTree::rememberChecks() {
    const NodeKind wanted = m_options.mode == Mode::Departments ? NodeKind::Department : NodeKind::Employee;
    for (const Node& n : m_nodes) {
        if (n.kind != wanted) continue;
        // Ids of nodes not in the tree right now are neither added nor removed, so a person
        // missing during one rebuild stays chosen.
        if (n.checked && !m_chosen.contains(n.id))
            m_chosen << n.id;
        else if (!n.checked)
            m_chosen.removeAll(n.id);
    }
}

void RecipientTree::rebuild() {
    m_nodes.clear();
    m_roots.clear();
    const Employee* me = m_org->me();
    // Without the user's own record, the tree stays empty.
    if (!me) return;
    switch (m_layout) {
    case Layout::Tree:
        for (const OrgTreeNode& d : m_org->departmentTree(m_options.level))
            addDepartment(d, -1);
        // Opened on the own department, as the main window's tree.
        for (int i = 0; i < size(); ++i)
            if (m_nodes[size_t(i)].kind == NodeKind::Department && m_nodes[size_t(i)].id == me->BranchID)
                for (int p = i; p >= 0; p = m_nodes[size_t(p)].parent)
                    m_nodes[size_t(p)].expanded = true;
        break;
    case Layout::Presence: {
        const int online = add(NodeKind::GroupRoot, 0, QStringLiteral("联机"), QString(), kImgRoot, -1);
        const int offline = add(NodeKind::GroupRoot, 0, QStringLiteral("没有联机"), QString(), kImgRoot, -1);
        // Only the offline group starts open.
        m_nodes[size_t(offline)].expanded = true;
        for (const Employee* e : visiblePeople())
            addPerson(*e, OrganisationModel::drawnOffline(OrganisationModel::employeeState(*e)) ? offline
                                                                                                : online);
        break;
    }
    case Layout::OwnDepartment: {
        const int root = add(NodeKind::GroupRoot, 0, QStringLiteral("本部门"), QString(), kImgRoot, -1);
        m_nodes[size_t(root)].expanded = true;
        for (const Employee* e : visiblePeople())
            if (e->BranchID == me->BranchID) addPerson(*e, root);
        break;
    }
    }
}

void RecipientTree::setChecked(int index, bool on) {
    if (index < 0 || index >= size()) return;
    // Everything below takes the node's state.
    std::function<void(int)> down = [&](int i) {
        m_nodes[size_t(i)].checked = on;
        for (int c : m_nodes[size_t(i)].children)
            down(c);
    };
    down(index);
    // In department mode each department stands for itself: checking the last sub-department
    // must not make its parent a recipient too.
    if (m_options.mode == Mode::Departments) {
        rememberChecks();
        return;
    }
    // Upwards: unchecking unchecks every ancestor; checking checks each ancestor whose children
    // are all checked (the walk goes on to the top either way).
    for (int p = m_nodes[size_t(index)].parent; p >= 0; p = m_nodes[size_t(p)].parent) {
        Node& n = m_nodes[size_t(p)];
        // Unchecking unchecks every ancestor up to the top, whatever the state of its other
        // children.
        if (!on) {
            n.checked = false;
            continue;
        }
        bool all = true;
        for (int c : n.children)
            all = all && m_nodes[size_t(c)].checked;
        // When checking, an ancestor with any unchecked child keeps its state. With siblings A and
        // B, checking A alone leaves the parent as it was until B is checked too.
        if (all) n.checked = true;
    }
    rememberChecks();
}

void RecipientTree::check(const QList<int>& ids) {
    const NodeKind wanted = m_options.mode == Mode::Departments ? NodeKind::Department : NodeKind::Employee;
    for (int i = 0; i < size(); ++i)
        if (m_nodes[size_t(i)].kind == wanted && ids.contains(m_nodes[size_t(i)].id)) setChecked(i, true);
}

void RecipientTree::clearChecks() {
    for (Node& n : m_nodes)
        n.checked = false;
    // Also forgets ids that are not in the tree at the moment.
    m_chosen.clear();
}

bool RecipientTree::counts(const Node& n) const {
    if (!n.checked) return false;
    // Group roots never count, and neither do departments in people mode.
    return m_options.mode == Mode::Departments ? n.kind == NodeKind::Department
                                               : n.kind == NodeKind::Employee;
}

// Preorder: a node first, then each of its children's subtrees in order.
void RecipientTree::visit(const std::vector<int>& nodes, const std::function<void(int)>& fn) const {
    for (int i : nodes) {
        fn(i);
        visit(m_nodes[size_t(i)].children, fn);
    }
}

int RecipientTree::checkedCount() const {
    int n = 0;
    visit(m_roots, [&](int i) { n += counts(m_nodes[size_t(i)]) ? 1 : 0; });
    return n;
}

Choice RecipientTree::choice() const {
    Choice c;
    visit(m_roots, [&](int i) {
        const Node& n = m_nodes[size_t(i)];
        if (!counts(n)) return;
        // A person listed twice (a layout with groups) is chosen once.
        if (c.ids.contains(n.id)) return;
        // The duplicate test comes first. Once the limit is reached, each further distinct checked
        // id only sets cut: with a limit of 16, the seventeenth distinct id is the first one left
        // out.
        if (c.ids.size() >= m_options.limit) {
            c.cut = true;
            return;
        }
        c.ids << n.id;
        c.names << n.name;
    });
    return c;
}

QString RecipientTree::limitMessage() const {
    // %1 is the tree's limit, whatever it was set to.
    if (m_options.mode == Mode::Departments) return QStringLiteral("部门最多不能超%1个").arg(m_options.limit);
    return QStringLiteral("人数最多不能超%1人").arg(m_options.limit);
}

} // namespace recipients
