#pragma once

// The rules of a work report as the client applies them: period kinds, names and titles, the
// report's place in the lists. What the report window lets its user do and what a review must hold
// are the state rules both programs share (common/rules/ReportStateRules.h, included here). Plain
// functions; the windows only show what these say.

#include "client/core/queries/ResultTableModel.h"
#include "common/WorkRecords.h"
#include "common/rules/ReportStateRules.h"

#include <QDate>
#include <QList>
#include <QString>

namespace reports {

// TCBLog::TypeID.
enum Period { Day = 0, Week = 1, Month = 2, Year = 3, Quarter = 4 };

// Byte limits of the report's texts on the wire.
constexpr int TitleBytes = 100;
constexpr int ContentBytes = 900;
constexpr int SumUpBytes = 255;
constexpr int NextStepBytes = 255;
constexpr int ReTextBytes = 255;

// Period choices in the order the window offers them, with their kinds.
struct PeriodChoice {
    Period period;
    QString caption; // "日工作", ...
};
QList<PeriodChoice> periodChoices();
bool isPeriod(int typeId);
// "日工作报告", "周工作报告", "月工作报告", "年工作报告", "季工作报告"; empty for another value.
QString periodName(int typeId);
// The period names in TypeID order, as the query's period list offers them.
QStringList periodNames();

// The title a report of `period` dated `date` starts with: D-20060804, W-200631, M-200608,
// Q-200603, Y-2006. A week is named by its ISO week-year and week number, so the last days of
// December can be week 1 of the next year (2008-12-29 is W-200901) and the first days of January
// the last week of the year before (2006-01-01 is W-200552). Empty for an invalid date.
QString periodTitle(int period, const QDate& date);

// The node text of a report in the "工作报告" tree: "(bob)周报(周工作报告)2006-08-04".
QString nodeText(const TCBLogSub& s);
// Columns of the result list and one report's cells in them.
QList<ResultTableModel::Column> resultColumns();
std::vector<ResultTableModel::Cell> resultRow(const TCBLog& r);

// One report as a two-column sheet ("Excel" in the report window), columns A and B of rows 2 to 7:
// the caption of each part and its text (标题, 内容, 总结, 下一步计划, 领导意见), then one row
// with "领导评分:" + score and "领导:" + the leader.
struct SheetRow {
    QString a;
    QString b;
};
QList<SheetRow> reportSheet(const QString& title, const QString& content, const QString& sumUp,
                            const QString& nextStep, const QString& comment, const QString& score,
                            const QString& leader);

// Query criteria as the query window collects them.
struct QueryInput {
    bool useDates = false;
    QDate from, to;
    QString title, content, sumUp, nextStep, userName, departmentName;
    int period = -1; // -1: any
    int weekSeq = 0;
};
TCBLog queryFilter(const QueryInput& in);

} // namespace reports
