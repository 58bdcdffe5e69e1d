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
    auto add = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    MConnect = add("MConnect", MenuLogin);
    MDisconnect = add("MDisconnect", QStringLiteral("注销(N)"));
    MConnectSet = add("MConnectSet", QStringLiteral("系统设置(&C)..."));
    N18 = add("N18", QStringLiteral("查找服务器"));
    N2 = add("N2", QStringLiteral("更改密码"));
    connect(MConnect, &QAction::triggered, this, [this] { emit connectClicked(); });
    connect(MDisconnect, &QAction::triggered, this, [this] { m_session->logout(); });
    connect(MConnectSet, &QAction::triggered, this, [this] { MConnectSetClick(); });
    connect(N18, &QAction::triggered, this, [this] { N18Click(); });
    connect(N2, &QAction::triggered, this, [this] { NameAndPasswordWindow::open(m_session); });
}

QList<MenuEntry> SessionMenu::menuEntries() const {
    QList<MenuEntry> entries;
    for (QAction* a : {MConnect, MDisconnect, MConnectSet, N18, N2})
        entries.append({MenuSection::Session, a});
    return entries;
}

void SessionMenu::showOffline() {
    MConnect->setEnabled(true);
    MConnect->setText(MenuLogin);
    MConnectSet->setEnabled(true);
    MDisconnect->setEnabled(false);
    permit(N18, true);
    // The name and password change through the server.
    permit(N2, false);
}

void SessionMenu::showConnecting() {
    MConnect->setEnabled(true);
    MConnect->setText(MenuCancelLogin);
}

void SessionMenu::showOnline() {
    for (QAction* a : {MConnectSet, MDisconnect})
        a->setEnabled(true);
    permit(N18, true);
    permit(N2, true);
    MConnect->setEnabled(false);
    MConnect->setText(MenuLogin);
}

void SessionMenu::N18Click() {
    // The server chosen is kept; without a session under way a login to it follows.
    if (FindServerDialog::run(m_settings, nullptr) && m_session->phase() == SessionPhase::Offline)
        emit connectClicked();
}

void SessionMenu::MConnectSetClick() {
    SettingsDialog::showModal(m_settings, m_session, nullptr);
}

} // namespace ui
