#pragma once

// The help entries of the program menu: "使用帮助" (the help page shipped with the client, opened
// by the desktop's handler), "在线升级" (the update download and hand-off) and "关于我们".

#include "client/ui/common/WorkArea.h"

#include <QObject>

class ClientSession;
class ClientSettings;
class QAction;
class QWidget;

namespace ui {

class HelpMenu : public QObject, public WorkArea {
    Q_OBJECT
public:
    HelpMenu(ClientSettings* settings, ClientSession* session, QWidget* window);

    QList<WorkTab> tabs() const override { return {}; }
    QList<MenuEntry> menuEntries() const override;

    // "使用帮助": opens the help page; says so when it is not there or cannot be opened.
    void openHelp();
    // "在线升级": the download window; when the updater was started, the program ends.
    void openUpdate();
    // "关于我们".
    void showAbout();

signals:
    // The updater runs: the client makes way for it.
    void exitRequested();

private:
    ClientSettings* m_settings;
    ClientSession* m_session;
    QWidget* m_window;
    QAction* m_helpAction;
    QAction* m_updateAction;
    QAction* m_aboutAction;
};

} // namespace ui
