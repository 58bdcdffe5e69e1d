/*
 * Collects notice query criteria and sends them as one `skBoardCon` request. `input()` reads the
 * raw fields. `sendQuery` checks lengths on trimmed copies and hands both the check result and the
 * send to `submitQuery`, which closes the dialog once the query is sent.
 */
#include "client/ui/notices/NoticeQueryDialog.h"

#include "client/core/session/ClientSession.h"
#include "client/core/worklists/WorkText.h"
#include "client/ui/worklists/QueryForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>

namespace ui {

using namespace form;

NoticeQueryDialog::NoticeQueryDialog(ClientSession* session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("NoticeQueryDialog"));
    setWindowTitle(QStringLiteral("公告查询"));
    const QDate today = QDate::currentDate();
    auto* fields = new QFormLayout;
    // The default range comes from `notices::defaultFrom`/`defaultTo` for today's date.
    const DateRange dates = addDateRange(fields, notices::defaultFrom(today), notices::defaultTo(today));
    m_byDateCheckBox = dates.byDate;
    // The date filter is on by default.
    m_byDateCheckBox->setChecked(true);
    m_fromDateEdit = dates.from;
    m_toDateEdit = dates.to;
    m_responsibleEdit = addTextRow(fields, "EdWho", QStringLiteral("责任人"));
    m_publisherEdit = addTextRow(fields, "EdFrom", QStringLiteral("发布者"));
    m_contentEdit = addTextRow(fields, "EdText", QStringLiteral("内容"));
    finishQueryDialog(this, fields, [this] { sendQuery(); });
}

notices::QueryInput NoticeQueryDialog::input() const {
    notices::QueryInput in;
    in.useDates = m_byDateCheckBox->isChecked();
    in.from = m_fromDateEdit->date();
    in.to = m_toDateEdit->date();
    in.whoName = m_responsibleEdit->text();
    in.fromName = m_publisherEdit->text();
    in.text = m_contentEdit->text();
    return in;
}

bool NoticeQueryDialog::sendQuery() {
    const notices::QueryInput in = input();
    // The limits 40, 40 and 100 apply to trimmed text. `notices::queryFilter` still receives the
    // untrimmed `in`.
    const QString tooLong = worktext::overLimit({{QStringLiteral("责任人"), in.whoName.trimmed(), 40},
                                                 {QStringLiteral("发布者"), in.fromName.trimmed(), 40},
                                                 {QStringLiteral("内容"), in.text.trimmed(), 100}});
    // `tooLong` is non-empty when a field is over its limit; `submitQuery` receives it together
    // with the send.
    return submitQuery(this, tooLong, [&] { return m_session->send<skBoardCon>(notices::queryFilter(in)); });
}

} // namespace ui
