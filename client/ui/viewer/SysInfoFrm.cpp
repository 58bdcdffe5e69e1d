/*
 * Shows one message at a time from a MessageQueue in a window that stays on top: the sender, the
 * attachment name, the title and the content. Its buttons page to the next message, open the
 * linked plan or report, reply to the sender, download the attachment, or ask for history.
 * present() is the one place that copies a message, or nothing, into the fields and controls, and
 * showFirst, the next button, the queue's countChanged signal and closeEvent all go through it. An
 * m_id of 0 marks that nothing is on show. Downloading and replying go through callbacks; when a
 * callback is empty, its action is disabled or answers with a hint.
 */
#include "client/ui/viewer/SysInfoFrm.h"

#include "client/core/inbox/HistoryModel.h"
#include "client/core/inbox/MessageQueue.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/ui/common/ItemOpeners.h"
#include "client/ui/common/UiMessages.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {
// Auto-default is off so that no button becomes the default when it takes focus, and Enter does
// not press it.
QPushButton* button(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(caption);
    b->setAutoDefault(false);
    return b;
}
const QString NoComposer = QStringLiteral("消息发送窗口尚未提供，暂时无法回复。");
const QString NoDownloader = QStringLiteral("附件下载尚未提供");
} // namespace

// Qt::Window makes this a top-level window even when it has a parent.
TFSysInfo::TFSysInfo(MessageQueue* queue, OrganisationModel* org, ItemOpeners* openers, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_queue(queue), m_org(org), m_openers(openers) {
    setObjectName(QStringLiteral("TFSysInfo"));
    setWindowTitle(QStringLiteral("消息"));
    resize(420, 360);

    GroupTop = new QGroupBox;
    GroupTop->setObjectName(QStringLiteral("GroupTop"));
    auto* top = new QGridLayout(GroupTop);
    auto* lblAccount = new QLabel(QStringLiteral("帐号"));
    bsSkinEdit1 = new QLineEdit;
    bsSkinEdit1->setObjectName(QStringLiteral("bsSkinEdit1"));
    bsSkinEdit1->setReadOnly(true);
    lblAccount->setBuddy(bsSkinEdit1);
    // The account and name fields both show the sender text (see present).
    bsSkinEdit1->setAccessibleName(lblAccount->text());
    auto* lblName = new QLabel(QStringLiteral("名称"));
    bsSkinEdit2 = new QLineEdit;
    bsSkinEdit2->setObjectName(QStringLiteral("bsSkinEdit2"));
    bsSkinEdit2->setReadOnly(true);
    lblName->setBuddy(bsSkinEdit2);
    bsSkinEdit2->setAccessibleName(lblName->text());
    auto* lblAttachment = new QLabel(QStringLiteral("附件"));
    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    // Label1 only looks like a link; downloads run through BtnDownload, which is connected to
    // Label1Click.
    Label1->setStyleSheet(QStringLiteral("color: #1e5aa8; text-decoration: underline;"));
    Label1->setAccessibleName(lblAttachment->text());
    BtnDownload = button("BtnDownload", QStringLiteral("下载附件"));
    top->addWidget(lblAccount, 0, 0);
    top->addWidget(bsSkinEdit1, 0, 1);
    top->addWidget(lblName, 0, 2);
    top->addWidget(bsSkinEdit2, 0, 3);
    top->addWidget(lblAttachment, 1, 0);
    top->addWidget(Label1, 1, 1, 1, 2);
    top->addWidget(BtnDownload, 1, 3);

    GroupContent = new QGroupBox;
    GroupContent->setObjectName(QStringLiteral("GroupContent"));
    auto* content = new QVBoxLayout(GroupContent);
    MsgContent = new QPlainTextEdit;
    MsgContent->setObjectName(QStringLiteral("MsgContent"));
    MsgContent->setReadOnly(true);
    MsgContent->setAccessibleName(QStringLiteral("内容"));
    content->addWidget(MsgContent);

    bsSkinButton1 = button("bsSkinButton1", QStringLiteral("全部(&A)"));
    bsSkinButton2 = button("bsSkinButton2", QStringLiteral("查看任务(&V)"));
    bsSkinButton3 = button("bsSkinButton3", QStringLiteral("查看报告"));
    bsSkinButton4 = button("bsSkinButton4", QStringLiteral("回复(&R)"));
    btnClose = button("btnClose", QStringLiteral("返回(&D)"));
    btnNext = button("btnNext", QStringLiteral(">"));
    // The plan and report buttons stay hidden until present shows a message with a positive plan
    // or log id.
    bsSkinButton2->hide();
    bsSkinButton3->hide();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {bsSkinButton1, bsSkinButton2, bsSkinButton3, bsSkinButton4})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnNext);

    auto* root = new QVBoxLayout(this);
    root->addWidget(GroupTop);
    root->addWidget(GroupContent, 1);
    root->addLayout(buttons);

    connect(bsSkinButton1, &QPushButton::clicked, this, [this] { bsSkinButton1Click(); });
    connect(bsSkinButton2, &QPushButton::clicked, this, [this] { bsSkinButton2Click(); });
    connect(bsSkinButton3, &QPushButton::clicked, this, [this] { bsSkinButton3Click(); });
    connect(bsSkinButton4, &QPushButton::clicked, this, [this] { bsSkinButton4Click(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(BtnDownload, &QPushButton::clicked, this, [this] { Label1Click(); });
    // A message that arrives while the viewer waits with nothing shown comes up at once; the
    // count follows the queue either way.
    connect(m_queue, &MessageQueue::countChanged, this, [this] {
        // A new message is presented only while the window is visible and empty. When hidden, or
        // already showing a message, only the waiting text is refreshed.
        if (isVisible() && m_id == 0 && !m_queue->isEmpty())
            present(m_queue->show());
        else
            updateWaiting();
    });
    // Sets the tooltip and the disabled state for having no downloader, then clears every field,
    // disables reply and sets the first waiting text.
    setDownloader({});
    present(nullptr);
}

void TFSysInfo::setDownloader(std::function<void(const QString&, const QString&)> downloader) {
    m_download = std::move(downloader);
    BtnDownload->setToolTip(m_download ? QStringLiteral("下载这条消息的附件") : NoDownloader);
    // Enabled only with both a downloader and a stored attachment name, so it does not matter
    // whether setDownloader or present runs first.
    BtnDownload->setEnabled(m_download && !m_fileName.isEmpty());
}

void TFSysInfo::updateWaiting() {
    const QString text = m_queue->waitingText();
    GroupTop->setTitle(text);
    btnNext->setToolTip(text);
}

void TFSysInfo::present(const TCBMsg* m) {
    // A null message resets the ids to 0 and the strings to empty. m_id 0 is the "nothing on show"
    // mark that the countChanged handler, showFirst and reply rely on.
    m_id = m ? m->id : 0;
    m_planId = m ? m->Planid : 0;
    m_logId = m ? m->Logid : 0;
    m_from = m ? m->FromObj.toString() : QString();
    m_trueFileName = m ? m->TrueFileName.toString() : QString();
    m_fileName = m ? m->FileName.toString() : QString();
    bsSkinEdit1->setText(m_from);
    bsSkinEdit2->setText(m_from);
    Label1->setText(m_trueFileName);
    Label1->setToolTip(m_trueFileName.isEmpty() ? QString() : QStringLiteral("双击后下载"));
    BtnDownload->setEnabled(m_download && !m_fileName.isEmpty());
    GroupContent->setTitle(m ? QStringLiteral("主题:") + m->Title.toString() : QString());
    MsgContent->setPlainText(m ? m->Content.toString() : QString());
    // Visibility follows the ids: e.g. a Planid of 7 shows the task button, while a Logid of 0
    // hides the report button.
    bsSkinButton2->setVisible(m_planId > 0);
    bsSkinButton3->setVisible(m_logId > 0);
    bsSkinButton4->setEnabled(m != nullptr);
    updateWaiting();
}

void TFSysInfo::showFirst() {
    // A message already on show stays; otherwise the oldest waiting one comes up.
    if (!isVisible() || m_id == 0) present(m_queue->show());
    // Raising and activating bring the window forward even when it was already open behind others.
    show();
    raise();
    activateWindow();
}

void TFSysInfo::btnNextClick() {
    // When the queue has no next message and returns null, present clears the window.
    present(m_queue->next());
}

void TFSysInfo::btnCloseClick() {
    close();
}

void TFSysInfo::closeEvent(QCloseEvent* event) {
    // The message on show has been read.
    m_queue->closeViewer();
    // Resets m_id to 0, so that the next showFirst takes a message from the queue, and
    // countChanged only updates the waiting text while the window is hidden.
    present(nullptr);
    QWidget::closeEvent(event);
}

void TFSysInfo::bsSkinButton1Click() {
    emit historyRequested();
}

void TFSysInfo::bsSkinButton2Click() {
    if (m_planId > 0 && m_openers) m_openers->open(ItemKind::Plan, m_planId, this);
}

void TFSysInfo::bsSkinButton3Click() {
    if (m_logId > 0 && m_openers) m_openers->open(ItemKind::Report, m_logId, this);
}

// The sender text is trimmed, and an empty result gives 0. An exact match on an employee's Name is
// tried first, then FindEmployeeByName; 0 means no match.
int TFSysInfo::findSender(const OrganisationModel& org, const QString& from) {
    const QString name = from.trimmed();
    if (name.isEmpty()) return 0;
    for (const Employee& e : org.employees())
        if (e.Name.toString() == name) return e.ID;
    if (const Employee* e = org.FindEmployeeByName(name)) return e->ID;
    return 0;
}

void TFSysInfo::bsSkinButton4Click() {
    if (m_id == 0) return;
    // Without an organisation model the sender counts as not found and the user gets a hint.
    const int to = m_org ? findSender(*m_org, m_from) : 0;
    if (to == 0) {
        hint(this, QStringLiteral("找不到发送人“%1”，无法回复。").arg(m_from.trimmed()));
        return;
    }
    // The sender is checked before the composer, so an unknown sender is reported even when there
    // is no composer.
    if (!m_compose) {
        hint(this, NoComposer);
        return;
    }
    m_compose(to);
}

void TFSysInfo::Label1Click() {
    if (m_fileName.isEmpty() || !m_download) return;
    // The stored name comes from the network: only a bare name goes to the file service.
    const HistoryModel::LinkTarget target = HistoryModel::parseLink(QStringLiteral("lid=") + m_fileName +
                                                                    QStringLiteral("fid=") + m_trueFileName);
    // The two names are joined into the "lid=…fid=…" link form that HistoryModel::parseLink reads.
    // An empty storedName from it means the name was refused, so nothing is downloaded.
    if (target.storedName.isEmpty()) {
        warn(this, QStringLiteral("附件名称“%1”无效，无法下载。").arg(m_fileName));
        return;
    }
    // The downloader gets the stored name and the display file name, both taken from the parsed
    // link.
    m_download(target.storedName, target.fileName);
}

} // namespace ui
