#include "client/ui/reports/ReportQueryDialog.h"

#include "client/core/session/ClientSession.h"
#include "client/core/worklists/WorkText.h"
#include "client/ui/worklists/FormParts.h"
#include "client/ui/worklists/QueryForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

namespace ui {

using namespace form;

ReportQueryDialog::ReportQueryDialog(ClientSession* session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("ReportQueryDialog"));
    setWindowTitle(QStringLiteral("工作报告查询"));
    const QDate today = QDate::currentDate();
    auto* fields = new QFormLayout;
    const DateRange dates = addDateRange(fields, today.addDays(-7), today);
    CBDate = dates.use;
    DTFrom = dates.from;
    DTTo = dates.to;
    EdTitle = addTextRow(fields, "EdTitle", QStringLiteral("标题"));
    EdContent = addTextRow(fields, "EdContent", QStringLiteral("内容"));
    EdSumUp = addTextRow(fields, "EdSumUp", QStringLiteral("总结"));
    EdNextStep = addTextRow(fields, "EdNextStep", QStringLiteral("下一步计划"));
    EdName = addTextRow(fields, "EdName", QStringLiteral("姓名"));
    EdDept = addTextRow(fields, "EdDept", QStringLiteral("部门"));
    CBType = named(new QComboBox, "CBType", QStringLiteral("类型"));
    CBType->addItem(QStringLiteral("（全部）"));
    CBType->addItems(reports::periodNames());
    EdWeek = named(new QSpinBox, "EdWeek", QStringLiteral("第几周"));
    EdWeek->setRange(0, 53);
    EdWeek->setSpecialValueText(QStringLiteral("（全部）"));
    addRow(fields, QStringLiteral("类型"), CBType);
    addRow(fields, QStringLiteral("第几周"), EdWeek);

    finishQueryDialog(this, fields, [this] { BTQueryClick(); });
}

reports::QueryInput ReportQueryDialog::input() const {
    reports::QueryInput in;
    in.useDates = CBDate->isChecked();
    in.from = DTFrom->date();
    in.to = DTTo->date();
    in.title = EdTitle->text();
    in.content = EdContent->text();
    in.sumUp = EdSumUp->text();
    in.nextStep = EdNextStep->text();
    in.userName = EdName->text();
    in.deptName = EdDept->text();
    in.period = CBType->currentIndex() - 1;
    in.weekSeq = EdWeek->value();
    return in;
}

bool ReportQueryDialog::BTQueryClick() {
    const reports::QueryInput in = input();
    const QString tooLong =
        worktext::overLimit({{QStringLiteral("标题"), in.title, reports::TitleBytes},
                             {QStringLiteral("内容"), in.content, reports::ContentBytes},
                             {QStringLiteral("总结"), in.sumUp, reports::SumUpBytes},
                             {QStringLiteral("下一步计划"), in.nextStep, reports::NextStepBytes},
                             {QStringLiteral("姓名"), in.userName, 20},
                             {QStringLiteral("部门"), in.deptName, 30}});
    return submitQuery(this, tooLong, [&] { return m_session->send<skQueryLog>(reports::queryFilter(in)); });
}

} // namespace ui
