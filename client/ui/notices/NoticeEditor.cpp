/*
 * Runs the "公告板发送" dialog for a new notice (`id` 0) or a stored one. The constructor fills the
 * fields from the record. It asks `notices::noticeAccess` for what the user may do, using three
 * facts: the notice is stored, the user published it, and the user holds the notice right. It then
 * sets read-only states and button visibility from the result. `sendNotice` and `deleteNotice`
 * check `m_access` again before sending, so calling them directly is refused just as the hidden
 * buttons are.
 */
#include "client/ui/notices/NoticeEditor.h"

#include "client/core/ClientTexts.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/core/worklists/WorkText.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/CaptionedButton.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/recipients/RecipientPicker.h"
#include "client/ui/worklists/EditorParts.h"
#include "client/ui/worklists/FormParts.h"
#include "common/DateTime.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

using namespace form;

NoticeEditor::NoticeEditor(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                           const TCBBoardMSG& rec, QWidget* parent)
    : QDialog(parent), m_org(org), m_session(session), m_notice(rec) {
    setObjectName(QStringLiteral("NoticeEditor"));
    setStyleSheet(ReadOnlyLook);
    setWindowTitle(QStringLiteral("公告板发送"));

    auto* fields = new QFormLayout;
    m_responsibleEdit = named(new QLineEdit, "EdWho", QStringLiteral("责任人"));
    m_chooseResponsibleButton = signButton("BtnChoose", QStringLiteral("..."), QStringLiteral("选择责任人"));
    auto* who = new QHBoxLayout;
    who->addWidget(m_responsibleEdit, 1);
    who->addWidget(m_chooseResponsibleButton);
    auto* whoLabel = new QLabel(QStringLiteral("责任人："));
    whoLabel->setBuddy(m_responsibleEdit);
    fields->addRow(whoLabel, who);
    m_titleEdit = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    m_hintDateEdit = dateField("DTHint", QStringLiteral("提示日期"));
    m_contentEdit = named(new QPlainTextEdit, "MemoContent", QStringLiteral("内容"));
    addRow(fields, QStringLiteral("标题"), m_titleEdit);
    addRow(fields, QStringLiteral("提示日期"), m_hintDateEdit);
    addRow(fields, QStringLiteral("内容"), m_contentEdit);

    // Attaching is allowed on a new notice or on the user's own stored one.
    const bool mayAttach = m_notice.id == 0 || (m_org->me() && m_org->me()->ID == m_notice.FromID);
    m_attachment = attachmentRow(files, mayAttach);
    const EditorButtons buttons = editorButtons(this, m_attachment);
    m_okButton = buttons.okButton;
    m_deleteButton = buttons.deleteButton;
    auto* root = new QVBoxLayout(this);
    root->addLayout(fields, 1);
    root->addLayout(buttons.row);
    resize(520, 440);

    // The notice's fields, and what may be done with it.
    const Employee* me = m_org->me();
    const bool stored = m_notice.id != 0;
    if (stored) {
        m_responsibleEdit->setText(m_notice.WhoName.toString());
        m_titleEdit->setText(m_notice.Title.toString());
        m_contentEdit->setPlainText(longText(m_notice.Content, m_notice.Length));
        const QDate hint = worktext::dateOf(m_notice.HintDate);
        // An unreadable stored hint date shows today instead.
        m_hintDateEdit->setDate(hint.isValid() ? hint : QDate::currentDate());
        m_attachment->setNames(m_notice.TrueFileName.toString(), m_notice.FileName.toString());
    } else {
        m_hintDateEdit->setDate(QDate::currentDate());
        // A new notice starts with no attachment names on the record, so none can carry over from
        // `rec`.
        m_notice.TrueFileName.clear();
        m_notice.FileName.clear();
        m_attachment->setNames(QString(), QString());
    }
    m_access = notices::noticeAccess(
        {stored, me && me->ID == m_notice.FromID, me && notices::mayPublish(me->BoardID)});
    m_responsibleEdit->setReadOnly(!m_access.editable);
    m_titleEdit->setReadOnly(!m_access.editable);
    m_hintDateEdit->setEnabled(m_access.editable);
    m_contentEdit->setReadOnly(!m_access.editable);
    m_okButton->setVisible(m_access.editable);
    m_chooseResponsibleButton->setVisible(m_access.editable);
    m_deleteButton->setVisible(m_access.deleteShown);

    connect(m_chooseResponsibleButton, &QPushButton::clicked, this, [this] {
        recipients::Options options;
        options.level = 3;
        // Only the first chosen name is used, as plain text; no id is kept.
        const auto choice = chooseRecipients(this, m_org, options);
        if (choice && !choice->names.isEmpty()) m_responsibleEdit->setText(choice->names.first());
    });
    connect(m_okButton, &QPushButton::clicked, this, [this] { sendNotice(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteNotice(); });
}

// Returns false at the first failed check: editable, no upload running, non-empty title, byte
// limits, logged-in user. Each failure is told in a box, and the dialog stays open.
bool NoticeEditor::sendNotice() {
    if (!m_access.editable) return false;
    if (m_attachment->isTransferring()) {
        hint(this, QStringLiteral("正在上传中，请稍后..."));
        return false;
    }
    const QString title = m_titleEdit->text();
    if (title.trimmed().isEmpty()) {
        hint(this, QStringLiteral("标题不能为空!!"));
        return false;
    }
    const QString tooLong =
        worktext::overLimit({{QStringLiteral("责任人"), m_responsibleEdit->text(), notices::WhoNameBytes},
                             {QStringLiteral("标题"), title, notices::TitleBytes},
                             {QStringLiteral("内容"), m_contentEdit->toPlainText(), notices::ContentBytes}});
    if (!tooLong.isEmpty()) {
        hint(this, tooLong);
        return false;
    }
    const Employee* me = m_org->me();
    if (!me) {
        warn(this, NotSent);
        return false;
    }
    // Starts from a copy of `m_notice`, so a stored notice is sent with its own `id`. `m_notice`
    // changes only after the send succeeds.
    TCBBoardMSG out = m_notice;
    out.FromID = me->ID;
    out.FromName.assign(me->LoginName.toString());
    out.WhoName.assign(m_responsibleEdit->text());
    out.CreateDate = toDayCount(QDateTime::currentDateTime());
    out.HintDate = notices::hintDayCount(m_hintDateEdit->date());
    out.Title.assign(title);
    out.TrueFileName.assign(m_attachment->trueFileName());
    out.FileName.assign(m_attachment->fileName());
    // Writes the content and its length together.
    setLongText(out.Content, out.Length, m_contentEdit->toPlainText());
    out.TypeID = 0;
    if (!sendHoldingOk(this, m_okButton, [&] { return m_session->send<skSendBoardMsg>(out); })) return false;
    m_notice = out;
    accept();
    return true;
}

bool NoticeEditor::deleteNotice() {
    // Refused when deleting isn't offered or when the notice was never stored, since there is no
    // id to delete.
    if (!m_access.deleteShown || m_notice.id == 0) return false;
    return confirmAndSend(this, QStringLiteral("确定要删除这条公告吗？"), [this] {
        TCBBoardMSG out = m_notice;
        out.TypeID = 0;
        return m_session->send<skDelBoard>(out);
    });
}

} // namespace ui
