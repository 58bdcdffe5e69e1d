/*
 * Collects plan query criteria and hands them to the Sender given at construction. Text fields,
 * three date ranges that are each switched on by a check box, and code lists that start with a
 * "不限" entry are read into a PlanCriteria by criteria(). sendQuery checks the ranges, sends, and
 * closes the dialog only when the send succeeds.
 */
#include "client/ui/queries/PlanQueryDialog.h"

#include "client/ui/common/UiMessages.h"
#include "common/Values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Each date range is preset to run from 30 days before today up to today.
constexpr int kRangeDays = 30;
const QString kAny = QStringLiteral("不限");

QLineEdit* addEdit(QGridLayout* grid, int row, int col, const char* name, const QString& caption,
                   int maxChars) {
    auto* label = new QLabel(caption);
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(caption);
    edit->setMaxLength(maxChars);
    label->setBuddy(edit);
    grid->addWidget(label, row, col);
    grid->addWidget(edit, row, col + 1);
    return edit;
}

QComboBox* addList(QGridLayout* grid, int row, int col, const char* name, const QString& caption,
                   const QStringList& items) {
    auto* label = new QLabel(caption);
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(caption);
    // The first entry, "不限", carries -1, and entry i carries i, so currentData gives -1 for no
    // filter or the code itself; for example, the third status gives 2.
    box->addItem(kAny, -1);
    for (int i = 0; i < items.size(); ++i)
        box->addItem(items[i], i);
    label->setBuddy(box);
    grid->addWidget(label, row, col);
    grid->addWidget(box, row, col + 1);
    return box;
}
} // namespace

PlanQueryDialog::PlanQueryDialog(Sender send, QWidget* parent) : QDialog(parent), m_send(std::move(send)) {
    setObjectName(QStringLiteral("PlanQueryDialog"));
    setWindowTitle(QStringLiteral("工作记录查询"));
    auto* root = new QVBoxLayout(this);

    auto* who = new QGroupBox(QStringLiteral("人员与内容"));
    auto* g = new QGridLayout(who);
    // Field widths in characters: the short strings hold 20 or 60 bytes of GBK (10 or 30 Chinese).
    m_assigneeEdit = addEdit(g, 0, 0, "EdToName", QStringLiteral("接收人"), 20);
    m_publisherEdit = addEdit(g, 0, 2, "EdFromName", QStringLiteral("发布人"), 20);
    m_assigneeDepartmentEdit = addEdit(g, 1, 0, "EdToDept", QStringLiteral("接收部门"), 60);
    m_publisherDepartmentEdit = addEdit(g, 1, 2, "EdFromDept", QStringLiteral("发布部门"), 60);
    m_titleEdit = addEdit(g, 2, 0, "EdTitle", QStringLiteral("标题"), 20);
    m_allowedDaysEdit = addEdit(g, 2, 2, "EdTheDay", QStringLiteral("限办天数"), 6);
    m_allowedDaysEdit->setReadOnly(true); // the days allowed are not a criterion one can type
    m_planTextEdit = addEdit(g, 3, 0, "EdPlanText", QStringLiteral("计划"), 20);
    m_doTextEdit = addEdit(g, 3, 2, "EdDoText", QStringLiteral("实施"), 20);
    m_checkTextEdit = addEdit(g, 4, 0, "EdCheckText", QStringLiteral("检查"), 20);
    m_actionTextEdit = addEdit(g, 4, 2, "EdActionText", QStringLiteral("改进"), 20);
    root->addWidget(who);

    auto* dates = new QGroupBox(QStringLiteral("日期"));
    auto* d = new QGridLayout(dates);
    // The names Begin, Plan and End give controls such as CKBegin, DTBegin1 and DTBegin2.
    m_beginRange = addRange(d, 0, "Begin", QStringLiteral("开始时间"));
    m_dueRange = addRange(d, 1, "Plan", QStringLiteral("计划时间"));
    m_endRange = addRange(d, 2, "End", QStringLiteral("完成时间"));
    root->addWidget(dates);

    auto* codes = new QGroupBox(QStringLiteral("状态"));
    auto* c = new QGridLayout(codes);
    QStringList statuses, qualities;
    for (int s = 0; s < PlanStatusCount; ++s)
        statuses << planStatusText(s);
    for (int q = 0; q < QualityCount; ++q)
        qualities << qualityText(q);
    m_statusList = addList(c, 0, 0, "CBStatus", QStringLiteral("状态"), statuses);
    // The priority entries carry 0, 1 and 2 in the order listed.
    m_priorityList = addList(c, 0, 2, "CBPriority", QStringLiteral("优先级"),
                             {QStringLiteral("普通"), QStringLiteral("较级"), QStringLiteral("紧急")});
    m_qualityList = addList(c, 1, 0, "CBQuality", QStringLiteral("质量"), qualities);
    root->addWidget(codes);

    auto* buttons = new QHBoxLayout;
    m_queryButton = new QPushButton(QStringLiteral("查询"));
    m_queryButton->setObjectName(QStringLiteral("BTOK"));
    m_queryButton->setAccessibleName(m_queryButton->text());
    // Query is the default button, so Enter in a field runs it.
    m_queryButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("取消"));
    m_cancelButton->setObjectName(QStringLiteral("BTCancel"));
    m_cancelButton->setAccessibleName(m_cancelButton->text());
    buttons->addStretch(1);
    buttons->addWidget(m_queryButton);
    buttons->addWidget(m_cancelButton);
    root->addLayout(buttons);
    connect(m_queryButton, &QPushButton::clicked, this, &PlanQueryDialog::sendQuery);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The dates are preset last, once all three ranges exist.
    presetRanges();
}

PlanQueryDialog::RangeControls PlanQueryDialog::addRange(QGridLayout* grid, int row, const char* name,
                                                         const QString& caption) {
    RangeControls r;
    r.check = new QCheckBox(caption);
    r.check->setObjectName(QStringLiteral("CK%1").arg(QLatin1String(name)));
    r.check->setAccessibleName(caption);
    auto makeDate = [&](const QString& which, const QString& accessible) {
        auto* e = new QDateEdit;
        e->setObjectName(QStringLiteral("DT%1%2").arg(QLatin1String(name), which));
        e->setAccessibleName(accessible);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Both dates start disabled, and the check box's toggled signal enables or disables them
        // together.
        e->setEnabled(false);
        return e;
    };
    r.from = makeDate(QStringLiteral("1"), caption + QStringLiteral("从"));
    r.to = makeDate(QStringLiteral("2"), caption + QStringLiteral("到"));
    auto* toLabel = new QLabel(QStringLiteral("到"));
    grid->addWidget(r.check, row, 0);
    grid->addWidget(r.from, row, 1);
    grid->addWidget(toLabel, row, 2);
    grid->addWidget(r.to, row, 3);
    connect(r.check, &QCheckBox::toggled, r.from, &QWidget::setEnabled);
    connect(r.check, &QCheckBox::toggled, r.to, &QWidget::setEnabled);
    return r;
}

void PlanQueryDialog::presetRanges() {
    const QDate today = QDate::currentDate();
    // All three ranges get the same preset; an unchecked range keeps it.
    for (const RangeControls* r : {&m_beginRange, &m_dueRange, &m_endRange}) {
        r->from->setDate(today.addDays(-kRangeDays));
        r->to->setDate(today);
    }
}

PlanCriteria PlanQueryDialog::criteria() const {
    auto range = [](const RangeControls& r) {
        // The checked flag travels with both dates, so an unchecked range still reports its dates
        // and the receiver decides whether to ignore them.
        return DateRange{r.check->isChecked(), r.from->date(), r.to->date()};
    };
    PlanCriteria c;
    c.toName = m_assigneeEdit->text();
    c.title = m_titleEdit->text();
    c.fromName = m_publisherEdit->text();
    c.fromDeptName = m_publisherDepartmentEdit->text();
    c.toDeptName = m_assigneeDepartmentEdit->text();
    c.planText = m_planTextEdit->text();
    c.doText = m_doTextEdit->text();
    c.checkText = m_checkTextEdit->text();
    c.actionText = m_actionTextEdit->text();
    c.begin = range(m_beginRange);
    c.plan = range(m_dueRange);
    c.end = range(m_endRange);
    // The read-only days field is passed as its raw text, without being parsed.
    c.theDay = m_allowedDaysEdit->text();
    // A value of -1 from the "不限" entry means no filter on that code.
    c.status = m_statusList->currentData().toInt();
    c.quality = m_qualityList->currentData().toInt();
    c.priority = m_priorityList->currentData().toInt();
    return c;
}

void PlanQueryDialog::sendQuery() {
    // A checked range whose start is after its end stops the query with a warning that names the
    // range; equal dates pass, and unchecked ranges are not checked.
    for (const RangeControls* r : {&m_beginRange, &m_dueRange, &m_endRange})
        if (r->check->isChecked() && r->from->date() > r->to->date()) {
            ui::warn(this, QStringLiteral("%1的起始日期晚于结束日期。").arg(r->check->text()));
            return;
        }
    // The button is disabled while m_send runs and is enabled again only on failure, since success
    // closes the dialog.
    m_queryButton->setEnabled(false);
    // A false return from the Sender is taken to mean there is no server connection; the dialog
    // stays open with the criteria intact.
    if (!m_send(criteria())) {
        m_queryButton->setEnabled(true);
        ui::warn(this, QStringLiteral("没有连接服务器，查询没有发出。"));
        return;
    }
    accept();
}
