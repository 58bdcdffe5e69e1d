/*
 * Builds the shared parts of the query dialogs: a date range row, captioned text criteria, and the
 * query/cancel button row. The caller fills a form layout with addDateRange and addTextRow, then
 * hands it to finishQueryDialog, which lays it out above the buttons. submitQuery performs the
 * check-then-send step behind the query button.
 */
#include "client/ui/worklists/QueryForm.h"

#include "client/ui/common/UiMessages.h"
#include "client/ui/worklists/EditorParts.h"
#include "client/ui/worklists/FormParts.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui::form {

DateRange addDateRange(QFormLayout* fields, QDate from, QDate to) {
    DateRange r;
    // The check box starts unticked, so the two dates are only preset values until the user ticks
    // it.
    r.byDate = button<QCheckBox>("CBDate", QStringLiteral("按日期"));
    r.from = dateField("DTFrom", QStringLiteral("从"));
    r.from->setDate(from);
    r.to = dateField("DTTo", QStringLiteral("到"));
    r.to->setDate(to);
    auto* dates = new QHBoxLayout;
    dates->addWidget(r.byDate);
    dates->addWidget(r.from);
    dates->addWidget(new QLabel(QStringLiteral("到")));
    dates->addWidget(r.to);
    // It is added as one spanning row without a label; it becomes the top row only when called
    // before any other row is added.
    fields->addRow(dates);
    return r;
}

QLineEdit* addTextRow(QFormLayout* fields, const char* objectName, const QString& caption) {
    auto* edit = named(new QLineEdit, objectName, caption);
    addRow(fields, caption, edit);
    return edit;
}

// Call this after every row is added; it installs a new root layout on dialog, which Qt refuses if
// the dialog already has one.
void finishQueryDialog(QDialog* dialog, QFormLayout* fields, std::function<void()> query) {
    auto* run = button<QPushButton>("BtnQuery", QStringLiteral("查询"));
    auto* cancel = button<QPushButton>("BtnCancel", QStringLiteral("取消"));
    run->setDefault(true);
    // Using dialog as the context object drops the connection when the dialog is destroyed.
    QObject::connect(run, &QPushButton::clicked, dialog, std::move(query));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    auto* root = new QVBoxLayout(dialog);
    root->addLayout(fields);
    root->addLayout(buttons);
}

bool submitQuery(QDialog* dialog, const QString& tooLong, const std::function<bool()>& send) {
    // A non-empty tooLong is the caller's verdict that a criterion exceeds its limit; then only
    // the hint is shown and nothing is sent.
    if (!tooLong.isEmpty()) {
        hint(dialog, tooLong);
        return false;
    }
    if (!send()) {
        warn(dialog, NotSent);
        return false;
    }
    // Accepting only after a successful send keeps the dialog open with its criteria when the
    // connection fails.
    dialog->accept();
    return true;
}

} // namespace ui::form
