#include "client/ui/discovery/FindServerDialog.h"
#include "client/ui/common/CaptionedButton.h"

#include "client/core/ClientSettings.h"
#include "client/core/discovery/ServerDiscovery.h"
#include "client/ui/common/UiMessages.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QPushButton* button(const QString& caption, const char* name) {
    return ui::captionedButton(name, caption);
}
} // namespace

FindServerDialog::FindServerDialog(ClientSettings* settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_discovery(new ServerDiscovery(this)),
      m_progressTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("FindServerDialog"));
    setWindowTitle(QStringLiteral("查找服务器"));
    setMinimumWidth(360);

    LblState = new QLabel;
    LblState->setObjectName(QStringLiteral("LblState"));
    LblState->setTextFormat(Qt::PlainText);
    LblState->setWordWrap(true);
    PBSearch = new QProgressBar;
    PBSearch->setObjectName(QStringLiteral("PBSearch"));
    PBSearch->setAccessibleName(QStringLiteral("查找进度"));
    PBSearch->setTextVisible(false);
    LblServers = new QLabel(QStringLiteral("找到的服务器(&S)："));
    LblServers->setObjectName(QStringLiteral("LblServers"));
    LBServers = new QListWidget;
    LBServers->setObjectName(QStringLiteral("LBServers"));
    LBServers->setAccessibleName(QStringLiteral("找到的服务器："));
    LblServers->setBuddy(LBServers);
    BTSearch = button(QStringLiteral("重新查找(&R)"), "BTSearch");
    BTOK = button(QStringLiteral("使用此服务器(&U)"), "BTOK");
    BTCancel = button(QStringLiteral("取消(&C)"), "BTCancel");
    BTOK->setDefault(true);

    auto* root = new QVBoxLayout(this);
    root->addWidget(LblState);
    root->addWidget(PBSearch);
    root->addWidget(LblServers);
    root->addWidget(LBServers, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BTSearch);
    buttons->addStretch(1);
    buttons->addWidget(BTOK);
    buttons->addWidget(BTCancel);
    root->addLayout(buttons);

    connect(BTSearch, &QPushButton::clicked, this, [this] { BTSearchClick(); });
    connect(BTOK, &QPushButton::clicked, this, [this] { BTOKClick(); });
    connect(BTCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(LBServers, &QListWidget::itemDoubleClicked, this, [this] { BTOKClick(); });
    connect(LBServers, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(m_discovery, &ServerDiscovery::serverFound, this, [this](const QString& address) {
        LBServers->addItem(address);
        if (!LBServers->currentItem()) LBServers->setCurrentRow(0);
        updateButtons();
    });
    connect(m_discovery, &ServerDiscovery::finished, this, [this] { onFinished(); });
    connect(m_discovery, &ServerDiscovery::failed, this, [this](const QString& why) {
        LblState->setText(QStringLiteral("无法查找服务器：%1").arg(why));
        PBSearch->setValue(0);
        updateButtons();
    });
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this,
            [this] { PBSearch->setValue(int(QDateTime::currentMSecsSinceEpoch() - m_startedMs)); });
    connect(this, &QDialog::finished, this, [this] {
        m_progressTimer->stop();
        m_discovery->stop();
    });
    updateButtons();
}

bool FindServerDialog::run(ClientSettings* settings, QWidget* parent) {
    FindServerDialog dialog(settings, parent);
    return dialog.exec() == QDialog::Accepted;
}

void FindServerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, [this] { BTSearchClick(); });
    }
}

void FindServerDialog::BTSearchClick() {
    LBServers->clear();
    QString error;
    const auto targets = discovery::sweepTargets(*m_settings, &error);
    if (!targets) {
        LblState->setText(QStringLiteral("无法查找服务器：%1").arg(error));
        updateButtons();
        return;
    }
    const quint16 port = discovery::sweepPort(*m_settings);
    LblState->setText(
        QStringLiteral("正在查找端口 %1 上的服务器（%2 个地址）...").arg(port).arg(targets->size()));
    PBSearch->setRange(0, discovery::DefaultAnswerWindowMs);
    PBSearch->setValue(0);
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    if (m_discovery->start(*targets, port, m_settings->proxy())) m_progressTimer->start();
    updateButtons();
}

void FindServerDialog::onFinished() {
    m_progressTimer->stop();
    PBSearch->setValue(PBSearch->maximum());
    const int n = LBServers->count();
    LblState->setText(n == 0 ? QStringLiteral("没有找到服务器。请确认服务器已经启动，然后重新查找。")
                      : n == 1 ? QStringLiteral("找到 1 个服务器。")
                               : QStringLiteral("找到 %1 个服务器，请选择要使用的一个。").arg(n));
    updateButtons();
}

void FindServerDialog::updateButtons() {
    BTOK->setEnabled(LBServers->currentItem() != nullptr);
    BTSearch->setEnabled(!m_discovery->isRunning());
}

void FindServerDialog::BTOKClick() {
    QListWidgetItem* item = LBServers->currentItem();
    if (!item) return;
    m_discovery->stop();
    m_chosen = item->text();
    m_settings->HostName = m_chosen;
    m_settings->HostIP = m_chosen;
    m_settings->ServerPort = discovery::sweepPort(*m_settings);
    m_settings->saveConnectionSettings();
    accept();
}
