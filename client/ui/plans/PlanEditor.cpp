/*
 * Implements the plan window: buildLayout creates the widgets and wires their signals, load fills
 * them from a TCBPlan, and apply asks plans::editorControls which fields the user's role and the
 * chosen status allow. Three flags steer the flow: m_loading silences the change handlers while
 * load fills fields, m_edited records that the user typed something, and m_deleted stops sending
 * once the plan is gone. Pushes from the server come in through planArrived, planChangedElsewhere
 * and planDeleted, which either reload the window or show the bar at the top and keep the typed
 * text. sendPlan, deletePlan and the links hand their work to the Actions callbacks; the window
 * closes, and is deleted, only after a send or delete callback returns true.
 */
#include "client/ui/plans/PlanEditor.h"

#include "client/core/attachments/FileService.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/plans/PlanNodes.h"
#include "client/core/plans/PlanSheet.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/output/ListExport.h"
#include "client/ui/plans/PlanFields.h"
#include "common/DateTime.h"
#include "common/PlanDates.h"
#include "common/Values.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ui {

using namespace planfields;

namespace {
// Shown when a change arrives while the user has typed something; the reload button is offered
// with it.
const QString ChangedText =
    QStringLiteral("这个工作已被他人更改。你输入的内容仍保留；点“载入更改”放弃你的输入并显示最新内容。");
// Shown when nothing was typed and the plan is fetched again; load hides the bar once the fetched
// record is loaded.
const QString ReloadedText = QStringLiteral("这个工作已被他人更改，已显示最新内容。");
// Shown by planDeleted; because m_deleted is set, load does not hide it again.
const QString DeletedText = QStringLiteral("这个工作已被删除，不能再提交。");

// Text fields become read-only rather than disabled, so their content stays selectable and
// scrollable; every other widget is disabled instead.
void setEditable(QWidget* w, bool on) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        memo->setReadOnly(!on);
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setReadOnly(!on);
    else
        w->setEnabled(on);
}
} // namespace

// Stays on top of other windows.
PlanEditor::PlanEditor(OrganisationModel* org, attachments::FileService* files, Actions actions,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_org(org), m_files(files),
      m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("PlanEditor"));
    setWindowTitle(QStringLiteral("工作任务"));
    // close() destroys the window, so a pointer kept by its owner goes stale after any close,
    // including the one after a successful send or delete.
    setAttribute(Qt::WA_DeleteOnClose);
    buildLayout();
}

// Creates every widget before connecting any signal, so the setters called here do not reach the
// handlers; later calls from load do reach them and are held back by m_loading.
void PlanEditor::buildLayout() {
    auto* root = new QVBoxLayout(this);

    // The change bar starts hidden; showChangeBar fills and shows it.
    m_changedBar = new QWidget;
    m_changedBar->setObjectName(QStringLiteral("ChangedBar"));
    m_changedBar->setStyleSheet(
        QStringLiteral("#ChangedBar { background: #fff8d8; border: 1px solid #e0d090; }"));
    auto* bar = new QHBoxLayout(m_changedBar);
    bar->setContentsMargins(6, 4, 6, 4);
    m_changedLabel = named(new QLabel, "LblChanged", QString());
    m_changedLabel->setWordWrap(true);
    m_reloadButton =
        named(new QPushButton(QStringLiteral("载入更改")), "BtnReload", QStringLiteral("载入更改"));
    bar->addWidget(m_changedLabel, 1);
    bar->addWidget(m_reloadButton);
    m_changedBar->hide();
    root->addWidget(m_changedBar);

    auto* grid = new QGridLayout;
    m_publisherEdit = named(new QLineEdit, "EdFrom", QStringLiteral("发布者"));
    m_assigneeEdit = named(new QLineEdit, "EdTo", QStringLiteral("任务对像"));
    addField(grid, 0, 0, QStringLiteral("发布者"), m_publisherEdit);
    addField(grid, 0, 2, QStringLiteral("任务对像"), m_assigneeEdit);
    m_titleEdit = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    addField(grid, 1, 0, QStringLiteral("标题"), m_titleEdit, 3);
    m_beginEdit = named(new QDateTimeEdit, "DtBegin", QStringLiteral("开始时间"));
    m_dueEdit = named(new QDateTimeEdit, "DtPlan", QStringLiteral("要求完成时间"));
    m_endEdit = named(new QDateTimeEdit, "DtEnd", QStringLiteral("实际完成时间"));
    for (QDateTimeEdit* d : {m_beginEdit, m_dueEdit, m_endEdit})
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    addField(grid, 2, 0, QStringLiteral("开始时间"), m_beginEdit);
    addField(grid, 2, 2, QStringLiteral("要求完成时间"), m_dueEdit);
    m_endLabel = addField(grid, 3, 0, QStringLiteral("实际完成时间"), m_endEdit);
    // Same upper bound that load uses when it clamps TheDay, so a stored value above it shows as
    // 36500.
    m_allowedDaysEdit = named(new QSpinBox, "EdTheDay", QStringLiteral("限办天数"));
    m_allowedDaysEdit->setRange(0, 36500);
    addField(grid, 3, 2, QStringLiteral("限办天数"), m_allowedDaysEdit);

    // One decimal in the box; the slider holds whole days, and the two are kept in step by the
    // handlers further down.
    m_progressEdit = named(new QDoubleSpinBox, "EdProcess", QStringLiteral("剩余天数"));
    m_progressEdit->setDecimals(1);
    m_progressSlider = named(new QSlider(Qt::Horizontal), "TrackBar1", QStringLiteral("剩余天数滑块"));
    auto* progress = new QWidget;
    auto* progressLayout = new QHBoxLayout(progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(m_progressEdit);
    progressLayout->addWidget(m_progressSlider, 1);
    addField(grid, 4, 0, QStringLiteral("剩余天数"), progress)->setBuddy(m_progressEdit);
    m_progressEdit->setAccessibleName(QStringLiteral("剩余天数"));
    m_priorityList = priorityList("CbPriority", QStringLiteral("优先级"));
    addField(grid, 4, 2, QStringLiteral("优先级"), m_priorityList);

    m_statusList = statusList("CbStatus", QStringLiteral("状态"));
    m_selfEvaluationList = qualityList("CbMyQuality", QStringLiteral("自我评价"));
    m_qualityList = qualityList("CbQuality", QStringLiteral("发布者评价"));
    addField(grid, 5, 0, QStringLiteral("状态"), m_statusList);
    addField(grid, 5, 2, QStringLiteral("自我评价"), m_selfEvaluationList);
    addField(grid, 6, 0, QStringLiteral("发布者评价"), m_qualityList);
    // Sits in column 3 without a caption of its own.
    m_daysLeftLabel = named(new QLabel, "LblDaysLeft", QStringLiteral("到期"));
    grid->addWidget(m_daysLeftLabel, 6, 3);
    // Hidden, but load still fills it and exportToExcel reads it as the score.
    m_scoreEdit = named(new QLineEdit, "EdInte", QStringLiteral("领导评分"));
    m_scoreEdit->hide();

    m_planTextEdit = memo("MemoPlan", QStringLiteral("计划(P)"));
    m_doTextEdit = memo("MemoDo", QStringLiteral("实施(D)"));
    m_checkTextEdit = memo("MemoCheck", QStringLiteral("监测(C)"));
    m_actionTextEdit = memo("MemoAction", QStringLiteral("改进(A)"));
    m_commentEdit = memo("MemoReText", QStringLiteral("领导意见"));
    addField(grid, 7, 0, QStringLiteral("计划(P)"), m_planTextEdit, 3);
    addField(grid, 8, 0, QStringLiteral("实施(D)"), m_doTextEdit, 3);
    addField(grid, 9, 0, QStringLiteral("监测(C)"), m_checkTextEdit, 3);
    addField(grid, 10, 0, QStringLiteral("改进(A)"), m_actionTextEdit, 3);
    addField(grid, 11, 0, QStringLiteral("领导意见"), m_commentEdit, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    root->addLayout(grid);

    m_attachmentNameLabel = named(new QLabel(QStringLiteral("无")), "LblAttach", QStringLiteral("附件名"));
    m_parentLink = named(new QPushButton(QStringLiteral("父循环")), "LnkParent", QStringLiteral("父循环"));
    m_childLink = named(new QPushButton(QStringLiteral("子循环")), "LnkChild", QStringLiteral("子循环"));
    m_followUpButton =
        named(new QPushButton(QStringLiteral("发布子循环")), "sSub", QStringLiteral("发布子循环"));
    m_exportButton = named(new QPushButton(QStringLiteral("Excel")), "BtnExcel", QStringLiteral("Excel"));
    m_deleteButton = named(new QPushButton(QStringLiteral("删除")), "BtnDelete", QStringLiteral("删除"));
    m_okButton = named(new QPushButton(QStringLiteral("确定")), "BtnOK", QStringLiteral("确定"));
    m_closeButton = named(new QPushButton(QStringLiteral("关闭")), "BtnClose", QStringLiteral("关闭"));
    for (QPushButton* link : {m_parentLink, m_childLink})
        link->setFlat(true);
    m_links = new QHBoxLayout;
    m_links->addWidget(m_attachmentNameLabel, 1);
    m_links->addWidget(m_parentLink);
    m_links->addWidget(m_childLink);
    root->addLayout(m_links);
    // The plain name label shows only without a file service; with one, placeAttachment puts an
    // AttachmentRow in front of it in the same row.
    m_attachmentNameLabel->setVisible(!m_files);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_followUpButton);
    buttons->addWidget(m_exportButton);
    buttons->addStretch(1);
    buttons->addWidget(m_deleteButton);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_closeButton);
    root->addLayout(buttons);
    resize(600, 700);

    connect(m_okButton, &QPushButton::clicked, this, [this] { sendPlan(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deletePlan(); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportToExcel(); });
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Passes m_plan as last loaded, not the text typed since.
    connect(m_followUpButton, &QPushButton::clicked, this, [this] {
        if (m_actions.followUp) m_actions.followUp(m_plan);
    });
    // The links do nothing for an id of 0 or less.
    connect(m_parentLink, &QPushButton::clicked, this, [this] {
        if (m_actions.requestPlan && m_plan.PID > 0) m_actions.requestPlan(m_plan.PID);
    });
    connect(m_childLink, &QPushButton::clicked, this, [this] {
        if (m_actions.requestPlan && m_plan.SID > 0) m_actions.requestPlan(m_plan.SID);
    });
    connect(m_reloadButton, &QPushButton::clicked, this, [this] {
        // A full record was offered by planArrived: loaded directly. It is copied first because
        // load resets m_offered, and a reference into it would then dangle while load still reads
        // from it.
        if (m_offered) {
            const TCBPlan rec = *m_offered;
            load(rec);
        } else if (m_actions.requestPlan) {
            m_edited = false; // what arrives next is loaded
            m_actions.requestPlan(m_planId);
        }
    });

    // The user's input: remembered as typed, so a pushed change never overwrites it.
    for (QPlainTextEdit* m : {m_planTextEdit, m_doTextEdit, m_checkTextEdit, m_actionTextEdit, m_commentEdit})
        connect(m, &QPlainTextEdit::textChanged, this, [this] { markEdited(); });
    // Typing the plan or what was done starts the work.
    for (QPlainTextEdit* m : {m_planTextEdit, m_doTextEdit})
        connect(m, &QPlainTextEdit::textChanged, this, [this] {
            // Only while the list is editable and still at PlanUnprocessed. The switch fires the
            // status handler below, which marks the window edited and runs apply again.
            if (!m_loading && m_statusList->isEnabled() && m_statusList->currentIndex() == PlanUnprocessed)
                m_statusList->setCurrentIndex(PlanProcessing);
        });
    // Runs apply again because editorControls depends on chosenStatus; during load this is
    // skipped, and load calls apply itself at the end.
    connect(m_statusList, &QComboBox::currentIndexChanged, this, [this] {
        markEdited();
        if (!m_loading) apply();
    });
    for (QComboBox* c : {m_qualityList, m_selfEvaluationList, m_priorityList})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { markEdited(); });
    // The blocker stops the slider's own handler from writing a rounded value back into the box.
    connect(m_progressEdit, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        markEdited();
        const QSignalBlocker block(m_progressSlider);
        m_progressSlider->setValue(plandates::roundHalfEven(v));
    });
    // Writes only when the rounded box value differs, so a box at 2.4 with the slider at 2 keeps
    // its fraction.
    connect(m_progressSlider, &QSlider::valueChanged, this, [this](int v) {
        if (plandates::roundHalfEven(m_progressEdit->value()) != v) m_progressEdit->setValue(v);
    });
    // Raising or lowering the allowed days moves the top of both the box and the slider; a current
    // value above the new maximum is pulled down to it.
    connect(m_allowedDaysEdit, &QSpinBox::valueChanged, this, [this](int days) {
        m_progressEdit->setMaximum(days);
        m_progressSlider->setMaximum(days);
    });
}

// Input made by load is never counted as typed.
void PlanEditor::markEdited() {
    if (!m_loading) m_edited = true;
}

void PlanEditor::load(const TCBPlan& rec) {
    // Held until every field is set, so the text and list handlers neither mark the window edited
    // nor run apply part-way.
    m_loading = true;
    m_planId = rec.id;
    m_plan = rec;
    m_publisherId = rec.FromID;
    m_assigneeId = rec.ToID;
    // A newer record offered earlier is dropped, since this one replaces it.
    m_offered.reset();
    const Employee* from = m_org->accountById(m_publisherId);
    const Employee* to = m_org->accountById(m_assigneeId);
    m_publisherEdit->setText(from ? OrganisationModel::employeeName(*from) : QString());
    m_assigneeEdit->setText(to ? OrganisationModel::employeeName(*to) : QString());
    m_titleEdit->setText(rec.Title.toString());
    m_planTextEdit->setPlainText(rec.PlanText.toString());
    m_doTextEdit->setPlainText(rec.DoText.toString());
    m_checkTextEdit->setPlainText(rec.CheckText.toString());
    m_actionTextEdit->setPlainText(rec.ActionText.toString());
    m_commentEdit->setPlainText(rec.ReText.toString());
    m_scoreEdit->setText(QString::number(rec.Inte));
    // TheDay is clamped before the progress range is set, so Process is then bounded by the same
    // number.
    m_allowedDaysEdit->setValue(int(qMin<uint32_t>(rec.TheDay, 36500)));
    m_progressEdit->setMaximum(m_allowedDaysEdit->value());
    m_progressSlider->setRange(0, m_allowedDaysEdit->value());
    // Set after the maximum above, so a Process larger than the allowed days shows as the maximum.
    m_progressEdit->setValue(rec.Process);
    m_progressSlider->setValue(rec.Process);
    m_beginEdit->setDateTime(fromDayCount(rec.BeginDate));
    m_dueEdit->setDateTime(fromDayCount(rec.PlanDate));
    m_endEdit->setDateTime(fromDayCount(rec.EndDate));
    // Out-of-range values from the record show as the first or last entry; e.g. a Status of -1
    // shows entry 0.
    m_statusList->setCurrentIndex(qBound(0, rec.Status, PlanStatusCount - 1));
    m_qualityList->setCurrentIndex(qBound(0, rec.Quality, QualityCount - 1));
    m_selfEvaluationList->setCurrentIndex(qBound(0, rec.MyQuality, QualityCount - 1));
    m_priorityList->setCurrentIndex(qBound(0, rec.priority, PriorityCount - 1));
    const QString file = rec.TrueFileName.toString();
    m_attachmentNameLabel->setText(file.isEmpty() ? QStringLiteral("无") : file);
    if (m_attachment) m_attachment->setNames(file, rec.FileName.toString());
    m_daysLeftLabel->setText(plans::daysLeftText(rec, QDate::currentDate()));
    setWindowTitle(QStringLiteral("工作任务 - ") + rec.Title.toString());
    // Cleared after m_loading so nothing set above counts as an edit.
    m_loading = false;
    m_edited = false;
    // A deleted plan keeps its bar.
    if (!m_deleted) m_changedBar->hide();
    apply();
}

// Recomputes which controls may be used and stores the result in m_controls, which sendPlan and
// exportToExcel read later.
void PlanEditor::apply() {
    const Employee* me = m_org->me();
    plans::EditorSituation s;
    // Without a known user, the id and level are passed as 0.
    s.meId = me ? me->ID : 0;
    s.meLevel = me ? me->LevelID : 0;
    s.fromId = m_publisherId;
    s.toId = m_assigneeId;
    s.status = m_plan.Status;
    s.quality = m_plan.Quality;
    // The status stored in the plan and the status chosen in the list are passed separately, so
    // the choice can change which controls are offered.
    s.chosenStatus = m_statusList->currentIndex();
    s.pid = m_plan.PID;
    s.sid = m_plan.SID;
    s.endDateSet = plandates::isDateSet(m_plan.EndDate);
    // Export is always reported as available here.
    s.exportAvailable = true;
    m_controls = plans::editorControls(s);
    const plans::EditorControls& c = m_controls;

    // Always read-only here: who, what, when.
    for (QWidget* w : {static_cast<QWidget*>(m_publisherEdit), static_cast<QWidget*>(m_assigneeEdit),
                       static_cast<QWidget*>(m_titleEdit), static_cast<QWidget*>(m_beginEdit),
                       static_cast<QWidget*>(m_dueEdit), static_cast<QWidget*>(m_endEdit),
                       static_cast<QWidget*>(m_priorityList)})
        setEditable(w, false);
    // After a deletion the lists, the attachment, follow-up, delete and OK are all switched off,
    // whatever the role allows.
    setEditable(m_statusList, c.statusList && !m_deleted);
    setEditable(m_qualityList, c.qualityList && !m_deleted);
    setEditable(m_selfEvaluationList, c.selfEvaluation && !m_deleted);
    setEditable(m_planTextEdit, c.planText);
    setEditable(m_doTextEdit, c.doText);
    setEditable(m_checkTextEdit, c.checkText);
    setEditable(m_actionTextEdit, c.actionText);
    setEditable(m_commentEdit, c.comment);
    setEditable(m_progressEdit, c.progress);
    setEditable(m_progressSlider, c.progress);
    setEditable(m_allowedDaysEdit, c.allowedDays);
    placeAttachment(c.attach && !m_deleted);
    m_endEdit->setVisible(c.endDate);
    m_endLabel->setVisible(c.endDate);
    m_parentLink->setVisible(c.parentLink);
    m_childLink->setVisible(c.childLink);
    m_followUpButton->setVisible(c.followUp && !m_deleted);
    m_deleteButton->setVisible(c.remove && !m_deleted);
    m_okButton->setVisible(c.ok && !m_deleted);
    // The OK caption comes from the controls and is mirrored into the accessible name.
    m_okButton->setText(plans::okCaption(c));
    m_okButton->setAccessibleName(m_okButton->text());
    m_exportButton->setEnabled(c.exportEnabled);
}

// Does nothing without a file service.
void PlanEditor::placeAttachment(bool canAttach) {
    if (!m_files) return;
    // A row that exists with the same permission is kept, so repeated apply calls do not rebuild
    // it.
    if (m_attachment && m_rowCanAttach == canAttach) return;
    QString trueName = m_plan.TrueFileName.toString();
    QString stored = m_plan.FileName.toString();
    // The names come from the old row, so a file attached but not yet sent survives the rebuild.
    if (m_attachment) { // a file attached meanwhile stays
        trueName = m_attachment->trueFileName();
        stored = m_attachment->fileName();
        delete m_attachment;
    }
    m_rowCanAttach = canAttach;
    AttachmentRow::Uses uses = AttachmentRow::Download;
    if (canAttach) uses |= AttachmentRow::Attach;
    m_attachment = new AttachmentRow(m_files, uses, attachments::FileService::WorkPrefix);
    m_attachment->setObjectName(QStringLiteral("Attachment"));
    m_attachment->setNames(trueName, stored);
    connect(m_attachment, &AttachmentRow::namesChanged, this, [this] { markEdited(); });
    // Index 0 puts the row before the hidden name label and the links.
    m_links->insertWidget(0, m_attachment, 1);
}

void PlanEditor::showChangeBar(const QString& text, bool offerReload) {
    m_changedLabel->setText(text);
    m_changedLabel->setAccessibleName(text);
    m_reloadButton->setVisible(offerReload);
    m_changedBar->show();
}

// Empty while the bar is hidden.
QString PlanEditor::changeBarText() const {
    return m_changedBar->isVisible() ? m_changedLabel->text() : QString();
}

// Records for other plans, and anything after a deletion, are ignored.
void PlanEditor::planArrived(const TCBPlan& rec) {
    if (rec.id != m_planId || m_deleted) return;
    if (!m_edited) {
        load(rec);
        return;
    }
    // A later record replaces any earlier offer, so reload loads the newest one.
    m_offered = rec;
    showChangeBar(ChangedText, true);
}

// Nothing is stored in m_offered here, so reload falls back to requesting the plan.
void PlanEditor::planChangedElsewhere() {
    if (m_deleted) return;
    if (m_edited) {
        showChangeBar(ChangedText, true);
        return;
    }
    // The request's answer comes back through planArrived and is loaded there because m_edited is
    // false.
    showChangeBar(ReloadedText, false);
    if (m_actions.requestPlan) m_actions.requestPlan(m_planId);
}

// Nothing in this class clears m_deleted again.
void PlanEditor::planDeleted() {
    m_deleted = true;
    showChangeBar(DeletedText, false);
    apply();
}

// Builds the update from the widgets; on any refusal the window stays open with the input.
void PlanEditor::sendPlan() {
    if (m_deleted) return;
    // Refused while the attachment row is still moving a file.
    if (m_attachment && m_attachment->isTransferring()) {
        hint(this, attachments::texts::Busy);
        return;
    }
    // Same situation as in apply, without the end-date and export fields.
    const Employee* me = m_org->me();
    plans::EditorSituation s;
    s.meId = me ? me->ID : 0;
    s.meLevel = me ? me->LevelID : 0;
    s.fromId = m_publisherId;
    s.toId = m_assigneeId;
    s.status = m_plan.Status;
    s.quality = m_plan.Quality;
    s.chosenStatus = m_statusList->currentIndex();
    s.pid = m_plan.PID;
    s.sid = m_plan.SID;
    plans::EditorInput in;
    in.status = m_statusList->currentIndex();
    in.quality = m_qualityList->currentIndex();
    in.selfEvaluation = m_selfEvaluationList->currentIndex();
    in.priority = m_priorityList->currentIndex();
    in.progress = m_progressEdit->value();
    in.planText = m_planTextEdit->toPlainText();
    in.doText = m_doTextEdit->toPlainText();
    in.checkText = m_checkTextEdit->toPlainText();
    in.actionText = m_actionTextEdit->toPlainText();
    in.comment = m_commentEdit->toPlainText();
    // Today's date is passed in; when built.ok() is false, built.error is shown and nothing is
    // sent.
    plans::BuiltRecord built = plans::buildUpdate(m_plan, s, in, QDate::currentDate());
    if (!built.ok()) {
        hint(this, built.error);
        return;
    }
    // The id is forced to the window's plan, whatever buildUpdate put there.
    built.record.id = m_planId;
    // Attachment names are sent only when the row may attach; otherwise the record keeps what
    // buildUpdate made.
    if (m_attachment && m_rowCanAttach) {
        built.record.TrueFileName = m_attachment->trueFileName();
        built.record.FileName = m_attachment->fileName();
    }
    // OK is disabled only for the duration of the sendUpdate call; without a sendUpdate callback
    // the send counts as failed.
    m_okButton->setEnabled(false);
    const bool sent = m_actions.sendUpdate && m_actions.sendUpdate(built.record);
    m_okButton->setEnabled(true);
    if (!sent) {
        warn(this, QStringLiteral("没有提交出去，请检查与服务器的连接后再试。你输入的内容仍保留。"));
        return;
    }
    // The two permission flags from the last apply are passed as asAssignee and asGrader.
    if (m_actions.refile) m_actions.refile(built.record, m_controls.statusList, m_controls.qualityList);
    close();
}

// Asks first; any answer but Yes leaves everything as it is.
void PlanEditor::deletePlan() {
    if (showMessage(this, QMessageBox::Warning, QStringLiteral("警告"), QStringLiteral("真的要删除吗"),
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // A copy of the plan as last loaded, with the window's id; typed changes are not part of it.
    TCBPlan rec = m_plan;
    rec.id = m_planId;
    // A missing callback counts as failure, and the window stays open.
    if (!m_actions.sendDelete || !m_actions.sendDelete(rec)) {
        warn(this, QStringLiteral("没有删除，请检查与服务器的连接后再试。"));
        return;
    }
    close();
}

// Exports the widgets' current contents, so text typed but not yet sent is included.
bool PlanEditor::exportToExcel() {
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    plans::SheetFields f;
    f.from = m_publisherEdit->text();
    f.to = m_assigneeEdit->text();
    f.title = m_titleEdit->text();
    f.planText = m_planTextEdit->toPlainText();
    f.doText = m_doTextEdit->toPlainText();
    f.checkText = m_checkTextEdit->toPlainText();
    f.actionText = m_actionTextEdit->toPlainText();
    f.comment = m_commentEdit->toPlainText();
    f.begin = m_beginEdit->date().toString(dateFormat);
    f.due = m_dueEdit->date().toString(dateFormat);
    // The end date is included only when the end-date field is shown.
    if (m_controls.endDate) f.end = m_endEdit->date().toString(dateFormat);
    f.allowedDays = m_allowedDaysEdit->value();
    f.progress = m_progressEdit->value();
    f.priority = m_priorityList->currentText();
    f.status = m_statusList->currentText();
    f.quality = m_qualityList->currentText();
    // The hidden score field supplies the score.
    f.score = m_scoreEdit->text();
    const QList<plans::SheetRow> rows = plans::planSheet(f);
    ui::RecordCells cells;
    for (const plans::SheetRow& row : rows)
        cells.append({row.a, row.b});
    // The dialog's result is returned as is.
    return ui::exportRecordWithDialog(this, cells, plans::SheetTitle);
}

} // namespace ui
