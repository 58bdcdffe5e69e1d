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
    if (parentPlan && parentPlan->id > 0) PCBPlan = *parentPlan;
    m_pace = new QTimer(this);
    m_pace->setSingleShot(true);
    connect(m_pace, &QTimer::timeout, this, [this] { sendNext(); });
    buildLayout();
    FormShow();
}

void PlanAssignDialog::buildLayout() {
    auto* grid = new QGridLayout;
    EdUsers = named(new QLineEdit, "EdUsers", QStringLiteral("接收者"));
    EdUsers->setReadOnly(true);
    BtnSelUser = named(new QPushButton(QStringLiteral("...")), "BtnSelUser", QStringLiteral("选择接收者"));
    BtnSelUser->setFixedWidth(32);
    auto* users = new QWidget;
    auto* usersLayout = new QHBoxLayout(users);
    usersLayout->setContentsMargins(0, 0, 0, 0);
    usersLayout->addWidget(EdUsers, 1);
    usersLayout->addWidget(BtnSelUser);
    addField(grid, 0, 0, QStringLiteral("接收者"), users, 3)->setBuddy(EdUsers);
    EdUsers->setAccessibleName(QStringLiteral("接收者"));

    EdTitle = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    addField(grid, 1, 0, QStringLiteral("标题"), EdTitle, 3);

    const QDateTime now = QDateTime::currentDateTime();
    DtBegin = named(new QDateTimeEdit(now), "DtBegin", QStringLiteral("开始时间"));
    DtBegin->setCalendarPopup(true);
    DtBegin->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    DtPlan = named(new QDateTimeEdit(now.addDays(1)), "DtPlan", QStringLiteral("要求完成时间"));
    DtPlan->setCalendarPopup(true);
    DtPlan->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    addField(grid, 2, 0, QStringLiteral("开始时间"), DtBegin);
    addField(grid, 2, 2, QStringLiteral("要求完成时间"), DtPlan);

    EdTheDay = named(new QLineEdit(QStringLiteral("1")), "EdTheDay", QStringLiteral("限办天数"));
    CbPriority = priorityList("CbPriority", QStringLiteral("优先级"));
    addField(grid, 3, 0, QStringLiteral("限办天数"), EdTheDay);
    addField(grid, 3, 2, QStringLiteral("优先级"), CbPriority);

    MemoPlan = memo("MemoPlan", QStringLiteral("计划(P)"));
    MemoDo = memo("MemoDo", QStringLiteral("实施(D)"));
    MemoCheck = memo("MemoCheck", QStringLiteral("监测(C)"));
    MemoAction = memo("MemoAction", QStringLiteral("改进(A)"));
    addField(grid, 4, 0, QStringLiteral("计划(P)"), MemoPlan, 3);
    addField(grid, 5, 0, QStringLiteral("实施(D)"), MemoDo, 3);
    addField(grid, 6, 0, QStringLiteral("监测(C)"), MemoCheck, 3);
    addField(grid, 7, 0, QStringLiteral("改进(A)"), MemoAction, 3);

    if (m_files) {
        Attachment = new AttachmentRow(m_files, AttachmentRow::Attach, attachments::FileService::WorkPrefix);
        Attachment->setObjectName(QStringLiteral("Attachment"));
    }
    BTOK = named(new QPushButton(QStringLiteral("确定")), "BTOK", QStringLiteral("确定"));
    BTCancel = named(new QPushButton(QStringLiteral("取消")), "BTCancel", QStringLiteral("取消"));
    BTOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    if (Attachment)
        buttons->addWidget(Attachment, 1);
    else
        buttons->addStretch(1);
    buttons->addWidget(BTOK);
    buttons->addWidget(BTCancel);

    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(buttons);
    resize(520, 520);

    connect(BtnSelUser, &QPushButton::clicked, this, [this] { pick(); });
    connect(DtPlan, &QDateTimeEdit::dateTimeChanged, this, [this] { PlanDateChange(); });
    connect(DtBegin, &QDateTimeEdit::dateTimeChanged, this, [this] { PlanDateChange(); });
    connect(EdTitle, &QLineEdit::editingFinished, this, [this] { TitleExit(); });
    connect(BTOK, &QPushButton::clicked, this, [this] { BTOKClick(); });
    connect(BTCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PlanAssignDialog::FormShow() {
    const Employee* me = m_org->me();
    if (me && me->LevelID <= 0) setAssignees({me->ID});
    if (PCBPlan.id > 0) {
        setAssignees({PCBPlan.ToID});
        EdTitle->setText(PCBPlan.Title.toString());
        DtPlan->setDateTime(plandates::followUpDue(QDateTime::currentDateTime(), int(PCBPlan.TheDay)));
        EdTheDay->setText(QString::number(PCBPlan.TheDay));
        CbPriority->setCurrentIndex(qBound(0, PCBPlan.priority, CbPriority->count() - 1));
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
        const Employee* e = m_org->FindEmployeeByID(id);
        names << (e ? OrganisationModel::employeeName(*e) : QString::number(id));
    }
    EdUsers->setText(names.join(QStringLiteral("，")));
}

void PlanAssignDialog::PlanDateChange() {
    EdTheDay->setText(QString::number(plandates::allowedDays(DtBegin->dateTime(), DtPlan->dateTime())));
}

void PlanAssignDialog::TitleExit() {
    // Said when the title is left, never cut: the user shortens it.
    const QString m = plans::tooLongMessage(QStringLiteral("标题"), EdTitle->text(), 100);
    if (!m.isEmpty()) hint(this, m);
}

void PlanAssignDialog::pick() {
    // The whole organisation, people only, at most 16.
    recipients::Options options;
    options.mode = recipients::Mode::People;
    options.level = 3;
    options.limit = plans::MaxAssignees;
    BtnSelUser->setEnabled(false);
    const std::optional<recipients::Choice> chosen = chooseRecipients(this, m_org, options, m_assignees);
    BtnSelUser->setEnabled(true);
    if (chosen) setAssignees(chosen->ids);
}

void PlanAssignDialog::BTOKClick() {
    if (m_pace->isActive()) return; // copies are still going out
    if (Attachment && Attachment->isTransferring()) {
        hint(this, attachments::texts::Busy);
        return;
    }
    plans::NewPlanInput in;
    const Employee* me = m_org->me();
    in.meId = me ? me->ID : 0;
    in.assignees = m_assignees;
    for (int id : std::as_const(m_assignees)) {
        const Employee* e = m_org->FindEmployeeByID(id);
        in.assigneeLogins << (e ? OrganisationModel::employeeLoginName(*e) : QString());
    }
    in.begin = DtBegin->dateTime();
    in.due = DtPlan->dateTime();
    in.allowedDays = EdTheDay->text();
    in.title = EdTitle->text();
    in.planText = MemoPlan->toPlainText();
    in.doText = MemoDo->toPlainText();
    in.checkText = MemoCheck->toPlainText();
    in.actionText = MemoAction->toPlainText();
    in.priority = CbPriority->currentIndex();
    if (Attachment && Attachment->hasAttachment()) {
        in.trueFileName = Attachment->trueFileName();
        in.fileName = Attachment->fileName();
    }
    in.parentId = PCBPlan.id;
    const plans::BuiltPlans built = plans::buildNewPlans(in, QDateTime::currentDateTime());
    if (!built.ok()) {
        hint(this, built.error);
        return;
    }
    BTOK->setEnabled(false);
    BTCancel->setEnabled(false); // the copies not yet out would be lost
    m_pending = built.records;
    sendNext();
}

void PlanAssignDialog::sendNext() {
    if (m_pending.isEmpty()) {
        BTOK->setEnabled(true);
        BTCancel->setEnabled(true);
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
        BTOK->setEnabled(true);
        BTCancel->setEnabled(true);
        warn(this, QStringLiteral("工作没有发出去，请检查与服务器的连接后再试。"));
        return;
    }
    m_sent << next;
    m_assignees.removeOne(next.ToID);
    m_pace->start(m_pending.isEmpty() ? 0 : s_paceMs);
}

} // namespace ui
