/*
 * A single-instance, stay-on-top window for changing the own name and password. open() reuses a
 * live window through a QPointer that becomes null once the window, deleted on close, goes away.
 * submitChange builds a ChangeRequest and passes it to NameAndPasswordChange, which accepts or
 * refuses it at once and later reports through succeeded or failed. Between those points,
 * setWaiting keeps both buttons locked.
 */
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
// The QPointer becomes null when the window is deleted (WA_DeleteOnClose), so the next open()
// builds a fresh window.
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
        // textEdited fires only for the user's own edits, not for the setText of the prefilled
        // name, so the Update button stays off until something is typed. It also stays off while a
        // change is waiting.
        connect(e, &QLineEdit::textEdited, this,
                [this] { m_updateButton->setEnabled(!m_change->waiting()); });
        return e;
    };
    m_nameEdit = field("EdName", QStringLiteral("用户名"), 40, false);
    m_oldPasswordEdit = field("EdOldPassword", QStringLiteral("原密码"), 20, true);
    m_newPasswordEdit = field("EdNewPassword", QStringLiteral("新密码"), 20, true);
    m_repeatEdit = field("EdRepeat", QStringLiteral("确认密码"), 20, true);
    m_note = new QLabel(QStringLiteral("注：以上内容为空表示不修改密码"));
    m_note->setObjectName(QStringLiteral("LblNote"));
    root->addWidget(m_note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_updateButton = new QPushButton(QStringLiteral("更新"));
    m_updateButton->setObjectName(QStringLiteral("BtnUpdate"));
    m_updateButton->setAccessibleName(QStringLiteral("更新"));
    m_closeButton = new QPushButton(QStringLiteral("关闭"));
    m_closeButton->setObjectName(QStringLiteral("BtnClose"));
    m_closeButton->setAccessibleName(QStringLiteral("关闭"));
    buttons->addWidget(m_updateButton);
    buttons->addWidget(m_closeButton);
    root->addLayout(buttons);
    connect(m_updateButton, &QPushButton::clicked, this, [this] { submitChange(); });
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_change, &account::NameAndPasswordChange::succeeded, this, &NameAndPasswordWindow::onSucceeded);
    connect(m_change, &account::NameAndPasswordChange::failed, this, &NameAndPasswordWindow::onFailed);

    // The name is prefilled from the own record when the organisation has one; the password fields
    // start empty.
    if (const Employee* me = m_session->organisation()->me())
        m_nameEdit->setText(OrganisationModel::employeeName(*me));
    m_updateButton->setEnabled(false);
}

NameAndPasswordWindow::~NameAndPasswordWindow() = default;

NameAndPasswordWindow* NameAndPasswordWindow::openInstance() {
    return instance().data();
}

NameAndPasswordWindow* NameAndPasswordWindow::open(ClientSession* session) {
    // An open window is brought to the front instead of a second one being made; the session
    // argument is then not used.
    if (NameAndPasswordWindow* w = instance()) {
        w->raise();
        w->activateWindow();
        return w;
    }
    auto* w = new NameAndPasswordWindow(session);
    w->setAttribute(Qt::WA_DeleteOnClose);
    instance() = w;
    // adjustSize runs first so that rect() has the final size used for centring on the primary
    // screen.
    w->adjustSize();
    if (QScreen* s = QGuiApplication::primaryScreen())
        w->move(s->availableGeometry().center() - w->rect().center());
    w->show();
    return w;
}

// Close is locked too, so the window cannot go away while an answer is pending.
void NameAndPasswordWindow::setWaiting(bool waiting) {
    m_updateButton->setText(waiting ? account::texts::Updating : QStringLiteral("更新"));
    m_updateButton->setEnabled(!waiting);
    m_closeButton->setEnabled(!waiting);
}

void NameAndPasswordWindow::submitChange() {
    // A click while a change is waiting sends nothing further.
    if (m_change->waiting()) return;
    account::ChangeRequest r;
    r.name = m_nameEdit->text();
    r.oldPassword = m_oldPasswordEdit->text();
    r.newPassword = m_newPasswordEdit->text();
    r.repeated = m_repeatEdit->text();
    QString problem;
    // A request refused up front is reported right away. The generic failure text appears as a
    // critical error, and any other problem appears as a hint.
    if (!m_change->start(r, &problem)) {
        if (problem == account::texts::Failed)
            showMessage(this, QMessageBox::Critical, QStringLiteral("错误"), problem);
        else
            hint(this, problem);
        return;
    }
    // The window waits only once the request has actually been started.
    setWaiting(true);
}

void NameAndPasswordWindow::onSucceeded(bool rememberFailed) {
    setWaiting(false);
    // After success, Update stays off until the next edit. The password fields are cleared and the
    // name is kept.
    m_updateButton->setEnabled(false);
    for (QLineEdit* e : {m_oldPasswordEdit, m_newPasswordEdit, m_repeatEdit})
        e->clear();
    QString text = account::texts::Succeeded;
    // The change itself succeeded; only storing the new password did not, so the note tells the
    // user to type it at the next login.
    if (rememberFailed) text += QStringLiteral("\n新密码没能保存到密码库，下次登录时请输入密码。");
    hint(this, text);
    // When opened through open(), closing also deletes the window, because WA_DeleteOnClose is
    // set.
    close();
}

void NameAndPasswordWindow::onFailed(const QString& why) {
    // setWaiting(false) turns Update back on and the fields are kept, so the user can try again
    // straight away.
    setWaiting(false);
    QString text = why;
    // A timed-out change has no confirmation from the server, so the message asks the user to
    // check before retrying.
    if (why == account::texts::TimedOut) text += QStringLiteral("\n服务器没有确认这次更改，请检查后再试。");
    showMessage(this, QMessageBox::Critical, QStringLiteral("错误"), text);
}

} // namespace ui
