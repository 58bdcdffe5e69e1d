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
    if (chooserSlot()) return chooserSlot()(parent, save, suggested);
    if (save) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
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
    if (uses & Attach) {
        BtnAttach = new QPushButton(QStringLiteral("附件"));
        BtnAttach->setObjectName(QStringLiteral("BtnAttach"));
        BtnAttach->setAccessibleName(QStringLiteral("附件"));
        BtnAttach->setToolTip(QStringLiteral("选择一个文件作为附件"));
        connect(BtnAttach, &QPushButton::clicked, this, [this] { chooseAndUpload(); });
        row->addWidget(BtnAttach);
    }
    LblAttachCaption = new QLabel(QStringLiteral("附件名"));
    LblAttachCaption->setObjectName(QStringLiteral("LblAttachCaption"));
    row->addWidget(LblAttachCaption);
    LblAttachment = new QLabel(NoAttachment);
    LblAttachment->setObjectName(QStringLiteral("LblAttachment"));
    LblAttachment->setTextFormat(Qt::PlainText);
    LblAttachment->setAccessibleName(QStringLiteral("附件名"));
    LblAttachCaption->setBuddy(LblAttachment);
    LblAttachment->setFocusPolicy(uses & Download ? Qt::StrongFocus : Qt::NoFocus);
    if (uses & Download) {
        LblAttachment->setToolTip(QStringLiteral("单击下载"));
        LblAttachment->installEventFilter(this);
    }
    row->addWidget(LblAttachment, 1);
    Progress = new QProgressBar;
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setAccessibleName(QStringLiteral("传输进度"));
    Progress->setMaximumWidth(120);
    Progress->setMaximumHeight(14);
    Progress->setTextVisible(false);
    Progress->hide();
    row->addWidget(Progress);
    BtnCancelTransfer = new QPushButton(QStringLiteral("取消传输"));
    BtnCancelTransfer->setObjectName(QStringLiteral("BtnCancelTransfer"));
    BtnCancelTransfer->setAccessibleName(QStringLiteral("取消传输"));
    BtnCancelTransfer->hide();
    connect(BtnCancelTransfer, &QPushButton::clicked, this, [this] { cancelTransfer(); });
    row->addWidget(BtnCancelTransfer);
    LblTransfer = new QLabel;
    LblTransfer->setObjectName(QStringLiteral("LblTransfer"));
    LblTransfer->setTextFormat(Qt::PlainText);
    LblTransfer->hide();
    row->addWidget(LblTransfer);

    connect(m_files, &FileService::progress, this, &AttachmentRow::onProgress);
    connect(m_files, &FileService::finished, this, &AttachmentRow::onFinished);
    showName();
}

void AttachmentRow::setNames(const QString& trueFileName, const QString& fileName) {
    m_trueFileName = trueFileName;
    m_fileName = fileName;
    showName();
    emit namesChanged();
}

void AttachmentRow::showName() {
    const bool has = !m_trueFileName.isEmpty();
    LblAttachment->setText(has ? m_trueFileName : NoAttachment);
    const bool link = (m_uses & Download) && hasAttachment();
    LblAttachment->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    LblAttachment->setStyleSheet(link ? QStringLiteral("color: #1e5aa8; text-decoration: underline;")
                                      : QString());
}

void AttachmentRow::setStatus(const QString& text) {
    LblTransfer->setText(text);
    LblTransfer->setVisible(!text.isEmpty());
}

bool AttachmentRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LblAttachment) {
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
    if (m_ticket) m_files->cancel();
}

void AttachmentRow::onStarted(int ticket) {
    m_ticket = ticket;
    Progress->setRange(0, 0);
    Progress->show();
    BtnCancelTransfer->show();
    if (BtnAttach) BtnAttach->setEnabled(false);
}

void AttachmentRow::onProgress(int ticket, qint64 done, qint64 total) {
    if (ticket != m_ticket) return;
    if (total > 0) {
        // The bar counts in kilobytes so large files stay inside its int range.
        Progress->setRange(0, int(qMax<qint64>(1, total / 1024)));
        Progress->setValue(int(qMin(done, total) / 1024));
    }
}

void AttachmentRow::onFinished(const attachments::Result& r) {
    if (r.ticket != m_ticket) return;
    m_ticket = 0;
    Progress->hide();
    BtnCancelTransfer->hide();
    if (BtnAttach) BtnAttach->setEnabled(true);
    if (r.ok) {
        if (r.direction == attachments::Direction::Upload) {
            // Only a stored file gives the record its names.
            setNames(r.trueFileName, r.storedName);
            setStatus(QString());
        } else {
            setStatus(QStringLiteral("已保存"));
            LblTransfer->setToolTip(r.localPath);
        }
    } else if (r.cancelled) {
        setStatus(attachments::texts::Cancelled);
    } else {
        setStatus(QStringLiteral("失败"));
        warn(this, r.error);
    }
    emit transferFinished(r);
}

} // namespace ui
