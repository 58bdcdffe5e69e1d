/*
 * A dialog that assigns a new work plan to one or more accounts, optionally as a follow-up to a
 * parent plan. buildLayout creates the fields, and presetFields fills them from the own account or
 * the parent plan. On OK, sendPlan collects the fields into plans::NewPlanInput and
 * plans::buildNewPlans turns them into one record per assignee. sendNext then sends those records
 * one by one through the session, paced by a single-shot timer. Each record sent drops its
 * assignee from the chosen list; on a failed send the unsent assignees stay chosen, and once the
 * last record is out the dialog accepts.
 */
#include "client/ui/plans/PlanAssignDialog.h"

#include "client/core/attachments/FileService.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/plans/PlanEditorRules.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/plans/PlanFields.h"
#include "client/ui/recipients/RecipientPicker.h"
#include "common/DateTime.h"
#include "common/PlanDates.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

using namespace planfields;

namespace {
// Pause between two copies, shared by every dialog; setPaceMs clamps negative values to 0.
int s_paceMs = 100;
} // namespace

void PlanAssignDialog::setPaceMs(int ms) {
    s_paceMs = qMax(0, ms);
}

PlanAssignDialog::PlanAssignDialog(OrganisationModel* org, ClientSession* session,
                                   attachments::FileService* files, const std::optional<TCBPlan>& parentPlan,
                                   QWidget* parent)
    : QDialog(parent), m_org(org), m_session(session), m_files(files) {
    setObjectName(QStringLiteral("PlanAssignDialog"));
    setWindowTitle(QStringLiteral("工作分配"));
    // A parent plan without a positive id is ignored, so the dialog opens as a plain assignment.
    if (parentPlan && parentPlan->id > 0) m_parentPlan = *parentPlan;
    m_pace = new QTimer(this);
    m_pace->setSingleShot(true);
    // Each timeout sends the next copy; the timer is single-shot, so sendNext restarts it each
    // time.
    connect(m_pace, &QTimer::timeout, this, [this] { sendNext(); });
    buildLayout();
    // presetFields writes into the widgets, so it must run after buildLayout.
    presetFields();
}

void PlanAssignDialog::buildLayout() {
    auto* grid = new QGridLayout;
    m_assigneesEdit = named(new QLineEdit, "EdUsers", QStringLiteral("接收者"));
    // Read-only, so the assignees change only through the picker, keeping m_assignees and the
    // shown names in step.
    m_assigneesEdit->setReadOnly(true);
    m_pickAssigneesButton =
        named(new QPushButton(QStringLiteral("...")), "BtnSelUser", QStringLiteral("选择接收者"));
    m_pickAssigneesButton->setFixedWidth(32);
    auto* assigneeRow = new QWidget;
    auto* assigneeRowLayout = new QHBoxLayout(assigneeRow);
    assigneeRowLayout->setContentsMargins(0, 0, 0, 0);
    assigneeRowLayout->addWidget(m_assigneesEdit, 1);
    assigneeRowLayout->addWidget(m_pickAssigneesButton);
    addField(grid, 0, 0, QStringLiteral("接收者"), assigneeRow, 3)->setBuddy(m_assigneesEdit);
    m_assigneesEdit->setAccessibleName(QStringLiteral("接收者"));

    m_titleEdit = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    addField(grid, 1, 0, QStringLiteral("标题"), m_titleEdit, 3);

    const QDateTime now = QDateTime::currentDateTime();
    m_beginEdit = named(new QDateTimeEdit(now), "DtBegin", QStringLiteral("开始时间"));
    m_beginEdit->setCalendarPopup(true);
    m_beginEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_dueEdit = named(new QDateTimeEdit(now.addDays(1)), "DtPlan", QStringLiteral("要求完成时间"));
    m_dueEdit->setCalendarPopup(true);
    m_dueEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    addField(grid, 2, 0, QStringLiteral("开始时间"), m_beginEdit);
    addField(grid, 2, 2, QStringLiteral("要求完成时间"), m_dueEdit);

    m_allowedDaysEdit = named(new QLineEdit(QStringLiteral("1")), "EdTheDay", QStringLiteral("限办天数"));
    m_priorityList = priorityList("CbPriority", QStringLiteral("优先级"));
    addField(grid, 3, 0, QStringLiteral("限办天数"), m_allowedDaysEdit);
    addField(grid, 3, 2, QStringLiteral("优先级"), m_priorityList);

    m_planTextEdit = memo("MemoPlan", QStringLiteral("计划(P)"));
    m_doTextEdit = memo("MemoDo", QStringLiteral("实施(D)"));
    m_checkTextEdit = memo("MemoCheck", QStringLiteral("监测(C)"));
    m_actionTextEdit = memo("MemoAction", QStringLiteral("改进(A)"));
    addField(grid, 4, 0, QStringLiteral("计划(P)"), m_planTextEdit, 3);
    addField(grid, 5, 0, QStringLiteral("实施(D)"), m_doTextEdit, 3);
    addField(grid, 6, 0, QStringLiteral("监测(C)"), m_checkTextEdit, 3);
    addField(grid, 7, 0, QStringLiteral("改进(A)"), m_actionTextEdit, 3);

    if (m_files) {
        m_attachment =
            new AttachmentRow(m_files, AttachmentRow::Attach, attachments::FileService::WorkPrefix);
        m_attachment->setObjectName(QStringLiteral("Attachment"));
    }
    m_okButton = named(new QPushButton(QStringLiteral("确定")), "BTOK", QStringLiteral("确定"));
    m_cancelButton = named(new QPushButton(QStringLiteral("取消")), "BTCancel", QStringLiteral("取消"));
    m_okButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    if (m_attachment)
        buttons->addWidget(m_attachment, 1);
    else
        buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);

    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(buttons);
    resize(520, 520);

    connect(m_pickAssigneesButton, &QPushButton::clicked, this, [this] { pickAssignees(); });
    // Both edits recompute the allowed days; presetFields' change of the due time also triggers
    // this.
    connect(m_dueEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { updateAllowedDays(); });
    connect(m_beginEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { updateAllowedDays(); });
    connect(m_titleEdit, &QLineEdit::editingFinished, this, [this] { checkTitleLength(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { sendPlan(); });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void PlanAssignDialog::presetFields() {
    const Employee* me = m_org->me();
    // An account with a LevelID of zero or below is preset as its own assignee; a parent plan then
    // replaces this with the plan's ToID.
    if (me && me->LevelID <= 0) setAssignees({me->ID});
    if (m_parentPlan.id > 0) {
        setAssignees({m_parentPlan.ToID});
        m_titleEdit->setText(m_parentPlan.Title.toString());
        m_dueEdit->setDateTime(
            plandates::followUpDue(QDateTime::currentDateTime(), int(m_parentPlan.TheDay)));
        // Set after the due time, because that change already rewrote this field through
        // updateAllowedDays.
        m_allowedDaysEdit->setText(QString::number(m_parentPlan.TheDay));
        // The parent's priority is clamped into the list's index range.
        m_priorityList->setCurrentIndex(qBound(0, m_parentPlan.priority, m_priorityList->count() - 1));
        setWindowTitle(QStringLiteral("工作分配 - 子循环"));
    }
}

void PlanAssignDialog::setAssignees(const QList<int>& ids) {
    m_assignees = ids;
    showAssignees();
}

void PlanAssignDialog::showAssignees() {
    QStringList names;
    for (int id : std::as_const(m_assignees)) {
        const Employee* e = m_org->accountById(id);
        // An id unknown to the model is shown as the number itself.
        names << (e ? OrganisationModel::employeeName(*e) : QString::number(id));
    }
    m_assigneesEdit->setText(names.join(QStringLiteral("，")));
}

void PlanAssignDialog::updateAllowedDays() {
    m_allowedDaysEdit->setText(
        QString::number(plandates::allowedDays(m_beginEdit->dateTime(), m_dueEdit->dateTime())));
}

void PlanAssignDialog::checkTitleLength() {
    // Said when the title is left, never cut: the user shortens it.
    const QString m = plans::tooLongMessage(QStringLiteral("标题"), m_titleEdit->text(), 100);
    if (!m.isEmpty()) hint(this, m);
}

void PlanAssignDialog::pickAssignees() {
    // The whole organisation, people only, at most 16.
    recipients::Options options;
    options.mode = recipients::Mode::People;
    options.level = 3;
    options.limit = plans::MaxAssignees;
    m_pickAssigneesButton->setEnabled(false);
    const std::optional<recipients::Choice> chosen = chooseRecipients(this, m_org, options, m_assignees);
    m_pickAssigneesButton->setEnabled(true);
    // A picker that returns no choice leaves the assignees as they were.
    if (chosen) setAssignees(chosen->ids);
}

void PlanAssignDialog::sendPlan() {
    // A second OK while copies are still being paced out is ignored, so nothing is sent twice.
    if (m_pace->isActive()) return; // copies are still going out
    if (m_attachment && m_attachment->isTransferring()) {
        hint(this, attachments::texts::Busy);
        return;
    }
    plans::NewPlanInput in;
    const Employee* me = m_org->me();
    in.meId = me ? me->ID : 0;
    in.assignees = m_assignees;
    for (int id : std::as_const(m_assignees)) {
        const Employee* e = m_org->accountById(id);
        // An unknown account gets an empty login, so the logins stay aligned index by index with
        // the assignees.
        in.assigneeLogins << (e ? OrganisationModel::employeeLoginName(*e) : QString());
    }
    in.begin = m_beginEdit->dateTime();
    in.due = m_dueEdit->dateTime();
    in.allowedDays = m_allowedDaysEdit->text();
    in.title = m_titleEdit->text();
    in.planText = m_planTextEdit->toPlainText();
    in.doText = m_doTextEdit->toPlainText();
    in.checkText = m_checkTextEdit->toPlainText();
    in.actionText = m_actionTextEdit->toPlainText();
    in.priority = m_priorityList->currentIndex();
    if (m_attachment && m_attachment->hasAttachment()) {
        in.trueFileName = m_attachment->trueFileName();
        in.fileName = m_attachment->fileName();
    }
    in.parentId = m_parentPlan.id;
    // buildNewPlans checks the input; on error its text is shown and nothing is sent.
    const plans::BuiltPlans built = plans::buildNewPlans(in, QDateTime::currentDateTime());
    if (!built.ok()) {
        hint(this, built.error);
        return;
    }
    m_okButton->setEnabled(false);
    m_cancelButton->setEnabled(false); // the copies not yet out would be lost
    m_pending = built.records;
    sendNext();
}

void PlanAssignDialog::sendNext() {
    // Reached through the 0 ms timer after the last copy: both buttons are restored and the dialog
    // accepts.
    if (m_pending.isEmpty()) {
        m_okButton->setEnabled(true);
        m_cancelButton->setEnabled(true);
        accept();
        return;
    }
    const TCBPlan next = m_pending.takeFirst();
    if (!m_session->send<skSendPlan>(next)) {
        // The copies not sent stay chosen, so "确定" again sends only those.
        QList<int> rest{next.ToID};
        for (const TCBPlan& p : std::as_const(m_pending))
            rest << p.ToID;
        m_pending.clear();
        setAssignees(rest);
        m_okButton->setEnabled(true);
        m_cancelButton->setEnabled(true);
        warn(this, QStringLiteral("工作没有发出去，请检查与服务器的连接后再试。"));
        return;
    }
    m_sent << next;
    m_assignees.removeOne(next.ToID);
    // With the default 100 ms and three copies: send, 100 ms, send, 100 ms, send, then 0 ms and
    // accept from the event loop.
    m_pace->start(m_pending.isEmpty() ? 0 : s_paceMs);
}

} // namespace ui
