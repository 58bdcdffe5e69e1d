#include "client/ui/main/MainWindow.h"

#include "client/core/ClientHelpers.h"
#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/WindowPlacement.h"
#include "client/core/alerts/AlertQueue.h"
#include "client/core/attachments/FileService.h"
#include "client/core/organisation/OrganisationModel.h"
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
constexpr int kDefaultWidth = 216;
constexpr int kDefaultHeight = 660;
constexpr int kIdleCheckMs = 10000;
constexpr int kMinPageHeight = 120; // what stays of the current tab's page at the minimum size
int s_placementSlot = 0;

void nameAfterCaption(QWidget* w, const QString& caption) {
    w->setAccessibleName(caption);
}
} // namespace

void MainWindow::setPlacementSlot(int slot) {
    s_placementSlot = qMax(0, slot);
}

MainWindow::MainWindow(ClientSettings* settings, OrganisationModel* org, ClientSession* session,
                       QWidget* parent)
    : QWidget(parent), m_settings(settings), m_org(org), m_session(session) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(m_session->applicationTitle().isEmpty() ? ProductTitle : m_session->applicationTitle());
    setWindowIcon(ui::trayIcon(ui::TrayOnline));
    m_files = new attachments::FileService(this);
    m_files->attach(m_session);
    m_openers = new ui::ItemOpeners(this);
    m_alerts = new AlertQueue(m_settings, nullptr, this);
    m_alertStack = new ui::AlertStack(m_alerts, m_settings, m_openers, this);
    m_sessionMenu = new ui::SessionMenu(m_settings, m_session, this);
    m_departments = new ui::DepartmentTab(m_org, m_session, this);
    m_helpMenu = new ui::HelpMenu(m_settings, m_session, this);
    m_plans = new ui::PlansArea(m_settings, m_org, m_session, m_departments, this);
    m_plans->useServices(m_openers, m_alerts, m_files);
    connect(m_departments, &ui::DepartmentTab::sendMessageTo, this,
            [this](int id) { ui::MessageComposer::open(m_org, m_session, m_files, id); });
    m_inbox = new ui::InboxArea(m_settings, m_org, m_session, m_openers, this);
    m_inbox->setFileService(m_files);
    m_inbox->setComposer([this](int id) { ui::MessageComposer::open(m_org, m_session, m_files, id); });
    m_queries = new ui::QueryArea(m_session, m_openers, this);
    m_reports = new ui::ReportArea(m_org, m_session, m_files, this);
    m_diary = new ui::DiaryArea(m_org, m_session, m_files, this);
    m_board = new ui::NoticeArea(m_org, m_session, m_files, this);
    m_openers->setOpener(ui::ItemKind::Report, [this](int id) { m_reports->requestReport(id); });
    m_areas = {m_sessionMenu, m_plans, m_departments, m_inbox,   m_queries,
               m_reports,     m_diary, m_board,       m_helpMenu};
    buildLayout();
    m_queries->setGauge(Gauge1);
    buildMenus();
    buildTray();
    connectSession();
    placeWindow();
    setOfflineMenus();
    onPhaseChanged(m_session->phase());
    UpdateMyState();
    // Every input of the application counts as activity (idle time, end of an automatic away),
    // and the file label and own-state label act as buttons.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    saveBounds();
    if (TrayIcon1) TrayIcon1->hide();
}

// ---------------------------------------------------------------- layout

void MainWindow::buildLayout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar: "文件" opens the program's menu just below it.
    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("TopBar"));
    top->setStyleSheet(QStringLiteral("#TopBar { background: #2f6db5; } #TopBar QLabel { color: white; }"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 3, 6, 3);
    LblFile = new QLabel(QStringLiteral("文件"));
    LblFile->setObjectName(QStringLiteral("LblFile"));
    LblFile->setCursor(Qt::PointingHandCursor);
    BtnFileMenu = new QToolButton;
    BtnFileMenu->setObjectName(QStringLiteral("BtnFileMenu"));
    BtnFileMenu->setArrowType(Qt::DownArrow);
    BtnFileMenu->setAutoRaise(true);
    BtnFileMenu->setFixedSize(16, 16);
    nameAfterCaption(BtnFileMenu, LblFile->text());
    BtnFileMenu->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; }"));
    topLayout->addWidget(LblFile);
    topLayout->addWidget(BtnFileMenu);
    topLayout->addStretch(1);
    root->addWidget(top);

    // Own presence.
    auto* me = new QWidget;
    me->setObjectName(QStringLiteral("MyStateBar"));
    me->setStyleSheet(
        QStringLiteral("#MyStateBar { background: #e8f0fb; border-bottom: 1px solid #b8cce8; }"));
    auto* meLayout = new QHBoxLayout(me);
    meLayout->setContentsMargins(6, 6, 6, 6);
    ImgMyState = new QLabel;
    ImgMyState->setObjectName(QStringLiteral("ImgMyState"));
    ImgMyState->setFixedSize(24, 24);
    ImgMyState->setCursor(Qt::PointingHandCursor);
    LblMyState = new QLabel;
    LblMyState->setObjectName(QStringLiteral("LblMyState"));
    LblMyState->setTextFormat(Qt::PlainText);
    LblMyState->setCursor(Qt::PointingHandCursor);
    LblMyState->setMinimumWidth(20);
    LblMyState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LblMyState->setToolTip(QStringLiteral("更改我的状态"));
    QFont bold = LblMyState->font();
    bold.setBold(true);
    LblMyState->setFont(bold);
    // The state in words under the name, so it does not rest on the picture's colour alone.
    LblMyStateText = new QLabel;
    LblMyStateText->setObjectName(QStringLiteral("LblMyStateText"));
    LblMyStateText->setTextFormat(Qt::PlainText);
    LblMyStateText->setCursor(Qt::PointingHandCursor);
    LblMyStateText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LblMyStateText->setStyleSheet(QStringLiteral("color: #1e5aa8;"));
    LblMyStateText->hide();
    auto* nameAndState = new QVBoxLayout;
    nameAndState->setContentsMargins(0, 0, 0, 0);
    nameAndState->setSpacing(0);
    nameAndState->addWidget(LblMyState);
    nameAndState->addWidget(LblMyStateText);
    meLayout->addWidget(ImgMyState);
    meLayout->addLayout(nameAndState, 1);
    root->addWidget(me);

    // The lost connection: what happened, when the next attempt is, and a way to try now.
    ConnectionBar = new QWidget;
    ConnectionBar->setObjectName(QStringLiteral("ConnectionBar"));
    ConnectionBar->setStyleSheet(
        QStringLiteral("#ConnectionBar { background: #fde4e1; border-bottom: 1px solid #e0a090; }"));
    auto* connectionLayout = new QVBoxLayout(ConnectionBar);
    connectionLayout->setContentsMargins(6, 4, 6, 4);
    connectionLayout->setSpacing(4);
    LblConnection = new QLabel;
    LblConnection->setObjectName(QStringLiteral("LblConnection"));
    LblConnection->setTextFormat(Qt::PlainText);
    LblConnection->setWordWrap(true);
    BtnReconnectNow = new QPushButton(ReconnectNow);
    BtnReconnectNow->setObjectName(QStringLiteral("BtnReconnectNow"));
    nameAfterCaption(BtnReconnectNow, ReconnectNow);
    connect(BtnReconnectNow, &QPushButton::clicked, this, [this] { m_session->reconnectNow(); });
    connectionLayout->addWidget(LblConnection);
    connectionLayout->addWidget(BtnReconnectNow, 0, Qt::AlignLeft);
    ConnectionBar->hide();
    root->addWidget(ConnectionBar);
    root->addWidget(m_inbox->waitingBar()); // "N 条新消息", opens the viewer

    // Login panel, shown while connecting.
    PBLogin = new QWidget;
    PBLogin->setObjectName(QStringLiteral("PBLogin"));
    auto* loginLayout = new QVBoxLayout(PBLogin);
    loginLayout->setContentsMargins(8, 16, 8, 16);
    LblLoging = new QLabel;
    LblLoging->setObjectName(QStringLiteral("LblLoging"));
    LblLoging->setAlignment(Qt::AlignCenter);
    LblLoging->setTextFormat(Qt::PlainText);
    LblCancelLogin = new QLabel(QStringLiteral("<a href=\"#cancel\">%1</a>").arg(LinkCancelLogin));
    LblCancelLogin->setObjectName(QStringLiteral("LblCancelLogin"));
    LblCancelLogin->setAlignment(Qt::AlignCenter);
    LblCancelLogin->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(LblCancelLogin, &QLabel::linkActivated, this, [this] { MConnectClick(); });
    loginLayout->addWidget(LblLoging);
    loginLayout->addWidget(LblCancelLogin);
    root->addWidget(PBLogin);

    // Tabs.
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    TrevUserList = m_plans->myWorkTree();
    trOver = m_plans->publishedTree();
    WebBrowser1 = new ui::WebPageTab;
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // The areas' tabs ("我的工作", "我发布的工作", "部门工作"); the work trees not yet owned by an
    // area keep their places after them.
    for (const ui::WorkArea* area : m_areas)
        for (const ui::WorkTab& tab : area->tabs())
            PageControl1->addTab(tab.page, tab.caption);
    PageControl1->addTab(WebBrowser1, QStringLiteral("网签"));
    TabStrip1 = new ui::TabStrip(PageControl1);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->setTabVisible(tabIndex(trOver), false);
    TabStrip1->setTabVisible(tabIndex(m_departments->page()), false);
    for (int i = 0; i < PageControl1->count(); ++i)
        if (QToolButton* b = TabStrip1->button(i)) nameAfterCaption(b, b->text());
    root->addWidget(TabStrip1);
    root->addWidget(PageControl1, 1);

    for (QTreeWidget* tree : {TrevUserList, trOver}) {
        connect(tree, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* current) { TrevUserListChange(current); });
        connect(tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* i) { ui::updateFolderImage(i); });
        connect(tree, &QTreeWidget::itemCollapsed, this,
                [](QTreeWidgetItem* i) { ui::updateFolderImage(i); });
    }

    // Notice strip under the tabs.
    root->addWidget(m_board->strip());

    Gauge1 = new QProgressBar;
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setTextVisible(false);
    Gauge1->setFixedHeight(4);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->hide();
    root->addWidget(Gauge1);
    // Every attachment transfer shows here; its end is told in a balloon.
    connect(m_files, &attachments::FileService::progress, this, [this](int, qint64 done, qint64 total) {
        Gauge1->setRange(0, total > 0 ? 1000 : 0);
        if (total > 0) Gauge1->setValue(int(qMin(done, total) * 1000 / total));
        Gauge1->show();
    });
    connect(m_files, &attachments::FileService::finished, this, [this](const attachments::Result& r) {
        Gauge1->hide();
        Gauge1->setValue(0);
        if (r.ok) showBalloon(attachments::texts::DoneTitle, attachments::texts::Done, BalloonIcon::Info, 10);
    });

    LblBalloon = new QLabel;
    LblBalloon->setObjectName(QStringLiteral("LblBalloon"));
    LblBalloon->setTextFormat(Qt::PlainText);
    LblBalloon->setWordWrap(true);
    LblBalloon->setContentsMargins(6, 4, 6, 4);
    LblBalloon->setStyleSheet(QStringLiteral("background: #fff8d8; border-top: 1px solid #e0d090;"));
    LblBalloon->hide();
    root->addWidget(LblBalloon);
    m_balloonTimer = new QTimer(this);
    m_balloonTimer->setSingleShot(true);
    connect(m_balloonTimer, &QTimer::timeout, LblBalloon, &QLabel::hide);

    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(kIdleCheckMs);
    m_lastInputMs = QDateTime::currentMSecsSinceEpoch();
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        m_session->reportIdleSeconds(int((QDateTime::currentMSecsSinceEpoch() - m_lastInputMs) / 1000));
    });
    m_idleTimer->start();
}

void MainWindow::buildMenus() {
    PopFile = new QMenu(this);
    PopFile->setObjectName(QStringLiteral("PopFile"));
    auto add = [this](const char* name, const QString& caption) {
        QAction* a = PopFile->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // Each section ends with the work areas' entries for it.
    auto addAreaEntries = [this](ui::MenuSection section) {
        for (const ui::WorkArea* area : m_areas)
            for (const ui::MenuEntry& entry : area->menuEntries())
                if (entry.section == section) PopFile->addAction(entry.action);
    };
    MOpen = add("MOpen", QStringLiteral("打开主窗口(&O)"));
    MOpen->setVisible(false);
    PopFile->addSeparator();
    addAreaEntries(ui::MenuSection::Session);
    PopFile->addSeparator();
    NHintCheck = add("NHintCheck", QStringLiteral("消息提示"));
    NHintCheck->setCheckable(true);
    NHintCheck->setChecked(m_settings->Hint);
    N7 = add("N7", QStringLiteral("消息发送"));
    MBorad = add("MBorad", QStringLiteral("信息记录(&B)..."));
    addAreaEntries(ui::MenuSection::Messages);
    PopFile->addSeparator();
    N1 = add("N1", QStringLiteral("工作提交"));
    addAreaEntries(ui::MenuSection::Plans);
    PopFile->addSeparator();
    addAreaEntries(ui::MenuSection::Records);
    PopFile->addSeparator();
    addAreaEntries(ui::MenuSection::Help);
    PopFile->addSeparator();
    MExit = add("MExit", QStringLiteral("退出(&X)"));
    connect(N7, &QAction::triggered, this, [this] { ui::MessageComposer::open(m_org, m_session, m_files); });
    ui::showEntryTips(PopFile);

    connect(MOpen, &QAction::triggered, this, [this] { MOpenClick(); });
    connect(N1, &QAction::triggered, this, [this] { m_plans->openAssignment(); });
    connect(m_sessionMenu, &ui::SessionMenu::connectClicked, this, [this] { MConnectClick(); });
    connect(NHintCheck, &QAction::triggered, this, [this](bool on) { m_alerts->setOn(on); });
    connect(m_alerts, &AlertQueue::switchChanged, NHintCheck, &QAction::setChecked);
    connect(MExit, &QAction::triggered, this, [this] { MExitClick(); });
    connect(m_helpMenu, &ui::HelpMenu::exitRequested, this, [this] { MExitClick(); });
    // Ctrl+Alt+Z does what a double-click on the tray icon does; Ctrl+Alt+W brings the window.
    auto* hotKeys = new ui::GlobalHotKeys(this);
    connect(hotKeys, &ui::GlobalHotKeys::trayKeyPressed, this, [this] { MOpenClick(); });
    connect(hotKeys, &ui::GlobalHotKeys::windowKeyPressed, this, [this] { MOpenClick(); });
    connect(MBorad, &QAction::triggered, this, [this] { m_inbox->openHistory(); });
    connect(BtnFileMenu, &QToolButton::clicked, this, [this] { showFileMenu(); });

    // The own-state menu; its items form one radio group.
    PpMenuStates = new QMenu(this);
    PpMenuStates->setObjectName(QStringLiteral("PpMenuStates"));
    StateGroup = new QActionGroup(this);
    StateGroup->setObjectName(QStringLiteral("StateGroup"));
    StateGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const StateMenuItem& item : OrganisationModel::stateMenu()) {
        if (item.objectName.isEmpty()) {
            PpMenuStates->addSeparator();
            continue;
        }
        QAction* a = PpMenuStates->addAction(item.caption);
        a->setObjectName(item.objectName);
        a->setCheckable(true);
        StateGroup->addAction(a);
        if (item.objectName == QLatin1String("NS8"))
            connect(a, &QAction::triggered, this, [this] { MOtherClick(); });
        else
            connect(a, &QAction::triggered, this, [this, a] { MOfflineClick(a); });
    }

    auto* altF = new QShortcut(QKeySequence(QStringLiteral("Alt+F")), this);
    connect(altF, &QShortcut::activated, this, [this] { showFileMenu(); });
    // Esc silences pop-ups for now without changing the stored choice.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] { m_alerts->setOn(false, false); });
}

void MainWindow::buildTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return; // no tray: the window stays visible and carries the balloons itself
    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setContextMenu(PopFile);
    TrayIcon1->setIcon(ui::trayIcon(ui::TrayDisconnected));
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger) return;
        if (m_inbox->waiting() > 0)
            m_inbox->openViewer(); // the oldest waiting message
        else
            MOpenClick();
    });
    TrayIcon1->show();
}

bool MainWindow::hasTray() const {
    return TrayIcon1 && TrayIcon1->isVisible();
}

void MainWindow::connectSession() {
    connect(m_session, &ClientSession::phaseChanged, this, [this](SessionPhase p) { onPhaseChanged(p); });
    connect(m_session, &ClientSession::loggedIn, this, [this] {
        m_alertStack->setOwnId(m_org->me() ? m_org->me()->ID : 0);
        ClientLogin();
    });
    connect(m_session, &ClientSession::loggedOut, this, [this] {
        m_alerts->clear();
        ClientLogout();
    });
    connect(m_session, &ClientSession::myStateCaptionChanged, this, [this] { UpdateMyState(); });
    connect(m_session, &ClientSession::loginPanelTextChanged, this,
            [this](const QString& text) { LblLoging->setText(text); });
    connect(m_session, &ClientSession::balloon, this,
            [this](const QString& title, const QString& text, BalloonIcon icon, int seconds) {
                showBalloon(title, text, icon, seconds);
            });
    connect(m_session, &ClientSession::errorMessage, this,
            [this](const QString& caption, const QString& text) {
                ui::showMessage(this, QMessageBox::Critical, caption, text);
            });
    connect(m_session, &ClientSession::webPageRequested, this,
            [this](const QUrl& url) { WebBrowser1->navigate(url); });
    connect(m_inbox, &ui::InboxArea::warning, this, [this](const QString& title, const QString& text) {
        showBalloon(title, text, BalloonIcon::Warning, 15);
    });
    connect(m_inbox, &ui::InboxArea::trayFrame, this, [this](const QIcon& icon) {
        m_trayAnimating = !icon.isNull() || m_inbox->isFlashing();
        if (TrayIcon1) TrayIcon1->setIcon(icon.isNull() ? ui::trayIcon(m_trayImage) : icon);
    });
    connect(m_session, &ClientSession::reconnectStatusChanged, this, [this] { updateConnectionBar(); });
    connect(m_session, &ClientSession::connectionWentAway, this, [this] {
        LblBalloon->hide(); // whatever it said belongs to the session that is gone
        if (hasTray() && QSystemTrayIcon::supportsMessages())
            showBalloon(ConnectionLostTitle, m_session->reconnectStatusText(), BalloonIcon::Warning, 10);
    });
    connect(m_org, &OrganisationModel::employeeChanged, this, [this](int id) { ProcessEmployeeChanged(id); });
    connect(m_org, &OrganisationModel::meChanged, this, [this] { UpdateMyState(); });
}

void MainWindow::placeWindow() {
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    const QRect initial = placement::defaultBounds(work, s_placementSlot, kDefaultWidth,
                                                   qMin(kDefaultHeight, work.height() - 40));
    int width = initial.width();
    int height = initial.height();
    int left = initial.left();
    int top = initial.top();
    const ClientSettings::FormBounds stored = m_settings->readFormBounds();
    // A stored place that is the first client's own default spot belongs to whichever client runs
    // first; a further client opens at its own place instead of on top of it.
    const QRect firstSpot = placement::defaultBounds(work, 0, kDefaultWidth, initial.height());
    const bool takenSpot = s_placementSlot > 0 && stored.Left && stored.Top &&
                           *stored.Left == firstSpot.left() && *stored.Top == firstSpot.top();
    if (stored.Left && !takenSpot) left = *stored.Left;
    if (stored.Top && !takenSpot) top = *stored.Top;
    if (stored.Width && *stored.Width > 0) width = *stored.Width;
    updateMinimumSize();
    resize(width, height);
    move(left, top);
}

void MainWindow::saveBounds() {
    if (m_boundsSaved) return;
    m_boundsSaved = true;
    m_settings->writeFormBounds(QRect(pos(), size()));
}

void MainWindow::updateMinimumSize() {
    // Narrow enough for the widest tab button on a row of its own, high enough for every row of
    // buttons at that width and a little of the page below them.
    int widest = 0;
    for (int i = 0; i < PageControl1->count(); ++i)
        if (QToolButton* b = TabStrip1->button(i)) widest = qMax(widest, b->sizeHint().width());
    const QMargins strip = TabStrip1->layout()->contentsMargins();
    const int width = widest + strip.left() + strip.right();
    const int others = layout()->minimumSize().height() - TabStrip1->minimumSizeHint().height() -
                       PageControl1->minimumSizeHint().height();
    const int height = others + TabStrip1->heightForWidth(width) + kMinPageHeight;
    setMinimumSize(width, height);
}

void MainWindow::updateConnectionBar() {
    const QString text = m_session->reconnectStatusText();
    LblConnection->setText(text);
    LblConnection->setAccessibleName(text);
    BtnReconnectNow->setVisible(m_session->phase() == SessionPhase::Offline);
    ConnectionBar->setVisible(!text.isEmpty());
}

void MainWindow::showFileMenu() {
    PopFile->popup(LblFile->mapToGlobal(QPoint(0, LblFile->height())));
}

int MainWindow::tabIndex(QWidget* page) const {
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageControl1->widget(i) == page || PageControl1->widget(i)->isAncestorOf(page)) return i;
    return -1;
}

bool MainWindow::isTabShown(QWidget* page) const {
    const int i = tabIndex(page);
    return i >= 0 && PageControl1->isTabVisible(i);
}

QAction* MainWindow::stateItem(const QString& objectName) const {
    for (QAction* a : StateGroup->actions())
        if (a->objectName() == objectName) return a;
    return nullptr;
}

// ---------------------------------------------------------------- start, login, menus

void MainWindow::start() {
    show();
    // No server yet: find one first; the login dialog follows either way.
    if (m_settings->HostName.trimmed().isEmpty()) FindServerDialog::run(m_settings, this);
    if (m_settings->canAutoLogin())
        m_session->SendIdentity();
    else
        Login();
}

void MainWindow::Login() {
    // Centred on the desktop, not on the narrow main window at the screen's edge.
    // The dialog stays open until the session is Online; a refusal is said inside it.
    LoginDialog dialog(m_settings, m_session, nullptr);
    dialog.presetUserName(m_settings->storedUserName());
    dialog.setSubmit([this, &dialog] {
        dialog.showLoginProgress();
        show();
        m_session->login(dialog.userName(), dialog.password(), dialog.savePassword(), dialog.loginState());
    });
    connect(m_session, &ClientSession::loggedIn, &dialog, &QDialog::accept);
    connect(m_session, &ClientSession::loginFailed, &dialog, &LoginDialog::showRefusal);
    if (dialog.exec() != QDialog::Accepted && dialog.cancelled()) MExitClick();
}

void MainWindow::MConnectClick() {
    if (m_session->MConnectClick()) Login();
}

void MainWindow::MOpenClick() {
    showNormal();
    raise();
    activateWindow();
    MOpen->setVisible(false);
}

void MainWindow::endProgram() {
    if (m_session->isOnline()) m_session->logout();
    m_ending = true;
    saveBounds();
    if (TrayIcon1) TrayIcon1->hide();
    // Queued, so it also ends a program whose event loop has not started yet.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::MExitClick() {
    endProgram();
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_ending && m_settings->closeEndsProgram()) endProgram();
    if (m_ending) {
        event->accept();
        return;
    }
    event->ignore();
    if (hasTray()) {
        hide();
        MOpen->setVisible(true);
    } else {
        // Without a tray a hidden window could not be found again.
        showMinimized();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_session->isOnline()) UpdateMyState();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseMove:
        m_lastInputMs = QDateTime::currentMSecsSinceEpoch();
        m_session->userActivity();
        break;
    case QEvent::MouseButtonPress: {
        m_lastInputMs = QDateTime::currentMSecsSinceEpoch();
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::RightButton || button == Qt::MiddleButton) m_session->userActivity();
        if (button == Qt::LeftButton && watched == LblFile) {
            showFileMenu();
            return true;
        }
        if (button == Qt::LeftButton &&
            (watched == LblMyState || watched == LblMyStateText || watched == ImgMyState) && m_org->me() &&
            m_session->isOnline()) {
            PpMenuStates->popup(LblMyState->mapToGlobal(QPoint(0, LblMyState->height())));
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
    m_lastBalloon = title + QLatin1Char('\n') + text;
    if (hasTray() && QSystemTrayIcon::supportsMessages()) {
        const auto trayIconKind = icon == BalloonIcon::Error     ? QSystemTrayIcon::Critical
                                  : icon == BalloonIcon::Warning ? QSystemTrayIcon::Warning
                                                                 : QSystemTrayIcon::Information;
        TrayIcon1->showMessage(trayPlainText(title), trayPlainText(text), trayIconKind, seconds * 1000);
        return;
    }
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    LblBalloon->setText(title + QStringLiteral("：") + shown);
    LblBalloon->setStyleSheet(icon == BalloonIcon::Error
                                  ? QStringLiteral("background: #fde4e1; border-top: 1px solid #e0a090;")
                                  : QStringLiteral("background: #fff8d8; border-top: 1px solid #e0d090;"));
    LblBalloon->show();
    m_balloonTimer->start(qMax(1, seconds) * 1000);
}

QString MainWindow::trayHint() const {
    return m_trayHint;
}

void MainWindow::setTrayImage(int index) {
    m_trayImage = index;
    const QIcon icon = ui::trayIcon(index);
    ImgMyState->setPixmap(icon.pixmap(22, 22));
    if (TrayIcon1) TrayIcon1->setIcon(icon);
}
