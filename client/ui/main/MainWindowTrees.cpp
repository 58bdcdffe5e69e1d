// MainWindow: session phases on the controls, the trees, and the own presence.

#include "client/core/ClientHelpers.h"
#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/common/TreeIcons.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/main/TabStrip.h"
#include "client/ui/main/WebPageTab.h"
#include "client/ui/organisation/DepartmentTab.h"
#include "client/ui/session/SessionMenu.h"
#include "common/widgets/TextInputDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeWidget>

using namespace ClientTexts;

// ---------------------------------------------------------------- phases

void MainWindow::setOfflineMenus() {
    // Shared by the Offline phase and by logout. It turns off the three commands that need a live
    // session and puts the department tab into its offline mode.
    m_sessionMenu->showOffline();
    for (QAction* a : {m_assignPlanAction, m_sendMessageAction, m_messageHistoryAction})
        ui::permit(a, false);
    m_departments->setOnline(false);
}

// Online is left to onLoggedIn. Whatever the phase, the connection bar and the own presence are
// refreshed afterwards, so the own label follows even the Connecting phase.
void MainWindow::onPhaseChanged(SessionPhase phase) {
    switch (phase) {
    case SessionPhase::Offline:
        m_loginPanel->hide();
        m_myWorkTree->hide();
        setOfflineMenus();
        break;
    case SessionPhase::Connecting:
        m_sessionMenu->showConnecting();
        // The session's login text is read again on each switch to Connecting.
        m_loginProgress->setText(m_session->loginPanelText());
        m_loginPanel->show();
        m_myWorkTree->hide();
        break;
    case SessionPhase::Online:
        break; // onLoggedIn follows once the organisation is complete
    }
    updateConnectionBar();
    updateOwnPresence();
}

// The three commands are enabled before the own record is read. If there is no own record, the
// method stops after filling the department tree, leaving the tab visibility and the minimum size
// as they were.
void MainWindow::onLoggedIn() {
    for (QAction* a : {m_assignPlanAction, m_sendMessageAction, m_messageHistoryAction})
        ui::permit(a, true);
    m_sessionMenu->showOnline();
    m_departments->setOnline(true);
    m_loginPanel->hide();
    m_myWorkTree->show();

    const Employee* me = m_org->me();
    // fill() reports whether the tree has anything to show, which decides both the tab's
    // visibility and whether it becomes the current tab.
    const bool departments = m_departments->fill();
    if (!me) return;
    updateOwnPresence();
    // Sending is taken back unless the own record has a SendID above 0, overriding the
    // unconditional enable above.
    ui::permit(m_sendMessageAction, me->SendID > 0);
    m_tabStrip->setTabVisible(tabIndex(m_publishedTree), true);
    m_tabStrip->setTabVisible(tabIndex(m_departments->page()), departments);
    // Colleagues in view: the tab with people is the one shown after login.
    if (departments) m_tabs->setCurrentIndex(tabIndex(m_departments->page()));
    // Showing or hiding tab buttons changes how many rows the strip needs, so the minimum size is
    // recomputed.
    updateMinimumSize();
}

void MainWindow::onLoggedOut() {
    m_loginPanel->hide();
    // The flash flag is cleared before updateOwnPresence below, which only sets the tray image
    // while no flash runs. This way the image falls back to index 0.
    m_trayAnimating = false;
    m_myWorkTree->hide();
    setOfflineMenus();
    m_departments->clear();
    // Without the department tab the window shows the first one, not whichever follows it.
    if (m_tabs->currentIndex() == tabIndex(m_departments->page())) m_tabs->setCurrentIndex(0);
    m_tabStrip->setTabVisible(tabIndex(m_departments->page()), false);
    m_webPage->clear();
    updateOwnPresence();
    updateMinimumSize();
}

// ---------------------------------------------------------------- trees

QTreeWidgetItem* MainWindow::accountNode(int id) const {
    return m_departments->accountNode(id);
}

void MainWindow::onAccountChanged(int id) {
    // The department tab updates its node itself.
    if (const Employee* me = m_org->me(); me && me->ID == id) updateOwnPresence();
}

// Offline changes are ignored, because onLoggedIn fills the tree at login. Unlike login, this
// never switches the current tab. When fill() finds nothing, the old nodes are cleared and the tab
// is hidden.
void MainWindow::onOrganisationChanged() {
    if (!m_session->isOnline()) return;
    const Employee* me = m_org->me();
    const bool departments = m_departments->fill();
    if (!departments) m_departments->clear();
    m_tabStrip->setTabVisible(tabIndex(m_departments->page()), departments);
    if (!me) return;
    ui::permit(m_sendMessageAction, me->SendID > 0);
    updateOwnPresence();
}

void MainWindow::onWorkTreeNodeChanged(QTreeWidgetItem* current) {
    m_departments->nodeSelected(current);
}

// ---------------------------------------------------------------- own presence

void MainWindow::updateOwnPresence() {
    const QString title = windowTitle();
    // The own record is used only while the session is online, so a record left in the model after
    // logout is not shown.
    const Employee* me = m_session->isOnline() ? m_org->me() : nullptr;
    if (me) {
        // A label not laid out yet has no width to measure: show the name whole until it has.
        const bool measurable = m_ownStateLabel->isVisible() && m_ownStateLabel->width() > 0;
        // The model chooses the label text and calls this predicate to learn whether a candidate
        // fits the label's current width.
        m_ownStateLabel->setText(m_org->myStateLabel([this, measurable](const QString& text) {
            return !measurable ||
                   m_ownStateLabel->fontMetrics().horizontalAdvance(text) <= m_ownStateLabel->width();
        }));
        m_trayHint = m_org->trayHint(title);
        const QString state = OrganisationModel::employeeState(*me);
        m_ownStateText->setText(state);
        m_ownStateText->setAccessibleName(state);
        m_ownStateText->show();
        // An empty item name unchecks whichever state item is checked. A name with no matching
        // item changes nothing.
        const QString checked = OrganisationModel::checkedStateItem(OrganisationModel::employeeState(*me));
        if (checked.isEmpty()) {
            if (QAction* a = m_stateGroup->checkedAction()) a->setChecked(false);
        } else if (QAction* a = stateItem(checked)) {
            a->setChecked(true);
        }
    } else {
        // Falls back to the fixed not-logged-in text when the session gives no caption.
        const QString caption = m_session->myStateCaption();
        m_ownStateLabel->setText(caption.isEmpty() ? NotLoggedIn : caption);
        m_ownStateText->clear();
        m_ownStateText->hide();
        m_trayHint = title + TrayNotLoggedInSuffix;
    }
    if (m_tray) m_tray->setToolTip(trayPlainText(m_trayHint));
    // While a message flash runs, the tray image is left to it.
    if (!m_trayAnimating) setTrayImage(me ? m_org->myTrayImage() : 0);
}

// updateOwnPresence puts the check back on the item for the state the model holds. The change only
// shows once the server relays it.
void MainWindow::chooseState(QAction* item) {
    const QString state = OrganisationModel::stateFromMenuCaption(item->text());
    // The check follows the server's relay, not the click.
    updateOwnPresence();
    m_session->changeMyState(state, false);
}

void MainWindow::chooseOtherState() {
    updateOwnPresence();
    // Surrounding blanks are trimmed, and a blank answer sends no change.
    const QString text = askForText(OtherStateTitle, OtherStateHint, QString(), 20).trimmed();
    if (!text.isEmpty()) m_session->changeMyState(text, false);
}
