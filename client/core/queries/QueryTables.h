#pragma once

// The columns of the plan list and the two statistics lists, and how one answer row fills them.

#include "client/core/queries/ResultTableModel.h"
#include "common/QueryRecords.h"

#include <memory>

namespace queries {

// "开始时间", "部门", "对像", "标题", "优先级", "计划", "实施", "检查", "改进", "资料目录", "状态",
// "计划时间", "限办时间", "完成时间", "发布者", "进度", "自评", "质量"; each row's id is the plan's.
std::unique_ptr<ResultTableModel> makePlanTable();
void appendPlan(ResultTableModel& table, const TCBPlan& plan);

// "部门", "姓名", "未处理件数", "正处理件数", "已办理件数", "暂停件数", "合计件数".
std::unique_ptr<ResultTableModel> makeStatusTable();
void appendStatus(ResultTableModel& table, const TCBStatus& row);

// "部门", "姓名", the seven quality texts, "总件数" (the server's allCount).
std::unique_ptr<ResultTableModel> makeQualityTable();
void appendQuality(ResultTableModel& table, const TCBQuality& row);

// Plan list column numbers the windows refer to.
enum PlanColumn {
    PlanBegin = 0,
    PlanDept,
    PlanTo,
    PlanTitle,
    PlanPriority,
    PlanPlanText,
    PlanDoText,
    PlanCheckText,
    PlanActionText,
    PlanReText,
    PlanStatus,
    PlanPlanDate,
    PlanTheDay,
    PlanEndDate,
    PlanFrom,
    PlanProcess,
    PlanMyQuality,
    PlanQuality,
    PlanColumnCount
};
// The first count column of the statistics lists (after "部门" and "姓名").
inline constexpr int FirstCountColumn = 2;

} // namespace queries
