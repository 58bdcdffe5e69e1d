#pragma once

// The client's main window: the own presence, the work tabs, the program menu and the tray icon.
//
// It also carries the notice strip, the waiting-messages bar, the lost-connection bar and the
// login panel. It follows the session's signals and calls the session for every command; the
// session keeps the rules. Every work area (session, plans, departments, inbox, queries, reports,
// diary, notices, help) brings its own tabs and menu entries; this window puts them in place.

#include "client/ui/common/WorkTree.h"

#include <QList>
#include <QWidget>

class AlertQueue;
class ClientSession;
class ClientSettings;
class OrganisationModel;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
enum class BalloonIcon;
enum class SessionPhase;

namespace attachments {
class FileService;
}

namespace ui {
class AlertStack;
class NoticeArea;
class DepartmentTab;
class HelpMenu;
class PlansArea;
class DiaryArea;
class InboxArea;
class ItemOpeners;
class QueryArea;
class ReportArea;
class SessionMenu;
class TabStrip;
class WebPageTab;
class WorkArea;
} // namespace ui

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Node roles of the trees: the node kind, the record's ID and the image index.
    static constexpr int KindRole = ui::KindRole;
    static constexpr int IdRole = ui::IdRole;
    static constexpr int ImageRole = ui::ImageRole;

    MainWindow(ClientSettings* settings, OrganisationModel* org, ClientSession* session,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: logs in with the saved settings when they allow it, otherwise opens the login
    // dialog.
    void start();
    // Runs the login dialog and, on OK, starts the session with the choices made.
    void showLoginDialog();

    // "登录" / "取消登录": a new login, or the end of the one under way.
    void toggleConnection();
    // "打开主窗口" (also the tray icon and the hot keys): the window shown, raised and active.
    void bringToFront();
    // A double-click on the tray icon (also Ctrl+Alt+Z): the viewer on the oldest waiting
    // message, or the window when none waits.
    void openWaitingOrWindow();
    // The gauge under the tabs while a query's answer comes (plans, statistics, reports, diary,
    // notices): Current of Count, hidden at (0, 0).
    void showAnswerProgress(int current, int count);
    // "退出": logs out, keeps the window's place and ends the program.
    void exitProgram();
    // The own-state menu: one of the listed states, or a state typed in (the item "NS8").
    void chooseState(QAction* item);
    void chooseOtherState();

    // Presence display.
    void updateOwnPresence();
    // The node of an account in the department tree, if shown.
    QTreeWidgetItem* accountNode(int id) const;

    // Tray balloon, or a line in the window where there is no tray.
    void showBalloon(const QString& title, const QString& text, BalloonIcon icon, int seconds);
    QString lastBalloonText() const { return m_lastBalloon; }
    QString trayHint() const;
    int trayImage() const { return m_trayImage; }
    bool hasTray() const;
    // True once the program is on its way out (exit command, or close with "CLose" = "1").
    bool isEnding() const { return m_ending; }

    // An item of the own-state menu by its object name ("NS1" ... "NS9").
    QAction* stateItem(const QString& objectName) const;

    // The attachments service every window shares.
    attachments::FileService* files() const { return m_files; }

    int tabIndex(QWidget* page) const;
    bool isTabShown(QWidget* page) const;

    // Services the work areas share: how a plan or report is opened by id, and the alert queue.
    ui::ItemOpeners* itemOpeners() const { return m_openers; }
    AlertQueue* alerts() const { return m_alerts; }
    ui::AlertStack* alertStack() const { return m_alertStack; }
    // Received messages: the viewer, the history, the waiting count.
    ui::InboxArea* inboxArea() const { return m_inbox; }

    // Which of the running clients this one is (0 = the first); a window without a stored
    // position opens beside the windows of the ones before it. Set before the window is made.
    static void setPlacementSlot(int slot);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void buildTray();
    void connectSession();
    void placeWindow();
    // The smallest size at which every tab button can still be reached.
    void updateMinimumSize();
    // The line that says the connection is lost and when the next attempt is.
    void updateConnectionBar();
    void saveBounds();
    void endProgram();
    void showFileMenu();

    // Session phases on the controls.
    void onPhaseChanged(SessionPhase phase);
    void onLoggedIn();
    void onLoggedOut();
    void setOfflineMenus();

    void onWorkTreeNodeChanged(QTreeWidgetItem* current);
    void onAccountChanged(int id);
    // Departments or accounts changed on the server while online: the tree and the own rights.
    void onOrganisationChanged();
    void setTrayImage(int index);

    ClientSettings* m_settings;
    OrganisationModel* m_org;
    ClientSession* m_session;

    attachments::FileService* m_files = nullptr;
    // Shared services, made before the areas that use them.
    ui::ItemOpeners* m_openers = nullptr;
    AlertQueue* m_alerts = nullptr;
    ui::AlertStack* m_alertStack = nullptr;
    // The work areas, in the order their tabs and menu entries are composed.
    ui::SessionMenu* m_sessionMenu = nullptr;
    ui::DepartmentTab* m_departments = nullptr;
    ui::HelpMenu* m_helpMenu = nullptr;
    ui::PlansArea* m_plans = nullptr;
    ui::InboxArea* m_inbox = nullptr;
    ui::QueryArea* m_queries = nullptr;
    ui::ReportArea* m_reports = nullptr;
    ui::DiaryArea* m_diary = nullptr;
    ui::NoticeArea* m_notices = nullptr;
    QList<ui::WorkArea*> m_areas;

    // Controls and menus. Their object names are the ones tests find them by ("PageControl1",
    // "Gauge1", "N7", ...), kept as they were.
    QLabel* m_fileLabel = nullptr;
    QToolButton* m_fileMenuButton = nullptr;
    QLabel* m_ownStateImage = nullptr;
    QLabel* m_ownStateLabel = nullptr; // the own name, with the state when it fits
    QLabel* m_ownStateText = nullptr;  // the own state in words, beside the picture
    QWidget* m_connectionBar = nullptr;
    QLabel* m_connectionLabel = nullptr;
    QPushButton* m_reconnectButton = nullptr;
    QWidget* m_loginPanel = nullptr;
    QLabel* m_loginProgress = nullptr; // what the login under way is doing
    QLabel* m_cancelLoginLink = nullptr;
    QTabWidget* m_tabs = nullptr;
    ui::TabStrip* m_tabStrip = nullptr; // the captions of m_tabs, wrapped onto rows
    QTreeWidget* m_myWorkTree = nullptr;
    QTreeWidget* m_publishedTree = nullptr;
    ui::WebPageTab* m_webPage = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_balloonLabel = nullptr;
    QSystemTrayIcon* m_tray = nullptr;

    QMenu* m_fileMenu = nullptr;
    QAction* m_openAction = nullptr;           // "打开主窗口", while the window is hidden
    QAction* m_alertsAction = nullptr;         // "消息提示": alert pop-ups on or off
    QAction* m_sendMessageAction = nullptr;    // "消息发送"
    QAction* m_messageHistoryAction = nullptr; // "信息记录"
    QAction* m_assignPlanAction = nullptr;     // "工作提交"
    QAction* m_exitAction = nullptr;

    QMenu* m_stateMenu = nullptr;
    QActionGroup* m_stateGroup = nullptr;

    QTimer* m_balloonTimer = nullptr;
    QTimer* m_idleTimer = nullptr;
    qint64 m_lastInputMs = 0;
    QString m_lastBalloon;
    QString m_trayHint;
    int m_trayImage = 0;
    bool m_trayAnimating = false; // message flash (alerts)
    bool m_ending = false;
    bool m_boundsSaved = false;
};
