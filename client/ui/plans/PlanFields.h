#pragma once

// Building blocks both plan windows share: captioned fields whose accessible name is the caption,
// the status, quality and priority lists, and a memo that takes plain text.

#include <QString>

class QComboBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace ui::planfields {

// Puts a label with `caption` at (row, col) and `field` beside it, spanning `span` columns; the
// label is the field's buddy and the field is named after the caption.
QLabel* addField(QGridLayout* grid, int row, int col, const QString& caption, QWidget* field, int span = 1);
// A widget named `objectName` and, for the screen reader, `caption`.
template <class W> W* named(W* w, const char* objectName, const QString& caption);

QComboBox* statusList(const char* objectName, const QString& caption);
QComboBox* qualityList(const char* objectName, const QString& caption);
QComboBox* priorityList(const char* objectName, const QString& caption);
QPlainTextEdit* memo(const char* objectName, const QString& caption);

} // namespace ui::planfields

#include <QWidget>

template <class W> W* ui::planfields::named(W* w, const char* objectName, const QString& caption) {
    w->setObjectName(QString::fromLatin1(objectName));
    w->setAccessibleName(caption);
    return w;
}
