/*
 * Edits one TCBLog in a dialog with three uses: writing a new report, changing or deleting one's
 * own, and reviewing someone else's with a comment and a score. The constructor builds the form,
 * then showRecord() copies m_report into the widgets and asks reports::reportAccess what may be
 * done; applyAccess() turns that answer into read-only, enabled and visible states. Widget signals
 * are connected only after showRecord(), so filling the form does not rewrite m_report through
 * them. sendReport() validates the input, builds a copy of m_report from the widgets and, once the
 * session takes it, stores it back and closes.
 */
#include "client/ui/reports/ReportEditor.h"

#include "client/core/ClientTexts.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/core/worklists/WorkText.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/CaptionedButton.h"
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
#include <QVBoxLayout>

#include <functional>

namespace ui {

using namespace form;

ReportEditor::ReportEditor(OrganisationModel* org, ClientSession* session, attachments::FileService* files,
                           const TCBLog& rec, QWidget* parent)
    : QDialog(parent), m_org(org), m_session(session), m_report(rec) {
    setObjectName(QStringLiteral("ReportEditor"));
    setStyleSheet(ReadOnlyLook);
    // A stored report, one with a non-zero Logid, puts its own title in front of the window
    // caption.
    setWindowTitle(m_report.Logid ? m_report.Title.toString() + QStringLiteral("工作报告")
                                  : QStringLiteral("工作报告"));

    QList<Choice> periods;
    for (const reports::PeriodChoice& c : reports::periodChoices())
        periods.append({int(c.period), c.caption});
    QGroupBox* periodBox = choiceBox(this, QStringLiteral("报告类型"), "GBPeriod", QStringLiteral("RBPeriod"),
                                     periods, &m_periods);

    auto* fields = new QFormLayout;
    m_titleEdit = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    m_dateEdit = dateField("DTDate", QStringLiteral("时间"));
    addRow(fields, QStringLiteral("标题"), m_titleEdit);
    addRow(fields, QStringLiteral("时间"), m_dateEdit);

    m_defaultReviewerButton = button<QRadioButton>("RBDefault", QStringLiteral("默认上级"));
    m_chosenReviewerButton = button<QRadioButton>("RBChoose", QStringLiteral("任意选择对像"));
    m_chooseReviewerButton = signButton("BtnChoose", QStringLiteral("..."), QStringLiteral("选择审阅人"));
    m_chooseReviewerButton->setEnabled(false); // with "任意选择对像"
    m_reviewerEdit = named(new QLineEdit, "EdReviewer", QStringLiteral("审阅人"));
    m_reviewerEdit->setReadOnly(true);
    auto* addressee = new QHBoxLayout;
    addressee->addWidget(m_defaultReviewerButton);
    addressee->addWidget(m_chosenReviewerButton);
    addressee->addWidget(m_reviewerEdit, 1);
    addressee->addWidget(m_chooseReviewerButton);
    auto* addresseeBox = new QGroupBox(QStringLiteral("审阅人"));
    addresseeBox->setObjectName(QStringLiteral("GBReviewer"));
    addresseeBox->setLayout(addressee);
    // The default reviewer is the starting choice; showRecord() may switch a stored report to the
    // chosen one.
    m_defaultReviewerButton->setChecked(true);

    m_contentEdit = named(new QPlainTextEdit, "MemoContent", QStringLiteral("内容"));
    m_summaryEdit = named(new QPlainTextEdit, "MemoSumUp", QStringLiteral("总结"));
    m_nextStepEdit = named(new QPlainTextEdit, "MemoNextStep", QStringLiteral("下一步计划"));
    m_commentEdit = named(new QPlainTextEdit, "MemoReText", QStringLiteral("领导意见"));
    m_scoreEdit = named(new QLineEdit(QStringLiteral("0")), "EdScore", QStringLiteral("领导评分"));
    m_commentedByEdit = named(new QLineEdit, "EdLeader", QStringLiteral("领导"));
    m_commentedByEdit->setReadOnly(true);
    m_summaryEdit->setFixedHeight(54);
    m_nextStepEdit->setFixedHeight(54);
    m_commentEdit->setFixedHeight(54);
    auto* texts = new QFormLayout;
    addRow(texts, QStringLiteral("内容"), m_contentEdit);
    addRow(texts, QStringLiteral("总结"), m_summaryEdit);
    addRow(texts, QStringLiteral("下一步计划"), m_nextStepEdit);
    addRow(texts, QStringLiteral("领导意见"), m_commentEdit);
    auto* scoreRow = new QHBoxLayout;
    scoreRow->addWidget(m_scoreEdit);
    auto* leaderLabel = new QLabel(QStringLiteral("领导："));
    leaderLabel->setBuddy(m_commentedByEdit);
    scoreRow->addWidget(leaderLabel);
    scoreRow->addWidget(m_commentedByEdit);
    auto* scoreLabel = new QLabel(QStringLiteral("领导评分："));
    scoreLabel->setBuddy(m_scoreEdit);
    texts->addRow(scoreLabel, scoreRow);

    // Stored, the attachment can be fetched; an editable report can take a new one.
    const bool mayAttach =
        files && (m_report.Logid == 0 || (m_org->me() && m_org->me()->ID == m_report.UserID));
    m_attachment = attachmentRow(files, mayAttach);
    m_excelButton = button<QPushButton>("BtnExcel", QStringLiteral("Excel"));
    const EditorButtons buttons = editorButtons(this, m_attachment, {m_excelButton});
    m_okButton = buttons.okButton;
    m_deleteButton = buttons.deleteButton;
    m_cancelButton = buttons.cancelButton;

    auto* root = new QVBoxLayout(this);
    root->addWidget(periodBox);
    root->addLayout(fields);
    root->addWidget(addresseeBox);
    root->addLayout(texts, 1);
    root->addLayout(buttons.row);
    resize(560, 620);

    // Runs before the connects below, so setting the period, the date and the reviewer buttons
    // here fires no handler that would rewrite TypeID, the title or seltype.
    showRecord();

    // idClicked fires only for the user's clicks, so TypeID follows the user and the title is
    // regenerated for the new period.
    connect(m_periods, &QButtonGroup::idClicked, this, [this](int id) {
        m_report.TypeID = id;
        updateTitle();
    });
    connect(m_dateEdit, &QDateEdit::dateChanged, this, [this] { updateTitle(); });
    // seltype 0 means the default reviewer and 1 a chosen one; the "..." button is usable only
    // with the chosen one.
    connect(m_defaultReviewerButton, &QRadioButton::toggled, this, [this](bool on) {
        m_report.seltype = on ? 0 : 1;
        m_chooseReviewerButton->setEnabled(!on);
    });
    connect(m_chooseReviewerButton, &QPushButton::clicked, this, [this] { chooseReviewer(); });
    connect(m_scoreEdit, &QLineEdit::editingFinished, this, [this] { checkScore(); });
    connect(m_excelButton, &QPushButton::clicked, this, [this] { exportToExcel(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { sendReport(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteReport(); });
}

void ReportEditor::showRecord() {
    const QDate today = QDate::currentDate();
    const Employee* me = m_org->me();
    // An unknown period falls back to reports::Day, so a period button can be checked and
    // periodTitle and reportAccess get a known period.
    if (!reports::isPeriod(m_report.TypeID)) m_report.TypeID = reports::Day;
    if (QAbstractButton* b = m_periods->button(m_report.TypeID)) b->setChecked(true);
    m_titleEdit->setText(m_report.Title.toString());
    m_contentEdit->setPlainText(longText(m_report.Content, m_report.Length));
    m_summaryEdit->setPlainText(m_report.SumUp.toString());
    m_nextStepEdit->setPlainText(m_report.NextStep.toString());
    m_scoreEdit->setText(QString::number(m_report.Inte));
    m_commentEdit->setPlainText(m_report.ReText.toString());
    m_commentedByEdit->setText(m_report.SayName.toString());

    const bool stored = m_report.Logid != 0;
    // A new report starts dated today with the generated title, and any attachment names carried
    // by the passed record are dropped.
    if (!stored) {
        m_dateEdit->setDate(today);
        m_titleEdit->setText(reports::periodTitle(m_report.TypeID, today));
        m_report.TrueFileName.clear();
        m_report.FileName.clear();
        m_attachment->setNames(QString(), QString());
    } else {
        // The report's own date and rules hold whether or not its reviewer is still an account.
        const QDate date = worktext::dateOf(m_report.LogDate);
        m_dateEdit->setDate(date.isValid() ? date : today);
        m_attachment->setNames(m_report.TrueFileName.toString(), m_report.FileName.toString());
        const Employee* reviewer = m_org->accountById(m_report.ToId);
        // An unknown reviewer id is still shown, as a note containing the id, rather than left
        // empty.
        m_reviewerEdit->setText(reviewer ? reviewer->LoginName.toString()
                                         : QStringLiteral("（%1 已不在帐号中）").arg(m_report.ToId));
        // A reviewer no longer known is found again by the server.
        m_chosenReviewerButton->setChecked(reviewer != nullptr);
        // Set directly because the toggled handler is not connected yet; an unknown reviewer falls
        // back to 0, the default.
        m_report.seltype = reviewer ? 1 : 0;
    }
    // For a new report, reviewerKnown is false and isAuthor is true; only stored reports are
    // checked against the author and the reviewer's account.
    reports::ReportFacts facts;
    facts.stored = stored;
    facts.isAuthor = !stored || (me && me->ID == m_report.UserID);
    facts.reviewerKnown = stored && m_org->accountById(m_report.ToId);
    facts.score = m_report.Inte;
    facts.period = m_report.TypeID;
    facts.reportDate = worktext::dateOf(m_report.LogDate);
    facts.today = today;
    m_access = reports::reportAccess(facts);
    applyAccess();
}

void ReportEditor::applyAccess() {
    // Content fields follow contentEditable, while comment and score follow reviewEditable. The
    // reviewer controls are hidden rather than disabled when no choice is offered, and Excel is
    // hidden while reviewing.
    const bool edit = m_access.contentEditable;
    for (QAbstractButton* b : m_periods->buttons())
        b->setEnabled(edit);
    m_titleEdit->setReadOnly(!edit);
    m_dateEdit->setEnabled(edit);
    for (QPlainTextEdit* m : {m_contentEdit, m_summaryEdit, m_nextStepEdit})
        m->setReadOnly(!edit);
    m_commentEdit->setReadOnly(!m_access.reviewEditable);
    m_scoreEdit->setReadOnly(!m_access.reviewEditable);
    m_defaultReviewerButton->setVisible(m_access.reviewerChoice);
    m_chosenReviewerButton->setVisible(m_access.reviewerChoice);
    m_chooseReviewerButton->setVisible(m_access.reviewerChoice);
    m_okButton->setVisible(m_access.okShown);
    m_deleteButton->setVisible(m_access.deleteShown);
    m_excelButton->setVisible(!m_access.isReview);
}

void ReportEditor::updateTitle() {
    // Only editable reports get generated titles, and an empty result keeps what the user typed.
    if (!m_access.contentEditable) return;
    const QString title = reports::periodTitle(m_report.TypeID, m_dateEdit->date());
    if (!title.isEmpty()) m_titleEdit->setText(title);
}

void ReportEditor::checkScore() {
    // Read-only scores are skipped. Otherwise, text that parseScore rejects is reset to 0 and the
    // focus returns for another try.
    if (m_scoreEdit->isReadOnly()) return;
    if (!reports::parseScore(m_scoreEdit->text(), nullptr)) {
        hint(this, QStringLiteral("请输入数字"));
        m_scoreEdit->setText(QStringLiteral("0"));
        m_scoreEdit->setFocus();
    }
}

bool ReportEditor::exportToExcel() {
    // Built from the widgets rather than m_report, so unsent edits are exported too. The suggested
    // name is the date in yyyy-MM-dd form followed by the report caption.
    const QList<reports::SheetRow> rows =
        reports::reportSheet(m_titleEdit->text(), m_contentEdit->toPlainText(), m_summaryEdit->toPlainText(),
                             m_nextStepEdit->toPlainText(), m_commentEdit->toPlainText(), m_scoreEdit->text(),
                             m_commentedByEdit->text());
    RecordCells cells;
    for (const reports::SheetRow& row : rows)
        cells.append({row.a, row.b});
    return exportRecordWithDialog(
        this, cells, m_dateEdit->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("工作报告"));
}

void ReportEditor::chooseReviewer() {
    recipients::Options options;
    options.mode = recipients::Mode::People;
    options.level = 3;
    // The current reviewer, if any, is preselected. names.value(0) gives an empty name when names
    // is shorter than ids, and a cancelled or empty choice leaves the reviewer unchanged.
    const auto choice =
        chooseRecipients(this, m_org, options, m_report.ToId > 0 ? QList<int>{m_report.ToId} : QList<int>{});
    if (choice && !choice->ids.isEmpty()) setReviewer(choice->ids.first(), choice->names.value(0));
}

void ReportEditor::setReviewer(int id, const QString& name) {
    // Checking this button also fires the toggled handler on the default button, which sets
    // seltype to 1 and enables "...".
    m_chosenReviewerButton->setChecked(true);
    m_report.seltype = 1;
    m_report.ToId = id;
    m_reviewerEdit->setText(name);
}

bool ReportEditor::sendReport() {
    // Checks run in order: title, then attachment upload, then field sizes against the byte
    // limits. The first failure shows its message and returns false with nothing sent.
    const QString title = m_titleEdit->text();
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
        {QStringLiteral("内容"), m_contentEdit->toPlainText(), reports::ContentBytes},
        {QStringLiteral("总结"), m_summaryEdit->toPlainText(), reports::SumUpBytes},
        {QStringLiteral("下一步计划"), m_nextStepEdit->toPlainText(), reports::NextStepBytes},
        {QStringLiteral("领导意见"), m_commentEdit->toPlainText(), reports::ReTextBytes},
    });
    if (!tooLong.isEmpty()) {
        hint(this, tooLong);
        return false;
    }
    // Works on a copy so that m_report changes only when the session takes the record.
    TCBLog out = m_report;
    std::function<bool()> send;
    // A review resends the stored record with only the reviewer's name, comment and score
    // replaced, through skUpdateLog; reviewProblem decides which comment and score are accepted.
    if (m_access.isReview) {
        const QString problem = reports::reviewProblem(m_commentEdit->toPlainText(), m_scoreEdit->text());
        if (!problem.isEmpty()) {
            hint(this, problem);
            return false;
        }
        const Employee* me = m_org->me();
        if (me) out.SayName = me->LoginName;
        out.ReText.assign(m_commentEdit->toPlainText());
        reports::parseScore(m_scoreEdit->text(), &out.Inte);
        send = [&] { return m_session->send<skUpdateLog>(out); };
    } else {
        // Writing needs the current account, whose branch, id and login name become the report's
        // department and author.
        const Employee* me = m_org->me();
        if (!me) {
            warn(this, form::NotSent);
            return false;
        }
        // Only a new report with the chosen-reviewer button checked needs a reviewer id; a stored
        // report keeps its ToId.
        if (out.Logid == 0 && m_chosenReviewerButton->isChecked() && out.ToId <= 0) {
            hint(this, QStringLiteral("请选择审阅人!"));
            return false;
        }
        out.Title.assign(title);
        out.TrueFileName.assign(m_attachment->trueFileName());
        out.FileName.assign(m_attachment->fileName());
        out.LogDate = worktext::dayOf(m_dateEdit->date());
        setLongText(out.Content, out.Length, m_contentEdit->toPlainText());
        out.SumUp.assign(m_summaryEdit->toPlainText());
        out.NextStep.assign(m_nextStepEdit->toPlainText());
        out.DeptID = me->BranchID;
        out.UserID = me->ID;
        out.UserName = me->LoginName;
        send = [&] { return m_session->send<skLog>(out); };
    }
    // On failure the dialog stays open with m_report unchanged; on success the sent record becomes
    // m_report before accept().
    if (!sendHoldingOk(this, m_okButton, send)) return false;
    m_report = out;
    accept();
    return true;
}

bool ReportEditor::deleteReport() {
    // Refuses when the access rules hide the delete button or the report was never stored. After
    // confirmation, the whole current record is sent with skDelLog.
    if (!m_access.deleteShown || m_report.Logid == 0) return false;
    return confirmAndSend(this, QStringLiteral("确定要删除这份工作报告吗？"),
                          [this] { return m_session->send<skDelLog>(m_report); });
}

} // namespace ui
