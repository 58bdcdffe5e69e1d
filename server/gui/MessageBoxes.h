#pragma once

// The server's message boxes: information, warnings and questions, with its own button captions.

#include <QMessageBox>
#include <QString>

class QWidget;

// The server's message boxes: its own Chinese words on the button, whatever language Qt's
// standard texts are in.
QMessageBox* makeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                            const QString& text);

// Shows a notice and waits for it to be closed. With VELMORA_NOTICE_TIMEOUT_MS set (tests, scripts
// without anyone at the screen) the box closes itself after that many milliseconds.
void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// Asks a question with "确定" and "取消" (question icon); true when "确定" was chosen.
bool confirmMessageBox(QWidget* parent, const QString& title, const QString& text);
