#include "client/ui/session/SessionMenu.h"

#include "client/core/ClientTexts.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/account/ChangeNameAndPasswordFrm.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/session/SystemSetFrm.h"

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
    connect(N2, &QAction::triggered, this, [this] { TChangeNameAndPasswordForm::open(m_session); });
    // Finding a server has no window yet.
    markNotBuilt(N18);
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

void SessionMenu::MConnectSetClick() {
    TSystemSetForm::showModal(m_settings, m_session, nullptr);
}

} // namespace ui
