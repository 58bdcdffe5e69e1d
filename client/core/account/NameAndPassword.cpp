/*
 * Checks a request to change the own name and password locally, then sends one change record
 * through the session and waits for the server's confirmation on a single-shot timer. start runs
 * requestProblem with a name-taken check over the organisation's other employees, sends the
 * record, and remembers the own id, the trimmed name and the new password. onRecord accepts only a
 * confirmation that matches these, then updates the stored password and emits succeeded. A
 * timeout, or a logout while waiting, emits failed instead; finish stops the timer and clears the
 * held password in each of these cases.
 */
#include "client/core/account/NameAndPassword.h"

#include "client/core/ClientSettings.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "common/ShortString.h"

#include <QTimer>

namespace account {

bool ChangeRequest::nameOnly() const {
    // Boxes holding only whitespace count as blank, since every password check below compares
    // trimmed text.
    return oldPassword.trimmed().isEmpty() && newPassword.trimmed().isEmpty() && repeated.trimmed().isEmpty();
}

QString requestProblem(const ChangeRequest& r, const QString& loginPassword,
                       const std::function<bool(const QString&)>& nameTaken) {
    const QString name = r.name.trimmed();
    if (name.isEmpty()) return texts::NameEmpty;
    // The server's rules for names, said here instead of a change that never comes back.
    for (const QChar c : name) {
        // Control, format, line-separator and paragraph-separator characters anywhere in the name
        // reject it; ordinary spaces inside the name pass.
        const QChar::Category k = c.category();
        if (k == QChar::Other_Control || k == QChar::Other_Format || k == QChar::Separator_Line ||
            k == QChar::Separator_Paragraph)
            return QStringLiteral("呢称不能含有控制字符！");
    }
    // The limit counts the bytes gbk::encode produces, not characters, so the request fits the
    // record's name field.
    if (gbk::encode(name).size() > NameBytes) return QStringLiteral("呢称不能超过 %1 字节！").arg(NameBytes);
    if (nameTaken && nameTaken(name)) return QStringLiteral("呢称“%1”已被其他用户使用！").arg(name);
    // A name-only request skips all the password checks below, so renaming needs no old password.
    if (r.nameOnly()) return {};
    if (r.oldPassword.trimmed() != loginPassword) return texts::OldPasswordWrong;
    if (r.newPassword.trimmed().isEmpty()) return texts::PasswordEmpty;
    if (r.repeated.trimmed() != r.newPassword.trimmed()) return texts::PasswordsDiffer;
    if (gbk::encode(r.newPassword.trimmed()).size() > PasswordBytes)
        return QStringLiteral("密码不能超过 %1 字节！").arg(PasswordBytes);
    return {};
}

NameAndPasswordChange::NameAndPasswordChange(ClientSession* session, QObject* parent)
    : QObject(parent), m_session(session), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    // On timeout, finish runs before failed is emitted, so a handler that checks waiting() or
    // starts a new request sees nothing pending.
    connect(m_timer, &QTimer::timeout, this, [this] {
        finish();
        emit failed(texts::TimedOut);
    });
    connect(m_session, &ClientSession::recordReceived, this, &NameAndPasswordChange::onRecord);
    connect(m_session, &ClientSession::loggedOut, this, [this] {
        // A logout while no request is pending is ignored.
        if (!waiting()) return;
        finish();
        emit failed(texts::Failed);
    });
}

bool NameAndPasswordChange::waiting() const {
    return m_timer->isActive();
}

bool NameAndPasswordChange::start(const ChangeRequest& r, QString* problem) {
    const Employee* me = m_session->organisation()->me();
    if (!me || !m_session->isOnline()) {
        *problem = texts::Failed;
        return false;
    }
    const OrganisationModel* org = m_session->organisation();
    const int myId = me->ID;
    // The own employee is excluded, so keeping one's current name is not reported as taken.
    auto taken = [org, myId](const QString& name) {
        for (const Employee& e : org->employees())
            if (e.ID != myId && OrganisationModel::employeeName(e) == name) return true;
        return false;
    };
    if (const QString why = requestProblem(r, m_session->settings()->Password, taken); !why.isEmpty()) {
        *problem = why;
        return false;
    }
    TCBChangeNameAndPassword rec{};
    rec.ID = myId;
    rec.Name = r.name.trimmed();
    // An empty Password in the record stands for a name-only change.
    rec.Password = r.nameOnly() ? QString() : r.newPassword.trimmed();
    if (!m_session->send<skChangeNameAndPassword>(rec)) {
        *problem = texts::Failed;
        return false;
    }
    m_me = myId;
    m_name = r.name.trimmed();
    m_password = r.nameOnly() ? QString() : r.newPassword.trimmed();
    // waiting() is this timer being active, so the request counts as pending from here until
    // finish.
    m_timer->start(m_waitMs);
    return true;
}

void NameAndPasswordChange::finish() {
    m_timer->stop();
    m_password.clear();
}

void NameAndPasswordChange::onRecord(uint8_t code, const QByteArray& record) {
    if (code != skNameAndPasswordChanged || !waiting()) return;
    const TCBNameAndPasswordChanged answer = decodeFromServer<skNameAndPasswordChanged>(record);
    // A confirmation for another id or another name is not the answer to this request, and the
    // wait goes on.
    if (answer.ID != m_me || answer.Name.toString() != m_name) return;
    bool rememberFailed = false;
    if (!m_password.isEmpty()) {
        ClientSettings* s = m_session->settings();
        // When the password is remembered, the new one goes through storeLoginChoice and a failure
        // there is passed to succeeded; otherwise only the settings' Password is replaced.
        if (s->SavePass)
            rememberFailed = !s->storeLoginChoice(s->LoginName, m_password, true, s->LoginState);
        else
            s->Password = m_password;
    }
    finish();
    emit succeeded(rememberFailed);
}

} // namespace account
