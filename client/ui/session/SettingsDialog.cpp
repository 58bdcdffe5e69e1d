/*
 * Settings dialog with a basic tab and a server tab. loadSettings() copies ClientSettings into the
 * controls, and currentInput() reads them back. applySettings() validates and stores the input,
 * and when the server changed while online it logs out and offers a reconnect. A file-static
 * QPointer records the dialog opened by showModal, so only one modal instance runs at a time. The
 * alert duration spin writes MsgTime at once, except while loadSettings() is filling the controls.
 */
#include "client/ui/session/SettingsDialog.h"

#include "client/core/ClientHelpers.h"
#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/CaptionedButton.h"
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
// A function-local static gives one shared slot; QPointer clears itself if the dialog it points to
// is destroyed.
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
    // The sound and reconnection values are there even before the dialog is shown.
    loadSettings();
}

SettingsDialog::~SettingsDialog() {
    // A dialog is cleared from the slot only if it is the one recorded there; a dialog created
    // directly, as LoginDialog does, leaves the slot alone.
    if (current() == this) current() = nullptr;
}

SettingsDialog* SettingsDialog::openInstance() {
    return current();
}

int SettingsDialog::showModal(ClientSettings* settings, ClientSession* session, QWidget* parent) {
    // While one modal settings dialog is open, another request returns Rejected without showing
    // anything.
    if (current()) return QDialog::Rejected;
    // The dialog lives on the stack for the length of exec(), so the slot is reset right after it
    // returns.
    SettingsDialog form(settings, session, parent);
    current() = &form;
    const int result = form.exec();
    current() = nullptr;
    return result;
}

void SettingsDialog::buildLayout() {
    auto* root = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    root->addWidget(m_tabs, 1);

    // Tab "基本信息"
    auto* basic = new QWidget;
    auto* grid = new QGridLayout(basic);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    int row = 0;

    auto* alertLabel = new QLabel(QStringLiteral("提示框   时长 "));
    grid->addWidget(alertLabel, row, 0);
    m_alertSecondsSpin = new QSpinBox;
    alertLabel->setBuddy(m_alertSecondsSpin);
    m_alertSecondsSpin->setObjectName(QStringLiteral("EMsgTime"));
    // The duration runs from 1 to 100 seconds and starts at 6 until loadSettings() replaces it.
    m_alertSecondsSpin->setRange(1, 100);
    m_alertSecondsSpin->setValue(6);
    m_alertSecondsSpin->setMinimumWidth(70);
    m_alertSecondsSpin->installEventFilter(this);
    // Keys typed into a spin box go to its inner line edit, so the filter is installed there as
    // well as on the spin box.
    m_alertSecondsSpin->findChild<QLineEdit*>()->installEventFilter(this);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(m_alertSecondsSpin);
    timeRow->addWidget(new QLabel(QStringLiteral("秒")));
    timeRow->addStretch(1);
    grid->addLayout(timeRow, row++, 1);

    auto* soundLabel = new QLabel(QStringLiteral("短信提示声音 "));
    grid->addWidget(soundLabel, row, 0);
    m_soundEdit = new QLineEdit;
    soundLabel->setBuddy(m_soundEdit);
    m_soundEdit->setObjectName(QStringLiteral("EDMsgSound"));
    // The sound path is read-only and changes only through chooseSoundFile().
    m_soundEdit->setReadOnly(true);
    m_soundEdit->setMinimumWidth(220);
    m_chooseSoundButton =
        ui::signButton<QToolButton>("SBSelFile", QStringLiteral("..."), QStringLiteral("选择声音文件"));
    m_playSoundButton = ui::signButton<QToolButton>("SBPlay", QString(), QStringLiteral("试听"));
    m_playSoundButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(m_soundEdit, 1);
    soundRow->addWidget(m_chooseSoundButton);
    soundRow->addWidget(m_playSoundButton);
    grid->addLayout(soundRow, row++, 1);

    m_dontPlaySoundCheck = new QCheckBox(QStringLiteral("有短信到达时不播放提示声音"));
    m_dontPlaySoundCheck->setObjectName(QStringLiteral("CBDontPlaySound"));
    grid->addWidget(m_dontPlaySoundCheck, row++, 0, 1, 2);

    auto* intervalLabel = new QLabel(QStringLiteral("自动连接时间 "));
    grid->addWidget(intervalLabel, row, 0);
    m_reconnectIntervalEdit = new QLineEdit;
    intervalLabel->setBuddy(m_reconnectIntervalEdit);
    m_reconnectIntervalEdit->setObjectName(QStringLiteral("EDAutoConnectInterval"));
    m_reconnectIntervalEdit->setMaxLength(5);
    m_reconnectIntervalEdit->setMaximumWidth(80);
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(m_reconnectIntervalEdit);
    intervalRow->addWidget(new QLabel(QStringLiteral("秒")));
    intervalRow->addStretch(1);
    grid->addLayout(intervalRow, row++, 1);

    m_dontReconnectCheck = new QCheckBox(QStringLiteral("系统断线后不进行自动连接"));
    m_dontReconnectCheck->setObjectName(QStringLiteral("CBDontAutoConnect"));
    grid->addWidget(m_dontReconnectCheck, row++, 0, 1, 2);

    m_autoStartCheck = new QCheckBox(QStringLiteral("开机自动启动"));
    m_autoStartCheck->setObjectName(QStringLiteral("CBAutoRun"));
    grid->addWidget(m_autoStartCheck, row++, 0, 1, 2);
    // Whether the global hot keys work on this desktop (Wayland lets no program grab them).
    auto* hotKeys = new QLabel(ui::GlobalHotKeys::stateText());
    hotKeys->setObjectName(QStringLiteral("LblHotKeys"));
    hotKeys->setWordWrap(true);
    hotKeys->setTextFormat(Qt::PlainText);
    grid->addWidget(hotKeys, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    m_tabs->addTab(basic, QStringLiteral("基本信息"));

    // Tab "服务器设置"
    auto* server = new QWidget;
    auto* serverLayout = new QVBoxLayout(server);
    auto* form = new QFormLayout;
    m_hostEdit = new QLineEdit;
    m_hostEdit->setObjectName(QStringLiteral("EDHostName"));
    m_portEdit = new QLineEdit;
    m_portEdit->setObjectName(QStringLiteral("EDServerPort"));
    m_portEdit->setMaxLength(5);
    m_portEdit->setMaximumWidth(80);
    m_proxyKindCombo = new QComboBox;
    m_proxyKindCombo->setObjectName(QStringLiteral("CBProxyCategory"));
    m_proxyKindCombo->addItems(ClientTexts::ProxyCategoryItems);
    form->addRow(QStringLiteral("服务器 "), m_hostEdit);
    form->addRow(QStringLiteral("端口 "), m_portEdit);
    form->addRow(QStringLiteral("代理类型 "), m_proxyKindCombo);
    serverLayout->addLayout(form);

    m_proxyBox = new QGroupBox(QStringLiteral("代理服务器信息"));
    m_proxyBox->setObjectName(QStringLiteral("GBProxy"));
    auto* proxyForm = new QFormLayout(m_proxyBox);
    m_proxyAddressEdit = new QLineEdit;
    m_proxyAddressEdit->setObjectName(QStringLiteral("EDProxyAddress"));
    m_proxyPortEdit = new QLineEdit;
    m_proxyPortEdit->setObjectName(QStringLiteral("EDProxyPort"));
    m_proxyPortEdit->setMaxLength(5);
    m_proxyPortEdit->setMaximumWidth(80);
    m_proxyUserEdit = new QLineEdit;
    m_proxyUserEdit->setObjectName(QStringLiteral("EDProxyUsername"));
    m_proxyPasswordEdit = new QLineEdit;
    m_proxyPasswordEdit->setObjectName(QStringLiteral("EDProxyPassword"));
    m_proxyPasswordEdit->setEchoMode(QLineEdit::Password);
    proxyForm->addRow(QStringLiteral("代理服务器:"), m_proxyAddressEdit);
    proxyForm->addRow(QStringLiteral("端口:"), m_proxyPortEdit);
    proxyForm->addRow(QStringLiteral("用户名:"), m_proxyUserEdit);
    proxyForm->addRow(QStringLiteral("用户密码:"), m_proxyPasswordEdit);
    m_proxyPasswordInFileNote =
        new QLabel(QStringLiteral("本机没有可用的密码保管库，代理密码保存在仅本人可读的设置文件中。"));
    m_proxyPasswordInFileNote->setObjectName(QStringLiteral("LblProxyPasswordInFile"));
    m_proxyPasswordInFileNote->setWordWrap(true);
    m_proxyPasswordInFileNote->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    proxyForm->addRow(QString(), m_proxyPasswordInFileNote);
    // The note about keeping the proxy password in the file is shown only when no password store
    // is available.
    proxyForm->setRowVisible(m_proxyPasswordInFileNote, !m_settings->canRememberPassword());
    serverLayout->addWidget(m_proxyBox);
    serverLayout->addStretch(1);
    m_tabs->addTab(server, QStringLiteral("服务器设置"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_okButton = new QPushButton(QStringLiteral("确定"));
    m_okButton->setObjectName(QStringLiteral("BitBtn1"));
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("取消"));
    m_cancelButton->setObjectName(QStringLiteral("bsSkinButton2"));
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    root->addLayout(buttons);

    // activated fires only on a user's choice, not on setCurrentIndex, so loadSettings() calls
    // onProxyKindChosen() itself.
    connect(m_proxyKindCombo, &QComboBox::activated, this, [this] { onProxyKindChosen(); });
    connect(m_dontPlaySoundCheck, &QCheckBox::toggled, this, [this] { updateSoundControls(); });
    connect(m_autoStartCheck, &QCheckBox::toggled, this, [this] { updateSoundControls(); });
    connect(m_dontReconnectCheck, &QCheckBox::toggled, this, [this] { updateReconnectControls(); });
    connect(m_chooseSoundButton, &QToolButton::clicked, this, [this] { chooseSoundFile(); });
    connect(m_playSoundButton, &QToolButton::clicked, this, [this] { playSound(); });
    // The new value reaches ClientSettings at once, without waiting for "确定"; see
    // onAlertSecondsChanged().
    connect(m_alertSecondsSpin, &QSpinBox::valueChanged, this, [this](int v) { onAlertSecondsChanged(v); });
    // The dialog closes only when validation passes; with a problem it stays open after the hint.
    connect(m_okButton, &QPushButton::clicked, this, [this] {
        if (applySettings()) done(QDialog::Accepted);
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::showEvent(QShowEvent* event) {
    // Values are reloaded on every show, so edits left from a cancelled session are not shown
    // again.
    loadSettings();
    QDialog::showEvent(event);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // The alert duration changes only through the arrows: typed keys are dropped.
    if (event->type() == QEvent::KeyPress &&
        (watched == m_alertSecondsSpin || watched->parent() == m_alertSecondsSpin)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only the arrow, tab, Esc and Enter keys get through; digits and Backspace are dropped,
        // so the value changes only by stepping.
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down && key->key() != Qt::Key_Tab &&
            key->key() != Qt::Key_Backtab && key->key() != Qt::Key_Escape && key->key() != Qt::Key_Return &&
            key->key() != Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::loadSettings() {
    const SettingsInput in = settingsInputFrom(*m_settings);
    // While m_loading is set, setValue on the spin box does not write MsgTime back into the
    // settings.
    m_loading = true;
    m_hostEdit->setText(in.HostName);
    m_portEdit->setText(in.ServerPort);
    // The stored category is clamped to the combo's items; with 3 items, 7 becomes 2 and -1
    // becomes 0.
    m_proxyKindCombo->setCurrentIndex(qBound(0, in.ProxyCategory, m_proxyKindCombo->count() - 1));
    // onProxyKindChosen() overwrites the proxy port with the kind's preset, so the stored port has
    // to be set after it, as the next lines do.
    onProxyKindChosen();
    m_proxyAddressEdit->setText(in.ProxyAddress);
    m_proxyPortEdit->setText(in.ProxyPort);
    m_proxyUserEdit->setText(in.ProxyUsername);
    m_proxyPasswordEdit->setText(in.ProxyPassword);
    // The auto-start state is read from autoStartEnabled(), not from the settings input.
    m_autoStartCheck->setChecked(autoStartEnabled());
    m_soundEdit->setText(in.MsgSound);
    m_dontPlaySoundCheck->setChecked(in.DontPlaySound);
    updateSoundControls();
    m_reconnectIntervalEdit->setText(in.AutoConnectInterval);
    // A stored 0 shows as 1, and 150 shows as 100.
    m_alertSecondsSpin->setValue(qBound(1, in.MsgTime, 100));
    m_dontReconnectCheck->setChecked(in.DontAutoConnect);
    updateReconnectControls();
    m_loading = false;
}

SettingsInput SettingsDialog::currentInput() const {
    SettingsInput in;
    in.HostName = m_hostEdit->text();
    in.ServerPort = m_portEdit->text();
    in.ProxyCategory = m_proxyKindCombo->currentIndex();
    in.ProxyAddress = m_proxyAddressEdit->text();
    in.ProxyPort = m_proxyPortEdit->text();
    in.ProxyUsername = m_proxyUserEdit->text();
    in.ProxyPassword = m_proxyPasswordEdit->text();
    in.MsgSound = m_soundEdit->text();
    in.DontPlaySound = m_dontPlaySoundCheck->isChecked();
    in.AutoConnectInterval = m_reconnectIntervalEdit->text();
    in.DontAutoConnect = m_dontReconnectCheck->isChecked();
    in.AutoRun = m_autoStartCheck->isChecked();
    in.MsgTime = m_alertSecondsSpin->value();
    return in;
}

// Validation comes first and stores nothing on failure. Otherwise the input is written, the result
// is set to Accepted, and a server change while online is handled. True means the values were
// stored.
bool SettingsDialog::applySettings() {
    const SettingsInput in = currentInput();
    const QString problem = validateSettingsInput(in);
    if (!problem.isEmpty()) {
        ui::hint(this, problem);
        return false;
    }
    const bool serverChanged = applySettingsInput(*m_settings, in);
    setResult(QDialog::Accepted);
    // After a server change the dialog hides, the session logs out, and the user is asked whether
    // to reconnect with the current account; No leaves the session offline.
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

void SettingsDialog::onProxyKindChosen() {
    const int index = m_proxyKindCombo->currentIndex();
    // The first proxy kind disables the proxy group, and any other kind enables it.
    m_proxyBox->setEnabled(index > 0);
    // Every kind chosen replaces whatever port was typed with that kind's preset.
    m_proxyPortEdit->setText(proxyPortPreset(index));
}

void SettingsDialog::updateSoundControls() {
    const bool on = !m_dontPlaySoundCheck->isChecked();
    m_soundEdit->setEnabled(on);
    m_chooseSoundButton->setEnabled(on);
    m_playSoundButton->setEnabled(on);
}

void SettingsDialog::updateReconnectControls() {
    m_reconnectIntervalEdit->setEnabled(!m_dontReconnectCheck->isChecked());
}

void SettingsDialog::chooseSoundFile() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择声音文件"), QString(),
                                                      QStringLiteral("声音文件(*.wav)"));
    // A cancelled file dialog returns an empty name and leaves the current sound unchanged.
    if (file.isEmpty()) return;
    // The file is copied into the sound folder, and the field shows the path that
    // copySoundIntoFolder returns.
    m_soundEdit->setText(copySoundIntoFolder(file, m_settings->SoundPath));
}

void SettingsDialog::playSound() {
    const QString file = m_soundEdit->text();
    // A file that cannot be played gives a warning that names it.
    if (!playSoundFile(file)) ui::warn(this, ClientTexts::SoundFileMissing.arg(file));
}

void SettingsDialog::onAlertSecondsChanged(int value) {
    // Only user changes are written; values set by loadSettings() leave MsgTime as stored.
    if (!m_loading) m_settings->MsgTime = value;
}
