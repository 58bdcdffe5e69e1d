/*
 * Keeps two dynamic properties on each QAction, a not-built flag and the session's permission. The
 * permission can therefore be read apart from the enabled state.
 */
#include "client/ui/common/MenuEntries.h"

#include "client/core/ClientTexts.h"

#include <QAction>
#include <QMenu>

namespace ui {

namespace {
constexpr const char* kNotBuilt = "velmoraNotBuilt";
constexpr const char* kPermitted = "velmoraPermitted";
} // namespace

void markNotBuilt(QAction* entry) {
    entry->setProperty(kNotBuilt, true);
    entry->setToolTip(ClientTexts::NotAvailableYet);
    entry->setStatusTip(ClientTexts::NotAvailableYet);
    entry->setEnabled(false);
}

bool isBuilt(const QAction* entry) {
    return !entry->property(kNotBuilt).toBool();
}

void permit(QAction* entry, bool allowed) {
    entry->setProperty(kPermitted, allowed);
    // On a not-built entry the permission is still stored, but the entry stays disabled.
    entry->setEnabled(allowed && isBuilt(entry));
}

bool isPermitted(const QAction* entry) {
    const QVariant p = entry->property(kPermitted);
    // An entry that permit has never touched reports its enabled state as its permission.
    return p.isValid() ? p.toBool() : entry->isEnabled();
}

void showEntryTips(QMenu* menu) {
    menu->setToolTipsVisible(true);
}

} // namespace ui
