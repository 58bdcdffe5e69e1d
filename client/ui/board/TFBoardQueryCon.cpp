/*
 * Builds the notice query dialog: a date range running from board::defaultFrom to board::defaultTo
 * of today, and three text fields for the responsible person, the publisher and the content. When
 * the user runs the query, input() reads every field into a board::QueryInput. The trimmed texts
 * are then checked against their length limits. submitQuery sends the filter made from that input
 * as an skBoardCon request.
 */
#include "client/ui/board/TFBoardQueryCon.h"

#include "client/core/reports/WorkText.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/worklists/QueryForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>

namespace ui {

using namespace form;

TFBoardQueryCon::TFBoardQueryCon(ClientSession* session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("TFBoardQueryCon"));
    setWindowTitle(QStringLiteral("公告查询"));
    const QDate today = QDate::currentDate();
    auto* fields = new QFormLayout;
    const DateRange dates = addDateRange(fields, board::defaultFrom(today), board::defaultTo(today));
    CBDate = dates.use;
    // The date range is used unless the user clears this box.
    CBDate->setChecked(true);
    DTFrom = dates.from;
    DTTo = dates.to;
    EdWho = addTextRow(fields, "EdWho", QStringLiteral("责任人"));
    EdFrom = addTextRow(fields, "EdFrom", QStringLiteral("发布者"));
    EdText = addTextRow(fields, "EdText", QStringLiteral("内容"));
    finishQueryDialog(this, fields, [this] { BTQueryClick(); });
}

board::QueryInput TFBoardQueryCon::input() const {
    board::QueryInput in;
    in.useDates = CBDate->isChecked();
    in.from = DTFrom->date();
    in.to = DTTo->date();
    in.whoName = EdWho->text();
    in.fromName = EdFrom->text();
    in.text = EdText->text();
    return in;
}

bool TFBoardQueryCon::BTQueryClick() {
    const board::QueryInput in = input();
    // The limits are 40, 40 and 100, checked on the trimmed texts; queryFilter still gets the
    // input as it was typed.
    const QString tooLong = worktext::overLimit({{QStringLiteral("责任人"), in.whoName.trimmed(), 40},
                                                 {QStringLiteral("发布者"), in.fromName.trimmed(), 40},
                                                 {QStringLiteral("内容"), in.text.trimmed(), 100}});
    // The send runs inside submitQuery together with the over-limit text, and the dialog's result
    // is whatever submitQuery returns.
    return submitQuery(this, tooLong, [&] { return m_session->send<skBoardCon>(board::queryFilter(in)); });
}

} // namespace ui
