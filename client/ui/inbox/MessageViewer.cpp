/*
 * Shows one waiting message at a time from the message queue, with the sender's account and name,
 * the subject, the content and the attachment. present() is the single place that fills every
 * field and the message-dependent state (ids, sender, file names) from a queue entry, or clears
 * them all on null. The queue's count and reset signals either bring up a message when none is
 * shown or only refresh the waiting text in the header. Closing the window tells the queue the
 * viewer closed and clears the view, so the next showFirst starts from the queue again. The
 * history, plan, report and reply buttons hand off to the history request signal, the item openers
 * and the composer.
 */
#include "client/ui/inbox/MessageViewer.h"
#include "client/ui/common/CaptionedButton.h"

#include "client/core/attachments/FileService.h"
#include "client/core/inbox/MessageQueue.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/ui/attachments/AttachmentRow.h"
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
// Auto-default is off, so Enter in a field does not press one of these buttons.
QPushButton* button(const char* name, const QString& caption) {
    auto* b = ui::captionedButton(name, caption);
    b->setAutoDefault(false);
    return b;
}
const QString NoComposer = QStringLiteral("消息发送窗口尚未提供，暂时无法回复。");
} // namespace

MessageViewer::MessageViewer(MessageQueue* queue, OrganisationModel* org, ItemOpeners* openers,
                             attachments::FileService* files, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_queue(queue), m_org(org), m_openers(openers) {
    setObjectName(QStringLiteral("MessageViewer"));
    setWindowTitle(QStringLiteral("消息"));
    resize(420, 360);

    m_headerBox = new QGroupBox;
    m_headerBox->setObjectName(QStringLiteral("GroupTop"));
    auto* top = new QGridLayout(m_headerBox);
    auto* accountLabel = new QLabel(QStringLiteral("帐号"));
    m_accountEdit = new QLineEdit;
    m_accountEdit->setObjectName(QStringLiteral("bsSkinEdit1"));
    m_accountEdit->setReadOnly(true);
    accountLabel->setBuddy(m_accountEdit);
    m_accountEdit->setAccessibleName(accountLabel->text());
    auto* nameLabel = new QLabel(QStringLiteral("名称"));
    m_nameEdit = new QLineEdit;
    m_nameEdit->setObjectName(QStringLiteral("bsSkinEdit2"));
    m_nameEdit->setReadOnly(true);
    nameLabel->setBuddy(m_nameEdit);
    m_nameEdit->setAccessibleName(nameLabel->text());
    m_attachmentLabel = new QLabel(m_headerBox);
    m_attachmentLabel->setObjectName(QStringLiteral("Label1"));
    m_attachmentLabel->setTextFormat(Qt::PlainText);
    m_attachmentLabel->setAccessibleName(QStringLiteral("附件"));
    top->addWidget(accountLabel, 0, 0);
    top->addWidget(m_accountEdit, 0, 1);
    top->addWidget(nameLabel, 0, 2);
    top->addWidget(m_nameEdit, 0, 3);
    // With a file service the attachment row replaces the label and the label stays hidden;
    // without one, the attachment name is only shown as text.
    if (files) {
        m_attachment =
            new AttachmentRow(files, AttachmentRow::Download, attachments::FileService::MessagePrefix);
        top->addWidget(m_attachment, 1, 0, 1, 4);
        m_attachmentLabel->hide();
    } else {
        auto* attachmentCaption = new QLabel(QStringLiteral("附件"));
        attachmentCaption->setBuddy(m_attachmentLabel);
        top->addWidget(attachmentCaption, 1, 0);
        top->addWidget(m_attachmentLabel, 1, 1, 1, 3);
    }

    m_contentBox = new QGroupBox;
    m_contentBox->setObjectName(QStringLiteral("GroupContent"));
    auto* content = new QVBoxLayout(m_contentBox);
    m_contentEdit = new QPlainTextEdit;
    m_contentEdit->setObjectName(QStringLiteral("MsgContent"));
    m_contentEdit->setReadOnly(true);
    m_contentEdit->setAccessibleName(QStringLiteral("内容"));
    content->addWidget(m_contentEdit);

    m_historyButton = button("bsSkinButton1", QStringLiteral("全部(&A)"));
    m_openPlanButton = button("bsSkinButton2", QStringLiteral("查看任务(&V)"));
    m_openReportButton = button("bsSkinButton3", QStringLiteral("查看报告"));
    m_replyButton = button("bsSkinButton4", QStringLiteral("回复(&R)"));
    m_closeButton = button("btnClose", QStringLiteral("返回(&D)"));
    m_nextButton = button("btnNext", QStringLiteral(">"));
    m_nextButton->setAccessibleName(QStringLiteral("下一条")); // read as what it does, not as its sign
    // Hidden until present() finds a plan or report id above 0.
    m_openPlanButton->hide();
    m_openReportButton->hide();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_historyButton, m_openPlanButton, m_openReportButton, m_replyButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_closeButton);
    buttons->addWidget(m_nextButton);

    auto* root = new QVBoxLayout(this);
    root->addWidget(m_headerBox);
    root->addWidget(m_contentBox, 1);
    root->addLayout(buttons);

    connect(m_historyButton, &QPushButton::clicked, this, [this] { requestHistory(); });
    connect(m_openPlanButton, &QPushButton::clicked, this, [this] { openPlan(); });
    connect(m_openReportButton, &QPushButton::clicked, this, [this] { openReport(); });
    connect(m_replyButton, &QPushButton::clicked, this, [this] { reply(); });
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_nextButton, &QPushButton::clicked, this, [this] { showNext(); });
    // A message that arrives while the viewer waits with nothing shown comes up at once; the
    // count follows the queue either way.
    connect(m_queue, &MessageQueue::countChanged, this, [this] {
        // m_shownId of 0 means no message is on show; only then does a new arrival take the pane,
        // so a message being read is never replaced.
        if (isVisible() && m_shownId == 0 && !m_queue->isEmpty())
            present(m_queue->show());
        else
            updateWaiting();
    });
    // Another login's queue took the place of the one shown: its first message comes up.
    connect(m_queue, &QAbstractItemModel::modelReset, this, [this] {
        // A reset while hidden does nothing; showFirst picks up the new queue when the window next
        // opens.
        if (isVisible()) present(m_queue->show());
    });
    // Starts empty: buttons hidden, reply disabled and the header holding only the waiting text.
    present(nullptr);
}

void MessageViewer::updateWaiting() {
    // The same text goes to the header title and the next button's tooltip, so both always agree.
    const QString text = m_queue->waitingText();
    m_headerBox->setTitle(text);
    m_nextButton->setToolTip(text);
}

void MessageViewer::present(const TCBMsg* m) {
    // A null message zeroes every id and empties every name, which is how the rest of the class
    // detects nothing shown.
    m_shownId = m ? m->id : 0;
    m_planId = m ? m->Planid : 0;
    m_reportId = m ? m->Logid : 0;
    m_from = m ? m->FromObj.toString() : QString();
    m_trueFileName = m ? m->TrueFileName.toString() : QString();
    m_fileName = m ? m->FileName.toString() : QString();
    // The account is the sender's login name: a display name alone could be a look-alike.
    const Employee* sender = m_org ? m_org->accountBySenderName(m_from) : nullptr;
    // When no account matches, the raw sender text is shown as the account.
    m_accountEdit->setText(sender ? OrganisationModel::employeeLoginName(*sender) : m_from);
    m_nameEdit->setText(m_from);
    m_attachmentLabel->setText(m_trueFileName);
    // A transfer under way goes on; the row shows the next message's names once it is done.
    if (m_attachment && !m_attachment->isTransferring()) m_attachment->setNames(m_trueFileName, m_fileName);
    m_contentBox->setTitle(m ? QStringLiteral("主题:") + m->Title.toString() : QString());
    m_contentEdit->setPlainText(m ? m->Content.toString() : QString());
    // An id of 0 or less means the message has no linked plan or report.
    m_openPlanButton->setVisible(m_planId > 0);
    m_openReportButton->setVisible(m_reportId > 0);
    // Reply needs a shown message; reply() still checks m_shownId itself.
    m_replyButton->setEnabled(m != nullptr);
    updateWaiting();
}

void MessageViewer::showFirst() {
    // A message already on show stays; otherwise the oldest waiting one comes up.
    if (!isVisible() || m_shownId == 0) present(m_queue->show());
    // Raised and activated so the viewer comes to front even if it was already open behind other
    // windows.
    show();
    raise();
    activateWindow();
}

void MessageViewer::showNext() {
    // The queue decides which message comes next; a null result leaves the viewer empty.
    present(m_queue->next());
}

void MessageViewer::closeEvent(QCloseEvent* event) {
    // The message on show has been read.
    m_queue->closeViewer();
    // Clearing here is what lets the next showFirst present a fresh message from the queue.
    present(nullptr);
    QWidget::closeEvent(event);
}

void MessageViewer::requestHistory() {
    emit historyRequested();
}

void MessageViewer::openPlan() {
    // Does nothing without a plan id or an opener.
    if (m_planId > 0 && m_openers) m_openers->open(ItemKind::Plan, m_planId, this);
}

void MessageViewer::openReport() {
    if (m_reportId > 0 && m_openers) m_openers->open(ItemKind::Report, m_reportId, this);
}

int MessageViewer::findSender(const OrganisationModel& org, const QString& from) {
    // Returns 0 when no account matches; reply() treats 0 as no recipient.
    const Employee* e = org.accountBySenderName(from);
    return e ? e->ID : 0;
}

void MessageViewer::reply() {
    // With nothing shown there is no one to answer.
    if (m_shownId == 0) return;
    const int to = m_org ? findSender(*m_org, m_from) : 0;
    if (to == 0) {
        // The sender is trimmed for the hint only; the lookup used the untrimmed text.
        hint(this, QStringLiteral("找不到发送人“%1”，无法回复。").arg(m_from.trimmed()));
        return;
    }
    // The composer is set from outside later; until then replying only explains why it cannot.
    if (!m_compose) {
        hint(this, NoComposer);
        return;
    }
    m_compose(to);
}

void MessageViewer::downloadAttachment() {
    // The row checks the stored name (a bare name only) and asks before touching a file.
    if (m_attachment && !m_fileName.isEmpty()) m_attachment->download();
}

} // namespace ui
