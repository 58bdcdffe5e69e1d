/*
 * Collects the criteria of a diary query into a diary::QueryInput and sends them as skQueryWork.
 * The form parts build the date range, the text rows and the buttons, and the query button is
 * wired to sendQuery.
 */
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
    // The date range defaults to the seven days before today through today.
    const DateRange dates = addDateRange(fields, today.addDays(-7), today);
    m_byDateCheckBox = dates.byDate;
    m_fromDateEdit = dates.from;
    m_toDateEdit = dates.to;
    m_titleEdit = addTextRow(fields, "EdTitle", QStringLiteral("标题"));
    m_contentEdit = addTextRow(fields, "EdContent", QStringLiteral("内容"));
    m_remarkEdit = addTextRow(fields, "EdRemark", QStringLiteral("说明"));
    m_authorEdit = addTextRow(fields, "EdName", QStringLiteral("姓名"));
    finishQueryDialog(this, fields, [this] { sendQuery(); });
}

diary::QueryInput DiaryQueryDialog::input() const {
    diary::QueryInput in;
    in.useDates = m_byDateCheckBox->isChecked();
    in.from = m_fromDateEdit->date();
    in.to = m_toDateEdit->date();
    in.title = m_titleEdit->text();
    in.content = m_contentEdit->text();
    in.remark = m_remarkEdit->text();
    in.userName = m_authorEdit->text();
    return in;
}

bool DiaryQueryDialog::sendQuery() {
    const diary::QueryInput in = input();
    // Title, content and remark are held to the diary byte limits, and the name to a fixed limit
    // of 20. An empty message means every field fits.
    const QString tooLong = worktext::overLimit({{QStringLiteral("标题"), in.title, diary::TitleBytes},
                                                 {QStringLiteral("内容"), in.content, diary::ContentBytes},
                                                 {QStringLiteral("说明"), in.remark, diary::RemarkBytes},
                                                 {QStringLiteral("姓名"), in.userName, 20}});
    // The filter sent is diary::queryFilter of the raw input. submitQuery receives the length
    // message and the send step, and its result decides whether the dialog closes.
    return submitQuery(this, tooLong, [&] { return m_session->send<skQueryWork>(diary::queryFilter(in)); });
}

} // namespace ui
