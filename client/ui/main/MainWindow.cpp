/*
 * Builds and runs the client's narrow main window: a top bar with the program menu, the
 * own-presence bar, a lost-connection bar, the inbox's waiting bar, a login panel, tabs gathered
 * from the work areas plus a web page tab, the notice strip, a thin progress gauge and an
 * in-window balloon label. The constructor creates the shared file service, item openers and alert
 * queue and hands them to the work areas, and only then builds the layout, menus and tray, because
 * those read the areas' tabs and menu entries. After that, session and organisation signals drive
 * the window's state. An application-wide event filter records input time for idle reports and
 * turns clicks on the file and own-state labels into menus. Closing hides the window to the tray
 * or minimises it, unless the program is ending; ending logs out, saves the bounds once and queues
 * the quit.
 */
#include "client/ui/main/MainWindow.h"

#include "client/core/ClientHelpers.h"
#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/WindowPlacement.h"
#include "client/core/alerts/AlertQueue.h"
#include "client/core/attachments/FileService.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/queries/PlanQueries.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/alerts/AlertStack.h"
#include "client/ui/common/ItemOpeners.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/common/TreeIcons.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/common/WorkArea.h"
#include "client/ui/desktop/GlobalHotKeys.h"
#include "client/ui/diary/DiaryArea.h"
#include "client/ui/discovery/FindServerDialog.h"
#include "client/ui/help/HelpMenu.h"
#include "client/ui/inbox/InboxArea.h"
#include "client/ui/main/TabStrip.h"
#include "client/ui/main/WebPageTab.h"
#include "client/ui/messages/MessageComposer.h"
#include "client/ui/notices/NoticeArea.h"
#include "client/ui/organisation/DepartmentTab.h"
#include "client/ui/plans/PlansArea.h"
#include "client/ui/queries/QueryArea.h"
#include "client/ui/reports/ReportArea.h"
#include "client/ui/session/LoginDialog.h"
#include "client/ui/session/SessionMenu.h"
#include "client/ui/session/SettingsDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace ClientTexts;

namespace {
// The default width and height, passed to the default placement; placeWindow caps the height at
// the work area's height minus 40.
constexpr int kDefaultWidth = 216;
constexpr int kDefaultHeight = 660;
// Every 10 seconds the idle timer tells the session how many whole seconds have passed since the
// last input.
constexpr int kIdleCheckMs = 10000;
constexpr int kMinPageHeight = 120; // what stays of the current tab's page at the minimum size
// Shared by every window in this file's scope; placeWindow reads it inside the constructor, so a
// slot set afterwards has no effect on that window's position.
int s_placementSlot = 0;

// Only the accessible name is set; the visible text stays as it was.
void nameAfterCaption(QWidget* w, const QString& caption) {
    w->setAccessibleName(caption);
}
} // namespace

void MainWindow::setPlacementSlot(int slot) {
    // Negative slots fall back to 0, the first client's default spot.
    s_placementSlot = qMax(0, slot);
}

MainWindow::MainWindow(ClientSettings* settings, OrganisationModel* org, ClientSession* session,
                       QWidget* parent)
    : QWidget(parent), m_settings(settings), m_org(org), m_session(session) {
    setObjectName(QStringLiteral("MainWindow"));
    // An empty title from the session falls back to the product title.
    setWindowTitle(m_session->applicationTitle().isEmpty() ? ProductTitle : m_session->applicationTitle());
    setWindowIcon(ui::trayIcon(ui::TrayOnline));
    // The file service is created and attached first because the plans, inbox, reports, diary and
    // notice areas, as well as the composer lambdas, all receive it.
    m_files = new attachments::FileService(this);
    m_files->attach(m_session);
    m_openers = new ui::ItemOpeners(this);
    m_alerts = new AlertQueue(m_settings, nullptr, this);
    m_alertStack = new ui::AlertStack(m_alerts, m_settings, m_openers, this);
    m_sessionMenu = new ui::SessionMenu(m_settings, m_session, this);
    m_departments = new ui::DepartmentTab(m_org, m_session, this);
    m_helpMenu = new ui::HelpMenu(m_settings, m_session, this);
    m_plans = new ui::PlansArea(m_settings, m_org, m_session, m_departments, this);
    // The plans area is constructed without these services and gets them here, before any tab or
    // menu is built from it.
    m_plans->useServices(m_openers, m_alerts, m_files);
    // The summary of many plan alerts opens "我的工作".
    m_alertStack->setPlanTreeOpener([this] {
        // The window is shown first so that the tab switch below is visible even when the window
        // was hidden to the tray.
        bringToFront();
        m_tabs->setCurrentIndex(tabIndex(m_plans->myWorkPage()));
    });
    connect(m_departments, &ui::DepartmentTab::sendMessageTo, this,
            [this](int id) { ui::MessageComposer::open(m_org, m_session, m_files, id); });
    m_inbox = new ui::InboxArea(m_settings, m_org, m_session, m_openers, this);
    m_inbox->setFileService(m_files);
    m_inbox->setComposer([this](int id) { ui::MessageComposer::open(m_org, m_session, m_files, id); });
    m_queries = new ui::QueryArea(m_session, m_openers, this);
    m_reports = new ui::ReportArea(m_org, m_session, m_files, this);
    m_diary = new ui::DiaryArea(m_org, m_session, m_files, this);
    m_notices = new ui::NoticeArea(m_org, m_session, m_files, this);
    // Report items opened anywhere through the shared openers are routed to the reports area; the
    // opener can only be registered once m_reports exists.
    m_openers->setOpener(ui::ItemKind::Report, [this](int id) { m_reports->requestReport(id); });
    // This order sets both the tab order in buildLayout and the order of each menu section's
    // entries in buildMenus, so both must run after it.
    m_areas = {m_sessionMenu, m_plans, m_departments, m_inbox,   m_queries,
               m_reports,     m_diary, m_notices,     m_helpMenu};
    buildLayout();
    // Every query's answer moves the gauge while it comes.
    connect(m_queries->queries(), &PlanQueries::progress, this, &MainWindow::showAnswerProgress);
    for (ui::WorkListArea* area : std::initializer_list<ui::WorkListArea*>{m_reports, m_diary, m_notices})
        connect(area, &ui::WorkListArea::answerProgress, this, &MainWindow::showAnswerProgress);
    // The menus must exist before buildTray, which uses m_fileMenu as the tray's context menu, and
    // before any bringToFront, which touches m_openAction.
    buildMenus();
    buildTray();
    connectSession();
    // Placement comes after the layout because updateMinimumSize measures the tab strip and the
    // root layout.
    placeWindow();
    setOfflineMenus();
    // The window's initial state is taken from the session's current phase, since no phaseChanged
    // signal has arrived yet.
    onPhaseChanged(m_session->phase());
    updateOwnPresence();
    // Every input of the application counts as activity (idle time, end of an automatic away),
    // and the file label and own-state label act as buttons.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // The filter is removed before anything else, so that no event reaches this half-destroyed
    // window.
    qApp->removeEventFilter(this);
    // Does nothing if endProgram has already saved the bounds.
    saveBounds();
    // The tray icon is hidden so that it does not stay behind in the tray after the window is
    // gone.
    if (m_tray) m_tray->hide();
}

// ---------------------------------------------------------------- layout

void MainWindow::buildLayout() {
    auto* root = new QVBoxLayout(this);
    // No margins or spacing, so the coloured bars join edge to edge.
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar: "文件" opens the program's menu just below it.
    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("TopBar"));
    top->setStyleSheet(QStringLiteral("#TopBar { background: #2f6db5; } #TopBar QLabel { color: white; }"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 3, 6, 3);
    // The label acts as a button through eventFilter: a left press on it opens the file menu.
    m_fileLabel = new QLabel(QStringLiteral("文件"));
    m_fileLabel->setObjectName(QStringLiteral("LblFile"));
    m_fileLabel->setCursor(Qt::PointingHandCursor);
    m_fileMenuButton = new QToolButton;
    m_fileMenuButton->setObjectName(QStringLiteral("BtnFileMenu"));
    m_fileMenuButton->setArrowType(Qt::DownArrow);
    m_fileMenuButton->setAutoRaise(true);
    m_fileMenuButton->setFixedSize(16, 16);
    // The arrow button has no text of its own, so it takes the label's caption as its accessible
    // name.
    nameAfterCaption(m_fileMenuButton, m_fileLabel->text());
    m_fileMenuButton->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; }"));
    topLayout->addWidget(m_fileLabel);
    topLayout->addWidget(m_fileMenuButton);
    topLayout->addStretch(1);
    root->addWidget(top);

    // Own presence.
    auto* me = new QWidget;
    me->setObjectName(QStringLiteral("MyStateBar"));
    me->setStyleSheet(
        QStringLiteral("#MyStateBar { background: #e8f0fb; border-bottom: 1px solid #b8cce8; }"));
    auto* meLayout = new QHBoxLayout(me);
    meLayout->setContentsMargins(6, 6, 6, 6);
    // A left press on the picture, the name or the state text opens the state menu, but only while
    // online with a known own account.
    m_ownStateImage = new QLabel;
    m_ownStateImage->setObjectName(QStringLiteral("ImgMyState"));
    m_ownStateImage->setFixedSize(24, 24);
    m_ownStateImage->setCursor(Qt::PointingHandCursor);
    m_ownStateLabel = new QLabel;
    m_ownStateLabel->setObjectName(QStringLiteral("LblMyState"));
    // Plain text, so that names coming from the server are never read as rich text.
    m_ownStateLabel->setTextFormat(Qt::PlainText);
    m_ownStateLabel->setCursor(Qt::PointingHandCursor);
    m_ownStateLabel->setMinimumWidth(20);
    // Ignoring the horizontal size hint lets the window shrink below the length of the name, down
    // to the 20-pixel minimum.
    m_ownStateLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_ownStateLabel->setToolTip(QStringLiteral("更改我的状态"));
    QFont bold = m_ownStateLabel->font();
    bold.setBold(true);
    m_ownStateLabel->setFont(bold);
    // The state in words under the name, so it does not rest on the picture's colour alone.
    m_ownStateText = new QLabel;
    m_ownStateText->setObjectName(QStringLiteral("LblMyStateText"));
    m_ownStateText->setTextFormat(Qt::PlainText);
    m_ownStateText->setCursor(Qt::PointingHandCursor);
    m_ownStateText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_ownStateText->setStyleSheet(QStringLiteral("color: #1e5aa8;"));
    // Hidden until the own-presence update fills it.
    m_ownStateText->hide();
    auto* nameAndState = new QVBoxLayout;
    nameAndState->setContentsMargins(0, 0, 0, 0);
    nameAndState->setSpacing(0);
    nameAndState->addWidget(m_ownStateLabel);
    nameAndState->addWidget(m_ownStateText);
    meLayout->addWidget(m_ownStateImage);
    meLayout->addLayout(nameAndState, 1);
    root->addWidget(me);

    // The lost connection: what happened, when the next attempt is, and a way to try now.
    m_connectionBar = new QWidget;
    m_connectionBar->setObjectName(QStringLiteral("ConnectionBar"));
    m_connectionBar->setStyleSheet(
        QStringLiteral("#ConnectionBar { background: #fde4e1; border-bottom: 1px solid #e0a090; }"));
    auto* connectionLayout = new QVBoxLayout(m_connectionBar);
    connectionLayout->setContentsMargins(6, 4, 6, 4);
    connectionLayout->setSpacing(4);
    m_connectionLabel = new QLabel;
    m_connectionLabel->setObjectName(QStringLiteral("LblConnection"));
    m_connectionLabel->setTextFormat(Qt::PlainText);
    m_connectionLabel->setWordWrap(true);
    m_reconnectButton = new QPushButton(ReconnectNow);
    m_reconnectButton->setObjectName(QStringLiteral("BtnReconnectNow"));
    nameAfterCaption(m_reconnectButton, ReconnectNow);
    // Asks the session for an immediate attempt; the button is only visible while the phase is
    // Offline (updateConnectionBar).
    connect(m_reconnectButton, &QPushButton::clicked, this, [this] { m_session->reconnectNow(); });
    connectionLayout->addWidget(m_connectionLabel);
    connectionLayout->addWidget(m_reconnectButton, 0, Qt::AlignLeft);
    // Hidden until updateConnectionBar gets non-empty status text.
    m_connectionBar->hide();
    root->addWidget(m_connectionBar);
    // The inbox owns the waiting bar; it is placed between the connection bar and the login panel.
    root->addWidget(m_inbox->waitingBar()); // "N 条新消息", opens the viewer

    // Login panel, shown while connecting.
    m_loginPanel = new QWidget;
    m_loginPanel->setObjectName(QStringLiteral("PBLogin"));
    auto* loginLayout = new QVBoxLayout(m_loginPanel);
    loginLayout->setContentsMargins(8, 16, 8, 16);
    m_loginProgress = new QLabel;
    m_loginProgress->setObjectName(QStringLiteral("LblLoging"));
    m_loginProgress->setAlignment(Qt::AlignCenter);
    m_loginProgress->setTextFormat(Qt::PlainText);
    // The href is only a marker: any activation of the link toggles the connection, whatever the
    // link says.
    m_cancelLoginLink = new QLabel(QStringLiteral("<a href=\"#cancel\">%1</a>").arg(LinkCancelLogin));
    m_cancelLoginLink->setObjectName(QStringLiteral("LblCancelLogin"));
    m_cancelLoginLink->setAlignment(Qt::AlignCenter);
    m_cancelLoginLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // When the session's toggle returns true, toggleConnection also shows the login dialog.
    connect(m_cancelLoginLink, &QLabel::linkActivated, this, [this] { toggleConnection(); });
    loginLayout->addWidget(m_loginProgress);
    loginLayout->addWidget(m_cancelLoginLink);
    root->addWidget(m_loginPanel);

    // Tabs.
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_tabs->setDocumentMode(true);
    // The trees belong to the plans area; they are kept here for the change and expand handlers
    // below and for tab lookups.
    m_myWorkTree = m_plans->myWorkTree();
    m_publishedTree = m_plans->publishedTree();
    m_webPage = new ui::WebPageTab;
    m_webPage->setObjectName(QStringLiteral("WebBrowser1"));
    // The areas' tabs ("我的工作", "我发布的工作", "部门工作"), then the server's web page.
    for (const ui::WorkArea* area : m_areas)
        for (const ui::WorkTab& tab : area->tabs())
            m_tabs->addTab(tab.page, tab.caption);
    // The web page tab always comes after all of the areas' tabs.
    m_tabs->addTab(m_webPage, QStringLiteral("网签"));
    m_tabStrip = new ui::TabStrip(m_tabs);
    m_tabStrip->setObjectName(QStringLiteral("TabStrip1"));
    // Both tabs start hidden; tabIndex finds the tab whose page is, or contains, the given widget.
    m_tabStrip->setTabVisible(tabIndex(m_publishedTree), false);
    m_tabStrip->setTabVisible(tabIndex(m_departments->page()), false);
    // Each tab button gets its own text as its accessible name; indexes without a button are
    // skipped.
    for (int i = 0; i < m_tabs->count(); ++i)
        if (QToolButton* b = m_tabStrip->button(i)) nameAfterCaption(b, b->text());
    root->addWidget(m_tabStrip);
    // Stretch 1 gives the tab pages all the height left over by the fixed bars.
    root->addWidget(m_tabs, 1);

    // Both trees share the same handlers; expanding or collapsing a node only swaps that node's
    // folder image.
    for (QTreeWidget* tree : {m_myWorkTree, m_publishedTree}) {
        connect(tree, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* current) { onWorkTreeNodeChanged(current); });
        connect(tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* i) { ui::updateFolderImage(i); });
        connect(tree, &QTreeWidget::itemCollapsed, this,
                [](QTreeWidgetItem* i) { ui::updateFolderImage(i); });
    }

    // Notice strip under the tabs.
    root->addWidget(m_notices->strip());

    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("Gauge1"));
    m_progressBar->setTextVisible(false);
    // A 4-pixel gauge with no text, hidden until progress arrives from queries, work lists or file
    // transfers.
    m_progressBar->setFixedHeight(4);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->hide();
    root->addWidget(m_progressBar);
    // Every attachment transfer shows here; its end is told in a balloon.
    connect(m_files, &attachments::FileService::progress, this, [this](int, qint64 done, qint64 total) {
        // With an unknown total (0 or less) the range becomes 0..0, which shows a busy indicator
        // instead of a value.
        m_progressBar->setRange(0, total > 0 ? 1000 : 0);
        // Progress is in tenths of a percent: 750 of 1000 bytes gives 750; done is capped at
        // total, so a 1100-byte overrun still shows 1000; the product is computed in qint64.
        if (total > 0) m_progressBar->setValue(int(qMin(done, total) * 1000 / total));
        m_progressBar->show();
    });
    connect(m_files, &attachments::FileService::finished, this, [this](const attachments::Result& r) {
        // The gauge is hidden and reset on every end, but the done balloon is only shown when the
        // transfer succeeded.
        m_progressBar->hide();
        m_progressBar->setValue(0);
        if (r.ok) showBalloon(attachments::texts::DoneTitle, attachments::texts::Done, BalloonIcon::Info, 10);
    });

    // The in-window balloon, used by showBalloon whenever the tray cannot show messages.
    m_balloonLabel = new QLabel;
    m_balloonLabel->setObjectName(QStringLiteral("LblBalloon"));
    m_balloonLabel->setTextFormat(Qt::PlainText);
    m_balloonLabel->setWordWrap(true);
    m_balloonLabel->setContentsMargins(6, 4, 6, 4);
    m_balloonLabel->setStyleSheet(QStringLiteral("background: #fff8d8; border-top: 1px solid #e0d090;"));
    m_balloonLabel->hide();
    root->addWidget(m_balloonLabel);
    m_balloonTimer = new QTimer(this);
    // Single shot: each showBalloon restarts it, so the label stays for the latest balloon's full
    // time.
    m_balloonTimer->setSingleShot(true);
    connect(m_balloonTimer, &QTimer::timeout, m_balloonLabel, &QLabel::hide);

    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(kIdleCheckMs);
    // Idle time is counted from when the layout is built until the first input arrives.
    m_lastInputMs = QDateTime::currentMSecsSinceEpoch();
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        // For example, with the last input 35.4 seconds ago, 35 is reported; eventFilter resets
        // m_lastInputMs.
        m_session->reportIdleSeconds(int((QDateTime::currentMSecsSinceEpoch() - m_lastInputMs) / 1000));
    });
    m_idleTimer->start();
}

void MainWindow::buildMenus() {
    m_fileMenu = new QMenu(this);
    m_fileMenu->setObjectName(QStringLiteral("PopFile"));
    auto add = [this](const char* name, const QString& caption) {
        QAction* a = m_fileMenu->addAction(caption);
        // The object name is taken as Latin-1, so only ASCII names are passed here.
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // Each section ends with the work areas' entries for it.
    auto addAreaEntries = [this](ui::MenuSection section) {
        for (const ui::WorkArea* area : m_areas)
            for (const ui::MenuEntry& entry : area->menuEntries())
                if (entry.section == section) m_fileMenu->addAction(entry.action);
    };
    m_openAction = add("MOpen", QStringLiteral("打开主窗口(&O)"));
    // Only shown while the window is hidden to the tray (closeEvent); bringToFront hides it again.
    m_openAction->setVisible(false);
    m_fileMenu->addSeparator();
    addAreaEntries(ui::MenuSection::Session);
    m_fileMenu->addSeparator();
    m_alertsAction = add("NHintCheck", QStringLiteral("消息提示"));
    m_alertsAction->setCheckable(true);
    // The check mark starts from the stored Hint setting.
    m_alertsAction->setChecked(m_settings->Hint);
    m_sendMessageAction = add("N7", QStringLiteral("消息发送"));
    m_messageHistoryAction = add("MBorad", QStringLiteral("信息记录(&B)..."));
    addAreaEntries(ui::MenuSection::Messages);
    m_fileMenu->addSeparator();
    m_assignPlanAction = add("N1", QStringLiteral("工作提交"));
    addAreaEntries(ui::MenuSection::Plans);
    m_fileMenu->addSeparator();
    addAreaEntries(ui::MenuSection::Records);
    m_fileMenu->addSeparator();
    addAreaEntries(ui::MenuSection::Help);
    m_fileMenu->addSeparator();
    m_exitAction = add("MExit", QStringLiteral("退出(&X)"));
    connect(m_sendMessageAction, &QAction::triggered, this,
            [this] { ui::MessageComposer::open(m_org, m_session, m_files); });
    ui::showEntryTips(m_fileMenu);

    connect(m_openAction, &QAction::triggered, this, [this] { bringToFront(); });
    connect(m_assignPlanAction, &QAction::triggered, this, [this] { m_plans->openAssignment(); });
    connect(m_sessionMenu, &ui::SessionMenu::connectClicked, this, [this] { toggleConnection(); });
    connect(m_alertsAction, &QAction::triggered, this, [this](bool on) { m_alerts->setOn(on); });
    // Keeps the check mark in step when the alert queue's switch changes through some other path.
    connect(m_alerts, &AlertQueue::switchChanged, m_alertsAction, &QAction::setChecked);
    connect(m_exitAction, &QAction::triggered, this, [this] { exitProgram(); });
    connect(m_helpMenu, &ui::HelpMenu::exitRequested, this, [this] { exitProgram(); });
    // Ctrl+Alt+Z does what a double-click on the tray icon does; Ctrl+Alt+W brings the window.
    auto* hotKeys = new ui::GlobalHotKeys(this);
    connect(hotKeys, &ui::GlobalHotKeys::trayKeyPressed, this, [this] { openWaitingOrWindow(); });
    connect(hotKeys, &ui::GlobalHotKeys::windowKeyPressed, this, [this] { bringToFront(); });
    connect(m_messageHistoryAction, &QAction::triggered, this, [this] { m_inbox->openHistory(); });
    connect(m_fileMenuButton, &QToolButton::clicked, this, [this] { showFileMenu(); });

    // The own-state menu; its items form one radio group.
    m_stateMenu = new QMenu(this);
    m_stateMenu->setObjectName(QStringLiteral("PpMenuStates"));
    m_stateGroup = new QActionGroup(this);
    m_stateGroup->setObjectName(QStringLiteral("StateGroup"));
    // ExclusiveOptional allows at most one state to be checked, but also none at all.
    m_stateGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const StateMenuItem& item : OrganisationModel::stateMenu()) {
        // Items with an empty object name become separators.
        if (item.objectName.isEmpty()) {
            m_stateMenu->addSeparator();
            continue;
        }
        QAction* a = m_stateMenu->addAction(item.caption);
        a->setObjectName(item.objectName);
        a->setCheckable(true);
        m_stateGroup->addAction(a);
        // This one item runs chooseOtherState; every other item passes its own action to
        // chooseState.
        if (item.objectName == QLatin1String("NS8"))
            connect(a, &QAction::triggered, this, [this] { chooseOtherState(); });
        else
            connect(a, &QAction::triggered, this, [this, a] { chooseState(a); });
    }

    auto* altF = new QShortcut(QKeySequence(QStringLiteral("Alt+F")), this);
    connect(altF, &QShortcut::activated, this, [this] { showFileMenu(); });
    // Esc silences pop-ups for now without changing the stored choice.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The second argument is false here, where the menu action passes only the new value.
    connect(esc, &QShortcut::activated, this, [this] { m_alerts->setOn(false, false); });
}

void MainWindow::buildTray() {
    // Without a system tray, m_tray stays null and hasTray() is false everywhere.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return; // no tray: the window stays visible and carries the balloons itself
    m_tray = new QSystemTrayIcon(this);
    m_tray->setObjectName(QStringLiteral("TrayIcon1"));
    m_tray->setContextMenu(m_fileMenu);
    // The tray starts with the disconnected image until the session reports a phase.
    m_tray->setIcon(ui::trayIcon(ui::TrayDisconnected));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Both a single click (Trigger) and a double click do the same thing.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            openWaitingOrWindow();
    });
    m_tray->show();
}

void MainWindow::showAnswerProgress(int current, int count) {
    // A count of zero or less means there is nothing to show, so the gauge is hidden.
    if (count <= 0) {
        m_progressBar->hide();
        return;
    }
    // The range is the item count: the 3rd answer of 10 fills 30%. The gauge is raised so that it
    // stays on top of neighbouring widgets.
    m_progressBar->setRange(0, count);
    m_progressBar->show();
    m_progressBar->raise();
    m_progressBar->setValue(current);
}

void MainWindow::openWaitingOrWindow() {
    // Any waiting message takes priority over simply showing the window.
    if (m_inbox->waiting() > 0)
        m_inbox->openViewer(); // the oldest waiting message
    else
        bringToFront();
}

bool MainWindow::hasTray() const {
    // A tray that exists but is not visible counts as no tray.
    return m_tray && m_tray->isVisible();
}

void MainWindow::connectSession() {
    connect(m_session, &ClientSession::phaseChanged, this, [this](SessionPhase p) { onPhaseChanged(p); });
    connect(m_session, &ClientSession::loggedIn, this, [this] {
        // The alert stack gets 0 as the own id when the organisation has no own account yet.
        m_alertStack->setOwnId(m_org->me() ? m_org->me()->ID : 0);
        onLoggedIn();
    });
    connect(m_session, &ClientSession::loggedOut, this, [this] {
        // Queued alerts are dropped before the logout handling, so none from the old session is
        // shown after it.
        m_alerts->clear();
        onLoggedOut();
    });
    connect(m_session, &ClientSession::myStateCaptionChanged, this, [this] { updateOwnPresence(); });
    connect(m_session, &ClientSession::loginPanelTextChanged, this,
            [this](const QString& text) { m_loginProgress->setText(text); });
    connect(m_session, &ClientSession::balloon, this,
            [this](const QString& title, const QString& text, BalloonIcon icon, int seconds) {
                showBalloon(title, text, icon, seconds);
            });
    connect(m_session, &ClientSession::errorMessage, this,
            [this](const QString& caption, const QString& text) {
                ui::showMessage(this, QMessageBox::Critical, caption, text);
            });
    connect(m_session, &ClientSession::webPageRequested, this,
            [this](const QUrl& url) { m_webPage->navigate(url); });
    connect(m_inbox, &ui::InboxArea::warning, this, [this](const QString& title, const QString& text) {
        showBalloon(title, text, BalloonIcon::Warning, 15);
    });
    connect(m_inbox, &ui::InboxArea::trayFrame, this, [this](const QIcon& icon) {
        // A null frame means the animation has stopped; the flag stays true while the inbox is
        // still flashing.
        m_trayAnimating = !icon.isNull() || m_inbox->isFlashing();
        // On a null frame the tray returns to the last image set by setTrayImage.
        if (m_tray) m_tray->setIcon(icon.isNull() ? ui::trayIcon(m_trayImage) : icon);
    });
    connect(m_session, &ClientSession::reconnectStatusChanged, this, [this] { updateConnectionBar(); });
    connect(m_session, &ClientSession::connectionWentAway, this, [this] {
        m_balloonLabel->hide(); // whatever it said belongs to the session that is gone
        // Without tray messages, the lost connection is shown only by the connection bar.
        if (hasTray() && QSystemTrayIcon::supportsMessages())
            showBalloon(ConnectionLostTitle, m_session->reconnectStatusText(), BalloonIcon::Warning, 10);
    });
    connect(m_org, &OrganisationModel::accountChanged, this, [this](int id) { onAccountChanged(id); });
    connect(m_org, &OrganisationModel::organisationChanged, this, [this] { onOrganisationChanged(); });
    connect(m_org, &OrganisationModel::meChanged, this, [this] { updateOwnPresence(); });
}

void MainWindow::placeWindow() {
    // Without a screen, a fixed 1280x800 area is assumed.
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    const QRect initial = placement::defaultBounds(work, s_placementSlot, kDefaultWidth,
                                                   qMin(kDefaultHeight, work.height() - 40));
    int width = initial.width();
    int height = initial.height();
    int left = initial.left();
    int top = initial.top();
    const ClientSettings::WindowBounds stored = m_settings->readWindowBounds();
    // A stored place that is the first client's own default spot belongs to whichever client runs
    // first; a further client opens at its own place instead of on top of it.
    const QRect firstSpot = placement::defaultBounds(work, 0, kDefaultWidth, initial.height());
    // For example, slot 1 with a stored position equal to slot 0's default spot ignores that
    // position and keeps its own default; slot 0 always uses a stored position.
    const bool takenSpot = s_placementSlot > 0 && stored.Left && stored.Top &&
                           *stored.Left == firstSpot.left() && *stored.Top == firstSpot.top();
    if (stored.Left && !takenSpot) left = *stored.Left;
    if (stored.Top && !takenSpot) top = *stored.Top;
    // Only a positive stored width is used; the height always stays the default computed above.
    if (stored.Width && *stored.Width > 0) width = *stored.Width;
    // The minimum size is set before resize, so a stored width below the minimum is raised to it.
    updateMinimumSize();
    resize(width, height);
    move(left, top);
}

void MainWindow::saveBounds() {
    // Both endProgram and the destructor call this; the flag makes only the first call write.
    if (m_boundsSaved) return;
    m_boundsSaved = true;
    m_settings->writeWindowBounds(QRect(pos(), size()));
}

void MainWindow::updateMinimumSize() {
    // Narrow enough for the widest tab button on a row of its own, high enough for every row of
    // buttons at that width and a little of the page below them.
    int widest = 0;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (QToolButton* b = m_tabStrip->button(i)) widest = qMax(widest, b->sizeHint().width());
    const QMargins strip = m_tabStrip->layout()->contentsMargins();
    const int width = widest + strip.left() + strip.right();
    // The other bars' height: the root layout's minimum minus what the strip and the tabs add to
    // it.
    const int others = layout()->minimumSize().height() - m_tabStrip->minimumSizeHint().height() -
                       m_tabs->minimumSizeHint().height();
    // The strip may wrap its buttons into rows at the narrow width, so its height for that width
    // is added, plus 120 pixels of page.
    const int height = others + m_tabStrip->heightForWidth(width) + kMinPageHeight;
    setMinimumSize(width, height);
}

void MainWindow::updateConnectionBar() {
    const QString text = m_session->reconnectStatusText();
    m_connectionLabel->setText(text);
    m_connectionLabel->setAccessibleName(text);
    m_reconnectButton->setVisible(m_session->phase() == SessionPhase::Offline);
    // The bar shows exactly when the session has status text; an empty text hides it.
    m_connectionBar->setVisible(!text.isEmpty());
}

void MainWindow::showFileMenu() {
    // Opens just below the file label, whether it was asked for by the arrow button, Alt+F or a
    // click.
    m_fileMenu->popup(m_fileLabel->mapToGlobal(QPoint(0, m_fileLabel->height())));
}

int MainWindow::tabIndex(QWidget* page) const {
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->widget(i) == page || m_tabs->widget(i)->isAncestorOf(page)) return i;
    return -1;
}

bool MainWindow::isTabShown(QWidget* page) const {
    const int i = tabIndex(page);
    // False both for a page in no tab and for a hidden tab.
    return i >= 0 && m_tabs->isTabVisible(i);
}

QAction* MainWindow::stateItem(const QString& objectName) const {
    // Looks the action up by object name in the state group; null when no action has that name.
    for (QAction* a : m_stateGroup->actions())
        if (a->objectName() == objectName) return a;
    return nullptr;
}

// ---------------------------------------------------------------- start, login, menus

void MainWindow::start() {
    // The window is shown first so that the dialogs that follow have something behind them.
    show();
    // No server yet: find one first; the login dialog follows either way.
    if (m_settings->HostName.trimmed().isEmpty()) FindServerDialog::run(m_settings, this);
    // With stored credentials the identity is sent straight away and no dialog is shown.
    if (m_settings->canAutoLogin())
        m_session->sendIdentity();
    else
        showLoginDialog();
}

void MainWindow::showLoginDialog() {
    // Centred on the desktop, not on the narrow main window at the screen's edge.
    // The dialog stays open until the session is Online; a refusal is said inside it.
    LoginDialog dialog(m_settings, m_session, nullptr);
    dialog.presetLoginName(m_settings->storedLoginName());
    dialog.setSubmit([this, &dialog] {
        dialog.showLoginProgress();
        // The main window is shown again at submit, so it is visible while the login proceeds.
        show();
        m_session->login(dialog.loginName(), dialog.password(), dialog.savePassword(), dialog.loginState());
    });
    connect(m_session, &ClientSession::loggedIn, &dialog, &QDialog::accept);
    connect(m_session, &ClientSession::loginFailed, &dialog, &LoginDialog::showRefusal);
    // Only a dialog that is both not accepted and marked cancelled ends the program; any other
    // close leaves it running.
    if (dialog.exec() != QDialog::Accepted && dialog.cancelled()) exitProgram();
}

void MainWindow::toggleConnection() {
    if (m_session->toggleConnection()) showLoginDialog();
}

void MainWindow::bringToFront() {
    showNormal();
    raise();
    activateWindow();
    // The window is visible again, so "open main window" is no longer offered.
    m_openAction->setVisible(false);
}

void MainWindow::endProgram() {
    // Logs out only while online, before the quit is queued.
    if (m_session->isOnline()) m_session->logout();
    // Set before close, so that closeEvent accepts instead of hiding the window.
    m_ending = true;
    saveBounds();
    if (m_tray) m_tray->hide();
    // Queued, so it also ends a program whose event loop has not started yet.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::exitProgram() {
    endProgram();
    // The close runs closeEvent with m_ending already set, so the window really closes.
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // With the close-ends-program setting, a close becomes a full end.
    if (!m_ending && m_settings->closeEndsProgram()) endProgram();
    if (m_ending) {
        event->accept();
        return;
    }
    // The close is refused; the window only hides to the tray and offers the open action in the
    // menu.
    event->ignore();
    if (hasTray()) {
        hide();
        m_openAction->setVisible(true);
    } else {
        // Without a tray a hidden window could not be found again.
        showMinimized();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The own presence is only refreshed while online, as the resize changes the room it has.
    if (m_session->isOnline()) updateOwnPresence();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseMove:
        // Key presses and mouse moves anywhere in the application count as input and as activity.
        m_lastInputMs = QDateTime::currentMSecsSinceEpoch();
        m_session->userActivity();
        break;
    case QEvent::MouseButtonPress: {
        m_lastInputMs = QDateTime::currentMSecsSinceEpoch();
        const auto button = static_cast<QMouseEvent*>(event)->button();
        // Every press resets the idle time, but only right and middle presses report activity
        // here; left presses do not.
        if (button == Qt::RightButton || button == Qt::MiddleButton) m_session->userActivity();
        if (button == Qt::LeftButton && watched == m_fileLabel) {
            showFileMenu();
            // The click is consumed, so the label gets no press of its own.
            return true;
        }
        if (button == Qt::LeftButton &&
            (watched == m_ownStateLabel || watched == m_ownStateText || watched == m_ownStateImage) &&
            m_org->me() && m_session->isOnline()) {
            m_stateMenu->popup(m_ownStateLabel->mapToGlobal(QPoint(0, m_ownStateLabel->height())));
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- balloons

void MainWindow::showBalloon(const QString& title, const QString& text, BalloonIcon icon, int seconds) {
    // The last balloon is recorded on both paths, tray or label.
    m_lastBalloon = title + QLatin1Char('\n') + text;
    if (hasTray() && QSystemTrayIcon::supportsMessages()) {
        const auto trayIconKind = icon == BalloonIcon::Error     ? QSystemTrayIcon::Critical
                                  : icon == BalloonIcon::Warning ? QSystemTrayIcon::Warning
                                                                 : QSystemTrayIcon::Information;
        // The time is given to the tray in milliseconds: 10 seconds becomes 10000.
        m_tray->showMessage(trayPlainText(title), trayPlainText(text), trayIconKind, seconds * 1000);
        return;
    }
    QString shown = text;
    // Carriage returns become newlines, so that the label breaks its lines on them.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_balloonLabel->setText(title + QStringLiteral("：") + shown);
    m_balloonLabel->setStyleSheet(
        icon == BalloonIcon::Error ? QStringLiteral("background: #fde4e1; border-top: 1px solid #e0a090;")
                                   : QStringLiteral("background: #fff8d8; border-top: 1px solid #e0d090;"));
    m_balloonLabel->show();
    // At least one second: 0 or a negative value shows the label for 1000 ms.
    m_balloonTimer->start(qMax(1, seconds) * 1000);
}

QString MainWindow::trayHint() const {
    return m_trayHint;
}

// The index is kept so that the tray can return to it after an animation frame.
void MainWindow::setTrayImage(int index) {
    m_trayImage = index;
    const QIcon icon = ui::trayIcon(index);
    // One image feeds both the own-state picture and the tray icon.
    m_ownStateImage->setPixmap(icon.pixmap(22, 22));
    if (m_tray) m_tray->setIcon(icon);
}
