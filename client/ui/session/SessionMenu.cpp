/*
 * The session's menu actions and their handlers. The constructor creates five QActions owned by
 * this object and connects them. Login goes out as the connectClicked signal, logout goes straight
 * to the session, and the password entry opens NameAndPasswordWindow. menuEntries() files all five
 * under MenuSection::Session. The show* methods set which actions are enabled and what the login
 * caption says, and the owner calls them as the session's phase changes.
 */
#include "client/ui/session/SessionMenu.h"

#include "client/core/ClientTexts.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/account/NameAndPasswordWindow.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/discovery/FindServerDialog.h"
#include "client/ui/session/SettingsDialog.h"

#include <QAction>

using namespace ClientTexts;

namespace ui {

SessionMenu::SessionMenu(ClientSettings* settings, ClientSession* session, QObject* parent)
    : QObject(parent), m_settings(settings), m_session(session) {
    setObjectName(QStringLiteral("SessionMenu"));
    // Actions are parented to this object, so they are deleted along with it.
    auto add = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_connectAction = add("MConnect", MenuLogin);
    m_disconnectAction = add("MDisconnect", QStringLiteral("注销(N)"));
    m_settingsAction = add("MConnectSet", QStringLiteral("系统设置(&C)..."));
    m_findServerAction = add("N18", QStringLiteral("查找服务器"));
    m_passwordAction = add("N2", QStringLiteral("更改密码"));
    connect(m_connectAction, &QAction::triggered, this, [this] { emit connectClicked(); });
    connect(m_disconnectAction, &QAction::triggered, this, [this] { m_session->logout(); });
    connect(m_settingsAction, &QAction::triggered, this, [this] { openSettings(); });
    connect(m_findServerAction, &QAction::triggered, this, [this] { findServer(); });
    connect(m_passwordAction, &QAction::triggered, this, [this] { NameAndPasswordWindow::open(m_session); });
}

QList<MenuEntry> SessionMenu::menuEntries() const {
    QList<MenuEntry> entries;
    // The entries appear in this order: login, logout, settings, find server, password.
    for (QAction* a :
         {m_connectAction, m_disconnectAction, m_settingsAction, m_findServerAction, m_passwordAction})
        entries.append({MenuSection::Session, a});
    return entries;
}

void SessionMenu::showOffline() {
    m_connectAction->setEnabled(true);
    m_connectAction->setText(MenuLogin);
    m_settingsAction->setEnabled(true);
    m_disconnectAction->setEnabled(false);
    permit(m_findServerAction, true);
    // The name and password change through the server.
    permit(m_passwordAction, false);
}

// Only the login action changes here; the others keep the state the previous phase gave them, and
// the caption becomes the cancel text.
void SessionMenu::showConnecting() {
    m_connectAction->setEnabled(true);
    m_connectAction->setText(MenuCancelLogin);
}

// Online, login is disabled and keeps its normal caption, so a later showOffline or showConnecting
// sets it again.
void SessionMenu::showOnline() {
    for (QAction* a : {m_settingsAction, m_disconnectAction})
        a->setEnabled(true);
    permit(m_findServerAction, true);
    permit(m_passwordAction, true);
    m_connectAction->setEnabled(false);
    m_connectAction->setText(MenuLogin);
}

void SessionMenu::findServer() {
    // The server chosen is kept; without a session under way a login to it follows.
    if (FindServerDialog::run(m_settings, nullptr) && m_session->phase() == SessionPhase::Offline)
        emit connectClicked();
}

void SessionMenu::openSettings() {
    // Passing no parent makes the dialog stand alone, since this object is not a widget.
    SettingsDialog::showModal(m_settings, m_session, nullptr);
}

} // namespace ui
