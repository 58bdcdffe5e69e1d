#include "client/ui/messages/MessageComposer.h"

#include "client/core/attachments/FileService.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/recipients/RecipientPicker.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using messages::Target;

namespace ui {

namespace {
QLabel* captionFor(const QString& caption, QWidget* field) {
    auto* l = new QLabel(caption);
    l->setBuddy(field);
    field->setAccessibleName(caption);
    return l;
}

void showBytes(QLabel* label, int used, int limit) {
    label->setText(QStringLiteral("%1/%2 字节").arg(used).arg(limit));
    label->setStyleSheet(used > limit ? QStringLiteral("color: #b02020; font-weight: bold;")
                                      : QStringLiteral("color: #666666;"));
    label->setToolTip(used > limit ? QStringLiteral("超出 %1 字节，发送前请删减").arg(used - limit)
                                   : QString());
}
} // namespace

MessageComposer::MessageComposer(OrganisationModel* org, ClientSession* session,
                                 attachments::FileService* files, QWidget* parent)
    : QWidget(parent, Qt::Window), m_org(org), m_session(session), m_files(files),
      m_sender(new messages::MessageSender(session, this)) {
    setObjectName(QStringLiteral("MessageComposer"));
    setWindowTitle(QStringLiteral("消息发送"));
    resize(460, 380);
    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    root->addLayout(grid);

    toObj = new QLineEdit;
    toObj->setObjectName(QStringLiteral("toObj"));
    toObj->setReadOnly(true);
    BtnPick = new QToolButton;
    BtnPick->setObjectName(QStringLiteral("BtnPick"));
    BtnPick->setText(QStringLiteral("..."));
    BtnPick->setAccessibleName(QStringLiteral("..."));
    BtnPick->setAccessibleDescription(QStringLiteral("选择接收者"));
    BtnPick->setToolTip(QStringLiteral("选择接收者"));
    grid->addWidget(captionFor(QStringLiteral("接收者"), toObj), 0, 0);
    grid->addWidget(toObj, 0, 1);
    grid->addWidget(BtnPick, 0, 2);

    auto* kinds = new QHBoxLayout;
    RBAll = new QRadioButton(QStringLiteral("所有人"));
    RBDept = new QRadioButton(QStringLiteral("部门"));
    RBPerson = new QRadioButton(QStringLiteral("个人"));
    auto* group = new QButtonGroup(this);
    const std::pair<QRadioButton*, Target> radios[] = {
        {RBAll, Target::Everyone}, {RBDept, Target::Department}, {RBPerson, Target::Person}};
    const char* names[] = {"RBAll", "RBDept", "RBPerson"};
    int n = 0;
    for (const auto& [radio, target] : radios) {
        radio->setObjectName(QString::fromLatin1(names[n++]));
        radio->setAccessibleName(radio->text());
        group->addButton(radio);
        kinds->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, t = target] { setTarget(t); });
    }
    kinds->addStretch(1);
    grid->addLayout(kinds, 1, 1, 1, 2);

    bsTitle = new QLineEdit;
    bsTitle->setObjectName(QStringLiteral("bsTitle"));
    LblTitleBytes = new QLabel;
    LblTitleBytes->setObjectName(QStringLiteral("LblTitleBytes"));
    grid->addWidget(captionFor(QStringLiteral("主题"), bsTitle), 2, 0);
    grid->addWidget(bsTitle, 2, 1);
    grid->addWidget(LblTitleBytes, 2, 2);

    bsContent = new QPlainTextEdit;
    bsContent->setObjectName(QStringLiteral("bsContent"));
    bsContent->setTabChangesFocus(true);
    LblContentBytes = new QLabel;
    LblContentBytes->setObjectName(QStringLiteral("LblContentBytes"));
    auto* contentCaption = captionFor(QStringLiteral("内容"), bsContent);
    grid->addWidget(contentCaption, 3, 0, Qt::AlignTop);
    grid->addWidget(bsContent, 3, 1, 1, 2);
    grid->addWidget(LblContentBytes, 4, 1, 1, 2, Qt::AlignRight);

    Attachment = new AttachmentRow(files, AttachmentRow::Attach, attachments::FileService::MessagePrefix);
    grid->addWidget(Attachment, 5, 1, 1, 2);

    LblStatus = new QLabel;
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    LblStatus->setTextFormat(Qt::PlainText);
    LblStatus->setWordWrap(true);
    LblStatus->hide();
    root->addWidget(LblStatus);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bsSend = new QPushButton(QStringLiteral("发送"));
    bsSend->setObjectName(QStringLiteral("bsSend"));
    bsSend->setAccessibleName(QStringLiteral("发送"));
    BtnClose = new QPushButton(QStringLiteral("关闭"));
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setAccessibleName(QStringLiteral("关闭"));
    buttons->addWidget(bsSend);
    buttons->addWidget(BtnClose);
    root->addLayout(buttons);

    connect(BtnPick, &QToolButton::clicked, this, [this] { pickRecipients(); });
    connect(bsSend, &QPushButton::clicked, this, [this] { bsSendClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(bsTitle, &QLineEdit::textChanged, this, [this] { updateCounters(); });
    connect(bsContent, &QPlainTextEdit::textChanged, this, [this] { updateCounters(); });
    connect(m_sender, &messages::MessageSender::finished, this, &MessageComposer::onSendFinished);

    // What the user's sending right allows.
    const Employee* me = m_org->me();
    const int right = me ? me->SendID : 0;
    bsSend->setVisible(right > 0);
    RBAll->setVisible(messages::mayUse(Target::Everyone, right));
    RBPerson->setChecked(true);
    setTarget(Target::Person);
    updateCounters();
}

MessageComposer* MessageComposer::open(OrganisationModel* org, ClientSession* session,
                                       attachments::FileService* files, int recipient) {
    auto* w = new MessageComposer(org, session, files);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    if (recipient) {
        if (const Employee* e = org->FindEmployeeByID(recipient))
            w->setRecipients({recipient}, {OrganisationModel::employeeName(*e)});
    }
    w->show();
    w->bsTitle->setFocus();
    return w;
}

void MessageComposer::setTarget(Target target) {
    const Employee* me = m_org->me();
    if (!messages::mayUse(target, me ? me->SendID : 0)) target = Target::Person;
    // Ids of people and ids of departments are different things: a change of kind starts over.
    if (target != m_target) setRecipients({}, {});
    m_target = target;
    RBAll->setChecked(target == Target::Everyone);
    RBDept->setChecked(target == Target::Department);
    RBPerson->setChecked(target == Target::Person);
    BtnPick->setEnabled(target != Target::Everyone);
    if (target == Target::Everyone) toObj->clear();
}

void MessageComposer::setRecipients(const QList<int>& ids, const QStringList& names) {
    m_recipients = ids;
    m_names = names;
    toObj->setText(names.join(QLatin1Char(',')));
    toObj->setToolTip(toObj->text());
}

void MessageComposer::pickRecipients() {
    const Employee* me = m_org->me();
    if (!me || m_target == Target::Everyone) return;
    recipients::Options options;
    options.mode = m_target == Target::Department ? recipients::Mode::Departments : recipients::Mode::People;
    options.level = me->SendID; // what may be seen follows the sending right
    BtnPick->setEnabled(false);
    const auto choice = chooseRecipients(this, m_org, options, m_recipients);
    BtnPick->setEnabled(true);
    if (choice) setRecipients(choice->ids, choice->names);
}

messages::Draft MessageComposer::draft() const {
    messages::Draft d;
    d.target = m_target;
    d.recipients = m_target == Target::Everyone ? QList<int>() : m_recipients;
    d.title = bsTitle->text().trimmed();
    d.content = bsContent->toPlainText();
    d.trueFileName = Attachment->trueFileName();
    d.fileName = Attachment->fileName();
    return d;
}

void MessageComposer::updateCounters() {
    showBytes(LblTitleBytes, messages::gbkBytes(bsTitle->text().trimmed()), messages::TitleBytes);
    showBytes(LblContentBytes, messages::gbkBytes(bsContent->toPlainText()), messages::ContentBytes);
}

void MessageComposer::bsSendClick() {
    if (m_sender->running()) return;
    const messages::Draft d = draft();
    const bool transferring = m_files->busy() || Attachment->isTransferring();
    if (const QString why = messages::draftProblem(d, transferring); !why.isEmpty()) {
        hint(this, why);
        return;
    }
    if (!m_session->isOnline()) {
        warn(this, QStringLiteral("没有连接到服务器，消息没有发送。"));
        return;
    }
    const Employee* me = m_org->me();
    m_sending = messages::buildRecords(d, me ? OrganisationModel::employeeName(*me) : QString(),
                                       QDateTime::currentDateTime());
    bsSend->setEnabled(false);
    BtnClose->setEnabled(false);
    LblStatus->setText(QStringLiteral("正在发送..."));
    LblStatus->show();
    m_sender->start(m_sending);
}

void MessageComposer::closeEvent(QCloseEvent* event) {
    if (m_sender->running()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MessageComposer::onSendFinished(bool ok, int accepted) {
    bsSend->setEnabled(true);
    BtnClose->setEnabled(true);
    if (ok) {
        LblStatus->hide();
        emit sent(accepted);
        close();
        return;
    }
    // What went out stays out; the window keeps the recipients still to be sent to.
    if (m_target != Target::Everyone && accepted > 0) {
        setRecipients(m_recipients.mid(accepted), m_names.mid(accepted));
    }
    const QString why =
        accepted > 0
            ? QStringLiteral("连接已断开：已发送给 %1 个接收者，其余 %2 个没有发送，可重新连接后再发送。")
                  .arg(accepted)
                  .arg(m_sending.size() - accepted)
            : QStringLiteral("连接已断开，消息没有发送。");
    LblStatus->setText(why);
    warn(this, why);
}

} // namespace ui
