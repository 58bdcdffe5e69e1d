/*
 * Routes every message box through one function. That function either passes the message to an
 * installed hook, whose return value stands for the pressed button, or shows a modal box that
 * stays on top.
 */
#include "client/ui/common/UiMessages.h"

namespace ui {

namespace {
MessageHook& hook() {
    // The hook is a function-local static, so it exists before first use and is shared by every
    // caller.
    static MessageHook h;
    return h;
}
} // namespace

QMessageBox::StandardButton showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons) {
    // A hook receives only the icon, title and text; the parent and the offered buttons are not
    // passed on.
    if (hook()) return hook()(ShownMessage{icon, title, text});
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText); // texts may carry what the server sent
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec returns the pressed standard button as an int, which is cast back here.
    return QMessageBox::StandardButton(box.exec());
}

void hint(QWidget* parent, const QString& text) {
    showMessage(parent, QMessageBox::Information, QStringLiteral("提示"), text);
}

void warn(QWidget* parent, const QString& text) {
    showMessage(parent, QMessageBox::Warning, QStringLiteral("警告"), text);
}

void setMessageHook(MessageHook h) {
    hook() = std::move(h);
}

} // namespace ui
