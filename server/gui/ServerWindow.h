#pragma once

// The server's tray window: its state and counts, start and stop, and the reconnection interval.

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSystemTrayIcon;
class QMenu;
class ServerCore;
class ServerStatus;

// The window also opens the department administration ("部门管理"). All behaviour lives in ServerCore and
// the texts come from ServerStatus; this only shows them.
class ServerWindow : public QWidget {
    Q_OBJECT
public:
    explicit ServerWindow(ServerCore& core, QWidget* parent = nullptr);
    ~ServerWindow() override;

    // Replaces what "部门管理" opens (OrganisationAdminWindow by default), for tests.
    void setAdministrationOpener(std::function<void(QWidget*)> opener) {
        m_openAdministration = std::move(opener);
    }
    bool hasTray() const { return m_tray != nullptr; }

    // "启动" and "停止": the server's listening.
    void startServer();
    void stopServer();
    // "部门管理": the administration window, modal; the server keeps listening throughout.
    void openDepartmentAdmin();
    // "确定": checks and applies the reconnection interval, then the window makes way.
    void applyInterval();
    // "取消": the stored interval shown again, then the window makes way.
    void revertInterval();
    // Tray "打开 主窗口": the window shown and raised.
    void openWindow();
    // Tray "退出": stops the server and ends the program.
    void exitProgram();

    QLineEdit* intervalEdit() const { return m_intervalEdit; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showState(bool listening);
    void showLabels();
    void showCounts(int departments, int accounts, int online);
    void minimiseApplication();

    ServerCore& m_core;
    ServerStatus* m_status = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_kind = nullptr;
    QLabel* m_database = nullptr;
    QLabel* m_departmentCount = nullptr;
    QLabel* m_accountCount = nullptr;
    QLabel* m_onlineCount = nullptr;
    QLabel* m_port = nullptr;
    QLabel* m_services = nullptr;
    QLineEdit* m_intervalEdit = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_adminButton = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    bool m_quitting = false;
    std::function<void(QWidget*)> m_openAdministration;
};
