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

    GroupTop = new QGroupBox;
    GroupTop->setObjectName(QStringLiteral("GroupTop"));
    auto* top = new QGridLayout(GroupTop);
    auto* lblAccount = new QLabel(QStringLiteral("帐号"));
    bsSkinEdit1 = new QLineEdit;
    bsSkinEdit1->setObjectName(QStringLiteral("bsSkinEdit1"));
    bsSkinEdit1->setReadOnly(true);
    lblAccount->setBuddy(bsSkinEdit1);
    bsSkinEdit1->setAccessibleName(lblAccount->text());
    auto* lblName = new QLabel(QStringLiteral("名称"));
    bsSkinEdit2 = new QLineEdit;
    bsSkinEdit2->setObjectName(QStringLiteral("bsSkinEdit2"));
    bsSkinEdit2->setReadOnly(true);
    lblName->setBuddy(bsSkinEdit2);
    bsSkinEdit2->setAccessibleName(lblName->text());
    Label1 = new QLabel(GroupTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAccessibleName(QStringLiteral("附件"));
    top->addWidget(lblAccount, 0, 0);
    top->addWidget(bsSkinEdit1, 0, 1);
    top->addWidget(lblName, 0, 2);
    top->addWidget(bsSkinEdit2, 0, 3);
    if (files) {
        Attachment =
            new AttachmentRow(files, AttachmentRow::Download, attachments::FileService::MessagePrefix);
        top->addWidget(Attachment, 1, 0, 1, 4);
        Label1->hide();
    } else {
        auto* lblAttachment = new QLabel(QStringLiteral("附件"));
        lblAttachment->setBuddy(Label1);
        top->addWidget(lblAttachment, 1, 0);
        top->addWidget(Label1, 1, 1, 1, 3);
    }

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
    // A message that arrives while the viewer waits with nothing shown comes up at once; the
    // count follows the queue either way.
    connect(m_queue, &MessageQueue::countChanged, this, [this] {
        if (isVisible() && m_id == 0 && !m_queue->isEmpty())
            present(m_queue->show());
        else
            updateWaiting();
    });
    present(nullptr);
}

void MessageViewer::updateWaiting() {
    const QString text = m_queue->waitingText();
    GroupTop->setTitle(text);
    btnNext->setToolTip(text);
}

void MessageViewer::present(const TCBMsg* m) {
    m_id = m ? m->id : 0;
    m_planId = m ? m->Planid : 0;
    m_logId = m ? m->Logid : 0;
    m_from = m ? m->FromObj.toString() : QString();
    m_trueFileName = m ? m->TrueFileName.toString() : QString();
    m_fileName = m ? m->FileName.toString() : QString();
    bsSkinEdit1->setText(m_from);
    bsSkinEdit2->setText(m_from);
    Label1->setText(m_trueFileName);
    // A transfer under way goes on; the row shows the next message's names once it is done.
    if (Attachment && !Attachment->isTransferring()) Attachment->setNames(m_trueFileName, m_fileName);
    GroupContent->setTitle(m ? QStringLiteral("主题:") + m->Title.toString() : QString());
    MsgContent->setPlainText(m ? m->Content.toString() : QString());
    bsSkinButton2->setVisible(m_planId > 0);
    bsSkinButton3->setVisible(m_logId > 0);
    bsSkinButton4->setEnabled(m != nullptr);
    updateWaiting();
}

void MessageViewer::showFirst() {
    // A message already on show stays; otherwise the oldest waiting one comes up.
    if (!isVisible() || m_id == 0) present(m_queue->show());
    show();
    raise();
    activateWindow();
}

void MessageViewer::btnNextClick() {
    present(m_queue->next());
}

void MessageViewer::btnCloseClick() {
    close();
}

void MessageViewer::closeEvent(QCloseEvent* event) {
    // The message on show has been read.
    m_queue->closeViewer();
    present(nullptr);
    QWidget::closeEvent(event);
}

void MessageViewer::bsSkinButton1Click() {
    emit historyRequested();
}

void MessageViewer::bsSkinButton2Click() {
    if (m_planId > 0 && m_openers) m_openers->open(ItemKind::Plan, m_planId, this);
}

void MessageViewer::bsSkinButton3Click() {
    if (m_logId > 0 && m_openers) m_openers->open(ItemKind::Report, m_logId, this);
}

int MessageViewer::findSender(const OrganisationModel& org, const QString& from) {
    const QString name = from.trimmed();
    if (name.isEmpty()) return 0;
    for (const Employee& e : org.employees())
        if (e.Name.toString() == name) return e.ID;
    if (const Employee* e = org.FindEmployeeByName(name)) return e->ID;
    return 0;
}

void MessageViewer::bsSkinButton4Click() {
    if (m_id == 0) return;
    const int to = m_org ? findSender(*m_org, m_from) : 0;
    if (to == 0) {
        hint(this, QStringLiteral("找不到发送人“%1”，无法回复。").arg(m_from.trimmed()));
        return;
    }
    if (!m_compose) {
        hint(this, NoComposer);
        return;
    }
    m_compose(to);
}

void MessageViewer::Label1Click() {
    // The row checks the stored name (a bare name only) and asks before touching a file.
    if (Attachment && !m_fileName.isEmpty()) Attachment->download();
}

} // namespace ui
