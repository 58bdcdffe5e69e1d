/*
 * Exports a list model, or a two-column record, to an .xlsx file. askPath proposes a file named
 * after the title in the documents folder and asks for the final path. writeAndOpen then runs the
 * given writer under a wait cursor, shows any error, and opens the written file with the desktop's
 * program. Two function-local hooks can replace the save dialog and the opener; while a hook is
 * empty the Qt dialog or QDesktopServices is used.
 */
#include "client/ui/output/ListExport.h"

#include "client/core/output/XlsxExport.h"
#include "client/ui/common/UiMessages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QUrl>

namespace ui {

namespace {
// Function-local statics are created on first use and shared by every call; an empty std::function
// means no hook is set.
ExportPathHook& pathHook() {
    static ExportPathHook h;
    return h;
}
OpenFileHook& openHook() {
    static OpenFileHook h;
    return h;
}

// A title as a file name: characters a file name cannot hold become '_'.
QString fileNameFor(const QString& title) {
    // Example: the title " a/b " gives "a_b.xlsx", and a blank title falls back to the default
    // name.
    QString name = title.trimmed().isEmpty() ? QStringLiteral("列表") : title.trimmed();
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) c = u'_';
    return name + QStringLiteral(".xlsx");
}

// The cursor is restored when the object leaves scope, on any path out of that scope.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Where the user wants the file; empty when cancelled.
QString askPath(QWidget* parent, const QString& title) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    const QString proposed = QDir(folder).filePath(fileNameFor(title));
    return pathHook() ? pathHook()(proposed)
                      : QFileDialog::getSaveFileName(parent, QStringLiteral("导入Excel"), proposed,
                                                     QStringLiteral("Excel 文件 (*.xlsx)"));
}

using Writer = QString (*)(const QAbstractItemModel&, const QString&, const QString&);

bool writeAndOpen(QWidget* parent, Writer write, const QAbstractItemModel& model, const QString& title,
                  const QString& path) {
    QString error;
    {
        WaitCursor wait;
        error = write(model, title, path);
    }
    // Writers return an error text; an empty text means the file was written.
    if (!error.isEmpty()) {
        warn(parent, QStringLiteral("导出失败：%1").arg(error));
        return false;
    }
    if (openHook())
        openHook()(path);
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        hint(parent, QStringLiteral("文件已保存到 %1，但没有找到打开它的程序。").arg(path));
    return true;
}

} // namespace

bool exportModelWithDialog(QWidget* parent, const QAbstractItemModel& model, const QString& title) {
    const QString path = askPath(parent, title);
    // A cancelled dialog returns false without writing anything.
    return !path.isEmpty() && exportModelTo(parent, model, title, path);
}

bool exportModelTo(QWidget* parent, const QAbstractItemModel& model, const QString& title,
                   const QString& path) {
    return writeAndOpen(parent, &xlsx::exportModelToXlsx, model, title, path);
}

bool exportRecordWithDialog(QWidget* parent, const RecordCells& rows, const QString& title) {
    const QString path = askPath(parent, title);
    if (path.isEmpty()) return false;
    // A rows×2 model: the first string of each pair goes in column 0, the second in column 1; the
    // record writer lays them out.
    QStandardItemModel sheet(int(rows.size()), 2);
    for (int i = 0; i < rows.size(); ++i) {
        sheet.setItem(i, 0, new QStandardItem(rows[i].first));
        sheet.setItem(i, 1, new QStandardItem(rows[i].second));
    }
    return writeAndOpen(parent, &xlsx::exportRecordToXlsx, sheet, title, path);
}

void setExportPathHook(ExportPathHook hook) {
    pathHook() = std::move(hook);
}

void setOpenFileHook(OpenFileHook hook) {
    openHook() = std::move(hook);
}

} // namespace ui
