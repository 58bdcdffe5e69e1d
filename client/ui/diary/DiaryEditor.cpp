/*
 * Builds one diary entry dialog from a TCBWork record. The constructor lays out the visibility
 * choice, the text fields and the attachment row, fills them from the record, and asks
 * diary::entryAccess whether the entry may be edited or deleted. Edits stay in the widgets until
 * sendEntry copies them into a new record and sends skWork, and only a sent record replaces
 * m_entry. deleteEntry sends the stored record as skDelWork after a confirmation.
 */
#include "client/ui/diary/DiaryEditor.h"

#include "client/core/ClientTexts.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/core/worklists/WorkText.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/worklists/EditorParts.h"
#include "client/ui/worklists/FormParts.h"
#include "common/DateTime.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

using namespace form;

DiaryEditor::DiaryEditor(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                         const TCBWork& rec, QWidget* parent)
    : QDialog(parent), m_org(org), m_session(session), m_entry(rec) {
    setObjectName(QStringLiteral("DiaryEditor"));
    setStyleSheet(ReadOnlyLook);
    // A stored entry (nonzero Workid) shows its title before the caption; a new one shows the
    // caption alone.
    setWindowTitle(m_entry.Workid ? m_entry.Title.toString() + QStringLiteral("工作日志")
                                  : QStringLiteral("工作日志"));

    QList<Choice> kinds;
    for (const diary::VisibilityChoice& c : diary::visibilityChoices())
        kinds.append({int(c.kind), c.caption});
    QGroupBox* kindBox =
        choiceBox(this, QStringLiteral("可见范围"), "GBKind", QStringLiteral("RBKind"), kinds, &m_visibility);
    auto* fields = new QFormLayout;
    m_titleEdit = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    m_dateEdit = dateField("DTDate", QStringLiteral("时间"));
    m_contentEdit = named(new QPlainTextEdit, "MemoContent", QStringLiteral("内容"));
    m_remarkEdit = named(new QLineEdit, "EdRemark", QStringLiteral("说明"));
    addRow(fields, QStringLiteral("标题"), m_titleEdit);
    addRow(fields, QStringLiteral("时间"), m_dateEdit);
    addRow(fields, QStringLiteral("内容"), m_contentEdit);
    addRow(fields, QStringLiteral("说明"), m_remarkEdit);

    // Attachments may be added to a new entry, or to a stored one whose UserID matches the
    // logged-in user; with no current user a stored entry allows none.
    const bool mayAttach = m_entry.Workid == 0 || (m_org->me() && m_org->me()->ID == m_entry.UserID);
    m_attachment = attachmentRow(files, mayAttach);
    const EditorButtons buttons = editorButtons(this, m_attachment);
    m_okButton = buttons.okButton;
    m_deleteButton = buttons.deleteButton;
    auto* root = new QVBoxLayout(this);
    root->addWidget(kindBox);
    root->addLayout(fields, 1);
    root->addLayout(buttons.row);
    resize(520, 460);

    // The entry's fields, and what may be done with it.
    const QDateTime now = QDateTime::currentDateTime();
    const Employee* me = m_org->me();
    // A type with no visibility name is replaced by Public before its radio button is looked up
    // and checked.
    if (!diary::visibilityName(m_entry.TypeID).size()) m_entry.TypeID = diary::Public;
    m_visibility->button(m_entry.TypeID)->setChecked(true);
    m_titleEdit->setText(m_entry.Title.toString());
    m_contentEdit->setPlainText(longText(m_entry.Content, m_entry.Length));
    m_remarkEdit->setText(m_entry.Remark.toString());
    diary::EntryFacts facts;
    facts.stored = m_entry.Workid != 0;
    // A new entry counts as written by the current user; a stored one only when its UserID matches
    // the logged-in employee.
    facts.isAuthor = !facts.stored || (me && me->ID == m_entry.UserID);
    facts.now = now;
    // A new entry starts on today's date with a generated title, which overwrites the title set
    // above, and with no attachment names.
    if (!facts.stored) {
        m_dateEdit->setDate(now.date());
        m_titleEdit->setText(diary::newTitle(now.date()));
        m_entry.TrueFileName.clear();
        m_entry.FileName.clear();
        m_attachment->setNames(QString(), QString());
    } else {
        // An unreadable WorkDate shows today in the editor, but facts.entryDate keeps the invalid
        // date for the access rules.
        const QDate date = worktext::dateOf(m_entry.WorkDate);
        m_dateEdit->setDate(date.isValid() ? date : now.date());
        m_attachment->setNames(m_entry.TrueFileName.toString(), m_entry.FileName.toString());
        facts.entryDate = date;
        facts.createdAt = fromDayCount(m_entry.CreateDate);
    }
    m_access = diary::entryAccess(facts);
    // When the entry is not editable, every field is locked and OK is hidden; Delete follows its
    // own flag, set apart from editable.
    for (QAbstractButton* b : m_visibility->buttons())
        b->setEnabled(m_access.editable);
    m_titleEdit->setReadOnly(!m_access.editable);
    m_dateEdit->setEnabled(m_access.editable);
    m_contentEdit->setReadOnly(!m_access.editable);
    m_remarkEdit->setReadOnly(!m_access.editable);
    m_okButton->setVisible(m_access.editable);
    m_deleteButton->setVisible(m_access.deleteShown);

    // Clicking a visibility button writes its id straight into m_entry.TypeID, which sendEntry
    // then copies.
    connect(m_visibility, &QButtonGroup::idClicked, this, [this](int id) { m_entry.TypeID = id; });
    connect(m_okButton, &QPushButton::clicked, this, [this] { sendEntry(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteEntry(); });
}

bool DiaryEditor::sendEntry() {
    // Checks run in order and the first failure stops with a message: editability, a title that is
    // not blank after trimming, no attachment transfer in progress, the byte limits of title,
    // content and remark, and a known current user.
    if (!m_access.editable) return false;
    const QString title = m_titleEdit->text();
    if (title.trimmed().isEmpty()) {
        hint(this, QStringLiteral("请输入主题!!"));
        return false;
    }
    if (m_attachment->isTransferring()) {
        hint(this, QStringLiteral("正在上传中，请稍后..."));
        return false;
    }
    const QString tooLong =
        worktext::overLimit({{QStringLiteral("标题"), title, diary::TitleBytes},
                             {QStringLiteral("内容"), m_contentEdit->toPlainText(), diary::ContentBytes},
                             {QStringLiteral("说明"), m_remarkEdit->text(), diary::RemarkBytes}});
    if (!tooLong.isEmpty()) {
        hint(this, tooLong);
        return false;
    }
    const Employee* me = m_org->me();
    if (!me) {
        warn(this, NotSent);
        return false;
    }
    // The outgoing record starts from m_entry, so its id and type carry over. Department, user id
    // and user name are set to the current user, even when a stored entry is changed.
    TCBWork out = m_entry;
    out.Title.assign(title);
    out.TrueFileName.assign(m_attachment->trueFileName());
    out.FileName.assign(m_attachment->fileName());
    out.WorkDate = worktext::dayOf(m_dateEdit->date());
    setLongText(out.Content, out.Length, m_contentEdit->toPlainText());
    out.Remark.assign(m_remarkEdit->text());
    out.DeptID = me->BranchID;
    out.UserID = me->ID;
    out.UserName = me->LoginName;
    // m_entry is replaced and the dialog accepted only when the send succeeds; otherwise the
    // window stays open with the old record.
    if (!sendHoldingOk(this, m_okButton, [&] { return m_session->send<skWork>(out); })) return false;
    m_entry = out;
    accept();
    return true;
}

bool DiaryEditor::deleteEntry() {
    // Nothing is sent unless deletion is shown and the entry has a stored id; confirmAndSend asks
    // Yes/No before sending the stored record as skDelWork.
    if (!m_access.deleteShown || m_entry.Workid == 0) return false;
    return confirmAndSend(this, QStringLiteral("确定要删除这篇工作日志吗？"),
                          [this] { return m_session->send<skDelWork>(m_entry); });
}

} // namespace ui
