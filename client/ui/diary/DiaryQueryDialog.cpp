#include "client/ui/diary/DiaryQueryDialog.h"

#include "client/core/session/ClientSession.h"
#include "client/core/worklists/WorkText.h"
#include "client/ui/worklists/QueryForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>

namespace ui {

using namespace form;

DiaryQueryDialog::DiaryQueryDialog(ClientSession* session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("DiaryQueryDialog"));
    setWindowTitle(QStringLiteral("工作日志查询"));
    const QDate today = QDate::currentDate();
    auto* fields = new QFormLayout;
    const DateRange dates = addDateRange(fields, today.addDays(-7), today);
    CBDate = dates.use;
    DTFrom = dates.from;
    DTTo = dates.to;
    EdTitle = addTextRow(fields, "EdTitle", QStringLiteral("标题"));
    EdContent = addTextRow(fields, "EdContent", QStringLiteral("内容"));
    EdRemark = addTextRow(fields, "EdRemark", QStringLiteral("说明"));
    EdName = addTextRow(fields, "EdName", QStringLiteral("姓名"));
    finishQueryDialog(this, fields, [this] { BTQueryClick(); });
}

diary::QueryInput DiaryQueryDialog::input() const {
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

bool DiaryQueryDialog::BTQueryClick() {
    const diary::QueryInput in = input();
    const QString tooLong = worktext::overLimit({{QStringLiteral("标题"), in.title, diary::TitleBytes},
                                                 {QStringLiteral("内容"), in.content, diary::ContentBytes},
                                                 {QStringLiteral("说明"), in.remark, diary::RemarkBytes},
                                                 {QStringLiteral("姓名"), in.userName, 20}});
    return submitQuery(this, tooLong, [&] { return m_session->send<skQueryWork>(diary::queryFilter(in)); });
}

} // namespace ui
