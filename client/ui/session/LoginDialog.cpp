/*
 * Login dialog. It collects the login name and password, offers "保存密码" when the settings can keep
 * a password, and opens the settings dialog when no server is set. requestLogin() checks the
 * fields and calls submit(). submit() either runs the owner's callback or closes with OK. While a
 * callback-driven login runs, the owner calls showLoginProgress() and then showRefusal() or
 * accept(). An event filter on the password field enforces the byte limit and turns Enter into
 * requestLogin().
 */
#include "client/ui/session/LoginDialog.h"

#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/session/SettingsDialog.h"
#include "common/ShortString.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(ClientSettings* settings, ClientSession* session, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_session(session) {
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(ClientTexts::ProductTitle + QStringLiteral(" 登录"));
    // No title-bar buttons: the dialog is left through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    buildLayout();

    // The stored server settings go through the settings dialog's check once.
    SettingsDialog check(m_settings, nullptr);
    check.loadSettings();
    check.applySettings();
}

void LoginDialog::buildLayout() {
    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);

    auto* banner = new QLabel(ClientTexts::ProductTitle);
    banner->setObjectName(QStringLiteral("LblBanner"));
    QFont bannerFont = banner->font();
    // The banner font is 1.8 times the default size; for example, 9 pt becomes 16.2 pt.
    bannerFont.setPointSizeF(bannerFont.pointSizeF() * 1.8);
    bannerFont.setBold(true);
    banner->setFont(bannerFont);
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet(QStringLiteral("color: #1e5aa8; padding: 6px;"));
    root->addWidget(banner);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(8);
    m_loginNameEdit = new QLineEdit;
    m_loginNameEdit->setObjectName(QStringLiteral("EDUserName"));
    m_loginNameEdit->setMinimumWidth(200);
    m_passwordEdit = new QLineEdit;
    m_passwordEdit->setObjectName(QStringLiteral("EDPassword"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // '*'
    // Key presses in the password field pass through eventFilter() and then dropPasswordKey()
    // before the field sees them.
    m_passwordEdit->installEventFilter(this);
    m_stateCombo = new QComboBox;
    m_stateCombo->setObjectName(QStringLiteral("CBState"));
    for (const StateMenuItem& item : OrganisationModel::stateMenu()) {
        if (item.objectName.isEmpty() || item.objectName == QLatin1String("NS8"))
            continue; // separator and free text
        m_stateCombo->addItem(OrganisationModel::stateFromMenuCaption(item.caption));
    }
    // The first state left after filtering is the one used, because the combo is hidden and
    // disabled below.
    m_stateCombo->setCurrentIndex(0);
    form->addRow(QStringLiteral("用户名:"), m_loginNameEdit);
    form->addRow(QStringLiteral("密码:"), m_passwordEdit);
    m_loginNameEdit->setAccessibleName(QStringLiteral("用户名:"));
    m_passwordEdit->setAccessibleName(QStringLiteral("密码:"));
    auto* stateLabel = new QLabel(QStringLiteral("登录状态:"));
    form->addRow(stateLabel, m_stateCombo);
    // Always logs in as "联机": the choice is kept but not offered.
    stateLabel->hide();
    m_stateCombo->hide();
    m_stateCombo->setEnabled(false);
    root->addLayout(form);

    m_savePasswordCheck = new QCheckBox(QStringLiteral("保存密码"));
    m_savePasswordCheck->setObjectName(QStringLiteral("CBSavePass"));
    // Ticked when a password can be remembered; with nowhere to keep it, neither ticked nor offered.
    const bool canSave = m_settings->canRememberPassword();
    m_savePasswordCheck->setChecked(canSave);
    m_savePasswordCheck->setEnabled(canSave);
    m_savePasswordCheck->setAccessibleName(QStringLiteral("保存密码"));
    root->addWidget(m_savePasswordCheck);
    m_noSecretStoreNote =
        new QLabel(QStringLiteral("本机没有可用的密码保管库，只记住用户名，下次启动仍需输入密码。"));
    m_noSecretStoreNote->setObjectName(QStringLiteral("LblNoSecretStore"));
    m_noSecretStoreNote->setWordWrap(true);
    m_noSecretStoreNote->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    m_noSecretStoreNote->setVisible(!m_settings->canRememberPassword());
    root->addWidget(m_noSecretStoreNote);

    // How the login went: "正在登录...", or the server's reason for refusing it.
    m_resultLabel = new QLabel;
    m_resultLabel->setObjectName(QStringLiteral("LblLoginResult"));
    m_resultLabel->setTextFormat(Qt::PlainText); // the reason comes from the server
    m_resultLabel->setWordWrap(true);
    m_resultLabel->hide();
    root->addWidget(m_resultLabel);

    auto* buttons = new QHBoxLayout;
    m_settingsButton = new QPushButton(QStringLiteral("系统设置"));
    m_settingsButton->setAccessibleName(m_settingsButton->text());
    m_settingsButton->setObjectName(QStringLiteral("Button1"));
    // No button is auto-default, so Enter in the name field presses nothing; Enter in the password
    // field is handled by dropPasswordKey().
    m_settingsButton->setAutoDefault(false);
    m_loginButton = new QPushButton(QStringLiteral("登录"));
    m_loginButton->setObjectName(QStringLiteral("BTOK"));
    m_loginButton->setAutoDefault(false);
    m_cancelButton = new QPushButton(QStringLiteral("取消"));
    m_cancelButton->setObjectName(QStringLiteral("BTCancel"));
    m_cancelButton->setAutoDefault(false);
    for (QPushButton* b : {m_loginButton, m_cancelButton})
        b->setAccessibleName(b->text());
    buttons->addWidget(m_settingsButton);
    buttons->addStretch(1);
    buttons->addWidget(m_loginButton);
    buttons->addWidget(m_cancelButton);
    root->addLayout(buttons);

    connect(m_settingsButton, &QPushButton::clicked, this, [this] { openSettings(); });
    connect(m_loginButton, &QPushButton::clicked, this, [this] { requestLogin(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelLogin(); });
    // The size is fixed to the layout's hint, with a width of at least 340; setResult() repeats
    // this when the result text changes.
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}

void LoginDialog::presetLoginName(const QString& name) {
    m_loginNameEdit->setText(name);
    // The focus moves only when the preset name is not empty.
    if (!m_loginNameEdit->text().isEmpty()) m_passwordEdit->setFocus();
}

QString LoginDialog::loginName() const {
    return m_loginNameEdit->text().trimmed();
}
QString LoginDialog::password() const {
    // Spaces at either end of the password are dropped, as they are for the name.
    return m_passwordEdit->text().trimmed();
}
QString LoginDialog::loginState() const {
    return m_stateCombo->currentText().trimmed();
}
bool LoginDialog::savePassword() const {
    return m_savePasswordCheck->isChecked();
}

void LoginDialog::requestLogin() {
    // The login button is disabled by showLoginProgress(), so Enter in the password field cannot
    // start a second attempt.
    if (!m_loginButton->isEnabled()) return; // a login is under way
    if (loginName().isEmpty()) {
        ui::hint(this, ClientTexts::EnterUserName);
        return;
    }
    if (password().isEmpty()) {
        ui::hint(this, ClientTexts::EnterPassword);
        return;
    }
    // A server counts as known only with a non-blank host name and a port other than 0.
    if (!m_settings->HostName.trimmed().isEmpty() && m_settings->ServerPort != 0) {
        submit();
        return;
    }
    ui::hint(this, ClientTexts::EnterServerIP);
    // The login goes ahead only if the settings dialog is closed with "确定". showModal returns
    // Rejected when another settings dialog is already open, so in that case nothing is submitted.
    if (SettingsDialog::showModal(m_settings, m_session, this) == QDialog::Accepted) submit();
}

void LoginDialog::submit() {
    if (m_submit)
        m_submit();
    else
        accept();
}

void LoginDialog::setResult(const QString& text, bool refusal) {
    m_resultLabel->setText(text);
    m_resultLabel->setAccessibleName(text);
    m_resultLabel->setStyleSheet(refusal ? QStringLiteral("color: #b00020; font-weight: bold;")
                                         : QStringLiteral("color: #1e5aa8;"));
    // An empty text hides the label, and resultText() then returns an empty string.
    m_resultLabel->setVisible(!text.isEmpty());
    // The wrapped label changes the dialog's height, so the fixed size is computed again.
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}

void LoginDialog::showLoginProgress() {
    m_loginButton->setEnabled(false);
    setResult(ClientTexts::LoggingIn, false);
}

void LoginDialog::showRefusal(const QString& reason) {
    // The button is enabled again and the password is selected, so the next key replaces it.
    m_loginButton->setEnabled(true);
    setResult(reason, true);
    m_passwordEdit->setFocus();
    m_passwordEdit->selectAll();
}

QString LoginDialog::resultText() const {
    // isVisibleTo() checks the label's own visibility inside this dialog, so the text is reported
    // even while the dialog itself is hidden.
    return m_resultLabel->isVisibleTo(this) ? m_resultLabel->text() : QString();
}

void LoginDialog::openSettings() {
    SettingsDialog::showModal(m_settings, m_session, this);
}

void LoginDialog::cancelLogin() {
    // The flag lets the caller tell "取消" apart from other ways the dialog can end up rejected.
    m_cancelled = true;
    reject();
}

bool LoginDialog::dropPasswordKey(QKeyEvent* key) {
    // Only keys that would add text count: erasing and moving stay possible past the limit.
    const QString typed = key->text();
    // A key adds text when it produces a printable character without Ctrl or Alt. For example, "a"
    // counts, while Ctrl+A and Backspace do not.
    const bool addsText = !typed.isEmpty() && typed.at(0).isPrint() &&
                          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The check is on the text before the key lands. At 20 GBK bytes one more "a" is still
    // accepted (21 bytes), and the key after it is refused. Enter over the limit shows the warning
    // instead of logging in.
    if ((addsText || enter) && gbk::encode(m_passwordEdit->text()).size() > MaxPasswordBytes) {
        ui::showMessage(this, QMessageBox::Warning, ClientTexts::CaptionWarning,
                        ClientTexts::PasswordTooLong);
        return true;
    }
    // Enter with some password typed starts the login and is consumed. With an empty field the key
    // goes on to the dialog.
    if (enter && !m_passwordEdit->text().isEmpty()) {
        requestLogin();
        return true;
    }
    return false;
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the password field are inspected; all other events keep Qt's default
    // handling.
    if (watched == m_passwordEdit && event->type() == QEvent::KeyPress &&
        dropPasswordKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
    // Esc would close the dialog without a choice; the dialog is left through its buttons.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}
