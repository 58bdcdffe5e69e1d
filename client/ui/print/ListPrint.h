#pragma once

// Prints any list (an item model's rows and columns, in the order the model has them, so a
// sorted list prints sorted): the title on the first page, the column captions at the top of
// every page, the cells in a grid whose columns share the page width (long texts wrap inside
// their cells), the page number at the foot. Wide lists are printed across the page.

#include <QString>

class QAbstractItemModel;
class QPrinter;
class QWidget;

namespace ui {

// Paints the list on `printer` (already set up: its output, page size, ...). Empty on success,
// otherwise what went wrong.
QString printModel(const QAbstractItemModel& model, const QString& title, QPrinter& printer);

// The same into a PDF file at `path` (A4).
QString printModelToPdf(const QAbstractItemModel& model, const QString& title, const QString& path);

// The print dialog, then the list on the printer chosen; a failure is said in a message box.
void printModelWithDialog(QWidget* parent, const QAbstractItemModel& model, const QString& title);

// The preview window (modal), from which the list can be printed.
void previewModel(QWidget* parent, const QAbstractItemModel& model, const QString& title);

} // namespace ui
