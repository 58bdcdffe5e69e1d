#pragma once

// The rules of a bulletin-board notice as the client applies them: who may publish and query, what
// the notice window lets its reader do, the reminder date, and the notice's place in the lists.

#include "client/core/queries/ResultTableModel.h"
#include "common/QueryRecords.h"
#include "common/WorkRecords.h"

#include <QDate>
#include <QString>

namespace notices {

constexpr int TitleBytes = 100;
constexpr int ContentBytes = 1048;
constexpr int WhoNameBytes = 40;

// Publishing and querying notices need the notice right (Employee::BoardID > 0).
bool mayPublish(int boardId);

struct NoticeFacts {
    bool stored = false;
    bool isPublisher = false; // Me.ID == FromID
};
struct NoticeAccess {
    bool editable = true; // fields, OK and the attachment
    bool deleteShown = false;
};
// A notice is changed or deleted by its publisher only; a notice not stored yet has nothing to
// delete.
NoticeAccess noticeAccess(const NoticeFacts& facts);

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
