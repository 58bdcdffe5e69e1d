#include "client/ui/reports/ReportEditor.h"

#include "client/core/ClientTexts.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/core/worklists/WorkText.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/output/ListExport.h"
#include "client/ui/recipients/RecipientPicker.h"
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
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <functional>

namespace ui {

using namespace form;

ReportEditor::ReportEditor(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                           const TCBLog& rec, QWidget* parent)
    : QDialog(parent), m_org(org), m_session(session), CBLog(rec) {
    setObjectName(QStringLiteral("ReportEditor"));
    setStyleSheet(ReadOnlyLook);
    setWindowTitle(CBLog.Logid ? CBLog.Title.toString() + QStringLiteral("工作报告")
                               : QStringLiteral("工作报告"));

    QList<Choice> periods;
    for (const reports::PeriodChoice& c : reports::periodChoices())
        periods.append({int(c.period), c.caption});
    QGroupBox* periodBox = choiceBox(this, QStringLiteral("报告类型"), "GBPeriod", QStringLiteral("RBPeriod"),
                                     periods, &m_periods);

    auto* fields = new QFormLayout;
    EdTitle = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    DTDate = dateField("DTDate", QStringLiteral("时间"));
    addRow(fields, QStringLiteral("标题"), EdTitle);
    addRow(fields, QStringLiteral("时间"), DTDate);

    RBDefault = button<QRadioButton>("RBDefault", QStringLiteral("默认上级"));
    RBChoose = button<QRadioButton>("RBChoose", QStringLiteral("任意选择对像"));
    BtnChoose = button<QPushButton>("BtnChoose", QStringLiteral("..."));
    BtnChoose->setAccessibleName(QStringLiteral("选择审阅人"));
    BtnChoose->setEnabled(false); // with "任意选择对像"
    EdReviewer = named(new QLineEdit, "EdReviewer", QStringLiteral("审阅人"));
    EdReviewer->setReadOnly(true);
    auto* addressee = new QHBoxLayout;
    addressee->addWidget(RBDefault);
    addressee->addWidget(RBChoose);
    addressee->addWidget(EdReviewer, 1);
    addressee->addWidget(BtnChoose);
    auto* addresseeBox = new QGroupBox(QStringLiteral("审阅人"));
    addresseeBox->setObjectName(QStringLiteral("GBReviewer"));
    addresseeBox->setLayout(addressee);
    RBDefault->setChecked(true);

    MemoContent = named(new QPlainTextEdit, "MemoContent", QStringLiteral("内容"));
    MemoSumUp = named(new QPlainTextEdit, "MemoSumUp", QStringLiteral("总结"));
    MemoNextStep = named(new QPlainTextEdit, "MemoNextStep", QStringLiteral("下一步计划"));
    MemoReText = named(new QPlainTextEdit, "MemoReText", QStringLiteral("领导意见"));
    EdScore = named(new QLineEdit(QStringLiteral("0")), "EdScore", QStringLiteral("领导评分"));
    EdLeader = named(new QLineEdit, "EdLeader", QStringLiteral("领导"));
    EdLeader->setReadOnly(true);
    MemoSumUp->setFixedHeight(54);
    MemoNextStep->setFixedHeight(54);
    MemoReText->setFixedHeight(54);
    auto* texts = new QFormLayout;
    addRow(texts, QStringLiteral("内容"), MemoContent);
    addRow(texts, QStringLiteral("总结"), MemoSumUp);
    addRow(texts, QStringLiteral("下一步计划"), MemoNextStep);
    addRow(texts, QStringLiteral("领导意见"), MemoReText);
    auto* scoreRow = new QHBoxLayout;
    scoreRow->addWidget(EdScore);
    auto* leaderLabel = new QLabel(QStringLiteral("领导："));
    leaderLabel->setBuddy(EdLeader);
    scoreRow->addWidget(leaderLabel);
    scoreRow->addWidget(EdLeader);
    auto* scoreLabel = new QLabel(QStringLiteral("领导评分："));
    scoreLabel->setBuddy(EdScore);
    texts->addRow(scoreLabel, scoreRow);

    // Stored, the attachment can be fetched; an editable report can take a new one.
    const bool mayAttach = files && (CBLog.Logid == 0 || (m_org->me() && m_org->me()->ID == CBLog.UserID));
    m_attachment = attachmentRow(files, mayAttach);
    BtnExcel = button<QPushButton>("BtnExcel", QStringLiteral("Excel"));
    const EditorButtons buttons = editorButtons(this, m_attachment, {BtnExcel});
    BtnOK = buttons.ok;
    BtnDelete = buttons.del;
    BtnCancel = buttons.cancel;

    auto* root = new QVBoxLayout(this);
    root->addWidget(periodBox);
    root->addLayout(fields);
    root->addWidget(addresseeBox);
    root->addLayout(texts, 1);
    root->addLayout(buttons.row);
    resize(560, 620);

    FormShow();

    connect(m_periods, &QButtonGroup::idClicked, this, [this](int id) {
        CBLog.TypeID = id;
        updateTitle();
    });
    connect(DTDate, &QDateEdit::dateChanged, this, [this] { updateTitle(); });
    connect(RBDefault, &QRadioButton::toggled, this, [this](bool on) {
        CBLog.seltype = on ? 0 : 1;
        BtnChoose->setEnabled(!on);
    });
    connect(BtnChoose, &QPushButton::clicked, this, [this] { BtnChooseClick(); });
    connect(EdScore, &QLineEdit::editingFinished, this, [this] { scoreLeft(); });
    connect(BtnExcel, &QPushButton::clicked, this, [this] { BtnExcelClick(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BTOKClick(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { BTDelClick(); });
}

void ReportEditor::FormShow() {
    const QDate today = QDate::currentDate();
    const Employee* me = m_org->me();
    if (!reports::isPeriod(CBLog.TypeID)) CBLog.TypeID = reports::Day;
    if (QAbstractButton* b = m_periods->button(CBLog.TypeID)) b->setChecked(true);
    EdTitle->setText(CBLog.Title.toString());
    MemoContent->setPlainText(longText(CBLog.Content, CBLog.Length));
    MemoSumUp->setPlainText(CBLog.SumUp.toString());
    MemoNextStep->setPlainText(CBLog.NextStep.toString());
    EdScore->setText(QString::number(CBLog.Inte));
    MemoReText->setPlainText(CBLog.ReText.toString());
    EdLeader->setText(CBLog.SayName.toString());

    const bool stored = CBLog.Logid != 0;
    if (!stored) {
        DTDate->setDate(today);
        EdTitle->setText(reports::periodTitle(CBLog.TypeID, today));
        CBLog.TrueFileName.clear();
        CBLog.FileName.clear();
        m_attachment->setNames(QString(), QString());
    } else {
        // The report's own date and rules hold whether or not its reviewer is still an account.
        const QDate date = worktext::dateOf(CBLog.LogDate);
        DTDate->setDate(date.isValid() ? date : today);
        m_attachment->setNames(CBLog.TrueFileName.toString(), CBLog.FileName.toString());
        const Employee* reviewer = m_org->FindEmployeeByID(CBLog.ToId);
        EdReviewer->setText(reviewer ? reviewer->LoginName.toString()
                                     : QStringLiteral("（%1 已不在帐号中）").arg(CBLog.ToId));
        // A reviewer no longer known is found again by the server.
        RBChoose->setChecked(reviewer != nullptr);
        CBLog.seltype = reviewer ? 1 : 0;
    }
    reports::ReportFacts facts;
    facts.stored = stored;
    facts.isAuthor = !stored || (me && me->ID == CBLog.UserID);
    facts.reviewerKnown = stored && m_org->FindEmployeeByID(CBLog.ToId);
    facts.score = CBLog.Inte;
    facts.period = CBLog.TypeID;
    facts.reportDate = worktext::dateOf(CBLog.LogDate);
    facts.today = today;
    m_access = reports::reportAccess(facts);
    applyAccess();
}

void ReportEditor::applyAccess() {
    const bool edit = m_access.contentEditable;
    for (QAbstractButton* b : m_periods->buttons())
        b->setEnabled(edit);
    EdTitle->setReadOnly(!edit);
    DTDate->setEnabled(edit);
    for (QPlainTextEdit* m : {MemoContent, MemoSumUp, MemoNextStep})
        m->setReadOnly(!edit);
    MemoReText->setReadOnly(!m_access.reviewEditable);
    EdScore->setReadOnly(!m_access.reviewEditable);
    RBDefault->setVisible(m_access.reviewerChoice);
    RBChoose->setVisible(m_access.reviewerChoice);
    BtnChoose->setVisible(m_access.reviewerChoice);
    BtnOK->setVisible(m_access.okShown);
    BtnDelete->setVisible(m_access.deleteShown);
    BtnExcel->setVisible(!m_access.isReview);
}

void ReportEditor::updateTitle() {
    if (!m_access.contentEditable) return;
    const QString title = reports::periodTitle(CBLog.TypeID, DTDate->date());
    if (!title.isEmpty()) EdTitle->setText(title);
}

void ReportEditor::scoreLeft() {
    if (EdScore->isReadOnly()) return;
    if (!reports::parseScore(EdScore->text(), nullptr)) {
        hint(this, QStringLiteral("请输入数字"));
        EdScore->setText(QStringLiteral("0"));
        EdScore->setFocus();
    }
}

bool ReportEditor::BtnExcelClick() {
    const QList<reports::SheetRow> rows = reports::reportSheet(
        EdTitle->text(), MemoContent->toPlainText(), MemoSumUp->toPlainText(), MemoNextStep->toPlainText(),
        MemoReText->toPlainText(), EdScore->text(), EdLeader->text());
    QStandardItemModel sheet(int(rows.size()), 2);
    sheet.setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("内容")});
    for (int i = 0; i < rows.size(); ++i) {
        sheet.setItem(i, 0, new QStandardItem(rows[i].caption));
        sheet.setItem(i, 1, new QStandardItem(rows[i].text));
    }
    return exportModelWithDialog(
        this, sheet, DTDate->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("工作报告"));
}

void ReportEditor::BtnChooseClick() {
    recipients::Options options;
    options.mode = recipients::Mode::People;
    options.level = 3;
    const auto choice =
        chooseRecipients(this, m_org, options, CBLog.ToId > 0 ? QList<int>{CBLog.ToId} : QList<int>{});
    if (choice && !choice->ids.isEmpty()) setReviewer(choice->ids.first(), choice->names.value(0));
}

void ReportEditor::setReviewer(int id, const QString& name) {
    RBChoose->setChecked(true);
    CBLog.seltype = 1;
    CBLog.ToId = id;
    EdReviewer->setText(name);
}

bool ReportEditor::BTOKClick() {
    const QString title = EdTitle->text();
    if (title.trimmed().isEmpty()) {
        hint(this, QStringLiteral("请输入主题!!"));
        return false;
    }
    if (m_attachment->isTransferring()) {
        hint(this, QStringLiteral("正在上传中，请稍后..."));
        return false;
    }
    const QString tooLong = worktext::overLimit({
        {QStringLiteral("标题"), title, reports::TitleBytes},
        {QStringLiteral("内容"), MemoContent->toPlainText(), reports::ContentBytes},
        {QStringLiteral("总结"), MemoSumUp->toPlainText(), reports::SumUpBytes},
        {QStringLiteral("下一步计划"), MemoNextStep->toPlainText(), reports::NextStepBytes},
        {QStringLiteral("领导意见"), MemoReText->toPlainText(), reports::ReTextBytes},
    });
    if (!tooLong.isEmpty()) {
        hint(this, tooLong);
        return false;
    }
    TCBLog out = CBLog;
    std::function<bool()> send;
    if (m_access.isReview) {
        const QString problem = reports::reviewProblem(MemoReText->toPlainText(), EdScore->text());
        if (!problem.isEmpty()) {
            hint(this, problem);
            return false;
        }
        const Employee* me = m_org->me();
        if (me) out.SayName = me->LoginName;
        out.ReText.assign(MemoReText->toPlainText());
        reports::parseScore(EdScore->text(), &out.Inte);
        send = [&] { return m_session->send<skUpdateLog>(out); };
    } else {
        const Employee* me = m_org->me();
        if (!me) {
            warn(this, form::NotSent);
            return false;
        }
        if (out.Logid == 0 && RBChoose->isChecked() && out.ToId <= 0) {
            hint(this, QStringLiteral("请选择审阅人!"));
            return false;
        }
        out.Title.assign(title);
        out.TrueFileName.assign(m_attachment->trueFileName());
        out.FileName.assign(m_attachment->fileName());
        out.LogDate = worktext::dayOf(DTDate->date());
        setLongText(out.Content, out.Length, MemoContent->toPlainText());
        out.SumUp.assign(MemoSumUp->toPlainText());
        out.NextStep.assign(MemoNextStep->toPlainText());
        out.DeptID = me->BranchID;
        out.UserID = me->ID;
        out.UserName = me->LoginName;
        send = [&] { return m_session->send<skLog>(out); };
    }
    if (!sendHoldingOk(this, BtnOK, send)) return false;
    CBLog = out;
    accept();
    return true;
}

bool ReportEditor::BTDelClick() {
    if (!m_access.deleteShown || CBLog.Logid == 0) return false;
    return confirmAndSend(this, QStringLiteral("确定要删除这份工作报告吗？"),
                          [this] { return m_session->send<skDelLog>(CBLog); });
}

} // namespace ui
