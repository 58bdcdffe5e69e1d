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
        edit->setMaxLength(maxChars);
        label->setBuddy(edit);
        g->addWidget(label, row, 0);
        g->addWidget(edit, row, 1, 1, 3);
        return edit;
    };
    EdDept = addEdit(0, "EdDept", QStringLiteral("部门"), 60);
    EdName = addEdit(1, "EdName", QStringLiteral("姓名"), 20);

    CKDate = new QCheckBox(QStringLiteral("开始时间"));
    CKDate->setObjectName(QStringLiteral("CKDate"));
    CKDate->setAccessibleName(CKDate->text());
    auto makeDate = [](const char* name, const QString& accessible) {
        auto* e = new QDateEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(accessible);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setEnabled(false);
        return e;
    };
    DTDate1 = makeDate("DTDate1", QStringLiteral("开始时间从"));
    DTDate2 = makeDate("DTDate2", QStringLiteral("开始时间到"));
    auto* toLabel = new QLabel(QStringLiteral("到"));
    g->addWidget(CKDate, 2, 0);
    g->addWidget(DTDate1, 2, 1);
    g->addWidget(toLabel, 2, 2);
    g->addWidget(DTDate2, 2, 3);
    connect(CKDate, &QCheckBox::toggled, DTDate1, &QWidget::setEnabled);
    connect(CKDate, &QCheckBox::toggled, DTDate2, &QWidget::setEnabled);
    root->addLayout(g);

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
    connect(BTOK, &QPushButton::clicked, this, [this] {
        if (CKDate->isChecked() && DTDate1->date() > DTDate2->date()) {
            ui::warn(this, QStringLiteral("起始日期晚于结束日期。"));
            return;
        }
        accept();
    });
    connect(BTCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
}

void StatisticsQueryDialog::FormShow() {
    const QDate today = QDate::currentDate();
    DTDate1->setDate(today.addDays(-30));
    DTDate2->setDate(today.addDays(1));
}

StatisticsCriteria StatisticsQueryDialog::criteria() const {
    StatisticsCriteria c;
    c.deptName = EdDept->text();
    c.userName = EdName->text();
    c.range = DateRange{CKDate->isChecked(), DTDate1->date(), DTDate2->date()};
    c.typeID = m_typeID;
    return c;
}
