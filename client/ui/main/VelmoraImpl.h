#pragma once

// The main window: the own presence, the tabs with the work trees and the department tree, the
// notice strip, the tray icon with its menu, and the login panel. It follows the session's
// signals and calls the session for every command; the session keeps the rules.

#include <QHash>
#include <QPointer>
#include <QWidget>

class ClientSession;
class ClientSettings;
class OrganisationModel;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
enum class BalloonIcon;
enum class SessionPhase;

namespace ui {
class TabStrip;
class WebPageTab;
} // namespace ui

// The kind of tree a view is built as.
enum TViewStyle { vsTree, vsWait, vsOver };

class TFMain : public QWidget {
    Q_OBJECT
public:
    // Node roles of the trees: the node kind, the record's ID and the image index.
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int IdRole = Qt::UserRole + 2;
    static constexpr int ImageRole = Qt::UserRole + 3;

    TFMain(ClientSettings* settings, OrganisationModel* org, ClientSession* session,
           QWidget* parent = nullptr);
    ~TFMain() override;

    // Start-up: logs in with the saved settings when they allow it, otherwise opens the login
    // dialog.
    void start();
    // Runs the login dialog and, on OK, starts the session with the choices made.
    void Login();

    // Menu commands.
    void MConnectClick();
    void MDisconnectClick();
    void MConnectSetClick();
    void MOpenClick();
    void MExitClick();
    void MOfflineClick(QAction* item);
    void MOtherClick();

    // Presence display.
    void UpdateMyState();
    void GetListViewData(QTreeWidget* view, TViewStyle style);
    void UpdateListViewStates(QTreeWidgetItem* node);
    QTreeWidgetItem* employeeNode(int id) const { return m_employeeNodes.value(id); }

    // Tray balloon, or a line in the window where there is no tray.
    void showBalloon(const QString& title, const QString& text, BalloonIcon icon, int seconds);
    QString lastBalloonText() const { return m_lastBalloon; }
    QString trayHint() const;
    int trayImage() const { return m_trayImage; }
    bool hasTray() const;
    // True once the program is on its way out (exit command, or close with "CLose" = "1").
    bool isEnding() const { return m_ending; }

    // Controls and menus, named as the rest of the client refers to them.
    QLabel* LblFile = nullptr;
    QToolButton* BtnFileMenu = nullptr;
    QLabel* ImgMyState = nullptr;
    QLabel* LblMyState = nullptr;
    QWidget* PBLogin = nullptr;
    QLabel* LblLoging = nullptr;
    QLabel* LblCancelLogin = nullptr;
    QTabWidget* PageControl1 = nullptr;
    ui::TabStrip* TabStrip1 = nullptr; // the captions of PageControl1, wrapped onto rows
    QTreeWidget* TrevUserList = nullptr;
    QTreeWidget* trOver = nullptr;
    QTreeWidget* MMySendTV = nullptr;
    QTreeWidget* tvLog = nullptr;
    QTreeWidget* tvWork = nullptr;
    QTreeWidget* stBoard = nullptr;
    ui::WebPageTab* WebBrowser1 = nullptr;
    QProgressBar* Gauge1 = nullptr;
    QLabel* LblBalloon = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;

    QMenu* PopFile = nullptr;
    QAction* MOpen = nullptr;
    QAction* MConnect = nullptr;
    QAction* MConnectSet = nullptr;
    QAction* MDisconnect = nullptr;
    QAction* N18 = nullptr;
    QAction* N2 = nullptr;
    QAction* C1 = nullptr;
    QAction* NHintCheck = nullptr;
    QAction* N11 = nullptr;
    QAction* N24 = nullptr;
    QAction* N7 = nullptr;
    QAction* MBorad = nullptr;
    QAction* N1 = nullptr;
    QAction* N5 = nullptr;
    QAction* N12 = nullptr;
    QAction* N13 = nullptr;
    QAction* N9 = nullptr;
    QAction* N10 = nullptr;
    QAction* N26 = nullptr;
    QAction* N27 = nullptr;
    QAction* MExit = nullptr;

    QMenu* PpMenuStates = nullptr;
    QActionGroup* StateGroup = nullptr;
    QAction* stateItem(const QString& objectName) const;

    int tabIndex(QWidget* page) const;
    bool isTabShown(QWidget* page) const;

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
    void saveBounds();
    void endProgram();
    void showFileMenu();

    // Session phases on the controls.
    void onPhaseChanged(SessionPhase phase);
    void ClientLogin();
    void ClientLogout();
    void setOfflineMenus();

    // Trees.
    QTreeWidgetItem* addTreeNode(QTreeWidget* view, QTreeWidgetItem* parent, const QString& text, int kind,
                                 int id, int image);
    void clearTree(QTreeWidget* view);
    void TrevUserListChange(QTreeWidgetItem* current);
    void onItemExpandedChanged(QTreeWidgetItem* item);
    void ProcessEmployeeChanged(int id);
    void setTrayImage(int index);

    ClientSettings* m_settings;
    OrganisationModel* m_org;
    ClientSession* m_session;
    QHash<int, QTreeWidgetItem*> m_employeeNodes;
    QHash<int, QTreeWidgetItem*> m_branchNodes;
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
