/*
 * Builds the statistics filter dialog: two text fields, a date range that is enabled and used only
 * while its box is ticked, and the 查询 and 取消 buttons. 查询 accepts the dialog only when the range is
 * in order. After exec returns, criteria() reads the fields and adds the statistics kind given at
 * construction.
 */
#include "client/ui/queries/StatisticsQueryDialog.h"

#include "client/ui/common/UiMessages.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

StatisticsQueryDialog::StatisticsQueryDialog(int typeID, QWidget* parent)
    : QDialog(parent), m_typeID(typeID) {
    setObjectName(QStringLiteral("StatisticsQueryDialog"));
    setWindowTitle(QStringLiteral("查询统计"));
    auto* root = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    auto addEdit = [&](int row, const char* name, const QString& caption, int maxChars) {
        auto* label = new QLabel(caption);
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAccessibleName(caption);
        // maxChars caps typed input at 60 characters for the department and 20 for the name.
        edit->setMaxLength(maxChars);
        label->setBuddy(edit);
        g->addWidget(label, row, 0);
        g->addWidget(edit, row, 1, 1, 3);
        return edit;
    };
    m_departmentEdit = addEdit(0, "EdDept", QStringLiteral("部门"), 60);
    m_nameEdit = addEdit(1, "EdName", QStringLiteral("姓名"), 20);

    m_dateRangeCheck = new QCheckBox(QStringLiteral("开始时间"));
    m_dateRangeCheck->setObjectName(QStringLiteral("CKDate"));
    m_dateRangeCheck->setAccessibleName(m_dateRangeCheck->text());
    auto makeDate = [](const char* name, const QString& accessible) {
        auto* e = new QDateEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(accessible);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // The edits stay disabled until the range box is ticked. The two toggled connections below
        // switch both edits together.
        e->setEnabled(false);
        return e;
    };
    m_fromDateEdit = makeDate("DTDate1", QStringLiteral("开始时间从"));
    m_toDateEdit = makeDate("DTDate2", QStringLiteral("开始时间到"));
    auto* toLabel = new QLabel(QStringLiteral("到"));
    g->addWidget(m_dateRangeCheck, 2, 0);
    g->addWidget(m_fromDateEdit, 2, 1);
    g->addWidget(toLabel, 2, 2);
    g->addWidget(m_toDateEdit, 2, 3);
    connect(m_dateRangeCheck, &QCheckBox::toggled, m_fromDateEdit, &QWidget::setEnabled);
    connect(m_dateRangeCheck, &QCheckBox::toggled, m_toDateEdit, &QWidget::setEnabled);
    root->addLayout(g);

    auto* buttons = new QHBoxLayout;
    m_queryButton = new QPushButton(QStringLiteral("查询"));
    m_queryButton->setObjectName(QStringLiteral("BTOK"));
    m_queryButton->setAccessibleName(m_queryButton->text());
    // Enter in a field presses 查询.
    m_queryButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("取消"));
    m_cancelButton->setObjectName(QStringLiteral("BTCancel"));
    m_cancelButton->setAccessibleName(m_cancelButton->text());
    buttons->addStretch(1);
    buttons->addWidget(m_queryButton);
    buttons->addWidget(m_cancelButton);
    root->addLayout(buttons);
    connect(m_queryButton, &QPushButton::clicked, this, [this] {
        // The order check applies only to a ticked range. Equal from and to dates pass, and after
        // a refusal the dialog stays open.
        if (m_dateRangeCheck->isChecked() && m_fromDateEdit->date() > m_toDateEdit->date()) {
            ui::warn(this, QStringLiteral("起始日期晚于结束日期。"));
            return;
        }
        accept();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The range opens as today − 30 days to today + 1, a span of 31 days, ready for when the box
    // is ticked.
    presetRange();
}

void StatisticsQueryDialog::presetRange() {
    const QDate today = QDate::currentDate();
    m_fromDateEdit->setDate(today.addDays(-30));
    m_toDateEdit->setDate(today.addDays(1));
}

StatisticsCriteria StatisticsQueryDialog::criteria() const {
    StatisticsCriteria c;
    c.departmentName = m_departmentEdit->text();
    c.userName = m_nameEdit->text();
    // The dates are copied even when the box is unticked. The first field of DateRange carries the
    // tick.
    c.range = DateRange{m_dateRangeCheck->isChecked(), m_fromDateEdit->date(), m_toDateEdit->date()};
    c.typeID = m_typeID;
    return c;
}
