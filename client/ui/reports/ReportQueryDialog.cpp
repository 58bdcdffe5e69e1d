/*
 * Dialog for report query criteria. The constructor builds the form fields and hands them to
 * finishQueryDialog. input() reads every control into a reports::QueryInput. sendQuery() checks
 * the text lengths and, through submitQuery, sends the skQueryLog filter made from that input over
 * the session.
 */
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
    // The dates default to the last seven days; for example, opened on the 10th, they cover the
    // 3rd to the 10th.
    const DateRange dates = addDateRange(fields, today.addDays(-7), today);
    m_byDateCheckBox = dates.byDate;
    m_fromDateEdit = dates.from;
    m_toDateEdit = dates.to;
    m_titleEdit = addTextRow(fields, "EdTitle", QStringLiteral("标题"));
    m_contentEdit = addTextRow(fields, "EdContent", QStringLiteral("内容"));
    m_summaryEdit = addTextRow(fields, "EdSumUp", QStringLiteral("总结"));
    m_nextStepEdit = addTextRow(fields, "EdNextStep", QStringLiteral("下一步计划"));
    m_authorEdit = addTextRow(fields, "EdName", QStringLiteral("姓名"));
    m_departmentEdit = addTextRow(fields, "EdDept", QStringLiteral("部门"));
    m_periodCombo = named(new QComboBox, "CBType", QStringLiteral("类型"));
    m_periodCombo->addItem(QStringLiteral("（全部）"));
    m_periodCombo->addItems(reports::periodNames());
    m_weekSpin = named(new QSpinBox, "EdWeek", QStringLiteral("第几周"));
    // Week 0 shows the special text "（全部）" instead of a number, so a query with weekSeq 0 carries
    // no week.
    m_weekSpin->setRange(0, 53);
    m_weekSpin->setSpecialValueText(QStringLiteral("（全部）"));
    addRow(fields, QStringLiteral("类型"), m_periodCombo);
    addRow(fields, QStringLiteral("第几周"), m_weekSpin);

    finishQueryDialog(this, fields, [this] { sendQuery(); });
}

reports::QueryInput ReportQueryDialog::input() const {
    reports::QueryInput in;
    in.useDates = m_byDateCheckBox->isChecked();
    in.from = m_fromDateEdit->date();
    in.to = m_toDateEdit->date();
    in.title = m_titleEdit->text();
    in.content = m_contentEdit->text();
    in.sumUp = m_summaryEdit->text();
    in.nextStep = m_nextStepEdit->text();
    in.userName = m_authorEdit->text();
    in.departmentName = m_departmentEdit->text();
    // Item 0 of the combo is "（全部）", so it maps to period -1, and the first name from
    // periodNames() maps to 0.
    in.period = m_periodCombo->currentIndex() - 1;
    in.weekSeq = m_weekSpin->value();
    return in;
}

bool ReportQueryDialog::sendQuery() {
    const reports::QueryInput in = input();
    // Each field's text is checked against its byte limit; the name allows 20 and the department
    // 30. The result is empty when every field fits.
    const QString tooLong =
        worktext::overLimit({{QStringLiteral("标题"), in.title, reports::TitleBytes},
                             {QStringLiteral("内容"), in.content, reports::ContentBytes},
                             {QStringLiteral("总结"), in.sumUp, reports::SumUpBytes},
                             {QStringLiteral("下一步计划"), in.nextStep, reports::NextStepBytes},
                             {QStringLiteral("姓名"), in.userName, 20},
                             {QStringLiteral("部门"), in.departmentName, 30}});
    // The send runs only inside submitQuery, which also receives tooLong; the lambda returns
    // whether the session took the query.
    return submitQuery(this, tooLong, [&] { return m_session->send<skQueryLog>(reports::queryFilter(in)); });
}

} // namespace ui
