#include "client/ui/notices/NoticeEditor.h"

#include "client/core/ClientTexts.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/core/worklists/WorkText.h"
#include "client/ui/attachments/AttachmentRow.h"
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
    : QDialog(parent), m_org(org), m_session(session), CBBoardMSG(rec) {
    setObjectName(QStringLiteral("NoticeEditor"));
    setStyleSheet(ReadOnlyLook);
    setWindowTitle(QStringLiteral("公告板发送"));

    auto* fields = new QFormLayout;
    EdWho = named(new QLineEdit, "EdWho", QStringLiteral("责任人"));
    BtnChoose = button<QPushButton>("BtnChoose", QStringLiteral("..."));
    BtnChoose->setAccessibleName(QStringLiteral("选择责任人"));
    auto* who = new QHBoxLayout;
    who->addWidget(EdWho, 1);
    who->addWidget(BtnChoose);
    auto* whoLabel = new QLabel(QStringLiteral("责任人："));
    whoLabel->setBuddy(EdWho);
    fields->addRow(whoLabel, who);
    EdTitle = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    DTHint = dateField("DTHint", QStringLiteral("提示日期"));
    MemoContent = named(new QPlainTextEdit, "MemoContent", QStringLiteral("内容"));
    addRow(fields, QStringLiteral("标题"), EdTitle);
    addRow(fields, QStringLiteral("提示日期"), DTHint);
    addRow(fields, QStringLiteral("内容"), MemoContent);

    const bool mayAttach = CBBoardMSG.id == 0 || (m_org->me() && m_org->me()->ID == CBBoardMSG.FromID);
    m_attachment = attachmentRow(files, mayAttach);
    const EditorButtons buttons = editorButtons(this, m_attachment);
    BtnOK = buttons.ok;
    BtnDelete = buttons.del;
    auto* root = new QVBoxLayout(this);
    root->addLayout(fields, 1);
    root->addLayout(buttons.row);
    resize(520, 440);

    // FormShow.
    const Employee* me = m_org->me();
    const bool stored = CBBoardMSG.id != 0;
    if (stored) {
        EdWho->setText(CBBoardMSG.WhoName.toString());
        EdTitle->setText(CBBoardMSG.Title.toString());
        MemoContent->setPlainText(longText(CBBoardMSG.Content, CBBoardMSG.Length));
        const QDate hint = worktext::dateOf(CBBoardMSG.HintDate);
        DTHint->setDate(hint.isValid() ? hint : QDate::currentDate());
        m_attachment->setNames(CBBoardMSG.TrueFileName.toString(), CBBoardMSG.FileName.toString());
    } else {
        DTHint->setDate(QDate::currentDate());
        CBBoardMSG.TrueFileName.clear();
        CBBoardMSG.FileName.clear();
        m_attachment->setNames(QString(), QString());
    }
    m_access = notices::noticeAccess({stored, me && me->ID == CBBoardMSG.FromID});
    EdWho->setReadOnly(!m_access.editable);
    EdTitle->setReadOnly(!m_access.editable);
    DTHint->setEnabled(m_access.editable);
    MemoContent->setReadOnly(!m_access.editable);
    BtnOK->setVisible(m_access.editable);
    BtnChoose->setVisible(m_access.editable);
    BtnDelete->setVisible(m_access.deleteShown);

    connect(BtnChoose, &QPushButton::clicked, this, [this] {
        recipients::Options options;
        options.level = 3;
        const auto choice = chooseRecipients(this, m_org, options);
        if (choice && !choice->names.isEmpty()) EdWho->setText(choice->names.first());
    });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BTOKClick(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { BTDelClick(); });
}

bool NoticeEditor::BTOKClick() {
    if (!m_access.editable) return false;
    if (m_attachment->isTransferring()) {
        hint(this, QStringLiteral("正在上传中，请稍后..."));
        return false;
    }
    const QString title = EdTitle->text();
    if (title.trimmed().isEmpty()) {
        hint(this, QStringLiteral("标题不能为空!!"));
        return false;
    }
    const QString tooLong =
        worktext::overLimit({{QStringLiteral("责任人"), EdWho->text(), notices::WhoNameBytes},
                             {QStringLiteral("标题"), title, notices::TitleBytes},
                             {QStringLiteral("内容"), MemoContent->toPlainText(), notices::ContentBytes}});
    if (!tooLong.isEmpty()) {
        hint(this, tooLong);
        return false;
    }
    const Employee* me = m_org->me();
    if (!me) {
        warn(this, NotSent);
        return false;
    }
    TCBBoardMSG out = CBBoardMSG;
    out.FromID = me->ID;
    out.FromName.assign(me->LoginName.toString());
    out.WhoName.assign(EdWho->text());
    out.CreateDate = toDayCount(QDateTime::currentDateTime());
    out.HintDate = notices::hintDayCount(DTHint->date());
    out.Title.assign(title);
    out.TrueFileName.assign(m_attachment->trueFileName());
    out.FileName.assign(m_attachment->fileName());
    setLongText(out.Content, out.Length, MemoContent->toPlainText());
    out.TypeID = 0;
    if (!sendHoldingOk(this, BtnOK, [&] { return m_session->send<skSendBoardMsg>(out); })) return false;
    CBBoardMSG = out;
    accept();
    return true;
}

bool NoticeEditor::BTDelClick() {
    if (!m_access.deleteShown || CBBoardMSG.id == 0) return false;
    return confirmAndSend(this, QStringLiteral("确定要删除这条公告吗？"), [this] {
        TCBBoardMSG out = CBBoardMSG;
        out.TypeID = 0;
        return m_session->send<skDelBoard>(out);
    });
}

} // namespace ui
