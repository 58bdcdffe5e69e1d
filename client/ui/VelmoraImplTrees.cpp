// TFMain: session phases on the controls, the trees, and the own presence.

#include "client/core/ClientHelpers.h"
#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/TabStrip.h"
#include "client/ui/TreeIcons.h"
#include "client/ui/VelmoraImpl.h"
#include "client/ui/WebPageTab.h"
#include "common/widgets/MyInputBoxFrm.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>

using namespace ClientTexts;

namespace {
// Node kinds (the node's state index).
constexpr int KindGroupRoot = int(NodeKind::GroupRoot);
constexpr int KindDepartment = int(NodeKind::Department);
constexpr int KindEmployee = int(NodeKind::Employee);

// Tooltip text shown as text: whatever the server sent is escaped.
QString plainTip(const QString& text) {
    // The text is escaped before the newlines become <br>, so the inserted tags survive while any
    // markup in the server's text is shown literally. white-space:pre keeps runs of spaces.
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style='white-space:pre'>") + html + QStringLiteral("</p>");
}
} // namespace

// ---------------------------------------------------------------- phases

void TFMain::setOfflineMenus() {
    // Offline, the connect item is available again with its login caption, and every action that
    // needs a session is disabled.
    MConnect->setEnabled(true);
    MConnect->setText(MenuLogin);
    MConnectSet->setEnabled(true);
    MDisconnect->setEnabled(false);
    N2->setEnabled(true);
    for (QAction* a : {N11, N24, N1, N7, N5, N12, N13, N9, N10, N26, N27, C1, MBorad})
        a->setEnabled(false);
}

// Only the two non-Online phases touch the login controls. UpdateMyState runs after every phase so
// the status label and the tray follow the session.
void TFMain::onPhaseChanged(SessionPhase phase) {
    switch (phase) {
    case SessionPhase::Offline:
        PBLogin->hide();
        TrevUserList->hide();
        setOfflineMenus();
        break;
    case SessionPhase::Connecting:
        MConnect->setEnabled(true);
        MConnect->setText(MenuCancelLogin);
        LblLoging->setText(m_session->loginPanelText());
        PBLogin->show();
        TrevUserList->hide();
        break;
    case SessionPhase::Online:
        break; // ClientLogin follows once the organisation is complete
    }
    UpdateMyState();
}

// Enables the online actions, clears every tree and refills them. The connect item is disabled
// while online. N11 and N24 are not in the list and are set below from the own board ID.
void TFMain::ClientLogin() {
    for (QAction* a : {MConnectSet, MDisconnect, N2, N1, N7, N5, N12, N13, N9, N10, N26, N27, C1, MBorad})
        a->setEnabled(true);
    PBLogin->hide();
    TrevUserList->show();
    for (QTreeWidget* tree : {TrevUserList, trOver, tvLog, stBoard, tvWork})
        clearTree(tree);
    MConnect->setEnabled(false);
    MConnect->setText(MenuLogin);

    GetListViewData(TrevUserList, vsWait);
    GetListViewData(trOver, vsOver);
    const Employee* me = m_org->me();
    // The send tree is filled only for an account with a level above 0, matching the tab shown at
    // the end.
    if (me && me->LevelID > 0) GetListViewData(MMySendTV, vsTree);
    // Without the own record, the tab visibility and the board and send actions are left as they
    // were.
    if (!me) return;
    UpdateMyState();
    N7->setEnabled(me->SendID > 0);
    N11->setEnabled(me->BoardID > 0);
    N24->setEnabled(me->BoardID > 0);
    TabStrip1->setTabVisible(tabIndex(trOver), true);
    TabStrip1->setTabVisible(tabIndex(MMySendTV), me->LevelID > 0);
}

// The tray animation flag is cleared before UpdateMyState so that the offline tray image is
// applied and not left to the animation.
void TFMain::ClientLogout() {
    PBLogin->hide();
    m_trayAnimating = false;
    TrevUserList->hide();
    setOfflineMenus();
    for (QTreeWidget* tree : {stBoard, TrevUserList, trOver, MMySendTV, tvLog, tvWork})
        clearTree(tree);
    TabStrip1->setTabVisible(tabIndex(MMySendTV), false);
    WebBrowser1->clear();
    UpdateMyState();
}

// ---------------------------------------------------------------- trees

QTreeWidgetItem* TFMain::addTreeNode(QTreeWidget* view, QTreeWidgetItem* parent, const QString& text,
                                     int kind, int id, int image) {
    // The item attaches to its parent or becomes a top-level item of the view, and the tree owns
    // it from then on.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(view);
    node->setText(0, text);
    node->setData(0, KindRole, kind);
    node->setData(0, IdRole, id);
    node->setData(0, ImageRole, image);
    node->setIcon(0, ui::treeIcon(image));
    return node;
}

// The ID maps point at items of MMySendTV. Clearing them together with that tree keeps them from
// pointing at the items view->clear deletes.
void TFMain::clearTree(QTreeWidget* view) {
    if (view == MMySendTV) {
        m_employeeNodes.clear();
        m_branchNodes.clear();
    }
    view->clear();
}

// Styles other than vsTree show two fixed, expanded group roots. vsTree rebuilds the organisation
// from the model.
void TFMain::GetListViewData(QTreeWidget* view, TViewStyle style) {
    clearTree(view);
    if (style != vsTree) {
        view->setRootIsDecorated(false);
        for (const QString& text : {QStringLiteral("待办工作"), QStringLiteral("已办工作")}) {
            QTreeWidgetItem* root = addTreeNode(view, nullptr, text, KindGroupRoot, 0, ui::ImgRootOpen);
            root->setExpanded(true);
        }
        return;
    }
    view->setRootIsDecorated(true);
    const QList<Branch>& branchs = m_org->branchs();
    const QList<Employee>& employees = m_org->employees();
    // Builds one level of the shown organisation, keeping the order the model gives.
    std::function<void(const QList<OrgTreeNode>&, QTreeWidgetItem*)> build =
        [&](const QList<OrgTreeNode>& nodes, QTreeWidgetItem* parent) {
            for (const OrgTreeNode& n : nodes) {
                if (n.kind == NodeKind::Department) {
                    // A department whose row is out of range is skipped together with all its
                    // children.
                    if (n.row < 0 || n.row >= branchs.size()) continue;
                    QTreeWidgetItem* item =
                        addTreeNode(view, parent, OrganisationModel::branchName(branchs[n.row]),
                                    KindDepartment, n.id, ui::ImgFolderClosed);
                    // Items are stored by ID so that later changes to an employee or department
                    // can find their node without walking the tree.
                    m_branchNodes.insert(n.id, item);
                    build(n.children, item);
                } else if (n.kind == NodeKind::Employee) {
                    if (n.row < 0 || n.row >= employees.size()) continue;
                    QTreeWidgetItem* item =
                        addTreeNode(view, parent, QString(), KindEmployee, n.id, ui::ImgPersonOffline);
                    m_employeeNodes.insert(n.id, item);
                    UpdateListViewStates(item);
                }
            }
        };
    build(m_org->departmentTree(), nullptr);

    // The own node in view (its departments opened), and nothing selected.
    if (const Employee* me = m_org->me()) {
        // value() gives null when the own account is not in this tree, and then nothing is
        // expanded.
        if (QTreeWidgetItem* mine = m_employeeNodes.value(me->ID)) {
            for (QTreeWidgetItem* p = mine->parent(); p; p = p->parent())
                p->setExpanded(true);
            view->scrollToItem(mine);
        }
    }
    // Clearing the current item as well as the selection leaves nothing preselected after the
    // rebuild.
    view->setCurrentItem(nullptr);
    view->clearSelection();
}

void TFMain::UpdateListViewStates(QTreeWidgetItem* node) {
    // Only employee nodes carry a presence: group roots, departments and a null node are ignored.
    if (!node || node->data(0, KindRole).toInt() != KindEmployee) return;
    const Employee* row = m_org->FindEmployeeByID(node->data(0, IdRole).toInt());
    if (!row) return;
    const int image = OrganisationModel::presenceImage(OrganisationModel::employeeState(*row));
    node->setData(0, ImageRole, image);
    node->setIcon(0, ui::treeIcon(image));
    const QString text = OrganisationModel::nodeText(*row);
    node->setText(0, text);
    const QString tips = OrganisationModel::employeeToolTips(*row);
    // The tooltip is the node text followed by the employee's tooltips on the next line, escaped
    // by plainTip.
    node->setToolTip(0, plainTip(tips.isEmpty() ? text : text + QLatin1Char('\n') + tips));
}

void TFMain::ProcessEmployeeChanged(int id) {
    // An employee without a node gives null, which UpdateListViewStates ignores. A change to the
    // own record also refreshes the own status label and tray.
    UpdateListViewStates(m_employeeNodes.value(id));
    if (const Employee* me = m_org->me(); me && me->ID == id) UpdateMyState();
}

// Only departments and group roots swap between their open and closed icons; other nodes keep
// theirs (image stays -1).
void TFMain::onItemExpandedChanged(QTreeWidgetItem* item) {
    const int kind = item->data(0, KindRole).toInt();
    int image = -1;
    if (kind == KindDepartment)
        image = item->isExpanded() ? ui::ImgFolderOpen : ui::ImgFolderClosed;
    else if (kind == KindGroupRoot)
        image = item->isExpanded() ? ui::ImgRootOpen : ui::ImgRootClosed;
    if (image >= 0) {
        item->setData(0, ImageRole, image);
        item->setIcon(0, ui::treeIcon(image));
    }
}

void TFMain::TrevUserListChange(QTreeWidgetItem* current) {
    // While offline, selection changes leave C1 disabled, as setOfflineMenus set it.
    if (!m_session->isOnline()) return;
    C1->setEnabled(current && current->data(0, KindRole).toInt() == KindEmployee);
}

// ---------------------------------------------------------------- own presence

void TFMain::UpdateMyState() {
    const QString title = windowTitle();
    // me is null while offline even when the model still holds the own record, so the offline
    // branch runs.
    const Employee* me = m_session->isOnline() ? m_org->me() : nullptr;
    if (me) {
        // A label not laid out yet has no width to measure: show the name whole until it has.
        const bool measurable = LblMyState->isVisible() && LblMyState->width() > 0;
        LblMyState->setText(m_org->myStateLabel([this, measurable](const QString& text) {
            return !measurable || LblMyState->fontMetrics().horizontalAdvance(text) <= LblMyState->width();
        }));
        m_trayHint = m_org->trayHint(title);
        const QString checked = OrganisationModel::checkedStateItem(OrganisationModel::employeeState(*me));
        // With no matching menu item, the currently checked state action is unchecked so that no
        // state appears chosen.
        if (checked.isEmpty()) {
            if (QAction* a = StateGroup->checkedAction()) a->setChecked(false);
        } else if (QAction* a = stateItem(checked)) {
            a->setChecked(true);
        }
    } else {
        const QString caption = m_session->myStateCaption();
        LblMyState->setText(caption.isEmpty() ? NotLoggedIn : caption);
        m_trayHint = title + TrayNotLoggedInSuffix;
    }
    if (TrayIcon1) TrayIcon1->setToolTip(trayPlainText(m_trayHint));
    // While the tray is animating, the animation owns the icon. Offline the image is 0.
    if (!m_trayAnimating) setTrayImage(me ? m_org->myTrayImage() : 0);
}

// Calling UpdateMyState first re-checks the item of the current state, undoing the check Qt moved
// to the clicked item.
void TFMain::MOfflineClick(QAction* item) {
    const QString state = OrganisationModel::stateFromMenuCaption(item->text());
    // The check follows the server's relay, not the click.
    UpdateMyState();
    m_session->ChangeMyState(state, false);
}

void TFMain::MOtherClick() {
    UpdateMyState();
    // The state menu is brought back in line first. A blank or whitespace-only answer sends
    // nothing.
    const QString text = ShowMyInputBox(OtherStateTitle, OtherStateHint, QString(), 20).trimmed();
    if (!text.isEmpty()) m_session->ChangeMyState(text, false);
}
