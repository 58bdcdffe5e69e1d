/*
 * Prints a model as a grid table. readTable copies the captions and display texts once; printModel
 * measures each column's natural width, shareWidths fits the widths to the page, and rows are then
 * laid out page by page with the captions repeated and a page number at the foot. printModelToPdf,
 * printModelWithDialog and previewModel each prepare a QPrinter and call printModel. The dialog
 * version adds a cancellable progress window that printModel updates every kProgressStep rows.
 */
#include "client/ui/output/ListPrint.h"

#include "client/ui/common/UiMessages.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>

#include <algorithm>
#include <numeric>
#include <vector>

namespace ui {

namespace {

// Example: 6 columns print in portrait, 7 or more in landscape.
constexpr int kLandscapeFrom = 7; // columns from which a list is printed across the page
constexpr double kBodyPoints = 9;
constexpr double kTitlePoints = 12;
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWrapAnywhere;
constexpr int kProgressStep = 200; // rows between two progress reports

// Column widths that fill `available`: columns narrower than an even share keep their width,
// the others share what is left in proportion to their natural widths.
std::vector<double> shareWidths(std::vector<double> natural, double available) {
    const size_t n = natural.size();
    if (n == 0) return natural;
    const double total = std::accumulate(natural.begin(), natural.end(), 0.0);
    // If everything fits, the spare width is split evenly: {10, 20} in 40 gives an extra 5 each,
    // so {15, 25}.
    if (total <= available) {
        const double extra = (available - total) / double(n);
        for (double& w : natural)
            w += extra;
        return natural;
    }
    std::vector<bool> fixed(n, false);
    double left = available;
    // Fixing a column raises the share left for the others, so passes repeat until one fixes
    // nothing. Example: {10, 50, 100} in 120. The share of 40 fixes 10 (60 would be wrong; 110 is
    // left). The next share of 55 fixes 50 (60 left). The share of 60 fixes nothing, so the last
    // column gets 60, giving {10, 50, 60}.
    for (bool changed = true; changed;) {
        changed = false;
        size_t open = 0;
        for (size_t i = 0; i < n; ++i)
            if (!fixed[i]) ++open;
        if (open == 0) break;
        const double share = left / double(open);
        for (size_t i = 0; i < n; ++i)
            if (!fixed[i] && natural[i] <= share) {
                fixed[i] = true;
                left -= natural[i];
                changed = true;
            }
    }
    double wide = 0;
    for (size_t i = 0; i < n; ++i)
        if (!fixed[i]) wide += natural[i];
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = fixed[i] ? natural[i] : (wide > 0 ? left * natural[i] / wide : 0);
    return out;
}

struct Table {
    QStringList captions;
    std::vector<QStringList> rows;
};

// Reads only the top-level rows under the root index, as display text, so all widths can be
// measured before painting starts.
Table readTable(const QAbstractItemModel& model) {
    Table t;
    const int columns = model.columnCount();
    for (int c = 0; c < columns; ++c)
        t.captions << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const int rows = model.rowCount();
    t.rows.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c)
            cells << model.data(model.index(r, c), Qt::DisplayRole).toString();
        t.rows.push_back(std::move(cells));
    }
    return t;
}

} // namespace

QString printModel(const QAbstractItemModel& model, const QString& title, QPrinter& printer,
                   const PrintProgress& progress) {
    const Table table = readTable(model);
    const int columns = int(table.captions.size());
    // The orientation is chosen before begin(), because the page rectangle read below depends on
    // it.
    printer.setPageOrientation(columns >= kLandscapeFrom ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(title);

    QPainter p;
    if (!p.begin(&printer)) return QStringLiteral("无法开始打印");
    // Paint rectangle in device pixels at the printer's resolution; all coordinates below start at
    // its top-left corner.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double width = page.width();
    const double height = page.height();

    QFont body = p.font();
    body.setPointSizeF(kBodyPoints);
    QFont bold = body;
    bold.setBold(true);
    QFont titleFont = body;
    titleFont.setPointSizeF(kTitlePoints);
    titleFont.setBold(true);
    p.setFont(body);
    const QFontMetricsF bodyMetrics(body, &printer);
    const QFontMetricsF boldMetrics(bold, &printer);
    // Cell padding on every side: 30% of a body line's height.
    const double pad = bodyMetrics.height() * 0.3;

    // Natural widths: the widest caption or cell, but no column wider than a third of the page.
    std::vector<double> natural(size_t(columns), 0);
    for (int c = 0; c < columns; ++c)
        natural[size_t(c)] = boldMetrics.horizontalAdvance(table.captions[c]);
    for (const QStringList& row : table.rows)
        for (int c = 0; c < columns; ++c)
            natural[size_t(c)] = std::max(natural[size_t(c)], bodyMetrics.horizontalAdvance(row[c]));
    for (double& w : natural)
        w = std::min(w + 2 * pad, width / 3);
    const std::vector<double> widths = shareWidths(natural, width);

    auto rowHeight = [&](const QStringList& cells, const QFontMetricsF& fm) {
        double h = fm.height();
        for (int c = 0; c < columns; ++c) {
            if (cells[c].isEmpty()) continue;
            // The very tall box measures the wrapped height without limit; the width minus padding
            // is kept at least 1.
            const QRectF box(0, 0, std::max(1.0, widths[size_t(c)] - 2 * pad), 1e6);
            h = std::max(h, fm.boundingRect(box, kTextFlags, cells[c]).height());
        }
        // A row is never taller than half the page, whatever its text.
        return std::min(h + 2 * pad, height / 2);
    };
    auto drawRow = [&](const QStringList& cells, double y, double h, const QFont& font) {
        p.setFont(font);
        double x = 0;
        for (int c = 0; c < columns; ++c) {
            const QRectF cell(x, y, widths[size_t(c)], h);
            p.drawRect(cell);
            p.drawText(cell.adjusted(pad, pad, -pad, -pad), kTextFlags, cells[c]);
            x += widths[size_t(c)];
        }
    };

    // One and a half body lines are reserved at the bottom of each page for the page number.
    const double footer = bodyMetrics.height() * 1.5;
    const double captionHeight = rowHeight(table.captions, boldMetrics);
    int pageNo = 1;
    auto drawFooter = [&] {
        p.setFont(body);
        p.drawText(QRectF(0, height - footer, width, footer), Qt::AlignCenter,
                   QStringLiteral("第 %1 页").arg(pageNo));
    };

    double y = 0;
    if (!title.isEmpty()) {
        p.setFont(titleFont);
        const QFontMetricsF tm(titleFont, &printer);
        p.drawText(QRectF(0, 0, width, tm.height() * 1.6), Qt::AlignCenter, title);
        // The title box is 1.6 lines tall, and the grid starts at 1.8 lines, leaving a small gap.
        y = tm.height() * 1.8;
    }
    // A zero-width pen is cosmetic, so grid lines are one device pixel at any resolution.
    p.setPen(QPen(Qt::black, 0));
    if (columns > 0) {
        drawRow(table.captions, y, captionHeight, bold);
        y += captionHeight;
    }
    const int total = int(table.rows.size());
    int done = 0;
    for (const QStringList& row : table.rows) {
        // Progress is reported before rows 0, 200, 400 and so on; with 450 rows that means three
        // calls. A false answer aborts the printer and returns the cancel text the dialog version
        // recognises.
        if (progress && done % kProgressStep == 0 && !progress(done, total)) {
            printer.abort();
            return QStringLiteral("打印已取消");
        }
        ++done;
        const double h = rowHeight(row, bodyMetrics);
        // A row that would reach the footer area ends the page: the footer is drawn, a new page
        // begins, and the captions (not the title) are repeated at its top.
        if (y + h > height - footer) {
            drawFooter();
            if (!printer.newPage()) return QStringLiteral("无法换页");
            ++pageNo;
            y = 0;
            drawRow(table.captions, y, captionHeight, bold);
            y += captionHeight;
        }
        drawRow(row, y, h, body);
        y += h;
    }
    drawFooter();
    // end() finishes the job; its failure is reported as an error text.
    if (!p.end()) return QStringLiteral("打印没有完成");
    return {};
}

QString printModelToPdf(const QAbstractItemModel& model, const QString& title, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    // PDF output at high resolution on A4, with no dialog.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    return printModel(model, title, printer);
}

void printModelWithDialog(QWidget* parent, const QAbstractItemModel& model, const QString& title) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() != QDialog::Accepted) return;
    // The maximum starts at rowCount and is reset from the callback's total. The 500 ms minimum
    // duration keeps short jobs from flashing the window.
    QProgressDialog wait(QStringLiteral("正在打印……"), QStringLiteral("取消"), 0, model.rowCount(), parent);
    wait.setObjectName(QStringLiteral("PrintProgress"));
    wait.setWindowTitle(QStringLiteral("打印"));
    wait.setWindowModality(Qt::WindowModal);
    wait.setMinimumDuration(500);
    const QString error = printModel(model, title, printer, [&wait](int done, int total) {
        wait.setMaximum(total);
        wait.setValue(done);
        return !wait.wasCanceled();
    });
    wait.reset();
    // A cancel the user chose is not reported as a failure.
    if (!error.isEmpty() && error != QStringLiteral("打印已取消"))
        warn(parent, QStringLiteral("打印失败：%1").arg(error));
}

void previewModel(QWidget* parent, const QAbstractItemModel& model, const QString& title) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(QStringLiteral("打印预览 - %1").arg(title));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { printModel(model, title, *target); });
    dialog.exec();
}

} // namespace ui
