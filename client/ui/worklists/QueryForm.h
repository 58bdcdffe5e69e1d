#pragma once

// The parts the report, diary and notice query dialogs share.
//
// The date range on top, text criteria as captioned rows, "查询" / "取消" under them, and the
// check-then-send of "查询".

#include <QDate>
#include <QString>

#include <functional>

class QCheckBox;
class QDateEdit;
class QDialog;
class QFormLayout;
class QLineEdit;

namespace ui::form {

// "按日期 [从] 到 [到]" (objectNames CBDate, DTFrom, DTTo).
struct DateRange {
    QCheckBox* byDate = nullptr; // ticked: the query asks for the dates
    QDateEdit* from = nullptr;
    QDateEdit* to = nullptr;
};

// Adds the date range as the first row of `fields`, from `from` to `to`, not ticked.
DateRange addDateRange(QFormLayout* fields, QDate from, QDate to);

// A text criterion "caption: [field]" named `objectName`.
QLineEdit* addTextRow(QFormLayout* fields, const char* objectName, const QString& caption);

// Lays out `fields` with "查询" (BtnQuery, the default; runs `query`) and "取消" (BtnCancel) under it.
void finishQueryDialog(QDialog* dialog, QFormLayout* fields, std::function<void()> query);

// "查询": says `tooLong` when a criterion is too long, says so when `send` could not hand the query
// to the connection, and otherwise closes the dialog. True once sent.
bool submitQuery(QDialog* dialog, const QString& tooLong, const std::function<bool()>& send);

} // namespace ui::form
