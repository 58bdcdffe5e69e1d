/*
 * Writes an item model to a one-sheet .xlsx file with libxlsxwriter and returns an empty string on
 * success, or a message to show. The title goes to row 0, column B. A list then has a bold caption
 * row and its data from row 2; a record starts at row 1 with its first row bold. Column widths are
 * estimated from the longest text in each column, with wide East Asian characters counted twice.
 */
#include "client/core/output/XlsxExport.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QFileInfo>
#include <QVariant>

#include <xlsxwriter.h>

#include <algorithm>
#include <vector>

namespace xlsx {

namespace {

constexpr double kTitleSize = 12;
constexpr double kBodySize = 9;
const char* const kBodyFont = "宋体";
// Sheet widths count characters of the default 11-point font; the body is 9-point.
constexpr double kBodyScale = kBodySize / 11.0;
constexpr double kPadding = 2.5;
// Computed widths are clamped to this range.
constexpr double kMinWidth = 4;
constexpr double kMaxWidth = 80;

// Code-point ranges of East Asian wide characters, such as Hangul jamo and syllables, CJK
// ideographs and fullwidth forms; each counts as two width units.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isNumber(const QVariant& v) {
    // Only integer and floating types become number cells; anything else, bool included, is
    // written as text.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// The workbook is closed (and freed) on every path.
struct Workbook {
    lxw_workbook* book = nullptr;
    ~Workbook() {
        if (book) workbook_close(book);
    }
    lxw_error close() {
        lxw_error e = workbook_close(book);
        book = nullptr;
        return e;
    }
};

QString errorText(lxw_error e) {
    return QString::fromUtf8(lxw_strerror(e));
}

} // namespace

QString columnName(int column) {
    QString name;
    // Bijective base 26: column 0 gives "A", 25 "Z", 26 "AA" (n=27 gives 'A', then n=1 gives 'A'),
    // and 701 "ZZ".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// "报表1" counts 2+2+1 = 5 units.
int textUnits(const QString& text) {
    int units = 0;
    for (char32_t c : text.toUcs4())
        units += isWide(c) ? 2 : 1;
    return units;
}

namespace {

// A list has a row of captions (row 2, bold) above its rows; a record's first row is its bold one.
enum class Shape { List, Record };

QString writeSheet(const QAbstractItemModel& model, const QString& title, const QString& path, Shape shape) {
    if (path.isEmpty()) return QStringLiteral("没有给出文件名");
    const int columns = model.columnCount();
    const int rows = model.rowCount();
    const int firstRow = shape == Shape::List ? 2 : 1;
    // Size limits are checked before any file is created.
    if (columns > LXW_COL_MAX) return QStringLiteral("列数超出表格的上限");
    if (rows + firstRow > int(LXW_ROW_MAX)) return QStringLiteral("行数超出表格的上限");

    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    Workbook wb;
    wb.book = workbook_new_opt(file.constData(), &options);
    if (!wb.book) return QStringLiteral("无法建立表格文件");
    lxw_worksheet* sheet = workbook_add_worksheet(wb.book, "Sheet1");
    if (!sheet) return QStringLiteral("无法建立工作表");

    lxw_format* titleFormat = workbook_add_format(wb.book);
    format_set_font_size(titleFormat, kTitleSize);
    auto bodyFormat = [&](bool bold) {
        lxw_format* f = workbook_add_format(wb.book);
        format_set_font_name(f, kBodyFont);
        format_set_font_size(f, kBodySize);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (bold) format_set_bold(f);
        return f;
    };
    lxw_format* captionFormat = bodyFormat(true);
    lxw_format* cellFormat = bodyFormat(false);

    // One width counter per column; std::max keeps a negative column count from sizing the vector.
    std::vector<int> units(size_t(std::max(columns, 0)), 0);
    auto writeText = [&](lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* format) {
        // Empty text is written as a blank cell so it still gets the border format.
        if (text.isEmpty()) return worksheet_write_blank(sheet, row, col, format);
        return worksheet_write_string(sheet, row, col, text.toUtf8().constData(), format);
    };

    lxw_error e = LXW_NO_ERROR;
    if (!title.isEmpty()) e = worksheet_write_string(sheet, 0, 1, title.toUtf8().constData(), titleFormat);
    if (e != LXW_NO_ERROR) return errorText(e);
    if (shape == Shape::List) {
        for (int c = 0; c < columns; ++c) {
            const QString caption = model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // Captions seed the widths, so a column is never narrower than its caption.
            units[size_t(c)] = textUnits(caption);
            if ((e = writeText(1, lxw_col_t(c), caption, captionFormat)) != LXW_NO_ERROR) return errorText(e);
        }
    }
    for (int r = 0; r < rows; ++r) {
        const lxw_row_t row = lxw_row_t(r + firstRow);
        lxw_format* format = shape == Shape::Record && r == 0 ? captionFormat : cellFormat;
        for (int c = 0; c < columns; ++c) {
            const QVariant value = model.data(model.index(r, c), Qt::DisplayRole);
            const QString text = value.toString();
            units[size_t(c)] = std::max(units[size_t(c)], textUnits(text));
            // Number cells keep their numeric value, but their displayed text still counts toward
            // the width.
            if (isNumber(value))
                e = worksheet_write_number(sheet, row, lxw_col_t(c), value.toDouble(), format);
            else
                e = writeText(row, lxw_col_t(c), text, format);
            if (e != LXW_NO_ERROR) return errorText(e);
        }
    }
    for (int c = 0; c < columns; ++c) {
        // For 10 units: 10 × 9/11 + 2.5 ≈ 10.68 characters, within 4–80.
        const double width = std::clamp(units[size_t(c)] * kBodyScale + kPadding, kMinWidth, kMaxWidth);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
    }

    // The file is written at close, so a failure to create it shows up here and is reported with
    // the path.
    e = wb.close();
    if (e == LXW_ERROR_CREATING_XLSX_FILE) return QStringLiteral("无法写入文件：%1").arg(path);
    if (e != LXW_NO_ERROR) return errorText(e);
    return {};
}

} // namespace

QString exportModelToXlsx(const QAbstractItemModel& model, const QString& title, const QString& path) {
    return writeSheet(model, title, path, Shape::List);
}

QString exportRecordToXlsx(const QAbstractItemModel& model, const QString& title, const QString& path) {
    return writeSheet(model, title, path, Shape::Record);
}

} // namespace xlsx
