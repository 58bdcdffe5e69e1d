/*
 * Drives a ServerDiscovery sweep from a modal dialog. The first show starts a search, each address
 * found is appended to the list, and a timer moves the progress bar by elapsed time until the
 * sweep finishes or fails. Choosing an address writes it into ClientSettings, with the port the
 * sweep used, and saves the settings before accepting. Closing the dialog by any path stops the
 * timer and the sweep.
 */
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
// Local shorthand that takes the caption first, while captionedButton takes the object name first.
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

    m_stateLabel = new QLabel;
    m_stateLabel->setObjectName(QStringLiteral("LblState"));
    m_stateLabel->setTextFormat(Qt::PlainText);
    m_stateLabel->setWordWrap(true);
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("PBSearch"));
    m_progressBar->setAccessibleName(QStringLiteral("查找进度"));
    m_progressBar->setTextVisible(false);
    m_serversLabel = new QLabel(QStringLiteral("找到的服务器(&S)："));
    m_serversLabel->setObjectName(QStringLiteral("LblServers"));
    m_serverList = new QListWidget;
    m_serverList->setObjectName(QStringLiteral("LBServers"));
    m_serverList->setAccessibleName(QStringLiteral("找到的服务器："));
    m_serversLabel->setBuddy(m_serverList);
    m_searchButton = button(QStringLiteral("重新查找(&R)"), "BTSearch");
    m_useButton = button(QStringLiteral("使用此服务器(&U)"), "BTOK");
    m_cancelButton = button(QStringLiteral("取消(&C)"), "BTCancel");
    m_useButton->setDefault(true);

    auto* root = new QVBoxLayout(this);
    root->addWidget(m_stateLabel);
    root->addWidget(m_progressBar);
    root->addWidget(m_serversLabel);
    root->addWidget(m_serverList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_searchButton);
    buttons->addStretch(1);
    buttons->addWidget(m_useButton);
    buttons->addWidget(m_cancelButton);
    root->addLayout(buttons);

    connect(m_searchButton, &QPushButton::clicked, this, [this] { search(); });
    connect(m_useButton, &QPushButton::clicked, this, [this] { useChosenServer(); });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_serverList, &QListWidget::itemDoubleClicked, this, [this] { useChosenServer(); });
    connect(m_serverList, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    // The first address found becomes the current row, so the use button enables as soon as one
    // server has answered.
    connect(m_discovery, &ServerDiscovery::serverFound, this, [this](const QString& address) {
        m_serverList->addItem(address);
        if (!m_serverList->currentItem()) m_serverList->setCurrentRow(0);
        updateButtons();
    });
    connect(m_discovery, &ServerDiscovery::finished, this, [this] { onSearchFinished(); });
    // A failure shows the reason and empties the progress bar; the use button still depends only
    // on whether a row is selected.
    connect(m_discovery, &ServerDiscovery::failed, this, [this](const QString& why) {
        m_stateLabel->setText(QStringLiteral("无法查找服务器：%1").arg(why));
        m_progressBar->setValue(0);
        updateButtons();
    });
    m_progressTimer->setInterval(100);
    // Every 100 ms the bar shows the milliseconds since the search began. At 350 ms it reads 350,
    // against a maximum of DefaultAnswerWindowMs.
    connect(m_progressTimer, &QTimer::timeout, this,
            [this] { m_progressBar->setValue(int(QDateTime::currentMSecsSinceEpoch() - m_startedMs)); });
    // Runs on accept and on reject alike, so neither the sweep nor the timer outlives the dialog's
    // result.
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
    // Only the first show starts a search. It is queued through a zero-delay timer, so the dialog
    // is on screen before the sweep begins.
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, [this] { search(); });
    }
}

void FindServerDialog::search() {
    // The list is emptied before the targets are computed, so a failed target lookup leaves an
    // empty list with the error shown.
    m_serverList->clear();
    QString error;
    const auto targets = discovery::sweepTargets(*m_settings, &error);
    if (!targets) {
        m_stateLabel->setText(QStringLiteral("无法查找服务器：%1").arg(error));
        updateButtons();
        return;
    }
    const quint16 port = discovery::sweepPort(*m_settings);
    m_stateLabel->setText(
        QStringLiteral("正在查找端口 %1 上的服务器（%2 个地址）...").arg(port).arg(targets->size()));
    m_progressBar->setRange(0, discovery::DefaultAnswerWindowMs);
    m_progressBar->setValue(0);
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    // The timer runs only if the sweep actually started; updateButtons then disables Search while
    // the sweep runs.
    if (m_discovery->start(*targets, port, m_settings->proxy())) m_progressTimer->start();
    updateButtons();
}

void FindServerDialog::onSearchFinished() {
    m_progressTimer->stop();
    m_progressBar->setValue(m_progressBar->maximum());
    const int n = m_serverList->count();
    // Zero, one and several servers each get their own message. With 3 found, the text asks the
    // user to choose one of the 3.
    m_stateLabel->setText(n == 0 ? QStringLiteral("没有找到服务器。请确认服务器已经启动，然后重新查找。")
                          : n == 1 ? QStringLiteral("找到 1 个服务器。")
                                   : QStringLiteral("找到 %1 个服务器，请选择要使用的一个。").arg(n));
    updateButtons();
}

void FindServerDialog::updateButtons() {
    m_useButton->setEnabled(m_serverList->currentItem() != nullptr);
    m_searchButton->setEnabled(!m_discovery->isRunning());
}

void FindServerDialog::useChosenServer() {
    QListWidgetItem* item = m_serverList->currentItem();
    if (!item) return;
    m_discovery->stop();
    m_chosen = item->text();
    // The chosen address goes into both HostName and HostIP, and the port is the one the sweep
    // used, before the settings are saved.
    m_settings->HostName = m_chosen;
    m_settings->HostIP = m_chosen;
    m_settings->ServerPort = discovery::sweepPort(*m_settings);
    m_settings->saveConnectionSettings();
    accept();
}
