#pragma once

#include "server/core/org/OrgAdmin.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

// One account: login name, name, password twice, job, level, sending and notice rights.
// 确定 is enabled only while the login and the name are not blank, the two passwords agree
// (trimmed) and a job, a level and a sending right are chosen. Editing shows no password:
// the fields start empty and empty means "keep the current one".
class AccountDialog : public QDialog {
    Q_OBJECT
public:
    AccountDialog(const QString& caption, const std::vector<OrgStore::LookupRow>& jobs,
                  const std::vector<OrgStore::LookupRow>& levels,
                  const std::vector<OrgStore::LookupRow>& sends, QWidget* parent = nullptr);

    // Fills the dialog from an account for editing: the login name cannot be changed.
    void showAccount(const OrgStore::AccountRow& account);
    // What the administrator entered (deptId left 0 for the caller).
    AccountInput input() const;

    void EDLoginNameChange();
    void EDLoginNameExit();

    QLineEdit* EDLoginName = nullptr;
    QLineEdit* EDTrueName = nullptr;
    QLineEdit* EDPassword = nullptr;
    QLineEdit* EDConfirmPassword = nullptr;
    QComboBox* CBJob = nullptr;
    QComboBox* CBLevel = nullptr;
    QComboBox* cbSend = nullptr;
    QComboBox* cbBoard = nullptr;
    QPushButton* BTOK = nullptr;
    QPushButton* BTCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
