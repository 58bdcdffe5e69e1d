#pragma once

// The rules of a work-diary entry as the client applies them: visibility kinds, the title a new
// entry starts with and its place in the lists. When its author may still change it is the state
// rule both programs share (common/rules/DiaryStateRules.h, included here).

#include "client/core/queries/ResultTableModel.h"
#include "common/WorkRecords.h"
#include "common/rules/DiaryStateRules.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace diary {

// TCBWork::TypeID: who may read the entry.
enum Visibility { Public = 0, Personal = 1, Department = 2, Superior = 3 };

constexpr int TitleBytes = 100;
constexpr int ContentBytes = 1000;
constexpr int RemarkBytes = 255;

struct VisibilityChoice {
    Visibility kind;
    QString caption; // "公开", "个人", "本部门", "上级"
};
QList<VisibilityChoice> visibilityChoices();
QString visibilityName(int typeId);

// "D-" and the date as yyyymmdd.
QString newTitle(const QDate& date);

// "标题 2006-08-02 星期三".
QString nodeText(const TCBWorkSub& s);
QList<ResultTableModel::Column> resultColumns();
std::vector<ResultTableModel::Cell> resultRow(const TCBWork& w);

struct QueryInput {
    bool useDates = false;
    QDate from, to;
    QString title, content, remark, userName;
};
TCBWork queryFilter(const QueryInput& in);

} // namespace diary
