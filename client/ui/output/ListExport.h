#pragma once

// "导入Excel" for any list: asks where to save (proposing the title + ".xlsx"), writes the list
// there as a spreadsheet file (client/core/output) and opens it with the desktop's program for
// such files. The file name the user picks is used as it is.

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QAbstractItemModel;
class QWidget;

namespace ui {

// The whole action, from the save dialog on; false when cancelled or failed (said in a box).
bool exportModelWithDialog(QWidget* parent, const QAbstractItemModel& model, const QString& title);

// Writes the list to `path` and opens it; a failure is said in a message box.
bool exportModelTo(QWidget* parent, const QAbstractItemModel& model, const QString& title,
                   const QString& path);

// "Excel" of one record (a plan, a report): its cells, column A and column B of each row from row
// 2 on, under the title in B1 (xlsx::exportRecordToXlsx); the same dialog, opener and messages.
using RecordCells = QList<std::pair<QString, QString>>;
bool exportRecordWithDialog(QWidget* parent, const RecordCells& rows, const QString& title);

// Tests replace the save dialog (returns the path, empty = cancelled) and the desktop's opener.
using ExportPathHook = std::function<QString(const QString& proposed)>;
void setExportPathHook(ExportPathHook hook);
using OpenFileHook = std::function<void(const QString& path)>;
void setOpenFileHook(OpenFileHook hook);

} // namespace ui
