/*
 * Shows one account from the organisation model in a read-only form. showFor checks that the
 * account exists, then builds the dialog on the stack and either runs it modally or hands it to
 * the test driver. Each value sits in a read-only line edit that has an object name and an
 * accessible name. The driver lives in a single function-local static shared by every dialog.
 */
#include "client/ui/account/AccountDetailsDialog.h"

#include "client/core/organisation/OrganisationModel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace ui {

namespace {
// Created on first use and empty until setTestDriver fills it; an empty driver means showFor runs
// exec().
AccountDetailsDialog::Driver& driverSlot() {
    static AccountDetailsDialog::Driver d;
    return d;
}
} // namespace

void AccountDetailsDialog::setTestDriver(Driver driver) {
    driverSlot() = std::move(driver);
}

AccountDetailsDialog::AccountDetailsDialog(const OrganisationModel* org, int accountId, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AccountDetailsDialog"));
    setWindowTitle(QStringLiteral("用户资料"));
    // The constructor may be given an unknown ID, and then every field stays empty.
    const Employee* e = org->accountById(accountId);
    QString department;
    if (e)
        if (const Branch* b = org->departmentById(e->BranchID))
            department = OrganisationModel::branchName(*b);
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    root->addLayout(form);
    // Each row is an object name, a caption and a value, and the loop below turns it into a
    // labelled read-only field.
    const std::tuple<const char*, QString, QString> rows[] = {
        {"EdLoginName", QStringLiteral("用户代号:"),
         e ? OrganisationModel::employeeLoginName(*e) : QString()},
        {"EdName", QStringLiteral("用户名称:"), e ? OrganisationModel::employeeName(*e) : QString()},
        {"EdBranch", QStringLiteral("部门名称:"), department},
        {"EdIP", QStringLiteral("外部IP:"), e ? e->IP.toString() : QString()},
        {"EdLocalIP", QStringLiteral("本地IP:"), e ? e->LocalIP.toString() : QString()},
        {"EdToolTips", QStringLiteral("职务权限:"), e ? OrganisationModel::employeeToolTips(*e) : QString()},
    };
    for (const auto& [name, caption, value] : rows) {
        auto* field = new QLineEdit(value);
        field->setObjectName(QString::fromLatin1(name));
        field->setReadOnly(true);
        field->setMinimumWidth(220);
        // The cursor is placed at 0 so that long values show their beginning rather than their
        // end.
        field->setCursorPosition(0);
        auto* label = new QLabel(caption);
        label->setBuddy(field);
        field->setAccessibleName(caption);
        form->addRow(label, field);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("BtnClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    // As the default button, Close is triggered by Enter.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    root->addLayout(buttons);
}

void AccountDetailsDialog::showFor(const OrganisationModel* org, int accountId, QWidget* parent) {
    // For an unknown account no window is built at all.
    if (!org->accountById(accountId)) return;
    AccountDetailsDialog w(org, accountId, parent);
    // The driver's return value is ignored, just as exec()'s result is.
    if (driverSlot())
        driverSlot()(w);
    else
        w.exec();
}

} // namespace ui
