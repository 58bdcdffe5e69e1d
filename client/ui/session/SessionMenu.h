#pragma once

// The session's entries in the program menu: login (or cancelling a login under way), logout,
// the settings dialog, finding a server and changing the password. They follow the session's
// phase; the login dialog itself is opened by the main window, which owns the start-up.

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
    void MConnectSetClick();
    // "查找服务器": the find-server window.
    void N18Click();

signals:
    // "登录" or "取消登录" was chosen.
    void connectClicked();

private:
    ClientSettings* m_settings;
    ClientSession* m_session;
    QAction* MConnect;
    QAction* MDisconnect;
    QAction* MConnectSet;
    QAction* N18;
    QAction* N2;
};

} // namespace ui
