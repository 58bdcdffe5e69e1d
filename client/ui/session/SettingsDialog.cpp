#include "client/ui/session/SettingsDialog.h"

#include "client/core/ClientHelpers.h"
#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/desktop/GlobalHotKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QPointer<SettingsDialog>& current() {
    static QPointer<SettingsDialog> form;
    return form;
}
} // namespace

SettingsDialog::SettingsDialog(ClientSettings* settings, ClientSession* session, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_session(session) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    buildLayout();
    // FormCreate: the sound and reconnection values are there even before the dialog is shown.
    FormShow();
}

SettingsDialog::~SettingsDialog() {
    if (current() == this) current() = nullptr;
}

SettingsDialog* SettingsDialog::openInstance() {
    return current();
}

int SettingsDialog::showModal(ClientSettings* settings, ClientSession* session, QWidget* parent) {
    if (current()) return QDialog::Rejected;
    SettingsDialog form(settings, session, parent);
    current() = &form;
    const int result = form.exec();
    current() = nullptr;
    return result;
}

void SettingsDialog::buildLayout() {
    auto* root = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    root->addWidget(PageControl1, 1);

    // Tab "基本信息"
    auto* basic = new QWidget;
    auto* grid = new QGridLayout(basic);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    int row = 0;

    grid->addWidget(new QLabel(QStringLiteral("提示框   时长 ")), row, 0);
    EMsgTime = new QSpinBox;
    EMsgTime->setObjectName(QStringLiteral("EMsgTime"));
    EMsgTime->setRange(1, 100);
    EMsgTime->setValue(6);
    EMsgTime->setMinimumWidth(70);
    EMsgTime->installEventFilter(this);
    EMsgTime->findChild<QLineEdit*>()->installEventFilter(this);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(EMsgTime);
    timeRow->addWidget(new QLabel(QStringLiteral("秒")));
    timeRow->addStretch(1);
    grid->addLayout(timeRow, row++, 1);

    grid->addWidget(new QLabel(QStringLiteral("短信提示声音 ")), row, 0);
    EDMsgSound = new QLineEdit;
    EDMsgSound->setObjectName(QStringLiteral("EDMsgSound"));
    EDMsgSound->setReadOnly(true);
    EDMsgSound->setMinimumWidth(220);
    SBSelFile = new QToolButton;
    SBSelFile->setObjectName(QStringLiteral("SBSelFile"));
    SBSelFile->setText(QStringLiteral("..."));
    SBSelFile->setToolTip(QStringLiteral("选择声音文件"));
    SBPlay = new QToolButton;
    SBPlay->setObjectName(QStringLiteral("SBPlay"));
    SBPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    SBPlay->setToolTip(QStringLiteral("试听"));
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(EDMsgSound, 1);
    soundRow->addWidget(SBSelFile);
    soundRow->addWidget(SBPlay);
    grid->addLayout(soundRow, row++, 1);

    CBDontPlaySound = new QCheckBox(QStringLiteral("有短信到达时不播放提示声音"));
    CBDontPlaySound->setObjectName(QStringLiteral("CBDontPlaySound"));
    grid->addWidget(CBDontPlaySound, row++, 0, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("自动连接时间 ")), row, 0);
    EDAutoConnectInterval = new QLineEdit;
    EDAutoConnectInterval->setObjectName(QStringLiteral("EDAutoConnectInterval"));
    EDAutoConnectInterval->setMaxLength(5);
    EDAutoConnectInterval->setMaximumWidth(80);
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(EDAutoConnectInterval);
    intervalRow->addWidget(new QLabel(QStringLiteral("秒")));
    intervalRow->addStretch(1);
    grid->addLayout(intervalRow, row++, 1);

    CBDontAutoConnect = new QCheckBox(QStringLiteral("系统断线后不进行自动连接"));
    CBDontAutoConnect->setObjectName(QStringLiteral("CBDontAutoConnect"));
    grid->addWidget(CBDontAutoConnect, row++, 0, 1, 2);

    CBAutoRun = new QCheckBox(QStringLiteral("开机自动启动"));
    CBAutoRun->setObjectName(QStringLiteral("CBAutoRun"));
    grid->addWidget(CBAutoRun, row++, 0, 1, 2);
    // Whether the global hot keys work on this desktop (Wayland lets no program grab them).
    auto* hotKeys = new QLabel(ui::GlobalHotKeys::stateText());
    hotKeys->setObjectName(QStringLiteral("LblHotKeys"));
    hotKeys->setWordWrap(true);
    hotKeys->setTextFormat(Qt::PlainText);
    grid->addWidget(hotKeys, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    PageControl1->addTab(basic, QStringLiteral("基本信息"));

    // Tab "服务器设置"
    auto* server = new QWidget;
    auto* serverLayout = new QVBoxLayout(server);
    auto* form = new QFormLayout;
    EDHostName = new QLineEdit;
    EDHostName->setObjectName(QStringLiteral("EDHostName"));
    EDServerPort = new QLineEdit;
    EDServerPort->setObjectName(QStringLiteral("EDServerPort"));
    EDServerPort->setMaxLength(5);
    EDServerPort->setMaximumWidth(80);
    CBProxyCategory = new QComboBox;
    CBProxyCategory->setObjectName(QStringLiteral("CBProxyCategory"));
    CBProxyCategory->addItems(ClientTexts::ProxyCategoryItems);
    form->addRow(QStringLiteral("服务器 "), EDHostName);
    form->addRow(QStringLiteral("端口 "), EDServerPort);
    form->addRow(QStringLiteral("代理类型 "), CBProxyCategory);
    serverLayout->addLayout(form);

    GBProxy = new QGroupBox(QStringLiteral("代理服务器信息"));
    GBProxy->setObjectName(QStringLiteral("GBProxy"));
    auto* proxyForm = new QFormLayout(GBProxy);
    EDProxyAddress = new QLineEdit;
    EDProxyAddress->setObjectName(QStringLiteral("EDProxyAddress"));
    EDProxyPort = new QLineEdit;
    EDProxyPort->setObjectName(QStringLiteral("EDProxyPort"));
    EDProxyPort->setMaxLength(5);
    EDProxyPort->setMaximumWidth(80);
    EDProxyUsername = new QLineEdit;
    EDProxyUsername->setObjectName(QStringLiteral("EDProxyUsername"));
    EDProxyPassword = new QLineEdit;
    EDProxyPassword->setObjectName(QStringLiteral("EDProxyPassword"));
    EDProxyPassword->setEchoMode(QLineEdit::Password);
    proxyForm->addRow(QStringLiteral("代理服务器:"), EDProxyAddress);
    proxyForm->addRow(QStringLiteral("端口:"), EDProxyPort);
    proxyForm->addRow(QStringLiteral("用户名:"), EDProxyUsername);
    proxyForm->addRow(QStringLiteral("用户密码:"), EDProxyPassword);
    LblProxyPasswordInFile =
        new QLabel(QStringLiteral("本机没有可用的密码保管库，代理密码保存在仅本人可读的设置文件中。"));
    LblProxyPasswordInFile->setObjectName(QStringLiteral("LblProxyPasswordInFile"));
    LblProxyPasswordInFile->setWordWrap(true);
    LblProxyPasswordInFile->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    proxyForm->addRow(QString(), LblProxyPasswordInFile);
    proxyForm->setRowVisible(LblProxyPasswordInFile, !m_settings->canRememberPassword());
    serverLayout->addWidget(GBProxy);
    serverLayout->addStretch(1);
    PageControl1->addTab(server, QStringLiteral("服务器设置"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("确定"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    bsSkinButton2 = new QPushButton(QStringLiteral("取消"));
    bsSkinButton2->setObjectName(QStringLiteral("bsSkinButton2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(bsSkinButton2);
    root->addLayout(buttons);

    connect(CBProxyCategory, &QComboBox::activated, this, [this] { CBProxyCategoryChange(); });
    connect(CBDontPlaySound, &QCheckBox::toggled, this, [this] { CBDontPlaySoundClick(); });
    connect(CBAutoRun, &QCheckBox::toggled, this, [this] { CBDontPlaySoundClick(); });
    connect(CBDontAutoConnect, &QCheckBox::toggled, this, [this] { CBDontAutoConnectClick(); });
    connect(SBSelFile, &QToolButton::clicked, this, [this] { SBSelFileClick(); });
    connect(SBPlay, &QToolButton::clicked, this, [this] { SBPlayClick(); });
    connect(EMsgTime, &QSpinBox::valueChanged, this, [this](int v) { UpDown1Changing(v); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (BitBtn1Click()) done(QDialog::Accepted);
    });
    connect(bsSkinButton2, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // The alert duration changes only through the arrows: typed keys are dropped.
    if (event->type() == QEvent::KeyPress && (watched == EMsgTime || watched->parent() == EMsgTime)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down && key->key() != Qt::Key_Tab &&
            key->key() != Qt::Key_Backtab && key->key() != Qt::Key_Escape && key->key() != Qt::Key_Return &&
            key->key() != Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::FormShow() {
    const SystemSetInput in = systemSetFromSettings(*m_settings);
    m_loading = true;
    EDHostName->setText(in.HostName);
    EDServerPort->setText(in.ServerPort);
    CBProxyCategory->setCurrentIndex(qBound(0, in.ProxyCategory, CBProxyCategory->count() - 1));
    CBProxyCategoryChange();
    EDProxyAddress->setText(in.ProxyAddress);
    EDProxyPort->setText(in.ProxyPort);
    EDProxyUsername->setText(in.ProxyUsername);
    EDProxyPassword->setText(in.ProxyPassword);
    CBAutoRun->setChecked(GetAutoRun());
    EDMsgSound->setText(in.MsgSound);
    CBDontPlaySound->setChecked(in.DontPlaySound);
    CBDontPlaySoundClick();
    EDAutoConnectInterval->setText(in.AutoConnectInterval);
    EMsgTime->setValue(qBound(1, in.MsgTime, 100));
    CBDontAutoConnect->setChecked(in.DontAutoConnect);
    CBDontAutoConnectClick();
    m_loading = false;
}

SystemSetInput SettingsDialog::currentInput() const {
    SystemSetInput in;
    in.HostName = EDHostName->text();
    in.ServerPort = EDServerPort->text();
    in.ProxyCategory = CBProxyCategory->currentIndex();
    in.ProxyAddress = EDProxyAddress->text();
    in.ProxyPort = EDProxyPort->text();
    in.ProxyUsername = EDProxyUsername->text();
    in.ProxyPassword = EDProxyPassword->text();
    in.MsgSound = EDMsgSound->text();
    in.DontPlaySound = CBDontPlaySound->isChecked();
    in.AutoConnectInterval = EDAutoConnectInterval->text();
    in.DontAutoConnect = CBDontAutoConnect->isChecked();
    in.AutoRun = CBAutoRun->isChecked();
    in.MsgTime = EMsgTime->value();
    return in;
}

bool SettingsDialog::BitBtn1Click() {
    const SystemSetInput in = currentInput();
    const QString problem = validateSystemSet(in);
    if (!problem.isEmpty()) {
        ui::hint(this, problem);
        return false;
    }
    const bool serverChanged = applySystemSet(*m_settings, in);
    setResult(QDialog::Accepted);
    if (serverChanged && m_session && m_session->isOnline()) {
        hide();
        m_session->logout();
        const auto answer =
            ui::showMessage(this, QMessageBox::Question, ClientTexts::CaptionInfo,
                            ClientTexts::ServerChangedQuestion, QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) m_session->reconnectWithCurrentAccount();
    }
    return true;
}

void SettingsDialog::CBProxyCategoryChange() {
    const int index = CBProxyCategory->currentIndex();
    GBProxy->setEnabled(index > 0);
    EDProxyPort->setText(proxyPortPreset(index));
}

void SettingsDialog::CBDontPlaySoundClick() {
    const bool on = !CBDontPlaySound->isChecked();
    EDMsgSound->setEnabled(on);
    SBSelFile->setEnabled(on);
    SBPlay->setEnabled(on);
}

void SettingsDialog::CBDontAutoConnectClick() {
    EDAutoConnectInterval->setEnabled(!CBDontAutoConnect->isChecked());
}

void SettingsDialog::SBSelFileClick() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择声音文件"), QString(),
                                                      QStringLiteral("声音文件(*.wav)"));
    if (file.isEmpty()) return;
    EDMsgSound->setText(copySoundIntoFolder(file, m_settings->SoundPath));
}

void SettingsDialog::SBPlayClick() {
    const QString file = EDMsgSound->text();
    if (!PlayEventSound(file)) ui::warn(this, ClientTexts::SoundFileMissing.arg(file));
}

void SettingsDialog::UpDown1Changing(int value) {
    if (!m_loading) m_settings->MsgTime = value;
}
