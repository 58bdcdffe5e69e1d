#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSystemTrayIcon;
class QMenu;
class ServerCore;
class ServerStatus;

// The server's tray window: state, counters, start/stop, the reconnection interval and the
// department administration. All behaviour lives in ServerCore and the texts come from
// ServerStatus; this only shows them.
class ServerWindow : public QWidget {
    Q_OBJECT
public:
    explicit ServerWindow(ServerCore& core, QWidget* parent = nullptr);
    ~ServerWindow() override;

    // Replaces what "部门管理" opens (OrganisationAdminWindow by default), for tests; the server restarts
    // afterwards.
    void setAdministrationOpener(std::function<void(QWidget*)> opener) {
        m_openAdministration = std::move(opener);
    }
    bool hasTray() const { return m_tray != nullptr; }

    // Handlers named after the controls.
    void BTStartClick();
    void BTStopClick();
    void BTDeptClick();
    void BTOKClick();
    void BTCancelClick();
    void N1Click(); // tray "打开 主窗口"
    void N2Click(); // tray "退出"

    QLineEdit* intervalEdit() const { return m_interval; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showState(bool listening);
    void showLabels();
    void showCounts(int branches, int employees, int online);
    void minimiseApplication();

    ServerCore& m_core;
    ServerStatus* m_status = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_kind = nullptr;
    QLabel* m_database = nullptr;
    QLabel* m_branches = nullptr;
    QLabel* m_employees = nullptr;
    QLabel* m_online = nullptr;
    QLabel* m_port = nullptr;
    QLabel* m_services = nullptr;
    QLineEdit* m_interval = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_dept = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    bool m_quitting = false;
    std::function<void(QWidget*)> m_openAdministration;
};
