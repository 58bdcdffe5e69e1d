#include "client/ui/board/TFBoardQueryCon.h"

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

TFBoardQueryCon::TFBoardQueryCon(ClientSession* session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("TFBoardQueryCon"));
    setWindowTitle(QStringLiteral("公告查询"));
    const QDate today = QDate::currentDate();
    CBDate = button<QCheckBox>("CBDate", QStringLiteral("按日期"));
    CBDate->setChecked(true);
    DTFrom = named(new QDateEdit(board::defaultFrom(today)), "DTFrom", QStringLiteral("从"));
    DTTo = named(new QDateEdit(board::defaultTo(today)), "DTTo", QStringLiteral("到"));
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
    EdWho = named(new QLineEdit, "EdWho", QStringLiteral("责任人"));
    EdFrom = named(new QLineEdit, "EdFrom", QStringLiteral("发布者"));
    EdText = named(new QLineEdit, "EdText", QStringLiteral("内容"));
    addRow(fields, QStringLiteral("责任人"), EdWho);
    addRow(fields, QStringLiteral("发布者"), EdFrom);
    addRow(fields, QStringLiteral("内容"), EdText);
    auto* query = button<QPushButton>("BtnQuery", QStringLiteral("查询"));
    auto* cancel = button<QPushButton>("BtnCancel", QStringLiteral("取消"));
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
    const QString tooLong = worktext::overLimit({{QStringLiteral("责任人"), in.whoName.trimmed(), 40},
                                                 {QStringLiteral("发布者"), in.fromName.trimmed(), 40},
                                                 {QStringLiteral("内容"), in.text.trimmed(), 100}});
    if (!tooLong.isEmpty()) {
        hint(this, tooLong);
        return false;
    }
    if (!m_session->send<skBoardCon>(board::queryFilter(in))) {
        warn(this, NotSent);
        return false;
    }
    accept();
    return true;
}

} // namespace ui
