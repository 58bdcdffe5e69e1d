#include "client/ui/account/NameAndPasswordWindow.h"

#include "client/core/account/NameAndPassword.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/UiMessages.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ui {

namespace {
QPointer<NameAndPasswordWindow>& instance() {
    static QPointer<NameAndPasswordWindow> p;
    return p;
}
} // namespace

NameAndPasswordWindow::NameAndPasswordWindow(ClientSession* session, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_session(session),
      m_change(new account::NameAndPasswordChange(session, this)) {
    setObjectName(QStringLiteral("NameAndPasswordWindow"));
    setWindowTitle(QStringLiteral("更改密码"));
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    root->addLayout(form);
    auto field = [&](const char* name, const QString& caption, int maxChars, bool masked) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxChars);
        e->setMinimumWidth(200);
        if (masked) e->setEchoMode(QLineEdit::Password);
        auto* label = new QLabel(caption);
        label->setBuddy(e);
        e->setAccessibleName(caption);
        form->addRow(label, e);
        connect(e, &QLineEdit::textEdited, this, [this] { BtnUpdate->setEnabled(!m_change->waiting()); });
        return e;
    };
    EdName = field("EdName", QStringLiteral("用户名"), 40, false);
    EdOldPassword = field("EdOldPassword", QStringLiteral("原密码"), 20, true);
    EdNewPassword = field("EdNewPassword", QStringLiteral("新密码"), 20, true);
    EdRepeat = field("EdRepeat", QStringLiteral("确认密码"), 20, true);
    LblNote = new QLabel(QStringLiteral("注：以上内容为空表示不修改密码"));
    LblNote->setObjectName(QStringLiteral("LblNote"));
    root->addWidget(LblNote);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnUpdate = new QPushButton(QStringLiteral("更新"));
    BtnUpdate->setObjectName(QStringLiteral("BtnUpdate"));
    BtnUpdate->setAccessibleName(QStringLiteral("更新"));
    BtnClose = new QPushButton(QStringLiteral("关闭"));
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setAccessibleName(QStringLiteral("关闭"));
    buttons->addWidget(BtnUpdate);
    buttons->addWidget(BtnClose);
    root->addLayout(buttons);
    connect(BtnUpdate, &QPushButton::clicked, this, [this] { BtnUpdateClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_change, &account::NameAndPasswordChange::succeeded, this, &NameAndPasswordWindow::onSucceeded);
    connect(m_change, &account::NameAndPasswordChange::failed, this, &NameAndPasswordWindow::onFailed);

    if (const Employee* me = m_session->organisation()->me())
        EdName->setText(OrganisationModel::employeeName(*me));
    BtnUpdate->setEnabled(false);
}

NameAndPasswordWindow::~NameAndPasswordWindow() = default;

NameAndPasswordWindow* NameAndPasswordWindow::openInstance() {
    return instance().data();
}

NameAndPasswordWindow* NameAndPasswordWindow::open(ClientSession* session) {
    if (NameAndPasswordWindow* w = instance()) {
        w->raise();
        w->activateWindow();
        return w;
    }
    auto* w = new NameAndPasswordWindow(session);
    w->setAttribute(Qt::WA_DeleteOnClose);
    instance() = w;
    w->adjustSize();
    if (QScreen* s = QGuiApplication::primaryScreen())
        w->move(s->availableGeometry().center() - w->rect().center());
    w->show();
    return w;
}

void NameAndPasswordWindow::setWaiting(bool waiting) {
    BtnUpdate->setText(waiting ? account::texts::Updating : QStringLiteral("更新"));
    BtnUpdate->setEnabled(!waiting);
    BtnClose->setEnabled(!waiting);
}

void NameAndPasswordWindow::BtnUpdateClick() {
    if (m_change->waiting()) return;
    account::ChangeRequest r;
    r.name = EdName->text();
    r.oldPassword = EdOldPassword->text();
    r.newPassword = EdNewPassword->text();
    r.repeated = EdRepeat->text();
    QString problem;
    if (!m_change->start(r, &problem)) {
        if (problem == account::texts::Failed)
            showMessage(this, QMessageBox::Critical, QStringLiteral("错误"), problem);
        else
            hint(this, problem);
        return;
    }
    setWaiting(true);
}

void NameAndPasswordWindow::onSucceeded(bool rememberFailed) {
    setWaiting(false);
    BtnUpdate->setEnabled(false);
    for (QLineEdit* e : {EdOldPassword, EdNewPassword, EdRepeat})
        e->clear();
    QString text = account::texts::Succeeded;
    if (rememberFailed) text += QStringLiteral("\n新密码没能保存到密码库，下次登录时请输入密码。");
    hint(this, text);
    close();
}

void NameAndPasswordWindow::onFailed(const QString& why) {
    setWaiting(false);
    QString text = why;
    if (why == account::texts::TimedOut) text += QStringLiteral("\n服务器没有确认这次更改，请检查后再试。");
    showMessage(this, QMessageBox::Critical, QStringLiteral("错误"), text);
}

} // namespace ui
