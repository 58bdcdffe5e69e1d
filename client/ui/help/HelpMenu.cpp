/*
 * Owns the three Help menu actions, parented to the window, and hands them out through
 * menuEntries. Each action runs one handler, which opens the help page, the update dialog or the
 * about box and reports problems through warn.
 */
#include "client/ui/help/HelpMenu.h"

#include "client/core/ClientSettings.h"
#include "client/core/help/AboutInfo.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/help/AboutDialog.h"
#include "client/ui/update/UpdateDialog.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

namespace ui {

HelpMenu::HelpMenu(ClientSettings* settings, ClientSession* session, QWidget* window)
    : QObject(window), m_settings(settings), m_session(session), m_window(window) {
    setObjectName(QStringLiteral("HelpMenu"));
    auto add = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_helpAction = add("N14", QStringLiteral("使用帮助"));
    m_updateAction = add("N17", QStringLiteral("在线升级"));
    m_aboutAction = add("N16", QStringLiteral("关于我们"));
    connect(m_helpAction, &QAction::triggered, this, [this] { openHelp(); });
    connect(m_updateAction, &QAction::triggered, this, [this] { openUpdate(); });
    connect(m_aboutAction, &QAction::triggered, this, [this] { showAbout(); });
}

QList<MenuEntry> HelpMenu::menuEntries() const {
    return {{MenuSection::Help, m_helpAction},
            {MenuSection::Help, m_updateAction},
            {MenuSection::Help, m_aboutAction}};
}

void HelpMenu::openHelp() {
    const QString page = about::helpPage(m_settings->ApplicationPath);
    // An empty page means no help file was found; the warning names the first candidate path.
    if (page.isEmpty()) {
        warn(m_window, QStringLiteral("找不到帮助文件：%1")
                           .arg(about::helpPageCandidates(m_settings->ApplicationPath).constFirst()));
        return;
    }
    // A page that exists but that the desktop cannot open gets its own warning.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        warn(m_window, QStringLiteral("无法打开帮助文件：%1").arg(page));
}

void HelpMenu::openUpdate() {
    // When the update dialog returns true, the menu asks the application to exit through
    // exitRequested.
    if (UpdateDialog::run(m_settings, m_window)) emit exitRequested();
}

void HelpMenu::showAbout() {
    // The about box is modal and is destroyed when this returns.
    AboutDialog dialog(m_settings, m_session, m_window);
    dialog.exec();
}

} // namespace ui
