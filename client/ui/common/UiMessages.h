#pragma once

// Every message box of the client goes through here, so the texts and captions stay in one
// place and tests can watch them instead of blocking on a modal box.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace ui {

struct ShownMessage {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
};

// Shows `text` with `title` and `icon`; returns the button pressed.
QMessageBox::StandardButton showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// "提示" with the information icon, the client's usual way to tell the user something.
void hint(QWidget* parent, const QString& text);
// "警告" with the warning icon.
void warn(QWidget* parent, const QString& text);

// Replaces the modal box, e.g. in tests; an empty function restores the real box.
using MessageHook = std::function<QMessageBox::StandardButton(const ShownMessage&)>;
void setMessageHook(MessageHook hook);

} // namespace ui
