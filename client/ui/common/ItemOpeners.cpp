/*
 * Holds one opener for plans and one for reports and sends each request to the opener of its kind.
 * Plan selects m_plan, and any other kind selects m_report.
 */
#include "client/ui/common/ItemOpeners.h"

#include "client/ui/common/UiMessages.h"

namespace ui {

ItemOpeners::ItemOpeners(QObject* parent) : QObject(parent) {}

void ItemOpeners::setOpener(ItemKind kind, Opener opener) {
    (kind == ItemKind::Plan ? m_plan : m_report) = std::move(opener);
    // Emitted for a cleared opener as well as a new one.
    emit openersChanged();
}

bool ItemOpeners::canOpen(ItemKind kind) const {
    return bool(kind == ItemKind::Plan ? m_plan : m_report);
}

bool ItemOpeners::open(ItemKind kind, int id, QWidget* parent) const {
    // The id is checked first, so an id of zero or below shows no box even when no opener is set.
    if (id <= 0) return false;
    const Opener& opener = kind == ItemKind::Plan ? m_plan : m_report;
    if (!opener) {
        hint(parent, notAvailableText(kind));
        return false;
    }
    opener(id);
    return true;
}

QString ItemOpeners::notAvailableText(ItemKind kind) {
    return kind == ItemKind::Plan ? QStringLiteral("任务窗口尚未提供，暂时无法打开这项任务。")
                                  : QStringLiteral("工作报告窗口尚未提供，暂时无法打开这份报告。");
}

} // namespace ui
