#pragma once

// Menu entries and what decides whether they can be chosen. An entry is enabled when the session
// permits it (logged in, the right to send, ...) and its window is built; an entry whose window is
// not built yet stays disabled whatever the session says, with a tooltip saying so. Tests read the
// permission apart from the enabled state.

class QAction;
class QMenu;

namespace ui {

// The entry's window is not built yet: disabled for good, with the tooltip "此功能尚未提供".
void markNotBuilt(QAction* entry);
// False for an entry marked above.
bool isBuilt(const QAction* entry);

// What the session allows; the entry is enabled when this holds and the entry is built.
void permit(QAction* entry, bool allowed);
bool isPermitted(const QAction* entry);

// A menu that shows its entries' tooltips (where the "not yet" note is read).
void showEntryTips(QMenu* menu);

} // namespace ui
