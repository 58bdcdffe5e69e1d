/*
 * Builds the attachment row of a work window and drives uploads and downloads through FileService.
 * chooseAndUpload and download ask the file chooser for a path, then upload or downloadTo start a
 * transfer and keep its ticket in m_ticket. FileService's progress and finished signals reach
 * every row, and each row reacts only to its own ticket. When a transfer ends onFinished resets
 * the row, and only a successful upload changes the names through setNames. The file chooser is
 * one static shared by all rows, so replacing it affects every row at once.
 */
#include "client/ui/attachments/AttachmentRow.h"

#include "client/ui/common/UiMessages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>

using attachments::FileService;
using attachments::SaveMode;

namespace ui {

namespace {
AttachmentRow::FileChooser& chooserSlot() {
    static AttachmentRow::FileChooser c;
    return c;
}

QString choose(QWidget* parent, bool save, const QString& suggested) {
    // An installed chooser takes over both the save and the open case.
    if (chooserSlot()) return chooserSlot()(parent, save, suggested);
    if (save) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // The save dialog opens in the downloads folder with the suggested file name filled in.
        return QFileDialog::getSaveFileName(parent, QStringLiteral("保存附件"),
                                            QDir(folder).filePath(suggested));
    }
    return QFileDialog::getOpenFileName(parent, QStringLiteral("选择附件"));
}

const QString NoAttachment = QStringLiteral("无");
} // namespace

void AttachmentRow::setFileChooser(FileChooser chooser) {
    chooserSlot() = std::move(chooser);
}

AttachmentRow::AttachmentRow(FileService* files, Uses uses, QChar prefix, QWidget* parent)
    : QWidget(parent), m_files(files), m_uses(uses), m_prefix(prefix) {
    setObjectName(QStringLiteral("AttachmentRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The attach button exists only with the Attach use, so m_attachButton stays null otherwise
    // and is checked before each use.
    if (uses & Attach) {
        m_attachButton = new QPushButton(QStringLiteral("附件"));
        m_attachButton->setObjectName(QStringLiteral("BtnAttach"));
        m_attachButton->setAccessibleName(QStringLiteral("附件"));
        m_attachButton->setToolTip(QStringLiteral("选择一个文件作为附件"));
        connect(m_attachButton, &QPushButton::clicked, this, [this] { chooseAndUpload(); });
        row->addWidget(m_attachButton);
    }
    m_captionLabel = new QLabel(QStringLiteral("附件名"));
    m_captionLabel->setObjectName(QStringLiteral("LblAttachCaption"));
    row->addWidget(m_captionLabel);
    m_nameLabel = new QLabel(NoAttachment);
    m_nameLabel->setObjectName(QStringLiteral("LblAttachment"));
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setAccessibleName(QStringLiteral("附件名"));
    m_captionLabel->setBuddy(m_nameLabel);
    // Only a downloading row lets the name take focus, so Return or Space on it can start a
    // download through eventFilter.
    m_nameLabel->setFocusPolicy(uses & Download ? Qt::StrongFocus : Qt::NoFocus);
    if (uses & Download) {
        m_nameLabel->setToolTip(QStringLiteral("单击下载"));
        m_nameLabel->installEventFilter(this);
    }
    row->addWidget(m_nameLabel, 1);
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("Progress"));
    m_progressBar->setAccessibleName(QStringLiteral("传输进度"));
    m_progressBar->setMaximumWidth(120);
    m_progressBar->setMaximumHeight(14);
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();
    row->addWidget(m_progressBar);
    m_cancelButton = new QPushButton(QStringLiteral("取消传输"));
    m_cancelButton->setObjectName(QStringLiteral("BtnCancelTransfer"));
    m_cancelButton->setAccessibleName(QStringLiteral("取消传输"));
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelTransfer(); });
    row->addWidget(m_cancelButton);
    m_transferLabel = new QLabel;
    m_transferLabel->setObjectName(QStringLiteral("LblTransfer"));
    m_transferLabel->setTextFormat(Qt::PlainText);
    m_transferLabel->hide();
    row->addWidget(m_transferLabel);

    // Every row listens to the shared service; onProgress and onFinished drop signals whose ticket
    // is not this row's.
    connect(m_files, &FileService::progress, this, &AttachmentRow::onProgress);
    connect(m_files, &FileService::finished, this, &AttachmentRow::onFinished);
    showName();
}

void AttachmentRow::setNames(const QString& trueFileName, const QString& fileName) {
    m_trueFileName = trueFileName;
    m_fileName = fileName;
    showName();
    // Emitted on every call, even when the names did not change.
    emit namesChanged();
}

void AttachmentRow::showName() {
    const bool has = !m_trueFileName.isEmpty();
    m_nameLabel->setText(has ? m_trueFileName : NoAttachment);
    // The label shows the true name alone, but it only looks like a link when both names are set
    // and the row downloads.
    const bool link = (m_uses & Download) && hasAttachment();
    m_nameLabel->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_nameLabel->setStyleSheet(link ? QStringLiteral("color: #1e5aa8; text-decoration: underline;")
                                    : QString());
}

void AttachmentRow::setStatus(const QString& text) {
    m_transferLabel->setText(text);
    // An empty text hides the status label.
    m_transferLabel->setVisible(!text.isEmpty());
}

bool AttachmentRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_nameLabel) {
        // A click counts on release of the left button.
        const bool click = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool key =
            event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                  static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
        if (click || key) {
            download();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AttachmentRow::chooseAndUpload() {
    // A non-empty refusal means no transfer may start now; the user gets a hint and no dialog
    // opens.
    if (const QString why = m_files->refusal(); !why.isEmpty()) {
        hint(this, why);
        return;
    }
    const QString path = choose(this, false, QString());
    if (!path.isEmpty()) upload(path);
}

bool AttachmentRow::upload(const QString& localPath) {
    QString why;
    const int ticket = m_files->startUpload(localPath, m_prefix, &why);
    // A ticket of 0 means the service refused to start, with the reason in why.
    if (!ticket) {
        warn(this, why);
        return false;
    }
    onStarted(ticket);
    setStatus(QStringLiteral("正在上传..."));
    return true;
}

void AttachmentRow::download() {
    if (!hasAttachment()) return;
    // A stored name the service does not accept is refused before any dialog opens.
    if (!FileService::isStoredName(m_fileName)) {
        warn(this, QStringLiteral("附件名称不合规，拒绝下载：%1").arg(m_fileName));
        return;
    }
    if (const QString why = m_files->refusal(); !why.isEmpty()) {
        hint(this, why);
        return;
    }
    const QString path = choose(this, true, FileService::localSaveName(m_trueFileName));
    if (!path.isEmpty()) downloadTo(path);
}

bool AttachmentRow::downloadTo(const QString& localPath) {
    SaveMode mode = SaveMode::Fresh;
    if (QFileInfo::exists(localPath)) {
        const auto answer = showMessage(this, QMessageBox::Question, QStringLiteral("提示"),
                                        attachments::texts::ExistsQuestion +
                                            QStringLiteral("\n是：覆盖本地文件\n否：接着本地文件续传（本地文"
                                                           "件须是这个附件的前一部分）\n取消：不下载"),
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Yes overwrites and No resumes into the existing file; Cancel or any other answer starts
        // nothing and returns false.
        if (answer == QMessageBox::Yes)
            mode = SaveMode::Overwrite;
        else if (answer == QMessageBox::No)
            mode = SaveMode::Resume;
        else
            return false;
    }
    QString why;
    const int ticket = m_files->startDownload(m_fileName, localPath, mode, &why);
    if (!ticket) {
        warn(this, why);
        return false;
    }
    onStarted(ticket);
    setStatus(QStringLiteral("正在下载..."));
    return true;
}

void AttachmentRow::cancelTransfer() {
    // Only a row with a running transfer asks the service to cancel.
    if (m_ticket) m_files->cancel();
}

void AttachmentRow::onStarted(int ticket) {
    m_ticket = ticket;
    // A 0..0 range shows a busy bar until progress reports a known total.
    m_progressBar->setRange(0, 0);
    m_progressBar->show();
    m_cancelButton->show();
    if (m_attachButton) m_attachButton->setEnabled(false);
}

void AttachmentRow::onProgress(int ticket, qint64 done, qint64 total) {
    if (ticket != m_ticket) return;
    // A total of 0 or less leaves the bar busy.
    if (total > 0) {
        // The bar counts in kilobytes so large files stay inside its int range.
        m_progressBar->setRange(0, int(qMax<qint64>(1, total / 1024)));
        // done is capped at total so the value never passes the maximum.
        m_progressBar->setValue(int(qMin(done, total) / 1024));
    }
}

void AttachmentRow::onFinished(const attachments::Result& r) {
    if (r.ticket != m_ticket) return;
    // The ticket is cleared before anything else, so isTransferring() is already false when
    // transferFinished is emitted.
    m_ticket = 0;
    m_progressBar->hide();
    m_cancelButton->hide();
    if (m_attachButton) m_attachButton->setEnabled(true);
    if (r.ok) {
        if (r.direction == attachments::Direction::Upload) {
            // Only a stored file gives the record its names.
            setNames(r.trueFileName, r.storedName);
            setStatus(QString());
        } else {
            setStatus(QStringLiteral("已保存"));
            // The saved file's local path shows as the status tooltip.
            m_transferLabel->setToolTip(r.localPath);
        }
    } else if (r.cancelled) {
        setStatus(attachments::texts::Cancelled);
    } else {
        setStatus(QStringLiteral("失败"));
        warn(this, r.error);
    }
    // Emitted for each transfer of this row, whether it succeeded, was cancelled or failed.
    emit transferFinished(r);
}

} // namespace ui
