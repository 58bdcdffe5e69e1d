#pragma once

// The login dialog: login name, password, "保存密码", and the way to the settings dialog.

#include <QDialog>

#include <functional>

class ClientSession;
class ClientSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Creating the dialog checks the stored server settings once, as the settings dialog's "确定"
    // would (a missing server address is reported right away).
    LoginDialog(ClientSettings* settings, ClientSession* session, QWidget* parent = nullptr);

    // The password field takes at most this many GBK bytes before further keys are refused.
    static constexpr int MaxPasswordBytes = 20;

    // "登录": checks the fields; closes with OK when a server is known, otherwise asks for one.
    void requestLogin();
    // "系统设置": the settings dialog, unless one is open.
    void openSettings();
    // "取消": the program ends (the caller sees cancelled()).
    void cancelLogin();
    bool cancelled() const { return m_cancelled; }

    // The login name shown at opening; with one, the password field takes the focus.
    void presetLoginName(const QString& name);

    // What "登录" does once the fields pass their checks; without it the dialog closes with OK.
    // With it the dialog stays open while the login runs, and its owner closes it (accept) once
    // the session is Online or says why not (showRefusal).
    void setSubmit(std::function<void()> submit) { m_submit = std::move(submit); }
    // "正在登录..." in the dialog, "登录" unavailable until the attempt ends.
    void showLoginProgress();
    // The reason the login did not succeed, inside the dialog; "登录" is offered again.
    void showRefusal(const QString& reason);
    QString resultText() const;

    QString loginName() const;
    QString password() const;
    QString loginState() const;
    bool savePassword() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Controls; tests find them by their object names ("EDUserName", "BTOK", ...).
    QLineEdit* m_loginNameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QComboBox* m_stateCombo = nullptr;
    QCheckBox* m_savePasswordCheck = nullptr;
    QLabel* m_noSecretStoreNote = nullptr;
    QLabel* m_resultLabel = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

    void buildLayout();
    // True when the key must be dropped (the field is already past the limit).
    bool dropPasswordKey(QKeyEvent* key);
    // The fields passed: on to the owner's login, or closed with OK.
    void submit();
    void setResult(const QString& text, bool refusal);

    ClientSettings* m_settings;
    ClientSession* m_session;
    bool m_cancelled = false;
    std::function<void()> m_submit;
};
