/*
 * Downloads the server's update package and hands it to an updater. The constructor builds the
 * labels, a progress bar scaled 0 to 1000 and the retry, install and cancel buttons, and wires
 * UpdateDownload's signals to them. showEvent starts the first download once, and the retry button
 * restarts it. When the download finishes, m_package holds the file to install and the install
 * button is enabled. install() plans the hand-off, then either starts a program or opens the file
 * with the desktop, and accepts only when that start succeeded; closing the dialog by any route
 * cancels the download.
 */
#include "client/ui/update/UpdateDialog.h"
#include "client/ui/common/CaptionedButton.h"

#include "client/core/ClientHelpers.h"
#include "client/core/ClientSettings.h"
#include "client/core/update/UpdateDownload.h"
#include "client/core/update/UpdateHandOff.h"
#include "client/ui/common/UiMessages.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Chosen at compile time: on Windows the downloaded file is used as it is; elsewhere it is renamed
// through update::namePackage. The flag is also passed to downloadTarget and plan.
constexpr bool kWindows =
#ifdef Q_OS_WIN
    true;
#else
    false;
#endif

QPushButton* button(const QString& caption, const char* name) {
    return ui::captionedButton(name, caption);
}

// Formats a byte count with one decimal in 1024-based units, as the Chinese locale writes them.
QString kib(qint64 bytes) {
    return QLocale(QLocale::Chinese).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

UpdateDialog::UpdateDialog(ClientSettings* settings, QWidget* parent, const QString& dataFolder)
    : QDialog(parent), m_settings(settings), m_download(new UpdateDownload(this)), m_dataFolder(dataFolder) {
    setObjectName(QStringLiteral("UpdateDialog"));
    setWindowTitle(QStringLiteral("在线升级"));
    setMinimumWidth(580); // a SHA-256 in hexadecimal on one line
    // An empty dataFolder falls back to the application's writable local data location.
    if (m_dataFolder.isEmpty())
        m_dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);

    m_stateLabel = new QLabel;
    m_stateLabel->setObjectName(QStringLiteral("LblState"));
    m_stateLabel->setTextFormat(Qt::PlainText);
    m_stateLabel->setWordWrap(true);
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("Gauge1"));
    m_progressBar->setAccessibleName(QStringLiteral("下载进度"));
    // A range of 1000 steps gives tenths of a percent; the "%p%" format still shows whole
    // percents, e.g. 250 shows as 25%.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setValue(0);
    m_progressBar->setFormat(QStringLiteral("%p%"));
    m_detailsLabel = new QLabel;
    m_detailsLabel->setObjectName(QStringLiteral("LblDetails"));
    m_detailsLabel->setTextFormat(Qt::PlainText);
    m_detailsLabel->setWordWrap(true);
    m_detailsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_retryButton = button(QStringLiteral("重新下载(&R)"), "BTRetry");
    m_installButton = button(QStringLiteral("安装(&I)"), "BTInstall");
    m_cancelButton = button(QStringLiteral("取消(&C)"), "BTCancel");
    m_installButton->setEnabled(false);
    m_retryButton->setEnabled(false);

    auto* root = new QVBoxLayout(this);
    root->addWidget(m_stateLabel);
    root->addWidget(m_progressBar);
    root->addWidget(m_detailsLabel);
    auto* row = new QHBoxLayout;
    row->addWidget(m_retryButton);
    row->addStretch(1);
    row->addWidget(m_installButton);
    row->addWidget(m_cancelButton);
    root->addLayout(row);

    connect(m_retryButton, &QPushButton::clicked, this, [this] { startDownload(); });
    connect(m_installButton, &QPushButton::clicked, this, [this] { install(); });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // QDialog::finished is emitted on accept, reject and close alike, so leaving the dialog any
    // way also cancels the download.
    connect(this, &QDialog::finished, m_download, &UpdateDownload::cancel);
    connect(m_download, &UpdateDownload::sizeKnown, this, [this](qint64 size) {
        m_stateLabel->setText(QStringLiteral("正在下载升级文件（%1）...").arg(kib(size)));
    });
    connect(m_download, &UpdateDownload::progress, this, [this](qint64 received, qint64 total) {
        // The product is taken in qint64 before the narrowing, e.g. 3 MiB received of 12 MiB gives
        // 250. When the total is unknown (zero or negative), the bar stays at 0.
        m_progressBar->setValue(total > 0 ? int(received * 1000 / total) : 0);
        m_detailsLabel->setText(QStringLiteral("已下载 %1 / %2").arg(kib(received), kib(total)));
    });
    connect(m_download, &UpdateDownload::failed, this, [this](const QString& why) {
        m_stateLabel->setText(QStringLiteral("下载失败：%1").arg(why));
        m_retryButton->setEnabled(true);
    });
    connect(m_download, &UpdateDownload::finished, this, [this](const QString& path) {
        QString error;
        // namePackage returns an empty path and fills error when it cannot name the package. Retry
        // is enabled whatever the outcome, so the user can always download again.
        m_package = kWindows ? path : update::namePackage(path, &error);
        m_retryButton->setEnabled(true);
        // Naming failed: the error replaces the state text and install stays disabled.
        if (m_package.isEmpty()) {
            m_stateLabel->setText(error);
            return;
        }
        m_progressBar->setValue(1000);
        m_stateLabel->setText(QStringLiteral("下载完成。选择“安装”后客户端将退出，由升级程序完成安装。"));
        m_detailsLabel->setText(QStringLiteral("文件：%1\n大小：%2 字节\nSHA-256：%3")
                                    .arg(m_package)
                                    .arg(m_download->totalSize())
                                    .arg(m_download->sha256()));
        m_installButton->setEnabled(true);
        m_installButton->setFocus();
        adjustSize(); // room for the file name and the checksum
    });
}

// Runs a stack dialog with the default data folder. The result is true only when install()
// accepted, i.e. the updater was started; cancel, close or a failed start all give false.
bool UpdateDialog::run(ClientSettings* settings, QWidget* parent) {
    UpdateDialog dialog(settings, parent);
    return dialog.exec() == QDialog::Accepted;
}

void UpdateDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show starts a download; showing again after a hide does not restart it. The
    // zero-delay timer lets the window appear before the download begins.
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, [this] { startDownload(); });
    }
}

void UpdateDialog::startDownload() {
    // Set here too, so that a download started before the dialog is shown is not started a second
    // time by showEvent.
    m_started = true;
    // A restart discards the previous package: install stays off until a new download finishes.
    m_package.clear();
    m_installButton->setEnabled(false);
    m_retryButton->setEnabled(false);
    m_progressBar->setValue(0);
    m_detailsLabel->clear();
    QString ip = m_settings->HostIP;
    // HostIP is used when it is a dotted IPv4 address; otherwise HostName is resolved. If that
    // resolution fails, the address is cleared.
    if (!isDottedIPv4(ip) && !resolveIPv4(m_settings->HostName, ip)) ip.clear();
    // A missing address or a non-positive port stops here with a hint, and retry is left enabled.
    if (ip.isEmpty() || m_settings->ServerPort <= 0) {
        m_stateLabel->setText(
            QStringLiteral("没有设置服务器地址，请先在“系统设置”中填写或使用“查找服务器”。"));
        m_retryButton->setEnabled(true);
        return;
    }
    m_stateLabel->setText(QStringLiteral("正在向服务器 %1 询问升级文件...").arg(ip));
    const QString target = update::downloadTarget(m_settings->ApplicationPath, m_dataFolder, kWindows);
    // When start refuses, only the retry button is re-enabled here.
    if (!m_download->start(QHostAddress(ip), quint16(m_settings->ServerPort), target, m_settings->proxy()))
        m_retryButton->setEnabled(true);
}

void UpdateDialog::install() {
    // Install needs a named package and a download in phase Done; after a retry m_package is
    // empty, so a stale click does nothing.
    if (m_package.isEmpty() || m_download->phase() != UpdateDownload::Phase::Done) return;
    const update::HandOff h = update::plan(m_package, m_settings->ApplicationPath,
                                           update::configuredUpdater(*m_settings), kWindows);
    QString error;
    bool started = false;
    // A Program hand-off is started by startProgram, which fills error on failure. Any other kind
    // opens the file with the desktop's default application.
    if (h.kind == update::HandOff::Kind::Program) {
        started = update::startProgram(h, &error);
    } else {
        started = QDesktopServices::openUrl(QUrl::fromLocalFile(h.file));
        if (!started) error = QStringLiteral("桌面没有能打开 %1 的程序").arg(h.file);
    }
    // On failure the warning names the reason and where the file was kept, and the dialog stays
    // open.
    if (!started) {
        ui::warn(
            this,
            QStringLiteral("无法启动升级：%1\n客户端将继续运行；升级文件保留在 %2。").arg(error, h.file));
        return;
    }
    // Accepting is what makes run() return true.
    accept();
}
