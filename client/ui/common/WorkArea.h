#pragma once

// What a work area brings to the main window: its tabs and its entries in the program menu. The
// area builds, fills and updates them; the main window only puts them in their places.

#include <QList>
#include <QString>

class QAction;
class QWidget;

namespace ui {

// The sections of the program menu, top to bottom; an area's entries go to the end of theirs.
enum class MenuSection {
    Session,  // login, logout, settings, password, details
    Messages, // message alerts, messages, records, notices
    Plans,    // work submission, queries and statistics
    Records,  // work reports and the work diary
    Help,     // help, online upgrade, about
};

struct WorkTab {
    QWidget* page = nullptr;
    QString caption;
};

struct MenuEntry {
    MenuSection section = MenuSection::Session;
    QAction* action = nullptr;
};

class WorkArea {
public:
    virtual ~WorkArea() = default;
    // The area's pages, in the order they are shown.
    virtual QList<WorkTab> tabs() const = 0;
    // The area's menu entries, in the order they are shown within their sections.
    virtual QList<MenuEntry> menuEntries() const = 0;
};

} // namespace ui
