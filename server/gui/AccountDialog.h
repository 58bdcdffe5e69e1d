#pragma once

// The administration's account dialog: a new account, or the properties of an existing one.

#include "server/core/org/OrgAdmin.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One account: login name, name, password twice, job, level, sending and notice rights.
// 确定 is enabled only while the login and the name are not blank, the two passwords agree
// (trimmed), a new account has a password, and a job, a level and a sending right are chosen;
// what the passwords still need is said beside them. Editing shows no password: the fields
// start empty and empty means "keep the current one".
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

    // 确定 follows the fields, as described above.
    void updateOkButton();
    // What the two password fields still need ("新帐号必须设置密码", "两次输入的密码不一致"), empty
    // when they are fine; a new account must have a password, an edit may leave both empty.
    static QString passwordProblem(bool newAccount, const QString& password, const QString& confirmation);
    // Leaving the login field of a new account: the login becomes the name when none was typed.
    void offerLoginAsName();

    // The fields and buttons; their object names ("EDLoginName", "BTOK", ...) are kept as they were.
    QLineEdit* loginEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QLineEdit* confirmPasswordEdit = nullptr;
    QLabel* passwordNote = nullptr; // beside the passwords: what they still need
    QComboBox* jobCombo = nullptr;
    QComboBox* levelCombo = nullptr;
    QComboBox* sendRightCombo = nullptr;
    QComboBox* noticeRightCombo = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_newAccount = true;
};
