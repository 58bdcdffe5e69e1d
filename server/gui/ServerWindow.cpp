/*
 * Builds and drives the server's main window: a status group with the state lamp, start and stop
 * buttons and counts, the reconnection interval field, port and service labels, and the
 * administration, OK and cancel buttons. ServerCore does the work and ServerStatus supplies every
 * text; the window only follows their signals, listeningChanged and countsChanged from the core
 * and the text and label changes from the status. A tray icon is made only when the platform
 * offers one, and that decides whether the window hides or minimises and whether closing it ends
 * the program. m_quitting separates a real exit from an ordinary close.
 */
#include "server/gui/ServerWindow.h"

#include "server/core/ServerCore.h"
#include "server/core/app/ServerStatus.h"
#include "server/gui/MessageBoxes.h"
#include "server/gui/OrganisationAdminWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

// The two state pictures: a lit lamp while listening, a dark one while stopped.
QPixmap statePicture(bool running, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre sits up and to the left of the middle, which gives the lamp a
    // highlight; the running state uses green tones and the stopped state uses dark red ones.
    QRadialGradient g(size * 0.35, size * 0.35, size * 0.6);
    g.setColorAt(0, running ? QColor(170, 255, 170) : QColor(230, 230, 230));
    g.setColorAt(1, running ? QColor(20, 150, 40) : QColor(150, 40, 40));
    p.setBrush(g);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    // Inset by one pixel so the one-pixel outline is not clipped at the edge of the pixmap.
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    return pm;
}

} // namespace

ServerWindow::ServerWindow(ServerCore& core, QWidget* parent)
    : QWidget(parent), m_core(core), m_status(new ServerStatus(core, this)) {
    setWindowTitle(m_status->caption());
    setWindowIcon(QIcon(statePicture(false, 32)));

    auto* group = new QGroupBox(QStringLiteral("服务器状态"), this);
    m_startButton = new QPushButton(QStringLiteral("启动"), group);
    m_stopButton = new QPushButton(QStringLiteral("停止"), group);
    m_picture = new QLabel(group);
    m_state = new QLabel(group);
    m_state->setWordWrap(true);
    m_kind = new QLabel(group);
    m_database = new QLabel(group);
    m_departmentCount = new QLabel(QStringLiteral("0"), group);
    m_accountCount = new QLabel(QStringLiteral("0"), group);
    m_onlineCount = new QLabel(QStringLiteral("0"), group);

    auto* top = new QHBoxLayout;
    top->addWidget(m_picture);
    top->addWidget(m_startButton);
    top->addWidget(m_stopButton);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("数据库服务器类型："), m_kind);
    form->addRow(QStringLiteral("数据库名："), m_database);
    form->addRow(QStringLiteral("部门数目："), m_departmentCount);
    form->addRow(QStringLiteral("用户数目："), m_accountCount);
    form->addRow(QStringLiteral("当前在线："), m_onlineCount);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(top);
    groupLayout->addWidget(m_state);
    groupLayout->addLayout(form);

    // The interval and port sit in the window itself so they can be reached.
    m_intervalEdit = new QLineEdit(this);
    m_intervalEdit->setMaxLength(3);
    m_intervalEdit->setFixedWidth(40);
    m_intervalEdit->setText(QString::number(core.intervalMinutes()));
    m_port = new QLabel(this);
    m_services = new QLabel(this);
    m_services->setObjectName(QStringLiteral("services"));
    m_services->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* intervalRow = new QHBoxLayout;
    auto* intervalLabel = new QLabel(QStringLiteral("自动连接数据库时间间隔（分钟）："), this);
    intervalLabel->setBuddy(m_intervalEdit); // screen readers name the field after its caption
    intervalRow->addWidget(intervalLabel);
    intervalRow->addWidget(m_intervalEdit);
    intervalRow->addStretch();
    // Its own form, so the long interval label does not push the addresses out of the window.
    auto* settings = new QFormLayout;
    settings->setVerticalSpacing(2);
    settings->addRow(QStringLiteral("绑定端口："), m_port);
    settings->addRow(QStringLiteral("服务地址："), m_services);

    m_adminButton = new QPushButton(QStringLiteral("部门管理"), this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_adminButton);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(intervalRow);
    layout->addLayout(settings);
    layout->addLayout(buttons);
    setFixedSize(263, 350);

    connect(m_startButton, &QPushButton::clicked, this, &ServerWindow::startServer);
    connect(m_stopButton, &QPushButton::clicked, this, &ServerWindow::stopServer);
    connect(m_adminButton, &QPushButton::clicked, this, &ServerWindow::openDepartmentAdmin);
    connect(ok, &QPushButton::clicked, this, &ServerWindow::applyInterval);
    connect(cancel, &QPushButton::clicked, this, &ServerWindow::revertInterval);

    connect(m_status, &ServerStatus::stateTextChanged, m_state, &QLabel::setText);
    // m_tray is still null at this point and stays null without a system tray, so the tooltip is
    // updated only when the icon exists.
    connect(m_status, &ServerStatus::captionChanged, this, [this](const QString& caption) {
        setWindowTitle(caption);
        if (m_tray) m_tray->setToolTip(caption);
    });
    connect(&core, &ServerCore::listeningChanged, this, &ServerWindow::showState);
    connect(m_status, &ServerStatus::labelsChanged, this, &ServerWindow::showLabels);
    connect(&core, &ServerCore::countsChanged, this, &ServerWindow::showCounts);

    // Without a tray, m_tray stays null: minimiseApplication then minimises instead of hiding, and
    // closeEvent ends the program.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(QIcon(statePicture(false, 32)), this);
        m_tray->setToolTip(m_status->caption());
        m_trayMenu = new QMenu(this);
        QAction* open =
            m_trayMenu->addAction(QStringLiteral("打开 主窗口 (&O)..."), this, &ServerWindow::openWindow);
        m_trayMenu->setDefaultAction(open);
        m_trayMenu->addAction(QStringLiteral("退出(&X)"), this, &ServerWindow::exitProgram);
        m_tray->setContextMenu(m_trayMenu);
        // Both a single click (Trigger) and a double click bring the window back; the context menu
        // offers the same command and also exit.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) openWindow();
        });
        m_tray->show();
    }

    // The connections made above carry only later changes, so the current state text and listening
    // state are applied here once.
    m_state->setText(m_status->stateText());
    showState(core.isListening());
}

ServerWindow::~ServerWindow() = default;

// Start is enabled only while stopped, and stop and administration only while listening. Stopping
// zeroes the counts so that stale figures do not remain, and the labels are read again because the
// port and database labels can depend on the state.
void ServerWindow::showState(bool listening) {
    m_picture->setPixmap(statePicture(listening, 24));
    m_startButton->setEnabled(!listening);
    m_stopButton->setEnabled(listening);
    m_adminButton->setEnabled(listening);
    if (m_tray) m_tray->setIcon(QIcon(statePicture(listening, 32)));
    if (!listening) showCounts(0, 0, 0);
    showLabels();
}

void ServerWindow::showLabels() {
    m_kind->setText(m_status->kindLabel());
    m_database->setText(m_status->databaseLabel());
    m_port->setText(m_status->portLabel());
    m_services->setText(m_status->servicesLabel());
}

void ServerWindow::showCounts(int departments, int accounts, int online) {
    m_departmentCount->setText(QString::number(departments));
    m_accountCount->setText(QString::number(accounts));
    m_onlineCount->setText(QString::number(online));
}

void ServerWindow::startServer() {
    m_core.start();
}

void ServerWindow::stopServer() {
    m_core.stop();
}

void ServerWindow::openDepartmentAdmin() {
    // A test opener replaces the dialog completely; the database check below applies only to the
    // real window.
    if (m_openAdministration) {
        m_openAdministration(this);
    } else {
        if (!m_core.database()) return; // the button is enabled only while the server listens
        // The dialog lives on the stack, and exec() blocks until the administrator closes it.
        OrganisationAdminWindow admin(*m_core.database(), &m_core.organisation(), this);
        admin.exec();
    }
    // Each change took effect as it was made, and the online clients were told then.
}

void ServerWindow::applyInterval() {
    int minutes = 0;
    // An empty message means the text is valid and minutes has been filled in; otherwise a box
    // explains the problem and the window stays as it is, with nothing applied.
    const QString message = ServerStatus::intervalError(m_intervalEdit->text(), &minutes);
    if (!message.isEmpty()) {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), message);
        return;
    }
    m_core.applyInterval(minutes);
    minimiseApplication();
}

void ServerWindow::revertInterval() {
    m_intervalEdit->setText(QString::number(m_core.intervalMinutes()));
    minimiseApplication();
}

void ServerWindow::minimiseApplication() {
    // With a tray, the window is hidden because the tray menu can show it again; without one, it
    // is only minimised so that it can still be reached.
    if (m_tray)
        hide();
    else
        showMinimized();
}

void ServerWindow::openWindow() {
    showNormal();
    raise();
    activateWindow();
}

void ServerWindow::exitProgram() {
    m_core.stop();
    // Set before close() so that closeEvent accepts at once without stopping the server a second
    // time or hiding the window.
    m_quitting = true;
    close();
    QApplication::quit();
}

void ServerWindow::closeEvent(QCloseEvent* event) {
    if (m_quitting) {
        event->accept();
        return;
    }
    // The server stops on every ordinary close, including the case below where the window only
    // hides to the tray.
    m_core.stop();
    // Without a tray there is nothing to bring a hidden window back, so the program ends.
    if (m_core.context().config.CloseExits || !m_tray) {
        m_quitting = true;
        event->accept();
        QApplication::quit();
        return;
    }
    // Ignoring the event keeps the window object alive; it is hidden and the program goes on
    // running behind the tray icon.
    event->ignore();
    hide();
}
