#pragma once

// "更改密码": changes the own display name and login password.
//
// The checks and the wait for the server's answer are account::NameAndPasswordChange's; this
// window shows the boxes and the outcome. It is modeless, one at a time, and stays responsive
// while the answer is awaited.

#include <QWidget>

class ClientSession;
class QLabel;
class QLineEdit;
class QPushButton;

namespace account {
class NameAndPasswordChange;
}

namespace ui {

class NameAndPasswordWindow : public QWidget {
    Q_OBJECT
public:
    explicit NameAndPasswordWindow(ClientSession* session, QWidget* parent = nullptr);
    ~NameAndPasswordWindow() override;

    // Opens the window, or brings the open one forward.
    static NameAndPasswordWindow* open(ClientSession* session);
    static NameAndPasswordWindow* openInstance();

    // "更新".
    void submitChange();
    account::NameAndPasswordChange* change() const { return m_change; }

private:
    void onSucceeded(bool rememberFailed);
    void onFailed(const QString& why);
    void setWaiting(bool waiting);

    ClientSession* m_session;
    account::NameAndPasswordChange* m_change;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_oldPasswordEdit = nullptr;
    QLineEdit* m_newPasswordEdit = nullptr;
    QLineEdit* m_repeatEdit = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_updateButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace ui
