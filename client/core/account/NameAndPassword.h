#pragma once

// Changing the own display name and login password through the server. The checks come first
// (the old password against the one this session logged in with, the new one twice, the name by
// the rules the server applies); then one request goes out and the answer is awaited on a timer,
// without a nested event loop and without touching the own record meanwhile. A successful change
// updates the password the session logs in with and the remembered one.

#include <QObject>
#include <QString>

#include <functional>

class ClientSession;
class QTimer;

namespace account {

struct ChangeRequest {
    QString name;
    QString oldPassword;
    QString newPassword;
    QString repeated;
    // All three password boxes blank: only the name changes.
    bool nameOnly() const;
};

inline constexpr int NameBytes = 40;     // TCBChangeNameAndPassword.Name
inline constexpr int PasswordBytes = 20; // TCBChangeNameAndPassword.Password
inline constexpr int AnswerWaitMs = 6000;

namespace texts {
inline const QString NameEmpty = QStringLiteral("呢称不能为空！");
inline const QString OldPasswordWrong = QStringLiteral("原密码输入错误！");
inline const QString PasswordEmpty = QStringLiteral("密码不能为空！");
inline const QString PasswordsDiffer = QStringLiteral("两次输入的密码不一致！");
inline const QString Failed = QStringLiteral("更改呢称/密码失败！");
inline const QString Succeeded = QStringLiteral("更改呢称/密码成功！");
inline const QString TimedOut = QStringLiteral("更改呢称/密码失败（超时）！");
inline const QString Updating = QStringLiteral("正在更新...");
} // namespace texts

// The first problem of a request, empty when it may be sent. `loginPassword` is the password
// the session logged in with; `takenBy` tells whether another account already has a name.
QString requestProblem(const ChangeRequest& request, const QString& loginPassword,
                       const std::function<bool(const QString&)>& nameTaken);

class NameAndPasswordChange : public QObject {
    Q_OBJECT
public:
    explicit NameAndPasswordChange(ClientSession* session, QObject* parent = nullptr);

    // Checks and sends. False with *problem set when a check fails or the request could not be
    // written; then nothing waits.
    bool start(const ChangeRequest& request, QString* problem);
    bool waiting() const;
    void setAnswerWaitMs(int ms) { m_waitMs = ms; }

signals:
    // The server took the change. rememberFailed: the new password could not be put in the
    // secret store (the old one was removed from it).
    void succeeded(bool rememberFailed);
    // No answer in time or the session ended; the text says so.
    void failed(const QString& why);

private:
    void onRecord(uint8_t code, const QByteArray& record);
    void finish();

    ClientSession* m_session;
    QTimer* m_timer;
    int m_waitMs = AnswerWaitMs;
    QString m_name;
    QString m_password;
    int m_me = 0;
};

} // namespace account
