#pragma once

// The session's entries in the program menu: login, logout, settings, find a server, password.
//
// "登录" turns into "取消登录" while a login is under way. The entries follow the session's phase;
// the login dialog itself is opened by the main window, which owns the start-up.

#include "client/ui/common/WorkArea.h"

#include <QObject>

class ClientSession;
class ClientSettings;

namespace ui {

class SessionMenu : public QObject, public WorkArea {
    Q_OBJECT
public:
    SessionMenu(ClientSettings* settings, ClientSession* session, QObject* parent = nullptr);

    QList<WorkTab> tabs() const override { return {}; }
    QList<MenuEntry> menuEntries() const override;

    // The entries as each phase shows them.
    void showOffline();
    void showConnecting();
    void showOnline();

    // "系统设置": the settings dialog, modal, one at a time.
    void openSettings();
    // "查找服务器": the find-server window.
    void findServer();

signals:
    // "登录" or "取消登录" was chosen.
    void connectClicked();

private:
    ClientSettings* m_settings;
    ClientSession* m_session;
    QAction* m_connectAction;
    QAction* m_disconnectAction;
    QAction* m_settingsAction;
    QAction* m_findServerAction;
    QAction* m_passwordAction;
};

} // namespace ui
