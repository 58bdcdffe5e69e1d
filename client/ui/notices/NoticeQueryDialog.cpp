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
    const DateRange dates = addDateRange(fields, notices::defaultFrom(today), notices::defaultTo(today));
    CBDate = dates.use;
    CBDate->setChecked(true);
    DTFrom = dates.from;
    DTTo = dates.to;
    EdWho = addTextRow(fields, "EdWho", QStringLiteral("责任人"));
    EdFrom = addTextRow(fields, "EdFrom", QStringLiteral("发布者"));
    EdText = addTextRow(fields, "EdText", QStringLiteral("内容"));
    finishQueryDialog(this, fields, [this] { BTQueryClick(); });
}

notices::QueryInput NoticeQueryDialog::input() const {
    notices::QueryInput in;
    in.useDates = CBDate->isChecked();
    in.from = DTFrom->date();
    in.to = DTTo->date();
    in.whoName = EdWho->text();
    in.fromName = EdFrom->text();
    in.text = EdText->text();
    return in;
}

bool NoticeQueryDialog::BTQueryClick() {
    const notices::QueryInput in = input();
    const QString tooLong = worktext::overLimit({{QStringLiteral("责任人"), in.whoName.trimmed(), 40},
                                                 {QStringLiteral("发布者"), in.fromName.trimmed(), 40},
                                                 {QStringLiteral("内容"), in.text.trimmed(), 100}});
    return submitQuery(this, tooLong, [&] { return m_session->send<skBoardCon>(notices::queryFilter(in)); });
}

} // namespace ui
