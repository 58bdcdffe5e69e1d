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
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace ui {

using namespace planfields;

namespace {
const QString ChangedText =
    QStringLiteral("这个工作已被他人更改。你输入的内容仍保留；点“载入更改”放弃你的输入并显示最新内容。");
const QString ReloadedText = QStringLiteral("这个工作已被他人更改，已显示最新内容。");
const QString DeletedText = QStringLiteral("这个工作已被删除，不能再提交。");

void setEditable(QWidget* w, bool on) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        memo->setReadOnly(!on);
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setReadOnly(!on);
    else
        w->setEnabled(on);
}
} // namespace

PlanEditor::PlanEditor(OrganisationModel* org, attachments::FileService* files, Actions actions,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_org(org), m_files(files),
      m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("PlanEditor"));
    setWindowTitle(QStringLiteral("工作任务"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildLayout();
}

void PlanEditor::buildLayout() {
    auto* root = new QVBoxLayout(this);

    ChangedBar = new QWidget;
    ChangedBar->setObjectName(QStringLiteral("ChangedBar"));
    ChangedBar->setStyleSheet(
        QStringLiteral("#ChangedBar { background: #fff8d8; border: 1px solid #e0d090; }"));
    auto* bar = new QHBoxLayout(ChangedBar);
    bar->setContentsMargins(6, 4, 6, 4);
    LblChanged = named(new QLabel, "LblChanged", QString());
    LblChanged->setWordWrap(true);
    BtnReload = named(new QPushButton(QStringLiteral("载入更改")), "BtnReload", QStringLiteral("载入更改"));
    bar->addWidget(LblChanged, 1);
    bar->addWidget(BtnReload);
    ChangedBar->hide();
    root->addWidget(ChangedBar);

    auto* grid = new QGridLayout;
    EdFrom = named(new QLineEdit, "EdFrom", QStringLiteral("发布者"));
    EdTo = named(new QLineEdit, "EdTo", QStringLiteral("任务对像"));
    addField(grid, 0, 0, QStringLiteral("发布者"), EdFrom);
    addField(grid, 0, 2, QStringLiteral("任务对像"), EdTo);
    EdTitle = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    addField(grid, 1, 0, QStringLiteral("标题"), EdTitle, 3);
    DtBegin = named(new QDateTimeEdit, "DtBegin", QStringLiteral("开始时间"));
    DtPlan = named(new QDateTimeEdit, "DtPlan", QStringLiteral("要求完成时间"));
    DtEnd = named(new QDateTimeEdit, "DtEnd", QStringLiteral("实际完成时间"));
    for (QDateTimeEdit* d : {DtBegin, DtPlan, DtEnd})
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    addField(grid, 2, 0, QStringLiteral("开始时间"), DtBegin);
    addField(grid, 2, 2, QStringLiteral("要求完成时间"), DtPlan);
    LblEnd = addField(grid, 3, 0, QStringLiteral("实际完成时间"), DtEnd);
    EdTheDay = named(new QSpinBox, "EdTheDay", QStringLiteral("限办天数"));
    EdTheDay->setRange(0, 36500);
    addField(grid, 3, 2, QStringLiteral("限办天数"), EdTheDay);

    EdProcess = named(new QDoubleSpinBox, "EdProcess", QStringLiteral("剩余天数"));
    EdProcess->setDecimals(1);
    TrackBar1 = named(new QSlider(Qt::Horizontal), "TrackBar1", QStringLiteral("剩余天数滑块"));
    auto* progress = new QWidget;
    auto* progressLayout = new QHBoxLayout(progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(EdProcess);
    progressLayout->addWidget(TrackBar1, 1);
    addField(grid, 4, 0, QStringLiteral("剩余天数"), progress)->setBuddy(EdProcess);
    EdProcess->setAccessibleName(QStringLiteral("剩余天数"));
    CbPriority = priorityList("CbPriority", QStringLiteral("优先级"));
    addField(grid, 4, 2, QStringLiteral("优先级"), CbPriority);

    CbStatus = statusList("CbStatus", QStringLiteral("状态"));
    CbMyQuality = qualityList("CbMyQuality", QStringLiteral("自我评价"));
    CbQuality = qualityList("CbQuality", QStringLiteral("发布者评价"));
    addField(grid, 5, 0, QStringLiteral("状态"), CbStatus);
    addField(grid, 5, 2, QStringLiteral("自我评价"), CbMyQuality);
    addField(grid, 6, 0, QStringLiteral("发布者评价"), CbQuality);
    LblDaysLeft = named(new QLabel, "LblDaysLeft", QStringLiteral("到期"));
    grid->addWidget(LblDaysLeft, 6, 3);
    EdInte = named(new QLineEdit, "EdInte", QStringLiteral("领导评分"));
    EdInte->hide();

    MemoPlan = memo("MemoPlan", QStringLiteral("计划(P)"));
    MemoDo = memo("MemoDo", QStringLiteral("实施(D)"));
    MemoCheck = memo("MemoCheck", QStringLiteral("监测(C)"));
    MemoAction = memo("MemoAction", QStringLiteral("改进(A)"));
    MemoReText = memo("MemoReText", QStringLiteral("领导意见"));
    addField(grid, 7, 0, QStringLiteral("计划(P)"), MemoPlan, 3);
    addField(grid, 8, 0, QStringLiteral("实施(D)"), MemoDo, 3);
    addField(grid, 9, 0, QStringLiteral("监测(C)"), MemoCheck, 3);
    addField(grid, 10, 0, QStringLiteral("改进(A)"), MemoAction, 3);
    addField(grid, 11, 0, QStringLiteral("领导意见"), MemoReText, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    root->addLayout(grid);

    LblAttach = named(new QLabel(QStringLiteral("无")), "LblAttach", QStringLiteral("附件名"));
    LnkParent = named(new QPushButton(QStringLiteral("父循环")), "LnkParent", QStringLiteral("父循环"));
    LnkChild = named(new QPushButton(QStringLiteral("子循环")), "LnkChild", QStringLiteral("子循环"));
    sSub = named(new QPushButton(QStringLiteral("发布子循环")), "sSub", QStringLiteral("发布子循环"));
    BtnExcel = named(new QPushButton(QStringLiteral("Excel")), "BtnExcel", QStringLiteral("Excel"));
    BtnDelete = named(new QPushButton(QStringLiteral("删除")), "BtnDelete", QStringLiteral("删除"));
    BtnOK = named(new QPushButton(QStringLiteral("确定")), "BtnOK", QStringLiteral("确定"));
    BtnClose = named(new QPushButton(QStringLiteral("关闭")), "BtnClose", QStringLiteral("关闭"));
    for (QPushButton* link : {LnkParent, LnkChild})
        link->setFlat(true);
    m_links = new QHBoxLayout;
    m_links->addWidget(LblAttach, 1);
    m_links->addWidget(LnkParent);
    m_links->addWidget(LnkChild);
    root->addLayout(m_links);
    LblAttach->setVisible(!m_files);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sSub);
    buttons->addWidget(BtnExcel);
    buttons->addStretch(1);
    buttons->addWidget(BtnDelete);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnClose);
    root->addLayout(buttons);
    resize(600, 700);

    connect(BtnOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { DelClick(); });
    connect(BtnExcel, &QPushButton::clicked, this, [this] { BtnExcelClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(sSub, &QPushButton::clicked, this, [this] {
        if (m_actions.followUp) m_actions.followUp(CBPlan);
    });
    connect(LnkParent, &QPushButton::clicked, this, [this] {
        if (m_actions.requestPlan && CBPlan.PID > 0) m_actions.requestPlan(CBPlan.PID);
    });
    connect(LnkChild, &QPushButton::clicked, this, [this] {
        if (m_actions.requestPlan && CBPlan.SID > 0) m_actions.requestPlan(CBPlan.SID);
    });
    connect(BtnReload, &QPushButton::clicked, this, [this] {
        if (m_offered) {
            const TCBPlan rec = *m_offered;
            load(rec);
        } else if (m_actions.requestPlan) {
            m_edited = false; // what arrives next is loaded
            m_actions.requestPlan(PlanID);
        }
    });

    // The user's input: remembered as typed, so a pushed change never overwrites it.
    for (QPlainTextEdit* m : {MemoPlan, MemoDo, MemoCheck, MemoAction, MemoReText})
        connect(m, &QPlainTextEdit::textChanged, this, [this] { markEdited(); });
    // Typing the plan or what was done starts the work.
    for (QPlainTextEdit* m : {MemoPlan, MemoDo})
        connect(m, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_loading && CbStatus->isEnabled() && CbStatus->currentIndex() == PlanUnprocessed)
                CbStatus->setCurrentIndex(PlanProcessing);
        });
    connect(CbStatus, &QComboBox::currentIndexChanged, this, [this] {
        markEdited();
        if (!m_loading) apply();
    });
    for (QComboBox* c : {CbQuality, CbMyQuality, CbPriority})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { markEdited(); });
    connect(EdProcess, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        markEdited();
        const QSignalBlocker block(TrackBar1);
        TrackBar1->setValue(plandates::roundHalfEven(v));
    });
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) {
        if (plandates::roundHalfEven(EdProcess->value()) != v) EdProcess->setValue(v);
    });
    connect(EdTheDay, &QSpinBox::valueChanged, this, [this](int days) {
        EdProcess->setMaximum(days);
        TrackBar1->setMaximum(days);
    });
}

void PlanEditor::markEdited() {
    if (!m_loading) m_edited = true;
}

void PlanEditor::load(const TCBPlan& rec) {
    m_loading = true;
    PlanID = rec.id;
    CBPlan = rec;
    FromID = rec.FromID;
    ToID = rec.ToID;
    m_offered.reset();
    const Employee* from = m_org->FindEmployeeByID(FromID);
    const Employee* to = m_org->FindEmployeeByID(ToID);
    EdFrom->setText(from ? OrganisationModel::employeeName(*from) : QString());
    EdTo->setText(to ? OrganisationModel::employeeName(*to) : QString());
    EdTitle->setText(rec.Title.toString());
    MemoPlan->setPlainText(rec.PlanText.toString());
    MemoDo->setPlainText(rec.DoText.toString());
    MemoCheck->setPlainText(rec.CheckText.toString());
    MemoAction->setPlainText(rec.ActionText.toString());
    MemoReText->setPlainText(rec.ReText.toString());
    EdInte->setText(QString::number(rec.Inte));
    EdTheDay->setValue(int(qMin<uint32_t>(rec.TheDay, 36500)));
    EdProcess->setMaximum(EdTheDay->value());
    TrackBar1->setRange(0, EdTheDay->value());
    EdProcess->setValue(rec.Process);
    TrackBar1->setValue(rec.Process);
    DtBegin->setDateTime(fromDayCount(rec.BeginDate));
    DtPlan->setDateTime(fromDayCount(rec.PlanDate));
    DtEnd->setDateTime(fromDayCount(rec.EndDate));
    CbStatus->setCurrentIndex(qBound(0, rec.Status, PlanStatusCount - 1));
    CbQuality->setCurrentIndex(qBound(0, rec.Quality, QualityCount - 1));
    CbMyQuality->setCurrentIndex(qBound(0, rec.MyQuality, QualityCount - 1));
    CbPriority->setCurrentIndex(qBound(0, rec.priority, PriorityCount - 1));
    const QString file = rec.TrueFileName.toString();
    LblAttach->setText(file.isEmpty() ? QStringLiteral("无") : file);
    if (Attachment) Attachment->setNames(file, rec.FileName.toString());
    LblDaysLeft->setText(plans::daysLeftText(rec, QDate::currentDate()));
    setWindowTitle(QStringLiteral("工作任务 - ") + rec.Title.toString());
    m_loading = false;
    m_edited = false;
    if (!m_deleted) ChangedBar->hide();
    apply();
}

void PlanEditor::apply() {
    const Employee* me = m_org->me();
    plans::EditorSituation s;
    s.meId = me ? me->ID : 0;
    s.meLevel = me ? me->LevelID : 0;
    s.fromId = FromID;
    s.toId = ToID;
    s.status = CBPlan.Status;
    s.quality = CBPlan.Quality;
    s.chosenStatus = CbStatus->currentIndex();
    s.pid = CBPlan.PID;
    s.sid = CBPlan.SID;
    s.endDateSet = plandates::isDateSet(CBPlan.EndDate);
    s.exportAvailable = true;
    m_controls = plans::editorControls(s);
    const plans::EditorControls& c = m_controls;

    // Always read-only here: who, what, when.
    for (QWidget* w :
         {static_cast<QWidget*>(EdFrom), static_cast<QWidget*>(EdTo), static_cast<QWidget*>(EdTitle),
          static_cast<QWidget*>(DtBegin), static_cast<QWidget*>(DtPlan), static_cast<QWidget*>(DtEnd),
          static_cast<QWidget*>(CbPriority)})
        setEditable(w, false);
    setEditable(CbStatus, c.statusList && !m_deleted);
    setEditable(CbQuality, c.qualityList && !m_deleted);
    setEditable(CbMyQuality, c.selfEvaluation && !m_deleted);
    setEditable(MemoPlan, c.planText);
    setEditable(MemoDo, c.doText);
    setEditable(MemoCheck, c.checkText);
    setEditable(MemoAction, c.actionText);
    setEditable(MemoReText, c.comment);
    setEditable(EdProcess, c.progress);
    setEditable(TrackBar1, c.progress);
    setEditable(EdTheDay, c.allowedDays);
    placeAttachment(c.attach && !m_deleted);
    DtEnd->setVisible(c.endDate);
    LblEnd->setVisible(c.endDate);
    LnkParent->setVisible(c.parentLink);
    LnkChild->setVisible(c.childLink);
    sSub->setVisible(c.followUp && !m_deleted);
    BtnDelete->setVisible(c.remove && !m_deleted);
    BtnOK->setVisible(c.ok && !m_deleted);
    BtnOK->setText(plans::okCaption(c));
    BtnOK->setAccessibleName(BtnOK->text());
    BtnExcel->setEnabled(c.exportEnabled);
}

void PlanEditor::placeAttachment(bool canAttach) {
    if (!m_files) return;
    if (Attachment && m_rowCanAttach == canAttach) return;
    QString trueName = CBPlan.TrueFileName.toString();
    QString stored = CBPlan.FileName.toString();
    if (Attachment) { // a file attached meanwhile stays
        trueName = Attachment->trueFileName();
        stored = Attachment->fileName();
        delete Attachment;
    }
    m_rowCanAttach = canAttach;
    AttachmentRow::Uses uses = AttachmentRow::Download;
    if (canAttach) uses |= AttachmentRow::Attach;
    Attachment = new AttachmentRow(m_files, uses, attachments::FileService::WorkPrefix);
    Attachment->setObjectName(QStringLiteral("Attachment"));
    Attachment->setNames(trueName, stored);
    connect(Attachment, &AttachmentRow::namesChanged, this, [this] { markEdited(); });
    m_links->insertWidget(0, Attachment, 1);
}

void PlanEditor::showNotice(const QString& text, bool offerReload) {
    LblChanged->setText(text);
    LblChanged->setAccessibleName(text);
    BtnReload->setVisible(offerReload);
    ChangedBar->show();
}

QString PlanEditor::changeNotice() const {
    return ChangedBar->isVisible() ? LblChanged->text() : QString();
}

void PlanEditor::planArrived(const TCBPlan& rec) {
    if (rec.id != PlanID || m_deleted) return;
    if (!m_edited) {
        load(rec);
        return;
    }
    m_offered = rec;
    showNotice(ChangedText, true);
}

void PlanEditor::planChangedElsewhere() {
    if (m_deleted) return;
    if (m_edited) {
        showNotice(ChangedText, true);
        return;
    }
    showNotice(ReloadedText, false);
    if (m_actions.requestPlan) m_actions.requestPlan(PlanID);
}

void PlanEditor::planDeleted() {
    m_deleted = true;
    showNotice(DeletedText, false);
    apply();
}

void PlanEditor::OKClick() {
    if (m_deleted) return;
    if (Attachment && Attachment->isTransferring()) {
        hint(this, attachments::texts::Busy);
        return;
    }
    const Employee* me = m_org->me();
    plans::EditorSituation s;
    s.meId = me ? me->ID : 0;
    s.meLevel = me ? me->LevelID : 0;
    s.fromId = FromID;
    s.toId = ToID;
    s.status = CBPlan.Status;
    s.quality = CBPlan.Quality;
    s.chosenStatus = CbStatus->currentIndex();
    s.pid = CBPlan.PID;
    s.sid = CBPlan.SID;
    plans::EditorInput in;
    in.status = CbStatus->currentIndex();
    in.quality = CbQuality->currentIndex();
    in.selfEvaluation = CbMyQuality->currentIndex();
    in.priority = CbPriority->currentIndex();
    in.progress = EdProcess->value();
    in.planText = MemoPlan->toPlainText();
    in.doText = MemoDo->toPlainText();
    in.checkText = MemoCheck->toPlainText();
    in.actionText = MemoAction->toPlainText();
    in.comment = MemoReText->toPlainText();
    plans::BuiltRecord built = plans::buildUpdate(CBPlan, s, in, QDate::currentDate());
    if (!built.ok()) {
        hint(this, built.error);
        return;
    }
    built.record.id = PlanID;
    if (Attachment && m_rowCanAttach) {
        built.record.TrueFileName = Attachment->trueFileName();
        built.record.FileName = Attachment->fileName();
    }
    BtnOK->setEnabled(false);
    const bool sent = m_actions.sendUpdate && m_actions.sendUpdate(built.record);
    BtnOK->setEnabled(true);
    if (!sent) {
        warn(this, QStringLiteral("没有提交出去，请检查与服务器的连接后再试。你输入的内容仍保留。"));
        return;
    }
    if (m_actions.refile) m_actions.refile(built.record, m_controls.statusList, m_controls.qualityList);
    close();
}

void PlanEditor::DelClick() {
    if (showMessage(this, QMessageBox::Warning, QStringLiteral("警告"), QStringLiteral("真的要删除吗"),
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    TCBPlan rec = CBPlan;
    rec.id = PlanID;
    if (!m_actions.sendDelete || !m_actions.sendDelete(rec)) {
        warn(this, QStringLiteral("没有删除，请检查与服务器的连接后再试。"));
        return;
    }
    close();
}

bool PlanEditor::BtnExcelClick() {
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    plans::SheetFields f;
    f.from = EdFrom->text();
    f.to = EdTo->text();
    f.title = EdTitle->text();
    f.planText = MemoPlan->toPlainText();
    f.doText = MemoDo->toPlainText();
    f.checkText = MemoCheck->toPlainText();
    f.actionText = MemoAction->toPlainText();
    f.comment = MemoReText->toPlainText();
    f.begin = DtBegin->date().toString(dateFormat);
    f.due = DtPlan->date().toString(dateFormat);
    if (m_controls.endDate) f.end = DtEnd->date().toString(dateFormat);
    f.allowedDays = EdTheDay->value();
    f.progress = EdProcess->value();
    f.priority = CbPriority->currentText();
    f.status = CbStatus->currentText();
    f.quality = CbQuality->currentText();
    f.score = EdInte->text();
    const QList<plans::SheetRow> rows = plans::planSheet(f);
    QStandardItemModel sheet(int(rows.size()), 2);
    sheet.setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("内容")});
    for (int i = 0; i < rows.size(); ++i) {
        sheet.setItem(i, 0, new QStandardItem(rows[i].a));
        sheet.setItem(i, 1, new QStandardItem(rows[i].b));
    }
    return ui::exportModelWithDialog(this, sheet, plans::SheetTitle);
}

} // namespace ui
