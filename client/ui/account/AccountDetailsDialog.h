#pragma once

// "用户资料": a colleague's account as the organisation knows it, to read.
//
// Login name, name, department, addresses and duties; every text is shown as plain text.

#include <QDialog>

#include <functional>

class OrganisationModel;
class QLineEdit;

namespace ui {

class AccountDetailsDialog : public QDialog {
    Q_OBJECT
public:
    AccountDetailsDialog(const OrganisationModel* org, int accountId, QWidget* parent = nullptr);
    // Opens the window modally for this account; nothing happens for an unknown one.
    static void showFor(const OrganisationModel* org, int accountId, QWidget* parent = nullptr);

    // Replaces exec() in tests (called with the window; returns the result).
    using Driver = std::function<int(AccountDetailsDialog&)>;
    static void setTestDriver(Driver driver);
};

} // namespace ui
