/*
 * A diary query dialog whose layout is built here by hand: a by-date checkbox with the from and to
 * dates on one row, four text criteria, and Query and Cancel buttons. BTQueryClick reads the
 * widgets through input, checks the lengths, sends skQueryWork, and closes only once the send
 * succeeds.
 */
#include "client/ui/diary/TFWorkQuery.h"

#include "client/core/reports/WorkText.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/reports/FormParts.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

using namespace form;

TFWorkQuery::TFWorkQuery(ClientSession* session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("TFWorkQuery"));
    setWindowTitle(QStringLiteral("工作日志查询"));
    const QDate today = QDate::currentDate();
    // The dates default to the week up to today. They apply only when CBDate is checked, which
    // input passes on as useDates.
    CBDate = button<QCheckBox>("CBDate", QStringLiteral("按日期"));
    DTFrom = named(new QDateEdit(today.addDays(-7)), "DTFrom", QStringLiteral("从"));
    DTTo = named(new QDateEdit(today), "DTTo", QStringLiteral("到"));
    // Both date edits get a calendar popup and a year-month-day display.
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
    fields->addRow(dates);
    EdTitle = named(new QLineEdit, "EdTitle", QStringLiteral("标题"));
    EdContent = named(new QLineEdit, "EdContent", QStringLiteral("内容"));
    EdRemark = named(new QLineEdit, "EdRemark", QStringLiteral("说明"));
    EdName = named(new QLineEdit, "EdName", QStringLiteral("姓名"));
    addRow(fields, QStringLiteral("标题"), EdTitle);
    addRow(fields, QStringLiteral("内容"), EdContent);
    addRow(fields, QStringLiteral("说明"), EdRemark);
    addRow(fields, QStringLiteral("姓名"), EdName);
    auto* query = button<QPushButton>("BtnQuery", QStringLiteral("查询"));
    auto* cancel = button<QPushButton>("BtnCancel", QStringLiteral("取消"));
    // Query is the default button, so Enter in a text field runs BTQueryClick; Cancel rejects
    // without sending.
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

diary::QueryInput TFWorkQuery::input() const {
    diary::QueryInput in;
    in.useDates = CBDate->isChecked();
    in.from = DTFrom->date();
    in.to = DTTo->date();
    in.title = EdTitle->text();
    in.content = EdContent->text();
    in.remark = EdRemark->text();
    in.userName = EdName->text();
    return in;
}

bool TFWorkQuery::BTQueryClick() {
    const diary::QueryInput in = input();
    // The name criterion has a fixed limit of 20 and the others use the diary byte limits; a
    // non-empty message means some field is too long.
    const QString tooLong = worktext::overLimit({{QStringLiteral("标题"), in.title, diary::TitleBytes},
                                                 {QStringLiteral("内容"), in.content, diary::ContentBytes},
                                                 {QStringLiteral("说明"), in.remark, diary::RemarkBytes},
                                                 {QStringLiteral("姓名"), in.userName, 20}});
    // A field that is too long, or a failed send, leaves the dialog open with a hint or the
    // NotSent warning, and returns false.
    if (!tooLong.isEmpty()) {
        hint(this, tooLong);
        return false;
    }
    if (!m_session->send<skQueryWork>(diary::queryFilter(in))) {
        warn(this, NotSent);
        return false;
    }
    accept();
    return true;
}

} // namespace ui
