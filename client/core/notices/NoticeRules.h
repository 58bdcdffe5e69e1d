#pragma once

// The rules of a bulletin-board notice as the client applies them: the reminder date and the
// notice's place in the lists. Who may publish, change and delete it are the state rules both
// programs share (common/rules/NoticeStateRules.h, included here).

#include "client/core/queries/ResultTableModel.h"
#include "common/QueryRecords.h"
#include "common/WorkRecords.h"
#include "common/rules/NoticeStateRules.h"

#include <QDate>
#include <QString>

namespace notices {

constexpr int TitleBytes = 100;
constexpr int ContentBytes = 1048;
constexpr int WhoNameBytes = 40;

// The reminder date as it goes on the wire: the chosen day at midnight.
double hintDayCount(const QDate& chosen);
// Reached by everyone only from its day on: dated tomorrow or later it goes to its publisher alone.
bool isForLater(double hintDate, const QDate& today);

// "标题(2006-08-04 发布人:boss 责任人:鲍勃)".
QString nodeText(const TCBBoardSub& s);
QList<ResultTableModel::Column> resultColumns();
std::vector<ResultTableModel::Cell> resultRow(const TCBBoardSub& s);

struct QueryInput {
    bool useDates = false;
    QDate from, to;
    QString whoName, fromName, text;
};
// Opens on the range from thirty days back to tomorrow.
QDate defaultFrom(const QDate& today);
QDate defaultTo(const QDate& today);
TCBBoardCon queryFilter(const QueryInput& in);

} // namespace notices
