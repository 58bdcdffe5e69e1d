#pragma once

// Writes any list (an item model's rows and columns as shown) to a spreadsheet file in the
// Office Open XML format, without a spreadsheet program:
//   - B1: the title, font size 12;
//   - row 2: the column captions (headerData of the horizontal header), bold;
//   - row 3 on: the cells' display texts, one model row per sheet row, from column A;
//   - the captions and cells in "宋体" 9, thin borders, centred, columns as wide as their texts.
// Texts are written as texts (never read as formulas); a cell whose display value is a number
// (int, double) is written as a number. The file goes exactly where `path` says.

#include <QString>

class QAbstractItemModel;

namespace xlsx {

// Empty on success, otherwise what went wrong, in words for the user.
QString exportModelToXlsx(const QAbstractItemModel& model, const QString& title, const QString& path);

// One record as a sheet of its own (a plan, a report): B1 the title, font size 12; the model's
// rows from row 2 without a row of captions, the first one bold; the same font, borders,
// centring and widths as a list.
QString exportRecordToXlsx(const QAbstractItemModel& model, const QString& title, const QString& path);

// The column names "A" ... "Z", "AA" ... for 0-based column numbers.
QString columnName(int column);

// How many character widths a text takes in the sheet: characters of the wide East Asian ranges
// count twice.
int textUnits(const QString& text);

} // namespace xlsx
