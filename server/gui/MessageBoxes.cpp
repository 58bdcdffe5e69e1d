/*
 * Builds message boxes with the server's own Chinese button captions in place of Qt's translated
 * standard buttons.
 */
#include "server/gui/MessageBoxes.h"

#include <QPushButton>
#include <QTimer>
#include <memory>

QMessageBox* makeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                            const QString& text) {
    // NoButton, so the 确定 added below is the box's only button.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
    QPushButton* ok = box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    // Escape presses 确定 as well.
    box->setEscapeButton(ok);
    return box;
}

void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    std::unique_ptr<QMessageBox> box(makeMessageBox(parent, icon, title, text));
    bool ok = false;
    // ok stays false when the variable is unset or not an integer, and the box then waits for a
    // person.
    const int timeoutMs = qEnvironmentVariableIntValue("VELMORA_NOTICE_TIMEOUT_MS", &ok);
    // A timeout of 0 closes the box as soon as its event loop runs. The timer is bound to the box,
    // so it does not fire once the box is gone.
    if (ok && timeoutMs >= 0) QTimer::singleShot(timeoutMs, box.get(), [b = box.get()] { b->accept(); });
    box->exec();
}

bool confirmMessageBox(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // 取消 is both the default and the Escape button, so Enter or Escape declines.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Every way of closing the box other than 确定 returns false.
    return box.clickedButton() == ok;
}
