/*
 * Shows the own message history in a list, with the chosen message's full text in a pane below
 * and, given a file service, an attachment row for downloading. showHistory must be called after
 * construction: it shows the window and reads the history file on a separate thread.
 * takeReadResult then fills the model or reports the problem and closes the window. Selection
 * changes in the list drive showChosenMessage, while the File menu and shortcuts drive copy, find,
 * print and clear over the chosen rows. Links in the text pane are attachment links, checked
 * through HistoryModel::parseLink and downloaded with the same attachment row.
 */
#include "client/ui/inbox/MessageHistoryWindow.h"
#include "client/ui/common/CaptionedButton.h"

#include "client/core/attachments/FileService.h"
#include "client/core/inbox/HistoryFile.h"
#include "client/core/inbox/HistoryModel.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/UiMessages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace ui {

namespace {
const QString NoHistory = QStringLiteral("没有找到任何公告记录！");
const QString NoDownloader = QStringLiteral("没有附件服务，无法下载“%1”。");

// The text of one message into a document as plain text; the attachment becomes a link.
void writeEntry(QTextCursor& c, const HistoryEntry& e, const QString& from, bool withLink) {
    // Writes the sender in bold and the date and time in grey, then the title and the content in
    // separate blocks. An attachment becomes a clickable link only when withLink is set and a
    // stored name exists; otherwise its name is plain text, as when printing.
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat grey;
    grey.setForeground(QColor(0x55, 0x55, 0x55));
    c.insertText(from, bold);
    c.insertText(QStringLiteral("  %1 %2").arg(e.date, e.time), grey);
    c.insertBlock();
    c.insertText(QStringLiteral("主题：") + e.title, bold);
    c.insertBlock();
    c.insertText(e.content, plain);
    if (!e.trueFileName.isEmpty()) {
        c.insertBlock();
        c.insertText(QStringLiteral("附件："), plain);
        QTextCharFormat link;
        if (withLink && !e.fileName.isEmpty()) {
            link.setAnchor(true);
            link.setAnchorHref(HistoryModel::attachmentLink(e));
            link.setForeground(QColor(0x1e, 0x5a, 0xa8));
            link.setFontUnderline(true);
        }
        c.insertText(e.trueFileName, link);
    }
}
} // namespace

// The window deletes itself on close, so showHistory's failure paths and clearHistory end its life
// by closing it.
MessageHistoryWindow::MessageHistoryWindow(std::unique_ptr<HistoryFile> file, const QString& name,
                                           attachments::FileService* files, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_file(std::move(file)), m_name(name),
      m_model(new HistoryModel(this)) {
    setObjectName(QStringLiteral("MessageHistoryWindow"));
    setWindowTitle(QStringLiteral("消息管理"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);

    m_fileMenuButton = new QToolButton;
    m_fileMenuButton->setObjectName(QStringLiteral("bsSkinSpeedButton1"));
    m_fileMenuButton->setText(QStringLiteral("文件(&F)"));
    m_fileMenuButton->setAccessibleName(ui::spokenCaption(m_fileMenuButton->text()));
    m_fileMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_fileMenu = new QMenu(this);
    m_fileMenu->setObjectName(QStringLiteral("PopFile"));
    // Maps each menu entry to a member function through a pointer-to-member, so the four entries
    // share one wiring step.
    auto add = [this](const char* objectName, const QString& caption, void (MessageHistoryWindow::*slot)()) {
        QAction* a = m_fileMenu->addAction(caption);
        a->setObjectName(QString::fromLatin1(objectName));
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    };
    add("N1", QStringLiteral("复制"), &MessageHistoryWindow::copySelection);
    add("N2", QStringLiteral("查找"), &MessageHistoryWindow::showFindBar);
    add("N3", QStringLiteral("打印"), &MessageHistoryWindow::print);
    add("N4", QStringLiteral("清空"), &MessageHistoryWindow::clearHistory);
    m_fileMenuButton->setMenu(m_fileMenu);

    m_findBar = new QWidget;
    m_findBar->setObjectName(QStringLiteral("FindBar"));
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(0, 0, 0, 0);
    auto* findLabel = new QLabel(QStringLiteral("查找内容"));
    m_findEdit = new QLineEdit;
    m_findEdit->setObjectName(QStringLiteral("EdFind"));
    findLabel->setBuddy(m_findEdit);
    m_findEdit->setAccessibleName(findLabel->text());
    m_findNextButton = new QPushButton(QStringLiteral("查找下一个"));
    m_findNextButton->setObjectName(QStringLiteral("TBFind"));
    m_findNextButton->setAccessibleName(m_findNextButton->text());
    findLayout->addWidget(findLabel);
    findLayout->addWidget(m_findEdit, 1);
    findLayout->addWidget(m_findNextButton);
    m_findBar->hide();
    connect(m_findNextButton, &QPushButton::clicked, this, [this] { findNext(); });
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { findNext(); });

    m_messageList = new QTreeView;
    m_messageList->setObjectName(QStringLiteral("LVHistory"));
    m_messageList->setAccessibleName(QStringLiteral("消息记录"));
    m_messageList->setRootIsDecorated(false);
    m_messageList->setUniformRowHeights(true);
    // Extended row selection lets copy and print work on several messages at once.
    m_messageList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_messageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_messageList->setModel(m_model);
    m_messageList->header()->setStretchLastSection(false);
    // The content column takes whatever width is left after the fixed widths of the other columns.
    m_messageList->header()->setSectionResizeMode(HistoryModel::ColContent, QHeaderView::Stretch);
    m_messageList->setColumnWidth(HistoryModel::ColTime, 150);
    m_messageList->setColumnWidth(HistoryModel::ColFrom, 80);
    m_messageList->setColumnWidth(HistoryModel::ColTitle, 120);
    m_messageList->setColumnWidth(HistoryModel::ColAttachment, 90);
    // Only the current row, not the whole selection, decides which message the text pane shows.
    connect(m_messageList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showChosenMessage(current.row()); });

    m_messageText = new QTextBrowser;
    m_messageText->setObjectName(QStringLiteral("WebBrowser1"));
    m_messageText->setAccessibleName(QStringLiteral("消息内容"));
    // Nothing is followed or fetched: links are attachments, handled here.
    m_messageText->setOpenLinks(false);
    // With both turned off, anchorClicked is the only thing a click does, so the text pane never
    // navigates away from the message.
    m_messageText->setOpenExternalLinks(false);
    // The URL is fully decoded before parsing, so percent-encoded file names reach parseLink as
    // plain text.
    connect(m_messageText, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { openLink(url.toString(QUrl::FullyDecoded)); });

    auto* detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(m_messageText, 1);
    // Without a file service there is no attachment row; openLink then only names the file and
    // says downloading is not available.
    if (files) {
        m_attachment =
            new AttachmentRow(files, AttachmentRow::Download, attachments::FileService::MessagePrefix);
        detailLayout->addWidget(m_attachment);
    }
    m_readingBar = new QProgressBar;
    m_readingBar->setObjectName(QStringLiteral("Reading"));
    m_readingBar->setAccessibleName(QStringLiteral("正在读取消息记录"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator while reading runs.
    m_readingBar->setRange(0, 0); // busy
    m_readingBar->setMaximumHeight(6);
    m_readingBar->setTextVisible(false);
    m_readingBar->hide();
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("Splitter"));
    split->addWidget(m_messageList);
    split->addWidget(detail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_fileMenuButton);
    bar->addWidget(m_findBar, 1);
    bar->addStretch(0);
    auto* root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(m_readingBar);
    root->addWidget(split, 1);

    // Ctrl+F works anywhere in the window. The copy shortcut fires only while the list has focus,
    // so copying selected text in the text pane keeps its normal behaviour.
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] { showFindBar(); });
    auto* copyKey = new QShortcut(QKeySequence::Copy, m_messageList);
    copyKey->setContext(Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, [this] { copySelection(); });
}

MessageHistoryWindow::~MessageHistoryWindow() = default;

bool MessageHistoryWindow::showHistory() {
    // A missing file or handle is reported at once; the zero-delay close runs after this function
    // returns, so the caller still gets false from a live window.
    if (!m_file || !m_file->exists()) {
        hint(this, NoHistory);
        QTimer::singleShot(0, this, &QWidget::close);
        return false;
    }
    show();
    m_readingBar->show();
    // A long history takes a moment to read; the window is there meanwhile. The thread works on
    // a copy of the file's handle; its result comes back only while this window exists.
    auto result = std::make_shared<HistoryFile::ReadResult>();
    // The lambda holds its own copy of the HistoryFile, so the read never touches m_file from the
    // reader thread.
    QThread* reader = QThread::create([result, file = *m_file]() mutable { *result = file.read(); });
    // The window is the connection's context, so the result is delivered only while the window
    // exists; a window closed mid-read simply drops it.
    connect(reader, &QThread::finished, this, [this, result] { takeReadResult(std::move(*result)); });
    // The thread object deletes itself once it has finished, whether or not the window is still
    // there.
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start();
    return true;
}

void MessageHistoryWindow::takeReadResult(HistoryFile::ReadResult r) {
    m_readingBar->hide();
    m_loaded = true;
    // Text choice: no file found gives NoHistory as information; a found file with an error gives
    // a warning, which also names the renamed copy when setAsideAs is not empty. Any of these
    // emits loaded(-1) and closes the window.
    if (!r.error.isEmpty() || !r.found) {
        const QString text =
            !r.found ? NoHistory
            : r.setAsideAs.isEmpty()
                ? QStringLiteral("消息记录无法读取：%1").arg(r.error)
                : QStringLiteral("消息记录无法读取（%1），已改名保存为 %2，新的消息将记入新的记录。")
                      .arg(r.error, r.setAsideAs);
        showMessage(this, r.found ? QMessageBox::Warning : QMessageBox::Information,
                    r.found ? QStringLiteral("警告") : QStringLiteral("提示"), text);
        emit loaded(-1);
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    m_model->setEntries(std::move(r.entries));
    // Entries run oldest first, so selecting the last row shows the newest message; for 5 entries
    // that is row 4.
    if (m_model->rowCount() > 0) selectRow(m_model->rowCount() - 1);
    emit loaded(m_model->rowCount());
}

int MessageHistoryWindow::currentRow() const {
    return m_messageList->currentIndex().row();
}

void MessageHistoryWindow::selectRow(int row) {
    // Rows outside 0..rowCount-1 are ignored, including -1 from an empty selection.
    if (row < 0 || row >= m_model->rowCount()) return;
    const QModelIndex index = m_model->index(row, 0);
    m_messageList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    m_messageList->scrollTo(index);
}

void MessageHistoryWindow::showChosenMessage(int row) {
    // The pane is cleared first, so a row without an entry leaves it empty.
    m_messageText->clear();
    const HistoryEntry* e = m_model->entry(row);
    // During a download the row keeps the names it is transferring; otherwise an empty row clears
    // the attachment names.
    if (m_attachment && !m_attachment->isTransferring())
        m_attachment->setNames(e ? e->trueFileName : QString(), e ? e->fileName : QString());
    if (!e) return;
    QTextCursor c(m_messageText->document());
    writeEntry(c, *e, m_model->senderOf(*e), true);
}

QList<int> MessageHistoryWindow::chosenRows() const {
    QList<int> rows;
    for (const QModelIndex& i : m_messageList->selectionModel()->selectedRows())
        rows.append(i.row());
    // selectedRows follows the order of selection, not list order; sorting keeps copied and
    // printed messages in history order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MessageHistoryWindow::copySelection() {
    QList<int> rows = chosenRows();
    // With nothing selected, every row is copied.
    if (rows.isEmpty())
        for (int i = 0; i < m_model->rowCount(); ++i)
            rows.append(i);
    QApplication::clipboard()->setText(m_model->plainText(rows));
}

void MessageHistoryWindow::showFindBar() {
    m_findBar->show();
    m_findEdit->setFocus();
    m_findEdit->selectAll();
}

void MessageHistoryWindow::findNext() {
    const QString text = m_findEdit->text();
    if (text.isEmpty()) return;
    // The search starts after the current row; with no current row, -1 + 1 starts it at row 0.
    const int row = m_model->find(text, currentRow() + 1);
    if (row < 0) {
        hint(this, QStringLiteral("找不到“%1”。").arg(text));
        return;
    }
    selectRow(row);
}

void MessageHistoryWindow::printTo(QPrinter* printer) const {
    QList<int> rows = chosenRows();
    // Zero or one chosen row prints the whole history, so only a selection of two or more messages
    // limits printing.
    if (rows.size() <= 1) {
        rows.clear();
        for (int i = 0; i < m_model->rowCount(); ++i)
            rows.append(i);
    }
    QTextDocument doc;
    QTextCursor c(&doc);
    bool first = true;
    for (int row : rows) {
        // Two empty blocks separate consecutive messages; none come before the first one.
        if (!first) {
            c.insertBlock();
            c.insertBlock();
        }
        first = false;
        // Printing passes false, so attachments appear as plain names without link formatting.
        writeEntry(c, *m_model->entry(row), m_model->senderOf(*m_model->entry(row)), false);
    }
    doc.print(printer);
}

void MessageHistoryWindow::print() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    // Nothing is printed when the dialog is cancelled.
    if (dialog.exec() != QDialog::Accepted) return;
    printTo(&printer);
}

void MessageHistoryWindow::clearHistory() {
    // The user must confirm with Ok; any other answer leaves the file alone.
    const QString question = QStringLiteral("确定要删除与 ") + m_name + QStringLiteral(" 的对话公告记录吗？");
    if (showMessage(this, QMessageBox::Question, QStringLiteral("确认删除"), question,
                    QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // A missing handle is reported the same way as a failed removal.
    if (!m_file || !m_file->remove()) {
        showMessage(this, QMessageBox::Critical, QStringLiteral("错误"),
                    QStringLiteral("未能删除公告记录！"));
        return;
    }
    // The window is hidden before the confirmation, which has no parent so it still shows once the
    // window is gone; close then deletes the window.
    hide();
    hint(nullptr, QStringLiteral("公告记录已被删除！"));
    close();
}

void MessageHistoryWindow::openLink(const QString& url) {
    const HistoryModel::LinkTarget target = HistoryModel::parseLink(url);
    // A link without a stored name cannot be downloaded, so it is refused with a warning.
    if (target.storedName.isEmpty()) {
        warn(this, QStringLiteral("附件链接无效，无法下载。"));
        return;
    }
    if (!m_attachment) {
        hint(this, NoDownloader.arg(target.fileName));
        return;
    }
    // Only one transfer runs at a time; a second link while the row is busy only gets the Busy
    // hint.
    if (m_attachment->isTransferring()) {
        hint(this, attachments::texts::Busy);
        return;
    }
    // The user's file name first, then the stored name, the same order showChosenMessage uses.
    m_attachment->setNames(target.fileName, target.storedName);
    m_attachment->download();
}

} // namespace ui
