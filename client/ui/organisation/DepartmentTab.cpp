/*
 * Builds a tree of departments and their employees from the organisation model, and offers two
 * actions on the selected employee: a details dialog and a send-message request. fill() clears the
 * tree and rebuilds it through the recursive build(), which records every department and account
 * node in id-keyed hashes. Those hashes let the model's accountChanged signal refresh a single
 * node through updateAccountNode. Departments the user opens or closes are remembered in
 * m_expanded and opened again after a refill for the same account; m_filling keeps fill's own
 * expansions from writing into that set. Both actions are enabled only while the session is online
 * and an employee node is current.
 */
#include "client/ui/organisation/DepartmentTab.h"

#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/account/AccountDetailsDialog.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/common/TreeIcons.h"
#include "client/ui/common/WorkTree.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

namespace ui {

namespace {
// Tooltip text shown as text: whatever the server sent is escaped.
QString plainTip(const QString& text) {
    // Escaping first makes any markup in the server text show literally. Newlines then become <br>
    // so the lines still break, and white-space:pre keeps runs of spaces as they are.
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style='white-space:pre'>") + html + QStringLiteral("</p>");
}
} // namespace

DepartmentTab::DepartmentTab(OrganisationModel* org, ClientSession* session, QObject* parent)
    : QObject(parent), m_org(org), m_session(session) {
    setObjectName(QStringLiteral("DepartmentTab"));
    m_tree = makeWorkTree(QStringLiteral("MMySendTV"));
    m_detailsAction = new QAction(QStringLiteral("查看详细资料(&C)"), this);
    m_detailsAction->setObjectName(QStringLiteral("C1"));
    // The node kind is checked again when the action fires, because the action is also handed out
    // through menuEntries; only an employee node opens the dialog, with its account id and the
    // tree's window as parent.
    connect(m_detailsAction, &QAction::triggered, this, [this] {
        QTreeWidgetItem* node = m_tree->currentItem();
        if (node && node->data(0, KindRole).toInt() == int(NodeKind::Employee))
            AccountDetailsDialog::showFor(m_org, node->data(0, IdRole).toInt(), m_tree->window());
    });
    // The popup on the tree: a message to the colleague, the colleague's details.
    m_popup = new QMenu(m_tree);
    m_popup->setObjectName(QStringLiteral("pmSend"));
    m_sendAction = m_popup->addAction(QStringLiteral("消息发送"));
    m_sendAction->setObjectName(QStringLiteral("N21"));
    m_popup->addAction(m_detailsAction);
    // Send starts disabled; nodeSelected enables it once an employee is current while online.
    permit(m_sendAction, false);
    connect(m_sendAction, &QAction::triggered, this, [this] {
        QTreeWidgetItem* node = m_tree->currentItem();
        if (node && node->data(0, KindRole).toInt() == int(NodeKind::Employee))
            emit sendMessageTo(node->data(0, IdRole).toInt());
    });
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click first makes the clicked node current, which runs nodeSelected and sets both
    // actions before the menu appears. A click on empty space keeps the previous current node, and
    // while offline no menu is shown at all.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QTreeWidgetItem* node = m_tree->itemAt(at)) m_tree->setCurrentItem(node);
        if (m_session->isOnline()) m_popup->popup(m_tree->viewport()->mapToGlobal(at));
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { nodeSelected(current); });
    // Runs on both expand and collapse. The folder image is always updated, but only department
    // nodes change the set, and never during fill, which is itself iterating m_expanded while it
    // calls setExpanded.
    auto remember = [this](QTreeWidgetItem* i) {
        updateFolderImage(i);
        if (m_filling || i->data(0, KindRole).toInt() != int(NodeKind::Department)) return;
        const int id = i->data(0, IdRole).toInt();
        if (i->isExpanded())
            m_expanded.insert(id);
        else
            m_expanded.remove(id);
    };
    connect(m_tree, &QTreeWidget::itemExpanded, this, remember);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, remember);
    // An id with no node yields null from the hash, which updateAccountNode ignores.
    connect(m_org, &OrganisationModel::accountChanged, this,
            [this](int id) { updateAccountNode(m_accountNodes.value(id)); });
    // When the model is cleared, the tree and both hashes are emptied together, so no hash keeps a
    // pointer to a deleted item.
    connect(m_org, &OrganisationModel::cleared, this, [this] { clear(); });
}

QList<WorkTab> DepartmentTab::tabs() const {
    return {{m_tree, QStringLiteral("部门工作")}};
}

QList<MenuEntry> DepartmentTab::menuEntries() const {
    return {{MenuSection::Session, m_detailsAction}};
}

QWidget* DepartmentTab::page() const {
    return m_tree;
}

void DepartmentTab::setOnline(bool online) {
    // Both act on the colleague selected: offered once one is.
    if (online)
        nodeSelected(m_tree->currentItem());
    else {
        permit(m_detailsAction, false);
        permit(m_sendAction, false);
    }
}

void DepartmentTab::nodeSelected(QTreeWidgetItem* current) {
    // While offline the actions keep the state setOnline(false) gave them.
    if (!m_session->isOnline()) return;
    const bool person = current && current->data(0, KindRole).toInt() == int(NodeKind::Employee);
    permit(m_detailsAction, person);
    const Employee* me = m_org->me();
    // Send also needs the own account to be known and its SendID to be above zero; details needs
    // only an employee node.
    permit(m_sendAction, person && me && me->SendID > 0);
}

void DepartmentTab::clear() {
    // The hashes are emptied before the tree, because the tree's clear deletes the items they
    // point to.
    m_accountNodes.clear();
    m_departmentNodes.clear();
    m_tree->clear();
}

bool DepartmentTab::fill() {
    const Employee* me = m_org->me();
    // Without an own account, or with a LevelID of zero or below, the existing tree is left
    // untouched and false is returned.
    if (!me || me->LevelID <= 0) return false;
    clear();
    m_tree->setRootIsDecorated(true);
    // This stays set until every remembered department is opened, so the remember handler leaves
    // m_expanded alone meanwhile.
    m_filling = true;
    build(QModelIndex(), nullptr);

    // The own node in view (its departments opened) on the first fill; after a reconnection the
    // departments that were open before.
    if (m_expandedFor != me->ID) {
        // The set is replaced only when the account differs from the last fill (0 before any
        // fill). It then becomes the ancestors of the own node: for a node under B, which is under
        // A, m_expanded becomes {B, A}.
        m_expandedFor = me->ID;
        m_expanded.clear();
        if (QTreeWidgetItem* mine = m_accountNodes.value(me->ID))
            for (QTreeWidgetItem* p = mine->parent(); p; p = p->parent())
                m_expanded.insert(p->data(0, IdRole).toInt());
    }
    // Ids whose department no longer exists are skipped here but stay in the set.
    for (int id : std::as_const(m_expanded))
        if (QTreeWidgetItem* node = m_departmentNodes.value(id)) node->setExpanded(true);
    m_filling = false;
    if (QTreeWidgetItem* mine = m_accountNodes.value(me->ID)) m_tree->scrollToItem(mine);
    // No node is left current after a fill, so the actions stay off until a colleague is picked.
    m_tree->setCurrentItem(nullptr);
    m_tree->clearSelection();
    return true;
}

void DepartmentTab::build(const QModelIndex& parent, QTreeWidgetItem* parentNode) {
    // Depth-first walk of the model: each department row adds a node and recurses into its own
    // rows, each employee row adds a leaf, and rows of any other kind are skipped.
    for (int r = 0; r < m_org->rowCount(parent); ++r) {
        const QModelIndex at = m_org->index(r, 0, parent);
        const int kind = at.data(OrganisationModel::KindRole).toInt();
        const int id = at.data(OrganisationModel::IdRole).toInt();
        if (kind == int(NodeKind::Department)) {
            QTreeWidgetItem* item =
                addTreeNode(m_tree, parentNode, at.data(OrganisationModel::NameRole).toString(), kind, id,
                            ImgFolderClosed);
            m_departmentNodes.insert(id, item);
            build(at, item);
        } else if (kind == int(NodeKind::Employee)) {
            // The node starts with no text and the offline image; updateAccountNode fills in the
            // text, icon and tooltip from the model straight away.
            QTreeWidgetItem* item = addTreeNode(m_tree, parentNode, QString(), kind, id, ImgPersonOffline);
            m_accountNodes.insert(id, item);
            updateAccountNode(item);
        }
    }
}

void DepartmentTab::updateAccountNode(QTreeWidgetItem* node) {
    if (!node || node->data(0, KindRole).toInt() != int(NodeKind::Employee)) return;
    const QModelIndex at = m_org->accountIndex(node->data(0, IdRole).toInt());
    // An account the model no longer finds leaves the node as it was.
    if (!at.isValid()) return;
    const int image = at.data(OrganisationModel::PresenceImageRole).toInt();
    node->setData(0, ImageRole, image);
    node->setIcon(0, treeIcon(image));
    const QString text = at.data(Qt::DisplayRole).toString();
    node->setText(0, text);
    const QString tips = at.data(Qt::ToolTipRole).toString();
    // For the text "Li" and the tips "Online", the tooltip is "Li\nOnline", rendered as two lines;
    // empty tips show the name alone.
    node->setToolTip(0, plainTip(tips.isEmpty() ? text : text + QLatin1Char('\n') + tips));
}

} // namespace ui
