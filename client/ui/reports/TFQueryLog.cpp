/*
 * Report query dialog that builds its form by hand. It holds a date range with an on/off check,
 * six text filters, a period combo and a week spin. input() copies the controls into a
 * reports::QueryInput. BTQueryClick() validates the text lengths, sends the skQueryLog filter
 * through the session and closes with accept() only when the send succeeded.
 */
#include "client/ui/reports/TFQueryLog.h"

#include "client/core/reports/WorkText.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/reports/FormParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ui {

using namespace form;

TFQueryLog::TFQueryLog(ClientSession* session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("TFQueryLog"));
    setWindowTitle(QStringLiteral("工作报告查询"));
    const QDate today = QDate::currentDate();
    CBDate = button<QCheckBox>("CBDate", QStringLiteral("按日期"));
    // "From" starts seven days before today and "to" is today.
    DTFrom = named(new QDateEdit(today.addDays(-7)), "DTFrom", QStringLiteral("从"));
    DTTo = named(new QDateEdit(today), "DTTo", QStringLiteral("到"));
    for (QDateEdit* d : {DTFrom, DTTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    auto* dates = new QHBoxLayout;
    dates->addWidget(CBDate);
    dates->addWidget(DTFrom);
    dates->addWidget(new QLabel(QStringLiteral("到")));
    dates->addWidget(DTTo);

    auto* fields = new QFormLayout;
    // The check box and both dates share one row across the whole form, without a label column.
    fields->addRow(dates);
    EdTitle = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    EdContent = named(new QLineEdit, "EdContent", QStringLiteral("内容"));
    EdSumUp = named(new QLineEdit, "EdSumUp", QStringLiteral("总结"));
    EdNextStep = named(new QLineEdit, "EdNextStep", QStringLiteral("下一步计划"));
    EdName = named(new QLineEdit, "EdName", QStringLiteral("姓名"));
    EdDept = named(new QLineEdit, "EdDept", QStringLiteral("部门"));
    CBType = named(new QComboBox, "CBType", QStringLiteral("类型"));
    CBType->addItem(QStringLiteral("（全部）"));
    CBType->addItems(reports::periodNames());
    EdWeek = named(new QSpinBox, "EdWeek", QStringLiteral("第几周"));
    // 0 is the lowest value and displays as "（全部）", meaning no particular week; weeks 1 to 53
    // filter by week number.
    EdWeek->setRange(0, 53);
    EdWeek->setSpecialValueText(QStringLiteral("（全部）"));
    addRow(fields, QStringLiteral("标题"), EdTitle);
    addRow(fields, QStringLiteral("内容"), EdContent);
    addRow(fields, QStringLiteral("总结"), EdSumUp);
    addRow(fields, QStringLiteral("下一步计划"), EdNextStep);
    addRow(fields, QStringLiteral("姓名"), EdName);
    addRow(fields, QStringLiteral("部门"), EdDept);
    addRow(fields, QStringLiteral("类型"), CBType);
    addRow(fields, QStringLiteral("第几周"), EdWeek);

    auto* query = button<QPushButton>("BtnQuery", QStringLiteral("查询"));
    auto* cancel = button<QPushButton>("BtnCancel", QStringLiteral("取消"));
    // As the default button, "查询" is pressed by Enter anywhere in the dialog.
    query->setDefault(true);
    connect(query, &QPushButton::clicked, this, [this] { BTQueryClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(query);
    buttons->addWidget(cancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(fields);
    root->addLayout(buttons);
}

reports::QueryInput TFQueryLog::input() const {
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
    // Index 0 ("（全部）") gives -1, so the chosen period names count from 0.
    in.period = CBType->currentIndex() - 1;
    in.weekSeq = EdWeek->value();
    return in;
}

// The steps run in order: a length problem shows a hint and keeps the dialog open, a failed send
// shows NotSent and keeps it open, and only a sent query closes the dialog. The return value tells
// which case happened.
bool TFQueryLog::BTQueryClick() {
    const reports::QueryInput in = input();
    // The name is limited to 20 bytes and the department to 30. The other limits come from
    // reports; an empty string means every field fits.
    const QString tooLong =
        worktext::overLimit({{QStringLiteral("标题"), in.title, reports::TitleBytes},
                             {QStringLiteral("内容"), in.content, reports::ContentBytes},
                             {QStringLiteral("总结"), in.sumUp, reports::SumUpBytes},
                             {QStringLiteral("下一步计划"), in.nextStep, reports::NextStepBytes},
                             {QStringLiteral("姓名"), in.userName, 20},
                             {QStringLiteral("部门"), in.deptName, 30}});
    if (!tooLong.isEmpty()) {
        hint(this, tooLong);
        return false;
    }
    // On failure the criteria stay in the dialog so the query can be sent again.
    if (!m_session->send<skQueryLog>(reports::queryFilter(in))) {
        warn(this, NotSent);
        return false;
    }
    accept();
    return true;
}

} // namespace ui
