#pragma once

// The check-box tree recipients are picked from: departments with their people, as far as a
// visibility level lets the user see, and the rules of its check boxes. The selection dialog
// only shows it; what is chosen is read from here in tree order. The tree follows the
// organisation while it is shown (refresh()): who was checked stays checked.

#include "client/core/organisation/OrganisationModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace recipients {

// What is picked: people (every checked person) or departments (every checked department).
enum class Mode { People, Departments };

// How the tree is laid out (the buttons at the top of the dialog).
enum class Layout {
    Tree,          // "树形": departments nested, each listing its people before its sub-departments
    Presence,      // "在线/离线": people under "联机" and "没有联机"
    OwnDepartment, // "本部门": the people of the user's department
};

inline constexpr int MaxRecipients = 16;

struct Options {
    Mode mode = Mode::People;
    // Visibility: 3 everything, 2 the own department and all below it, otherwise the own one.
    int level = 3;
    // How many may be chosen; more checked ones are left out with limitMessage().
    int limit = MaxRecipients;
};

// What was chosen, in tree order.
struct Choice {
    QList<int> ids;    // Employee.ID or Branch.ID
    QStringList names; // the people's display names or the departments' names
    bool cut = false;  // more were checked than the limit allows; only the first ones are here
    // The names joined with "," as the recipient boxes show them.
    QString joined() const { return names.join(QLatin1Char(',')); }
};

class RecipientTree {
public:
    struct Node {
        NodeKind kind = NodeKind::Department;
        int id = 0;      // Branch.ID or Employee.ID; 0 for a group root
        QString text;    // shown text
        QString name;    // what a choice takes: department name or display name
        int image = 0;   // tree picture (presence images 6.. for people)
        int parent = -1; // index of the parent node, -1 at the top
        std::vector<int> children;
        bool checked = false;
        bool expanded = false; // open when first shown: the group of offline people, the own department
    };

    RecipientTree(const OrganisationModel* org, const Options& options);

    const Options& options() const { return m_options; }
    Layout layout() const { return m_layout; }
    // Rebuilds in `layout`, every box unchecked. People layouts in department mode fall back to
    // the tree (the dialog hides their buttons).
    void build(Layout layout);
    // Builds the same layout again from the organisation as it is now (presence, names, new
    // rows): the people (or departments) checked before stay checked, also those that were out
    // of the tree for a while (a reconnection); a department or group is checked when everything
    // below it is, as a click would have left it.
    void refresh();

    int size() const { return int(m_nodes.size()); }
    const Node& node(int i) const { return m_nodes[size_t(i)]; }
    const std::vector<int>& roots() const { return m_roots; }

    // The user clicked a box: the node takes `on`, so does everything below it; in people mode
    // ancestors whose children are now all checked become checked, and unchecking unchecks every
    // ancestor (in department mode the ancestors stay as they are).
    void setChecked(int node, bool on);
    // Checks the nodes standing for these ids (people, or departments in department mode), as the
    // caller picked them before; the ancestors follow the same rules.
    void check(const QList<int>& ids);
    void clearChecks();

    // What counts: checked people, or checked departments in department mode, in tree order.
    int checkedCount() const;
    Choice choice() const;
    // "人数最多不能超16人" / "部门最多不能超16个" for the tree's mode and limit.
    QString limitMessage() const;

private:
    void rebuild();
    // Notes which of the nodes that count are checked now; ids not in the tree are kept.
    void rememberChecks();
    int add(NodeKind kind, int id, const QString& text, const QString& name, int image, int parent);
    void addDepartment(const OrgTreeNode& d, int parent);
    void addPerson(const Employee& e, int parent);
    bool counts(const Node& n) const;
    void visit(const std::vector<int>& nodes, const std::function<void(int)>& fn) const;
    QList<const Employee*> visiblePeople() const;

    const OrganisationModel* m_org;
    Options m_options;
    Layout m_layout = Layout::Tree;
    std::vector<Node> m_nodes;
    std::vector<int> m_roots;
    QList<int> m_chosen; // ids checked, including those not in the tree at the moment
};

} // namespace recipients
