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
void writeEntry(QTextCursor& c, const HistoryEntry& e, bool withLink) {
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat grey;
    grey.setForeground(QColor(0x55, 0x55, 0x55));
    c.insertText(e.from, bold);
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

MessageHistoryWindow::MessageHistoryWindow(std::unique_ptr<HistoryFile> file, const QString& name,
                                           attachments::FileService* files, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_file(std::move(file)), m_name(name),
      m_model(new HistoryModel(this)) {
    setObjectName(QStringLiteral("MessageHistoryWindow"));
    setWindowTitle(QStringLiteral("消息管理"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);

    bsSkinSpeedButton1 = new QToolButton;
    bsSkinSpeedButton1->setObjectName(QStringLiteral("bsSkinSpeedButton1"));
    bsSkinSpeedButton1->setText(QStringLiteral("文件(&F)"));
    bsSkinSpeedButton1->setAccessibleName(ui::spokenCaption(bsSkinSpeedButton1->text()));
    bsSkinSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    PopFile = new QMenu(this);
    PopFile->setObjectName(QStringLiteral("PopFile"));
    auto add = [this](const char* objectName, const QString& caption, void (MessageHistoryWindow::*slot)()) {
        QAction* a = PopFile->addAction(caption);
        a->setObjectName(QString::fromLatin1(objectName));
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    };
    add("N1", QStringLiteral("复制"), &MessageHistoryWindow::N1Click);
    add("N2", QStringLiteral("查找"), &MessageHistoryWindow::N2Click);
    add("N3", QStringLiteral("打印"), &MessageHistoryWindow::N3Click);
    add("N4", QStringLiteral("清空"), &MessageHistoryWindow::N4Click);
    bsSkinSpeedButton1->setMenu(PopFile);

    FindBar = new QWidget;
    FindBar->setObjectName(QStringLiteral("FindBar"));
    auto* findLayout = new QHBoxLayout(FindBar);
    findLayout->setContentsMargins(0, 0, 0, 0);
    auto* lblFind = new QLabel(QStringLiteral("查找内容"));
    EdFind = new QLineEdit;
    EdFind->setObjectName(QStringLiteral("EdFind"));
    lblFind->setBuddy(EdFind);
    EdFind->setAccessibleName(lblFind->text());
    TBFind = new QPushButton(QStringLiteral("查找下一个"));
    TBFind->setObjectName(QStringLiteral("TBFind"));
    TBFind->setAccessibleName(TBFind->text());
    findLayout->addWidget(lblFind);
    findLayout->addWidget(EdFind, 1);
    findLayout->addWidget(TBFind);
    FindBar->hide();
    connect(TBFind, &QPushButton::clicked, this, [this] { TBFindClick(); });
    connect(EdFind, &QLineEdit::returnPressed, this, [this] { TBFindClick(); });

    LVHistory = new QTreeView;
    LVHistory->setObjectName(QStringLiteral("LVHistory"));
    LVHistory->setAccessibleName(QStringLiteral("消息记录"));
    LVHistory->setRootIsDecorated(false);
    LVHistory->setUniformRowHeights(true);
    LVHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LVHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVHistory->setModel(m_model);
    LVHistory->header()->setStretchLastSection(false);
    LVHistory->header()->setSectionResizeMode(HistoryModel::ColContent, QHeaderView::Stretch);
    LVHistory->setColumnWidth(HistoryModel::ColTime, 150);
    LVHistory->setColumnWidth(HistoryModel::ColFrom, 80);
    LVHistory->setColumnWidth(HistoryModel::ColTitle, 120);
    LVHistory->setColumnWidth(HistoryModel::ColAttachment, 90);
    connect(LVHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showEntry(current.row()); });

    WebBrowser1 = new QTextBrowser;
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setAccessibleName(QStringLiteral("消息内容"));
    // Nothing is followed or fetched: links are attachments, handled here.
    WebBrowser1->setOpenLinks(false);
    WebBrowser1->setOpenExternalLinks(false);
    connect(WebBrowser1, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { openLink(url.toString(QUrl::FullyDecoded)); });

    auto* detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(WebBrowser1, 1);
    if (files) {
        Attachment =
            new AttachmentRow(files, AttachmentRow::Download, attachments::FileService::MessagePrefix);
        detailLayout->addWidget(Attachment);
    }
    Reading = new QProgressBar;
    Reading->setObjectName(QStringLiteral("Reading"));
    Reading->setAccessibleName(QStringLiteral("正在读取消息记录"));
    Reading->setRange(0, 0); // busy
    Reading->setMaximumHeight(6);
    Reading->setTextVisible(false);
    Reading->hide();
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("Splitter"));
    split->addWidget(LVHistory);
    split->addWidget(detail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* bar = new QHBoxLayout;
    bar->addWidget(bsSkinSpeedButton1);
    bar->addWidget(FindBar, 1);
    bar->addStretch(0);
    auto* root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(Reading);
    root->addWidget(split, 1);

    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] { N2Click(); });
    auto* copyKey = new QShortcut(QKeySequence::Copy, LVHistory);
    copyKey->setContext(Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, [this] { N1Click(); });
}

MessageHistoryWindow::~MessageHistoryWindow() = default;

bool MessageHistoryWindow::FormShow() {
    if (!m_file || !m_file->exists()) {
        hint(this, NoHistory);
        QTimer::singleShot(0, this, &QWidget::close);
        return false;
    }
    show();
    Reading->show();
    // A long history takes a moment to read; the window is there meanwhile. The thread works on
    // a copy of the file's handle; its result comes back only while this window exists.
    auto result = std::make_shared<HistoryFile::ReadResult>();
    QThread* reader = QThread::create([result, file = *m_file]() mutable { *result = file.read(); });
    connect(reader, &QThread::finished, this, [this, result] { showRead(std::move(*result)); });
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start();
    return true;
}

void MessageHistoryWindow::showRead(HistoryFile::ReadResult r) {
    Reading->hide();
    m_loaded = true;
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
    if (m_model->rowCount() > 0) selectRow(m_model->rowCount() - 1);
    emit loaded(m_model->rowCount());
}

int MessageHistoryWindow::currentRow() const {
    return LVHistory->currentIndex().row();
}

void MessageHistoryWindow::selectRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const QModelIndex index = m_model->index(row, 0);
    LVHistory->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    LVHistory->scrollTo(index);
}

void MessageHistoryWindow::showEntry(int row) {
    WebBrowser1->clear();
    const HistoryEntry* e = m_model->entry(row);
    if (Attachment && !Attachment->isTransferring())
        Attachment->setNames(e ? e->trueFileName : QString(), e ? e->fileName : QString());
    if (!e) return;
    QTextCursor c(WebBrowser1->document());
    writeEntry(c, *e, true);
}

QList<int> MessageHistoryWindow::chosenRows() const {
    QList<int> rows;
    for (const QModelIndex& i : LVHistory->selectionModel()->selectedRows())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MessageHistoryWindow::N1Click() {
    QList<int> rows = chosenRows();
    if (rows.isEmpty())
        for (int i = 0; i < m_model->rowCount(); ++i)
            rows.append(i);
    QApplication::clipboard()->setText(m_model->plainText(rows));
}

void MessageHistoryWindow::N2Click() {
    FindBar->show();
    EdFind->setFocus();
    EdFind->selectAll();
}

void MessageHistoryWindow::TBFindClick() {
    const QString text = EdFind->text();
    if (text.isEmpty()) return;
    const int row = m_model->find(text, currentRow() + 1);
    if (row < 0) {
        hint(this, QStringLiteral("找不到“%1”。").arg(text));
        return;
    }
    selectRow(row);
}

void MessageHistoryWindow::printTo(QPrinter* printer) const {
    QList<int> rows = chosenRows();
    if (rows.size() <= 1) {
        rows.clear();
        for (int i = 0; i < m_model->rowCount(); ++i)
            rows.append(i);
    }
    QTextDocument doc;
    QTextCursor c(&doc);
    bool first = true;
    for (int row : rows) {
        if (!first) {
            c.insertBlock();
            c.insertBlock();
        }
        first = false;
        writeEntry(c, *m_model->entry(row), false);
    }
    doc.print(printer);
}

void MessageHistoryWindow::N3Click() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() != QDialog::Accepted) return;
    printTo(&printer);
}

void MessageHistoryWindow::N4Click() {
    const QString question = QStringLiteral("确定要删除与 ") + m_name + QStringLiteral(" 的对话公告记录吗？");
    if (showMessage(this, QMessageBox::Question, QStringLiteral("确认删除"), question,
                    QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    if (!m_file || !m_file->remove()) {
        showMessage(this, QMessageBox::Critical, QStringLiteral("错误"),
                    QStringLiteral("未能删除公告记录！"));
        return;
    }
    hide();
    hint(nullptr, QStringLiteral("公告记录已被删除！"));
    close();
}

void MessageHistoryWindow::openLink(const QString& url) {
    const HistoryModel::LinkTarget target = HistoryModel::parseLink(url);
    if (target.storedName.isEmpty()) {
        warn(this, QStringLiteral("附件链接无效，无法下载。"));
        return;
    }
    if (!Attachment) {
        hint(this, NoDownloader.arg(target.fileName));
        return;
    }
    if (Attachment->isTransferring()) {
        hint(this, attachments::texts::Busy);
        return;
    }
    Attachment->setNames(target.fileName, target.storedName);
    Attachment->download();
}

} // namespace ui
