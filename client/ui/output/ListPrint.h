#pragma once

// Prints any list (an item model's rows and columns, in the order the model has them, so a
// sorted list prints sorted): the title on the first page, the column captions at the top of
// every page, the cells in a grid whose columns share the page width (long texts wrap inside
// their cells), the page number at the foot. Wide lists are printed across the page.

#include <QString>

#include <functional>

class QAbstractItemModel;
class QPrinter;
class QWidget;

namespace ui {

// Told the rows done so far and the rows in all while a list is printed; false stops the printing.
using PrintProgress = std::function<bool(int done, int total)>;

// Paints the list on `printer` (already set up: its output, page size, ...). Empty on success,
// otherwise what went wrong ("打印已取消" when `progress` stopped it).
QString printModel(const QAbstractItemModel& model, const QString& title, QPrinter& printer,
                   const PrintProgress& progress = {});

// The same into a PDF file at `path` (A4).
QString printModelToPdf(const QAbstractItemModel& model, const QString& title, const QString& path);

// The print dialog, then the list on the printer chosen, with a progress window that can stop it
// for long lists; a failure is said in a message box.
void printModelWithDialog(QWidget* parent, const QAbstractItemModel& model, const QString& title);

// The preview window (modal), from which the list can be printed.
void previewModel(QWidget* parent, const QAbstractItemModel& model, const QString& title);

} // namespace ui
