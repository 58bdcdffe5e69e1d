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
    box->setCurrentIndex(box->findData(id));
}

} // namespace

AccountDialog::AccountDialog(const QString& caption, const std::vector<OrgStore::LookupRow>& jobs,
                             const std::vector<OrgStore::LookupRow>& levels,
                             const std::vector<OrgStore::LookupRow>& sends, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    setObjectName(QStringLiteral("AccountDialog"));
    auto edit = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        return e;
    };
    EDLoginName = edit("EDLoginName", 20);
    EDTrueName = edit("EDTrueName", 40);
    EDPassword = edit("EDPassword", 20);
    EDConfirmPassword = edit("EDConfirmPassword", 20);
    EDPassword->setEchoMode(QLineEdit::Password);
    EDConfirmPassword->setEchoMode(QLineEdit::Password);
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(false);
        return c;
    };
    CBJob = combo("CBJob");
    CBLevel = combo("CBLevel");
    cbSend = combo("cbSend");
    cbBoard = combo("cbBoard");
    // "（无）" lets an account be made before any job exists.
    CBJob->addItem(QStringLiteral("（无）"), 0);
    fill(CBJob, jobs);
    fill(CBLevel, levels);
    fill(cbSend, sends);
    cbBoard->addItem(QStringLiteral("无"), 0);
    cbBoard->addItem(QStringLiteral("有"), 1);
    CBJob->setCurrentIndex(-1);
    CBLevel->setCurrentIndex(-1);
    cbSend->setCurrentIndex(-1);
    cbBoard->setCurrentIndex(0);

    auto* form = new QFormLayout;
    const std::pair<const char*, QWidget*> rows[] = {
        {"用户名", EDLoginName}, {"姓名", EDTrueName},  {"密码", EDPassword}, {"确认密码", EDConfirmPassword},
        {"职务", CBJob},         {"安排权限", CBLevel}, {"消息权限", cbSend}, {"公告权限", cbBoard}};
    for (const auto& [caption, field] : rows) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(field);
        field->setAccessibleName(QString::fromUtf8(caption));
        form->addRow(label, field);
    }
    BTOK = new QPushButton(QStringLiteral("确定"), this);
    BTOK->setObjectName(QStringLiteral("BTOK"));
    BTOK->setDefault(true);
    BTOK->setEnabled(false);
    BTCancel = new QPushButton(QStringLiteral("取消"), this);
    BTCancel->setObjectName(QStringLiteral("BTCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BTOK);
    buttons->addWidget(BTCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    for (QLineEdit* e : {EDLoginName, EDTrueName, EDPassword, EDConfirmPassword})
        connect(e, &QLineEdit::textEdited, this, &AccountDialog::EDLoginNameChange);
    for (QComboBox* c : {CBJob, CBLevel, cbSend, cbBoard})
        connect(c, &QComboBox::activated, this, &AccountDialog::EDLoginNameChange);
    EDLoginName->installEventFilter(this);
    connect(BTOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BTCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void AccountDialog::showAccount(const OrgStore::AccountRow& a) {
    EDLoginName->setText(a.login);
    EDLoginName->setEnabled(false);
    EDTrueName->setText(a.name);
    // The stored password is a hash and is never shown: empty fields keep it.
    EDPassword->setPlaceholderText(QStringLiteral("不修改请留空"));
    EDConfirmPassword->setPlaceholderText(QStringLiteral("不修改请留空"));
    choose(CBJob, a.jobId);
    choose(CBLevel, a.levelId);
    choose(cbSend, a.sendId);
    choose(cbBoard, a.boardId);
    // 确定 waits for a change, as in a new account.
    BTOK->setEnabled(false);
}

AccountInput AccountDialog::input() const {
    AccountInput in;
    in.login = EDLoginName->text().trimmed();
    in.name = EDTrueName->text().trimmed();
    in.password = EDPassword->text().trimmed();
    in.jobId = CBJob->currentData().toInt();
    in.levelId = CBLevel->currentData().toInt();
    in.sendId = cbSend->currentData().toInt();
    in.boardId = cbBoard->currentData().toInt();
    return in;
}

void AccountDialog::EDLoginNameChange() {
    const bool ok = !EDLoginName->text().trimmed().isEmpty() && !EDTrueName->text().trimmed().isEmpty() &&
                    EDPassword->text().trimmed() == EDConfirmPassword->text().trimmed() &&
                    CBJob->currentIndex() >= 0 && CBLevel->currentIndex() >= 0 && cbSend->currentIndex() >= 0;
    BTOK->setEnabled(ok);
}

void AccountDialog::EDLoginNameExit() {
    // The login name is a good first guess for the name.
    if (EDTrueName->text().trimmed().isEmpty() && EDLoginName->isEnabled()) {
        EDTrueName->setText(EDLoginName->text().trimmed());
        EDLoginNameChange();
    }
}

bool AccountDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EDLoginName && event->type() == QEvent::FocusOut) EDLoginNameExit();
    return QDialog::eventFilter(watched, event);
}
