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
    : QDialog(parent), m_org(org), m_session(session), CBWork(rec) {
    setObjectName(QStringLiteral("DiaryEditor"));
    setStyleSheet(ReadOnlyLook);
    setWindowTitle(CBWork.Workid ? CBWork.Title.toString() + QStringLiteral("工作日志")
                                 : QStringLiteral("工作日志"));

    QList<Choice> kinds;
    for (const diary::VisibilityChoice& c : diary::visibilityChoices())
        kinds.append({int(c.kind), c.caption});
    QGroupBox* kindBox =
        choiceBox(this, QStringLiteral("可见范围"), "GBKind", QStringLiteral("RBKind"), kinds, &m_kinds);
    auto* fields = new QFormLayout;
    EdTitle = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    DTDate = dateField("DTDate", QStringLiteral("时间"));
    MemoContent = named(new QPlainTextEdit, "MemoContent", QStringLiteral("内容"));
    EdRemark = named(new QLineEdit, "EdRemark", QStringLiteral("说明"));
    addRow(fields, QStringLiteral("标题"), EdTitle);
    addRow(fields, QStringLiteral("时间"), DTDate);
    addRow(fields, QStringLiteral("内容"), MemoContent);
    addRow(fields, QStringLiteral("说明"), EdRemark);

    const bool mayAttach = CBWork.Workid == 0 || (m_org->me() && m_org->me()->ID == CBWork.UserID);
    m_attachment = attachmentRow(files, mayAttach);
    const EditorButtons buttons = editorButtons(this, m_attachment);
    BtnOK = buttons.ok;
    BtnDelete = buttons.del;
    auto* root = new QVBoxLayout(this);
    root->addWidget(kindBox);
    root->addLayout(fields, 1);
    root->addLayout(buttons.row);
    resize(520, 460);

    // FormShow.
    const QDateTime now = QDateTime::currentDateTime();
    const Employee* me = m_org->me();
    if (!diary::visibilityName(CBWork.TypeID).size()) CBWork.TypeID = diary::Public;
    m_kinds->button(CBWork.TypeID)->setChecked(true);
    EdTitle->setText(CBWork.Title.toString());
    MemoContent->setPlainText(longText(CBWork.Content, CBWork.Length));
    EdRemark->setText(CBWork.Remark.toString());
    diary::EntryFacts facts;
    facts.stored = CBWork.Workid != 0;
    facts.isAuthor = !facts.stored || (me && me->ID == CBWork.UserID);
    facts.now = now;
    if (!facts.stored) {
        DTDate->setDate(now.date());
        EdTitle->setText(diary::newTitle(now.date()));
        CBWork.TrueFileName.clear();
        CBWork.FileName.clear();
        m_attachment->setNames(QString(), QString());
    } else {
        const QDate date = worktext::dateOf(CBWork.WorkDate);
        DTDate->setDate(date.isValid() ? date : now.date());
        m_attachment->setNames(CBWork.TrueFileName.toString(), CBWork.FileName.toString());
        facts.entryDate = date;
        facts.createdAt = fromDayCount(CBWork.CreateDate);
    }
    m_access = diary::entryAccess(facts);
    for (QAbstractButton* b : m_kinds->buttons())
        b->setEnabled(m_access.editable);
    EdTitle->setReadOnly(!m_access.editable);
    DTDate->setEnabled(m_access.editable);
    MemoContent->setReadOnly(!m_access.editable);
    EdRemark->setReadOnly(!m_access.editable);
    BtnOK->setVisible(m_access.editable);
    BtnDelete->setVisible(m_access.deleteShown);

    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) { CBWork.TypeID = id; });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BTOKClick(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { BTDelClick(); });
}

bool DiaryEditor::BTOKClick() {
    if (!m_access.editable) return false;
    const QString title = EdTitle->text();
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
                             {QStringLiteral("内容"), MemoContent->toPlainText(), diary::ContentBytes},
                             {QStringLiteral("说明"), EdRemark->text(), diary::RemarkBytes}});
    if (!tooLong.isEmpty()) {
        hint(this, tooLong);
        return false;
    }
    const Employee* me = m_org->me();
    if (!me) {
        warn(this, NotSent);
        return false;
    }
    TCBWork out = CBWork;
    out.Title.assign(title);
    out.TrueFileName.assign(m_attachment->trueFileName());
    out.FileName.assign(m_attachment->fileName());
    out.WorkDate = worktext::dayOf(DTDate->date());
    setLongText(out.Content, out.Length, MemoContent->toPlainText());
    out.Remark.assign(EdRemark->text());
    out.DeptID = me->BranchID;
    out.UserID = me->ID;
    out.UserName = me->LoginName;
    if (!sendHoldingOk(this, BtnOK, [&] { return m_session->send<skWork>(out); })) return false;
    CBWork = out;
    accept();
    return true;
}

bool DiaryEditor::BTDelClick() {
    if (!m_access.deleteShown || CBWork.Workid == 0) return false;
    return confirmAndSend(this, QStringLiteral("确定要删除这篇工作日志吗？"),
                          [this] { return m_session->send<skDelWork>(CBWork); });
}

} // namespace ui
