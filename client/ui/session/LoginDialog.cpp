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

    // FormCreate: the stored server settings go through the settings dialog's check once.
    SettingsDialog check(m_settings, nullptr);
    check.FormShow();
    check.BitBtn1Click();
}

void LoginDialog::buildLayout() {
    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);

    auto* banner = new QLabel(ClientTexts::ProductTitle);
    banner->setObjectName(QStringLiteral("LblBanner"));
    QFont bannerFont = banner->font();
    bannerFont.setPointSizeF(bannerFont.pointSizeF() * 1.8);
    bannerFont.setBold(true);
    banner->setFont(bannerFont);
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet(QStringLiteral("color: #1e5aa8; padding: 6px;"));
    root->addWidget(banner);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(8);
    EDUserName = new QLineEdit;
    EDUserName->setObjectName(QStringLiteral("EDUserName"));
    EDUserName->setMinimumWidth(200);
    EDPassword = new QLineEdit;
    EDPassword->setObjectName(QStringLiteral("EDPassword"));
    EDPassword->setEchoMode(QLineEdit::Password);
    EDPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // '*'
    EDPassword->installEventFilter(this);
    CBState = new QComboBox;
    CBState->setObjectName(QStringLiteral("CBState"));
    for (const StateMenuItem& item : OrganisationModel::stateMenu()) {
        if (item.objectName.isEmpty() || item.objectName == QLatin1String("NS8"))
            continue; // separator and free text
        CBState->addItem(OrganisationModel::stateFromMenuCaption(item.caption));
    }
    CBState->setCurrentIndex(0);
    form->addRow(QStringLiteral("用户名:"), EDUserName);
    form->addRow(QStringLiteral("密码:"), EDPassword);
    EDUserName->setAccessibleName(QStringLiteral("用户名:"));
    EDPassword->setAccessibleName(QStringLiteral("密码:"));
    auto* stateLabel = new QLabel(QStringLiteral("登录状态:"));
    form->addRow(stateLabel, CBState);
    // Always logs in as "联机": the choice is kept but not offered.
    stateLabel->hide();
    CBState->hide();
    CBState->setEnabled(false);
    root->addLayout(form);

    CBSavePass = new QCheckBox(QStringLiteral("保存密码"));
    CBSavePass->setObjectName(QStringLiteral("CBSavePass"));
    // Ticked when a password can be remembered; with nowhere to keep it, neither ticked nor offered.
    const bool canSave = m_settings->canRememberPassword();
    CBSavePass->setChecked(canSave);
    CBSavePass->setEnabled(canSave);
    CBSavePass->setAccessibleName(QStringLiteral("保存密码"));
    root->addWidget(CBSavePass);
    LblNoSecretStore =
        new QLabel(QStringLiteral("本机没有可用的密码保管库，只记住用户名，下次启动仍需输入密码。"));
    LblNoSecretStore->setObjectName(QStringLiteral("LblNoSecretStore"));
    LblNoSecretStore->setWordWrap(true);
    LblNoSecretStore->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    LblNoSecretStore->setVisible(!m_settings->canRememberPassword());
    root->addWidget(LblNoSecretStore);

    // How the login went: "正在登录...", or the server's reason for refusing it.
    LblLoginResult = new QLabel;
    LblLoginResult->setObjectName(QStringLiteral("LblLoginResult"));
    LblLoginResult->setTextFormat(Qt::PlainText); // the reason comes from the server
    LblLoginResult->setWordWrap(true);
    LblLoginResult->hide();
    root->addWidget(LblLoginResult);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("系统设置"));
    Button1->setAccessibleName(Button1->text());
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    BTOK = new QPushButton(QStringLiteral("登录"));
    BTOK->setObjectName(QStringLiteral("BTOK"));
    BTOK->setAutoDefault(false);
    BTCancel = new QPushButton(QStringLiteral("取消"));
    BTCancel->setObjectName(QStringLiteral("BTCancel"));
    BTCancel->setAutoDefault(false);
    for (QPushButton* b : {BTOK, BTCancel})
        b->setAccessibleName(b->text());
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(BTOK);
    buttons->addWidget(BTCancel);
    root->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BTOK, &QPushButton::clicked, this, [this] { BTOKClick(); });
    connect(BTCancel, &QPushButton::clicked, this, [this] { BTCancelClick(); });
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}

void LoginDialog::presetUserName(const QString& name) {
    EDUserName->setText(name);
    if (!EDUserName->text().isEmpty()) EDPassword->setFocus();
}

QString LoginDialog::userName() const {
    return EDUserName->text().trimmed();
}
QString LoginDialog::password() const {
    return EDPassword->text().trimmed();
}
QString LoginDialog::loginState() const {
    return CBState->currentText().trimmed();
}
bool LoginDialog::savePassword() const {
    return CBSavePass->isChecked();
}

void LoginDialog::BTOKClick() {
    if (!BTOK->isEnabled()) return; // a login is under way
    if (userName().isEmpty()) {
        ui::hint(this, ClientTexts::EnterUserName);
        return;
    }
    if (password().isEmpty()) {
        ui::hint(this, ClientTexts::EnterPassword);
        return;
    }
    if (!m_settings->HostName.trimmed().isEmpty() && m_settings->ServerPort != 0) {
        submit();
        return;
    }
    ui::hint(this, ClientTexts::EnterServerIP);
    if (SettingsDialog::showModal(m_settings, m_session, this) == QDialog::Accepted) submit();
}

void LoginDialog::submit() {
    if (m_submit)
        m_submit();
    else
        accept();
}

void LoginDialog::setResult(const QString& text, bool refusal) {
    LblLoginResult->setText(text);
    LblLoginResult->setAccessibleName(text);
    LblLoginResult->setStyleSheet(refusal ? QStringLiteral("color: #b00020; font-weight: bold;")
                                          : QStringLiteral("color: #1e5aa8;"));
    LblLoginResult->setVisible(!text.isEmpty());
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}

void LoginDialog::showLoginProgress() {
    BTOK->setEnabled(false);
    setResult(ClientTexts::LoggingIn, false);
}

void LoginDialog::showRefusal(const QString& reason) {
    BTOK->setEnabled(true);
    setResult(reason, true);
    EDPassword->setFocus();
    EDPassword->selectAll();
}

QString LoginDialog::resultText() const {
    return LblLoginResult->isVisibleTo(this) ? LblLoginResult->text() : QString();
}

void LoginDialog::Button1Click() {
    SettingsDialog::showModal(m_settings, m_session, this);
}

void LoginDialog::BTCancelClick() {
    m_cancelled = true;
    reject();
}

bool LoginDialog::EDPasswordKeyPress(QKeyEvent* key) {
    // Only keys that would add text count: erasing and moving stay possible past the limit.
    const QString typed = key->text();
    const bool addsText = !typed.isEmpty() && typed.at(0).isPrint() &&
                          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if ((addsText || enter) && gbk::encode(EDPassword->text()).size() > MaxPasswordBytes) {
        ui::showMessage(this, QMessageBox::Warning, ClientTexts::CaptionWarning,
                        ClientTexts::PasswordTooLong);
        return true;
    }
    if (enter && !EDPassword->text().isEmpty()) {
        BTOKClick();
        return true;
    }
    return false;
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EDPassword && event->type() == QEvent::KeyPress &&
        EDPasswordKeyPress(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
    // Esc would close the dialog without a choice; the dialog is left through its buttons.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}
