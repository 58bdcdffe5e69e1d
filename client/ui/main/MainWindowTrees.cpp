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
    m_sessionMenu->showOffline();
    for (QAction* a : {N1, N7, MBorad})
        ui::permit(a, false);
    m_departments->setOnline(false);
}

void MainWindow::onPhaseChanged(SessionPhase phase) {
    switch (phase) {
    case SessionPhase::Offline:
        PBLogin->hide();
        TrevUserList->hide();
        setOfflineMenus();
        break;
    case SessionPhase::Connecting:
        m_sessionMenu->showConnecting();
        LblLoging->setText(m_session->loginPanelText());
        PBLogin->show();
        TrevUserList->hide();
        break;
    case SessionPhase::Online:
        break; // ClientLogin follows once the organisation is complete
    }
    updateConnectionBar();
    UpdateMyState();
}

void MainWindow::ClientLogin() {
    for (QAction* a : {N1, N7, MBorad})
        ui::permit(a, true);
    m_sessionMenu->showOnline();
    m_departments->setOnline(true);
    PBLogin->hide();
    TrevUserList->show();

    const Employee* me = m_org->me();
    const bool departments = m_departments->fill();
    if (!me) return;
    UpdateMyState();
    ui::permit(N7, me->SendID > 0);
    TabStrip1->setTabVisible(tabIndex(trOver), true);
    TabStrip1->setTabVisible(tabIndex(m_departments->page()), departments);
    // Colleagues in view: the tab with people is the one shown after login.
    if (departments) PageControl1->setCurrentIndex(tabIndex(m_departments->page()));
    updateMinimumSize();
}

void MainWindow::ClientLogout() {
    PBLogin->hide();
    m_trayAnimating = false;
    TrevUserList->hide();
    setOfflineMenus();
    m_departments->clear();
    // Without the department tab the window shows the first one, not whichever follows it.
    if (PageControl1->currentIndex() == tabIndex(m_departments->page())) PageControl1->setCurrentIndex(0);
    TabStrip1->setTabVisible(tabIndex(m_departments->page()), false);
    WebBrowser1->clear();
    UpdateMyState();
    updateMinimumSize();
}

// ---------------------------------------------------------------- trees

QTreeWidgetItem* MainWindow::employeeNode(int id) const {
    return m_departments->employeeNode(id);
}

void MainWindow::ProcessEmployeeChanged(int id) {
    // The department tab updates its node itself.
    if (const Employee* me = m_org->me(); me && me->ID == id) UpdateMyState();
}

void MainWindow::TrevUserListChange(QTreeWidgetItem* current) {
    m_departments->nodeSelected(current);
}

// ---------------------------------------------------------------- own presence

void MainWindow::UpdateMyState() {
    const QString title = windowTitle();
    const Employee* me = m_session->isOnline() ? m_org->me() : nullptr;
    if (me) {
        // A label not laid out yet has no width to measure: show the name whole until it has.
        const bool measurable = LblMyState->isVisible() && LblMyState->width() > 0;
        LblMyState->setText(m_org->myStateLabel([this, measurable](const QString& text) {
            return !measurable || LblMyState->fontMetrics().horizontalAdvance(text) <= LblMyState->width();
        }));
        m_trayHint = m_org->trayHint(title);
        const QString state = OrganisationModel::employeeState(*me);
        LblMyStateText->setText(state);
        LblMyStateText->setAccessibleName(state);
        LblMyStateText->show();
        const QString checked = OrganisationModel::checkedStateItem(OrganisationModel::employeeState(*me));
        if (checked.isEmpty()) {
            if (QAction* a = StateGroup->checkedAction()) a->setChecked(false);
        } else if (QAction* a = stateItem(checked)) {
            a->setChecked(true);
        }
    } else {
        const QString caption = m_session->myStateCaption();
        LblMyState->setText(caption.isEmpty() ? NotLoggedIn : caption);
        LblMyStateText->clear();
        LblMyStateText->hide();
        m_trayHint = title + TrayNotLoggedInSuffix;
    }
    if (TrayIcon1) TrayIcon1->setToolTip(trayPlainText(m_trayHint));
    if (!m_trayAnimating) setTrayImage(me ? m_org->myTrayImage() : 0);
}

void MainWindow::MOfflineClick(QAction* item) {
    const QString state = OrganisationModel::stateFromMenuCaption(item->text());
    // The check follows the server's relay, not the click.
    UpdateMyState();
    m_session->ChangeMyState(state, false);
}

void MainWindow::MOtherClick() {
    UpdateMyState();
    const QString text = askForText(OtherStateTitle, OtherStateHint, QString(), 20).trimmed();
    if (!text.isEmpty()) m_session->ChangeMyState(text, false);
}
