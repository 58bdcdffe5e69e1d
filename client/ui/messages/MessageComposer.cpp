/*
 * Builds the top-level "消息发送" window and drives one message from its fields to the server. The
 * radio buttons set the recipient kind, and `setTarget` keeps `m_target`, the parallel lists
 * `m_recipients`/`m_names` and the picker button consistent with that kind and the user's
 * `SendID`. `sendMessage` takes a snapshot with `draft()`, checks it with `messages::draftProblem`
 * and the session's online state, and turns it into `m_sending` with `messages::buildRecords`;
 * `MessageSender` then sends those records. `onSendFinished` receives the outcome. While the
 * sender runs, the Send and Close buttons are disabled and `closeEvent` refuses to close, so the
 * window can't be deleted while records are still pending.
 */
#include "client/ui/messages/MessageComposer.h"

#include "client/core/attachments/FileService.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/CaptionedButton.h"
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
// Returns a new, unparented label; the layout it is added to reparents it. The buddy link moves
// focus to `field` through the label, and `field` gets the same caption as its accessible name.
QLabel* captionFor(const QString& caption, QWidget* field) {
    auto* l = new QLabel(caption);
    l->setBuddy(field);
    field->setAccessibleName(caption);
    return l;
}

// The warning style and tooltip apply only when `used` is strictly greater than `limit`. For
// example, 70 bytes against a limit of 64 shows "70/64 字节" with the tooltip "超出 6 字节…". 64 against
// 64 keeps the plain look and an empty tooltip.
void showBytes(QLabel* label, int used, int limit) {
    label->setText(QStringLiteral("%1/%2 字节").arg(used).arg(limit));
    label->setStyleSheet(used > limit ? QStringLiteral("color: #b02020; font-weight: bold;")
                                      : QStringLiteral("color: #666666;"));
    label->setToolTip(used > limit ? QStringLiteral("超出 %1 字节，发送前请删减").arg(used - limit)
                                   : QString());
}
} // namespace

// `Qt::Window` makes this a separate window even when it has a parent. `m_sender` is a child of
// `this`, so it is destroyed with the window.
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

    m_recipientsEdit = new QLineEdit;
    m_recipientsEdit->setObjectName(QStringLiteral("toObj"));
    m_recipientsEdit->setReadOnly(true);
    m_pickButton = signButton<QToolButton>("BtnPick", QStringLiteral("..."), QStringLiteral("选择接收者"));
    grid->addWidget(captionFor(QStringLiteral("接收者"), m_recipientsEdit), 0, 0);
    grid->addWidget(m_recipientsEdit, 0, 1);
    grid->addWidget(m_pickButton, 0, 2);

    auto* kinds = new QHBoxLayout;
    m_everyoneRadio = new QRadioButton(QStringLiteral("所有人"));
    m_departmentRadio = new QRadioButton(QStringLiteral("部门"));
    m_personRadio = new QRadioButton(QStringLiteral("个人"));
    // The group is exclusive by default, so only one kind is checked at a time.
    auto* group = new QButtonGroup(this);
    const std::pair<QRadioButton*, Target> radios[] = {{m_everyoneRadio, Target::Everyone},
                                                       {m_departmentRadio, Target::Department},
                                                       {m_personRadio, Target::Person}};
    // `names` is read with `n++` in the same order as `radios`, so the two arrays must list the
    // buttons in the same order.
    const char* names[] = {"RBAll", "RBDept", "RBPerson"};
    int n = 0;
    for (const auto& [radio, target] : radios) {
        radio->setObjectName(QString::fromLatin1(names[n++]));
        radio->setAccessibleName(radio->text());
        group->addButton(radio);
        kinds->addWidget(radio);
        // `t` captures this button's own kind by value. `clicked` comes only from user action, not
        // from `setChecked`, so the `setChecked` calls inside `setTarget` do not call it again.
        connect(radio, &QRadioButton::clicked, this, [this, t = target] { setTarget(t); });
    }
    kinds->addStretch(1);
    grid->addLayout(kinds, 1, 1, 1, 2);

    m_titleEdit = new QLineEdit;
    m_titleEdit->setObjectName(QStringLiteral("bsTitle"));
    m_titleBytesLabel = new QLabel;
    m_titleBytesLabel->setObjectName(QStringLiteral("LblTitleBytes"));
    grid->addWidget(captionFor(QStringLiteral("主题"), m_titleEdit), 2, 0);
    grid->addWidget(m_titleEdit, 2, 1);
    grid->addWidget(m_titleBytesLabel, 2, 2);

    m_contentEdit = new QPlainTextEdit;
    m_contentEdit->setObjectName(QStringLiteral("bsContent"));
    // Lets Tab move on to the next field instead of inserting a tab character into the content.
    m_contentEdit->setTabChangesFocus(true);
    m_contentBytesLabel = new QLabel;
    m_contentBytesLabel->setObjectName(QStringLiteral("LblContentBytes"));
    auto* contentCaption = captionFor(QStringLiteral("内容"), m_contentEdit);
    grid->addWidget(contentCaption, 3, 0, Qt::AlignTop);
    grid->addWidget(m_contentEdit, 3, 1, 1, 2);
    grid->addWidget(m_contentBytesLabel, 4, 1, 1, 2, Qt::AlignRight);

    m_attachment = new AttachmentRow(files, AttachmentRow::Attach, attachments::FileService::MessagePrefix);
    grid->addWidget(m_attachment, 5, 1, 1, 2);

    m_statusLabel = new QLabel;
    m_statusLabel->setObjectName(QStringLiteral("LblStatus"));
    // Plain text only, so the status never interprets rich-text markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setWordWrap(true);
    // Hidden until a send starts; `onSendFinished` hides it again on success.
    m_statusLabel->hide();
    root->addWidget(m_statusLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_sendButton = new QPushButton(QStringLiteral("发送"));
    m_sendButton->setObjectName(QStringLiteral("bsSend"));
    m_sendButton->setAccessibleName(QStringLiteral("发送"));
    m_closeButton = new QPushButton(QStringLiteral("关闭"));
    m_closeButton->setObjectName(QStringLiteral("BtnClose"));
    m_closeButton->setAccessibleName(QStringLiteral("关闭"));
    buttons->addWidget(m_sendButton);
    buttons->addWidget(m_closeButton);
    root->addLayout(buttons);

    connect(m_pickButton, &QToolButton::clicked, this, [this] { pickRecipients(); });
    connect(m_sendButton, &QPushButton::clicked, this, [this] { sendMessage(); });
    // `close` goes through `closeEvent`, which refuses while a send is running.
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_titleEdit, &QLineEdit::textChanged, this, [this] { updateCounters(); });
    connect(m_contentEdit, &QPlainTextEdit::textChanged, this, [this] { updateCounters(); });
    connect(m_sender, &messages::MessageSender::finished, this, &MessageComposer::onSendFinished);

    // What the user's sending right allows.
    const Employee* me = m_org->me();
    // With no logged-in employee the right is 0, and the Send button is shown only when the right
    // is above 0.
    const int right = me ? me->SendID : 0;
    m_sendButton->setVisible(right > 0);
    m_everyoneRadio->setVisible(messages::mayUse(Target::Everyone, right));
    m_personRadio->setChecked(true);
    // `m_target` already starts as Person, so the recipients are not cleared. The call still sets
    // the radio states and enables the picker button.
    setTarget(Target::Person);
    // Fills the counters once for the empty fields, because `textChanged` has not fired yet.
    updateCounters();
}

// Because of `WA_DeleteOnClose`, the returned pointer is deleted when the window closes, so it
// must not be kept. A `recipient` of 0, or an id the model doesn't know, opens the window with no
// one chosen.
MessageComposer* MessageComposer::open(OrganisationModel* org, ClientSession* session,
                                       attachments::FileService* files, int recipient) {
    auto* w = new MessageComposer(org, session, files);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    if (recipient) {
        if (const Employee* e = org->accountById(recipient))
            w->setRecipients({recipient}, {OrganisationModel::employeeName(*e)});
    }
    w->show();
    w->m_titleEdit->setFocus();
    return w;
}

// A kind the sending right refuses falls back to Person. Choosing Everyone disables the picker and
// empties the box; `draft` then sends no ids.
void MessageComposer::setTarget(Target target) {
    const Employee* me = m_org->me();
    if (!messages::mayUse(target, me ? me->SendID : 0)) target = Target::Person;
    // Ids of people and ids of departments are different things: a change of kind starts over.
    if (target != m_target) setRecipients({}, {});
    m_target = target;
    m_everyoneRadio->setChecked(target == Target::Everyone);
    m_departmentRadio->setChecked(target == Target::Department);
    m_personRadio->setChecked(target == Target::Person);
    m_pickButton->setEnabled(target != Target::Everyone);
    if (target == Target::Everyone) m_recipientsEdit->clear();
}

// `ids` and `names` are kept in matching order; `onSendFinished` trims both lists by the same
// count. The tooltip repeats the whole list for when the box is too narrow to show it.
void MessageComposer::setRecipients(const QList<int>& ids, const QStringList& names) {
    m_recipients = ids;
    m_names = names;
    m_recipientsEdit->setText(names.join(QLatin1Char(',')));
    m_recipientsEdit->setToolTip(m_recipientsEdit->text());
}

// Does nothing without a logged-in employee or for Everyone. The current recipients are passed to
// `chooseRecipients`. The button stays disabled while the dialog is open, which prevents a second
// picker. An empty choice, such as cancelling, keeps the previous recipients.
void MessageComposer::pickRecipients() {
    const Employee* me = m_org->me();
    if (!me || m_target == Target::Everyone) return;
    recipients::Options options;
    options.mode = m_target == Target::Department ? recipients::Mode::Departments : recipients::Mode::People;
    options.level = me->SendID; // what may be seen follows the sending right
    m_pickButton->setEnabled(false);
    const auto choice = chooseRecipients(this, m_org, options, m_recipients);
    m_pickButton->setEnabled(true);
    if (choice) setRecipients(choice->ids, choice->names);
}

// For Everyone the recipient list is always empty, even if ids remain in `m_recipients`. The title
// is trimmed and the content is not.
messages::Draft MessageComposer::draft() const {
    messages::Draft d;
    d.target = m_target;
    d.recipients = m_target == Target::Everyone ? QList<int>() : m_recipients;
    d.title = m_titleEdit->text().trimmed();
    d.content = m_contentEdit->toPlainText();
    d.trueFileName = m_attachment->trueFileName();
    d.fileName = m_attachment->fileName();
    return d;
}

void MessageComposer::updateCounters() {
    // The title is counted after trimming, as in `draft`, so the counter measures the same text
    // that is sent.
    showBytes(m_titleBytesLabel, messages::gbkBytes(m_titleEdit->text().trimmed()), messages::TitleBytes);
    showBytes(m_contentBytesLabel, messages::gbkBytes(m_contentEdit->toPlainText()), messages::ContentBytes);
}

// Steps run in order: ignore the click while sending, check the draft's rules (including any
// upload still running), check the connection, then build and start. A refusal at any step leaves
// the window as it was. `m_sending` is kept so a failure can report how many records were not
// sent.
void MessageComposer::sendMessage() {
    if (m_sender->running()) return;
    const messages::Draft d = draft();
    const bool transferring = m_files->busy() || m_attachment->isTransferring();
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
    m_sendButton->setEnabled(false);
    m_closeButton->setEnabled(false);
    m_statusLabel->setText(QStringLiteral("正在发送..."));
    m_statusLabel->show();
    m_sender->start(m_sending);
}

// This covers the title-bar close as well as the Close button, so records still pending are not
// lost.
void MessageComposer::closeEvent(QCloseEvent* event) {
    if (m_sender->running()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// On success the window closes, and `open()` windows are then deleted. On failure, for people or
// departments, the first `accepted` ids and names are dropped. For example, with 5 records and
// `accepted` 2, the box keeps the last 3 and the note reads "已发送给 2 个接收者，其余 3 个没有发送".
void MessageComposer::onSendFinished(bool ok, int accepted) {
    m_sendButton->setEnabled(true);
    m_closeButton->setEnabled(true);
    if (ok) {
        m_statusLabel->hide();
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
    // The same text stays in the status line after the warning box is dismissed.
    m_statusLabel->setText(why);
    warn(this, why);
}

} // namespace ui
