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
    EdToName = addEdit(g, 0, 0, "EdToName", QStringLiteral("接收人"), 20);
    EdFromName = addEdit(g, 0, 2, "EdFromName", QStringLiteral("发布人"), 20);
    EdToDept = addEdit(g, 1, 0, "EdToDept", QStringLiteral("接收部门"), 60);
    EdFromDept = addEdit(g, 1, 2, "EdFromDept", QStringLiteral("发布部门"), 60);
    EdTitle = addEdit(g, 2, 0, "EdTitle", QStringLiteral("标题"), 20);
    EdTheDay = addEdit(g, 2, 2, "EdTheDay", QStringLiteral("限办天数"), 6);
    EdTheDay->setReadOnly(true); // the days allowed are not a criterion one can type
    EdPlanText = addEdit(g, 3, 0, "EdPlanText", QStringLiteral("计划"), 20);
    EdDoText = addEdit(g, 3, 2, "EdDoText", QStringLiteral("实施"), 20);
    EdCheckText = addEdit(g, 4, 0, "EdCheckText", QStringLiteral("检查"), 20);
    EdActionText = addEdit(g, 4, 2, "EdActionText", QStringLiteral("改进"), 20);
    root->addWidget(who);

    auto* dates = new QGroupBox(QStringLiteral("日期"));
    auto* d = new QGridLayout(dates);
    m_begin = addRange(d, 0, "Begin", QStringLiteral("开始时间"));
    m_plan = addRange(d, 1, "Plan", QStringLiteral("计划时间"));
    m_end = addRange(d, 2, "End", QStringLiteral("完成时间"));
    root->addWidget(dates);

    auto* codes = new QGroupBox(QStringLiteral("状态"));
    auto* c = new QGridLayout(codes);
    QStringList statuses, qualities;
    for (int s = 0; s < PlanStatusCount; ++s)
        statuses << planStatusText(s);
    for (int q = 0; q < QualityCount; ++q)
        qualities << qualityText(q);
    CBStatus = addList(c, 0, 0, "CBStatus", QStringLiteral("状态"), statuses);
    CBPriority = addList(c, 0, 2, "CBPriority", QStringLiteral("优先级"),
                         {QStringLiteral("普通"), QStringLiteral("较级"), QStringLiteral("紧急")});
    CBQuality = addList(c, 1, 0, "CBQuality", QStringLiteral("质量"), qualities);
    root->addWidget(codes);

    auto* buttons = new QHBoxLayout;
    BTOK = new QPushButton(QStringLiteral("查询"));
    BTOK->setObjectName(QStringLiteral("BTOK"));
    BTOK->setAccessibleName(BTOK->text());
    BTOK->setDefault(true);
    BTCancel = new QPushButton(QStringLiteral("取消"));
    BTCancel->setObjectName(QStringLiteral("BTCancel"));
    BTCancel->setAccessibleName(BTCancel->text());
    buttons->addStretch(1);
    buttons->addWidget(BTOK);
    buttons->addWidget(BTCancel);
    root->addLayout(buttons);
    connect(BTOK, &QPushButton::clicked, this, &PlanQueryDialog::BTOKClick);
    connect(BTCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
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

void PlanQueryDialog::FormShow() {
    const QDate today = QDate::currentDate();
    for (const RangeControls* r : {&m_begin, &m_plan, &m_end}) {
        r->from->setDate(today.addDays(-kRangeDays));
        r->to->setDate(today);
    }
}

PlanCriteria PlanQueryDialog::criteria() const {
    auto range = [](const RangeControls& r) {
        return DateRange{r.check->isChecked(), r.from->date(), r.to->date()};
    };
    PlanCriteria c;
    c.toName = EdToName->text();
    c.title = EdTitle->text();
    c.fromName = EdFromName->text();
    c.fromDeptName = EdFromDept->text();
    c.toDeptName = EdToDept->text();
    c.planText = EdPlanText->text();
    c.doText = EdDoText->text();
    c.checkText = EdCheckText->text();
    c.actionText = EdActionText->text();
    c.begin = range(m_begin);
    c.plan = range(m_plan);
    c.end = range(m_end);
    c.theDay = EdTheDay->text();
    c.status = CBStatus->currentData().toInt();
    c.quality = CBQuality->currentData().toInt();
    c.priority = CBPriority->currentData().toInt();
    return c;
}

void PlanQueryDialog::BTOKClick() {
    for (const RangeControls* r : {&m_begin, &m_plan, &m_end})
        if (r->check->isChecked() && r->from->date() > r->to->date()) {
            ui::warn(this, QStringLiteral("%1的起始日期晚于结束日期。").arg(r->check->text()));
            return;
        }
    BTOK->setEnabled(false);
    if (!m_send(criteria())) {
        BTOK->setEnabled(true);
        ui::warn(this, QStringLiteral("没有连接服务器，查询没有发出。"));
        return;
    }
    accept();
}
