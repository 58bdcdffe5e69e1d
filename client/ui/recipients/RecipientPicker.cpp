/*
 * Shows a recipients::RecipientTree as a check-box QTreeWidget in a modal dialog and turns the
 * user's checks into a recipients::Choice. fill() rebuilds every item from the tree's nodes, and
 * each item carries its node index under NodeRole. A click goes to onItemChecked, which lets the
 * tree apply its rules and copies the resulting states back onto the items. Organisation signals
 * restart a zero-interval single-shot timer, so a burst of changes leads to one refresh(). That
 * refresh keeps the current item, the scroll position and the open branches, which are tracked by
 * node key in m_open and m_seen. chooseRecipients() runs the dialog, or runs a process-wide test
 * driver instead of exec().
 */
#include "client/ui/recipients/RecipientPicker.h"

#include "client/ui/common/TreeIcons.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/common/WorkTree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace ui {

namespace {
// Set on column 0 of each item by addNodes; itemOf, refresh, the expand handlers and onItemChecked
// read it back to reach the node in m_tree.
constexpr int NodeRole = Qt::UserRole + 10; // index of the node in the RecipientTree

// A function-local static, so one driver is shared by every picker in the process from its first
// use; an empty function means exec() is used.
RecipientPicker::Driver& driverSlot() {
    static RecipientPicker::Driver d;
    return d;
}

// A key that survives rebuilds: a group root is keyed by its caption, any other node by kind and
// id, so kind value k with id 42 gives "k:42". Two group roots with the same caption share one
// key.
QString nodeKey(const recipients::RecipientTree::Node& n) {
    if (n.kind == NodeKind::GroupRoot) return n.text;
    return QString::number(int(n.kind)) + QLatin1Char(':') + QString::number(n.id);
}

QPushButton* button(const QString& caption, const char* name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(caption);
    return b;
}
} // namespace

void RecipientPicker::setTestDriver(Driver driver) {
    driverSlot() = std::move(driver);
}

const RecipientPicker::Driver& RecipientPicker::testDriver() {
    return driverSlot();
}

RecipientPicker::RecipientPicker(const OrganisationModel* org, const recipients::Options& options,
                                 QWidget* parent)
    : QDialog(parent), m_tree(org, options) {
    setObjectName(QStringLiteral("RecipientPicker"));
    setWindowTitle(QStringLiteral("选择用户"));
    resize(300, 460);
    auto* root = new QVBoxLayout(this);

    auto* modes = new QHBoxLayout;
    m_treeButton = button(QStringLiteral("树形"), "BtnTree");
    m_presenceButton = button(QStringLiteral("在线/离线"), "BtnOnline");
    m_ownDepartmentButton = button(QStringLiteral("本部门"), "BtnOwnDept");
    for (QPushButton* b : {m_treeButton, m_presenceButton, m_ownDepartmentButton})
        modes->addWidget(b);
    root->addLayout(modes);
    // Department mode picks departments only: no layouts of people.
    const bool people = options.mode == recipients::Mode::People;
    m_presenceButton->setVisible(people);
    m_ownDepartmentButton->setVisible(people);
    connect(m_treeButton, &QPushButton::clicked, this, [this] { showLayout(recipients::Layout::Tree); });
    connect(m_presenceButton, &QPushButton::clicked, this,
            [this] { showLayout(recipients::Layout::Presence); });
    connect(m_ownDepartmentButton, &QPushButton::clicked, this,
            [this] { showLayout(recipients::Layout::OwnDepartment); });

    m_treeView = makeWorkTree(QStringLiteral("TreeView1"));
    m_treeView->setAccessibleName(QStringLiteral("选择用户"));
    root->addWidget(m_treeView, 1);
    // itemChanged fires for every data change, including the check states that fill() and
    // onItemChecked set themselves; onItemChecked filters those out through m_filling.
    connect(m_treeView, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { onItemChecked(item); });
    // Records the user's expand or collapse by node key so refresh() can reopen the same branches.
    // The folder image is updated even while filling, but expansions made by addNodes are skipped
    // here because addNodes records them itself.
    auto remember = [this](QTreeWidgetItem* i) {
        updateFolderImage(i);
        if (m_filling) return;
        const QString key = nodeKey(m_tree.node(i->data(0, NodeRole).toInt()));
        if (i->isExpanded())
            m_open.insert(key);
        else
            m_open.remove(key);
    };
    connect(m_treeView, &QTreeWidget::itemExpanded, this, remember);
    connect(m_treeView, &QTreeWidget::itemCollapsed, this, remember);

    m_countLabel = new QLabel;
    m_countLabel->setObjectName(QStringLiteral("LblCount"));
    m_countLabel->setTextFormat(Qt::PlainText);
    root->addWidget(m_countLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_okButton = button(QStringLiteral("确定"), "BTOK");
    m_cancelButton = button(QStringLiteral("取消"), "BTCancel");
    m_okButton->setDefault(true);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    root->addLayout(buttons);
    connect(m_okButton, &QPushButton::clicked, this, [this] { acceptChoice(); });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // start() restarts a pending single-shot timer, so several organisation signals delivered in
    // one pass of the event loop lead to a single refresh() after it.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(0);
    connect(m_refreshTimer, &QTimer::timeout, this, &RecipientPicker::refresh);
    for (auto changed : {&OrganisationModel::accountChanged, &OrganisationModel::accountAdded,
                         &OrganisationModel::departmentAdded})
        connect(org, changed, m_refreshTimer, qOverload<>(&QTimer::start));
    connect(org, &OrganisationModel::cleared, m_refreshTimer, qOverload<>(&QTimer::start));
    connect(org, &OrganisationModel::meChanged, m_refreshTimer, qOverload<>(&QTimer::start));

    // The key for the own row below is built in the same "kind:id" form that nodeKey produces for
    // an employee, so itemOf can find that row when it is shown.
    fill();
    // The own node in view.
    if (const Employee* me = org->me())
        if (QTreeWidgetItem* mine =
                itemOf(QString::number(int(NodeKind::Employee)) + QLatin1Char(':') + QString::number(me->ID)))
            m_treeView->scrollToItem(mine);
}

// Walks every item in iteration order and computes each key; returns the first match, or nullptr
// when no item has that key.
QTreeWidgetItem* RecipientPicker::itemOf(const QString& key) const {
    for (QTreeWidgetItemIterator it(m_treeView); *it; ++it)
        if (nodeKey(m_tree.node((*it)->data(0, NodeRole).toInt())) == key) return *it;
    return nullptr;
}

// A new layout starts from its nodes' default expansion: with m_open and m_seen cleared, addNodes
// uses n.expanded for every branch.
void RecipientPicker::showLayout(recipients::Layout layout) {
    m_tree.build(layout);
    m_open.clear();
    m_seen.clear();
    fill();
}

// fill() deletes and recreates every item, so the current item is saved by key and the scroll
// position as a number. m_open and m_seen are kept, so branches stay as the user left them. If the
// current node is gone, no item is made current.
void RecipientPicker::refresh() {
    QString current;
    if (QTreeWidgetItem* item = m_treeView->currentItem())
        current = nodeKey(m_tree.node(item->data(0, NodeRole).toInt()));
    const int scrolled = m_treeView->verticalScrollBar()->value();
    m_tree.refresh();
    fill();
    if (QTreeWidgetItem* item = current.isEmpty() ? nullptr : itemOf(current))
        m_treeView->setCurrentItem(item);
    m_treeView->verticalScrollBar()->setValue(scrolled);
}

// After the tree takes the ids, every item is rebuilt so that all states come from the tree.
void RecipientPicker::preselect(const QList<int>& ids) {
    m_tree.check(ids);
    fill();
}

void RecipientPicker::fill() {
    // Raised around the rebuild so the signals fired by clear() and by the new items are neither
    // taken as user checks nor recorded as expansions.
    m_filling = true;
    m_treeView->clear();
    addNodes(m_tree.roots(), nullptr);
    m_filling = false;
    updateCount();
}

// Depth-first: each item's children are added before the item itself is expanded.
void RecipientPicker::addNodes(const std::vector<int>& nodes, QTreeWidgetItem* parent) {
    for (int i : nodes) {
        const recipients::RecipientTree::Node& n = m_tree.node(i);
        QTreeWidgetItem* item = addTreeNode(m_treeView, parent, n.text, int(n.kind), n.id, n.image);
        item->setData(0, NodeRole, i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, n.checked ? Qt::Checked : Qt::Unchecked);
        if (n.kind == NodeKind::Employee) {
            // Offline people in red, the others in green.
            const bool offline = n.image == ImgPersonOffline;
            item->setForeground(0, offline ? QColor(0xb0, 0x20, 0x20) : QColor(0x1a, 0x7a, 0x2a));
        }
        addNodes(n.children, item);
        const QString key = nodeKey(n);
        // A key seen before keeps the user's state from m_open, while a new key takes the node's
        // default. For example, a department open by default that the user collapsed is in m_seen
        // but not in m_open, so it stays closed after refresh().
        const bool open = m_seen.contains(key) ? m_open.contains(key) : n.expanded;
        m_seen.insert(key);
        if (open) {
            m_open.insert(key);
            item->setExpanded(true);
        }
    }
}

void RecipientPicker::onItemChecked(QTreeWidgetItem* item) {
    // The early returns skip signals fired while filling, and any itemChanged whose check state
    // already matches the node, such as a text or icon change.
    if (m_filling || !item) return;
    const int index = item->data(0, NodeRole).toInt();
    const bool on = item->checkState(0) == Qt::Checked;
    if (m_tree.node(index).checked == on) return;
    m_treeView->setCurrentItem(item);
    // setChecked may change other nodes too, so every item's box is re-synced from the tree rather
    // than only this one. m_filling stops those setCheckState calls from re-entering here.
    m_tree.setChecked(index, on);
    // Show the new states without rebuilding (the open nodes stay open).
    m_filling = true;
    std::function<void(QTreeWidgetItem*)> sync = [&](QTreeWidgetItem* it) {
        const int i = it->data(0, NodeRole).toInt();
        it->setCheckState(0, m_tree.node(i).checked ? Qt::Checked : Qt::Unchecked);
        for (int c = 0; c < it->childCount(); ++c)
            sync(it->child(c));
    };
    for (int t = 0; t < m_treeView->topLevelItemCount(); ++t)
        sync(m_treeView->topLevelItem(t));
    m_filling = false;
    updateCount();
}

void RecipientPicker::updateCount() {
    // With limit 3 and 5 checked, the label shows both numbers plus the overflow note in red. At 3
    // or fewer, the plain text and the default style return.
    const int n = m_tree.checkedCount();
    const int limit = m_tree.options().limit;
    const bool departments = m_tree.options().mode == recipients::Mode::Departments;
    QString text = departments ? QStringLiteral("已选 %1 个部门（最多 %2 个）").arg(n).arg(limit)
                               : QStringLiteral("已选 %1 人（最多 %2 人）").arg(n).arg(limit);
    if (n > limit) text += QStringLiteral("，超出的不会被选中");
    m_countLabel->setText(text);
    m_countLabel->setStyleSheet(n > limit ? QStringLiteral("color: #b02020;") : QString());
}

void RecipientPicker::acceptChoice() {
    // A cut choice, where more were checked than options.limit, is still accepted; the limit
    // message is shown once, before the dialog closes.
    m_choice = m_tree.choice();
    if (m_choice.cut) hint(this, m_tree.limitMessage());
    accept();
}

std::optional<recipients::Choice> chooseRecipients(QWidget* parent, const OrganisationModel* org,
                                                   const recipients::Options& options,
                                                   const QList<int>& preselected) {
    // The dialog lives on the stack, so choice() is read after exec() or the driver returns, while
    // the dialog still exists. Any result other than Accepted, including a driver's return value,
    // gives nullopt.
    RecipientPicker dialog(org, options, parent);
    if (!preselected.isEmpty()) dialog.preselect(preselected);
    const int result = RecipientPicker::testDriver() ? RecipientPicker::testDriver()(dialog) : dialog.exec();
    if (result != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

} // namespace ui
