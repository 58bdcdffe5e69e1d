/*
 * Builds the account dialog and keeps its 确定 button in step with the fields. The constructor
 * creates named line edits and combo boxes, fills the combos from the lookup rows with each row's
 * id as item data, and lays them out as labelled form rows. Every typed edit and every combo
 * choice reruns updateOkButton, which takes the password note from passwordProblem. showAccount
 * switches the dialog to editing, and input reads the choices back through the combos' item data.
 * Leaving the login field calls offerLoginAsName through the event filter.
 */
#include "server/gui/AccountDialog.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void fill(QComboBox* box, const std::vector<OrgStore::LookupRow>& rows) {
    for (const auto& r : rows)
        box->addItem(r.name, r.id);
}

void choose(QComboBox* box, int id) {
    // findData gives -1 for an id not among the items, which leaves the combo with nothing chosen,
    // so updateOkButton keeps 确定 disabled until one is picked.
    box->setCurrentIndex(box->findData(id));
}

} // namespace

AccountDialog::AccountDialog(const QString& caption, const std::vector<OrgStore::LookupRow>& jobs,
                             const std::vector<OrgStore::LookupRow>& levels,
                             const std::vector<OrgStore::LookupRow>& sends, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    setObjectName(QStringLiteral("AccountDialog"));
    // Each widget is parented to the dialog, so Qt deletes it together with the dialog.
    auto edit = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        return e;
    };
    loginEdit = edit("EDLoginName", 20);
    nameEdit = edit("EDTrueName", 40);
    passwordEdit = edit("EDPassword", 20);
    confirmPasswordEdit = edit("EDConfirmPassword", 20);
    passwordEdit->setEchoMode(QLineEdit::Password);
    confirmPasswordEdit->setEchoMode(QLineEdit::Password);
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(false);
        return c;
    };
    jobCombo = combo("CBJob");
    levelCombo = combo("CBLevel");
    sendRightCombo = combo("cbSend");
    noticeRightCombo = combo("cbBoard");
    // "（无）" lets an account be made before any job exists.
    jobCombo->addItem(QStringLiteral("（无）"), 0);
    fill(jobCombo, jobs);
    fill(levelCombo, levels);
    fill(sendRightCombo, sends);
    // The notice right is a plain yes/no carried as 0 or 1 in the item data.
    noticeRightCombo->addItem(QStringLiteral("无"), 0);
    noticeRightCombo->addItem(QStringLiteral("有"), 1);
    // No job, level or sending right starts chosen, so the administrator must pick each one; the
    // notice right starts at 无.
    jobCombo->setCurrentIndex(-1);
    levelCombo->setCurrentIndex(-1);
    sendRightCombo->setCurrentIndex(-1);
    noticeRightCombo->setCurrentIndex(0);

    auto* form = new QFormLayout;
    const std::pair<const char*, QWidget*> rows[] = {
        {"用户名", loginEdit},        {"姓名", nameEdit},
        {"密码", passwordEdit},       {"确认密码", confirmPasswordEdit},
        {"职务", jobCombo},           {"安排权限", levelCombo},
        {"消息权限", sendRightCombo}, {"公告权限", noticeRightCombo}};
    // The note is created before the rows, so the loop can insert it right after the confirmation
    // field.
    passwordNote = new QLabel(this);
    passwordNote->setObjectName(QStringLiteral("LblPasswordNote"));
    passwordNote->setTextFormat(Qt::PlainText);
    passwordNote->setStyleSheet(QStringLiteral("color: #b02020;"));
    for (const auto& [caption, field] : rows) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(field);
        field->setAccessibleName(QString::fromUtf8(caption));
        form->addRow(label, field);
        // A row with an empty label places the note directly under the confirmation field.
        if (field == confirmPasswordEdit) form->addRow(QString(), passwordNote);
    }
    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("BTOK"));
    okButton->setDefault(true);
    // Stays disabled until updateOkButton finds the fields complete.
    okButton->setEnabled(false);
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("BTCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(300);
    updateOkButton();

    for (QLineEdit* e : {loginEdit, nameEdit, passwordEdit, confirmPasswordEdit})
        connect(e, &QLineEdit::textEdited, this, &AccountDialog::updateOkButton);
    for (QComboBox* c : {jobCombo, levelCombo, sendRightCombo, noticeRightCombo})
        connect(c, &QComboBox::activated, this, &AccountDialog::updateOkButton);
    // The filter lets the dialog see the login field lose focus.
    loginEdit->installEventFilter(this);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void AccountDialog::showAccount(const OrgStore::AccountRow& a) {
    loginEdit->setText(a.login);
    // With the login field disabled, offerLoginAsName leaves the name alone while an account is
    // being edited.
    loginEdit->setEnabled(false);
    nameEdit->setText(a.name);
    // The stored password is a hash and is never shown: empty fields keep it.
    m_newAccount = false;
    passwordEdit->setPlaceholderText(QStringLiteral("不修改请留空"));
    confirmPasswordEdit->setPlaceholderText(QStringLiteral("不修改请留空"));
    updateOkButton();
    choose(jobCombo, a.jobId);
    choose(levelCombo, a.levelId);
    choose(sendRightCombo, a.sendId);
    choose(noticeRightCombo, a.boardId);
    // 确定 waits for a change, as in a new account.
    okButton->setEnabled(false);
}

AccountInput AccountDialog::input() const {
    AccountInput in;
    in.login = loginEdit->text().trimmed();
    in.name = nameEdit->text().trimmed();
    // Only the first password field is read; updateOkButton has already required the confirmation
    // to match it.
    in.password = passwordEdit->text().trimmed();
    // Choosing （无） yields jobId 0, and a combo with nothing chosen also gives 0, because an
    // invalid QVariant converts to 0.
    in.jobId = jobCombo->currentData().toInt();
    in.levelId = levelCombo->currentData().toInt();
    in.sendId = sendRightCombo->currentData().toInt();
    in.boardId = noticeRightCombo->currentData().toInt();
    return in;
}

QString AccountDialog::passwordProblem(bool newAccount, const QString& password,
                                       const QString& confirmation) {
    // Both checks compare trimmed text, so " abc" and "abc " agree, and a password of only spaces
    // counts as empty.
    if (newAccount && password.trimmed().isEmpty()) return QStringLiteral("新帐号必须设置密码");
    if (password.trimmed() != confirmation.trimmed()) return QStringLiteral("两次输入的密码不一致");
    return {};
}

void AccountDialog::updateOkButton() {
    const QString problem = passwordProblem(m_newAccount, passwordEdit->text(), confirmPasswordEdit->text());
    passwordNote->setText(problem);
    passwordNote->setVisible(!problem.isEmpty());
    // The problem text also becomes the password field's accessible description, so assistive
    // tools report it.
    passwordEdit->setAccessibleDescription(problem);
    // The notice combo is not checked here; it starts at 无.
    const bool ok = !loginEdit->text().trimmed().isEmpty() && !nameEdit->text().trimmed().isEmpty() &&
                    problem.isEmpty() && jobCombo->currentIndex() >= 0 && levelCombo->currentIndex() >= 0 &&
                    sendRightCombo->currentIndex() >= 0;
    okButton->setEnabled(ok);
}

void AccountDialog::offerLoginAsName() {
    // The login name is a good first guess for the name.
    if (nameEdit->text().trimmed().isEmpty() && loginEdit->isEnabled()) {
        nameEdit->setText(loginEdit->text().trimmed());
        updateOkButton();
    }
}

bool AccountDialog::eventFilter(QObject* watched, QEvent* event) {
    // The event is still passed on, so the field's own focus handling is unchanged.
    if (watched == loginEdit && event->type() == QEvent::FocusOut) offerLoginAsName();
    return QDialog::eventFilter(watched, event);
}
