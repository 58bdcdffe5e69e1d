#pragma once

// Coded values of the records and the texts the programs show for them.

#include <QString>
#include <QStringList>

#include <cstdint>

// Protocol version; a login with another version is refused with VersionMismatchText.
inline constexpr int32_t Ver = 16;
inline constexpr const char* VersionMismatchText = "你的客户端跟服务器版本不一样 下载安装最新版程序！";

// Presence texts (Employee.State, TCBStateChanged.State); any other text is online with a custom status.
inline constexpr const char* StateOnline = "联机";
inline constexpr const char* StateBusy = "忙碌";
inline constexpr const char* StateBeRightBack = "马上回来";
inline constexpr const char* StateAway = "离开";
inline constexpr const char* StateOnPhone = "接听电话";
inline constexpr const char* StateOutToLunch = "外出就餐";
inline constexpr const char* StateInMeeting = "参加会议";
inline constexpr const char* StateAppearOffline = "显示为脱机";
inline constexpr const char* StateOffline = "断开"; // no session; set by the server only
inline constexpr int StateMaxBytes = 20;

// The fixed entries of the client's state menu, in menu order.
QStringList presenceMenuTexts();
// Server view: every state except "断开" has a session and receives fan-outs.
bool isConnectedState(const QString& state);
// Client view: "断开" and "显示为脱机" are drawn offline, everything else online.
bool isShownOnline(const QString& state);

// Plan status (TCBPlan.Status).
enum PlanStatus : int32_t {
    PlanUnprocessed = 0,
    PlanProcessing = 1,
    PlanDone = 2,
    PlanPaused = 3,
};
inline constexpr int PlanStatusCount = 4;
// Text in the plan window and the lists; empty for an unknown value.
QString planStatusText(int32_t status);
// Text on the client's plan tree: "正处理" for 1, "已完成" for a done plan graded 1 or above.
QString planTreeStatusText(int32_t status, int32_t quality);

// Quality (TCBPlan.Quality, MyQuality): 0 ungraded, 1..6 grades.
inline constexpr int32_t QualityUngraded = 0;
inline constexpr int QualityCount = 7;
QString qualityText(int32_t quality);

// Priority (TCBPlan.priority).
enum PlanPriority : int32_t { PriorityNormal = 0, PriorityUrgent = 1, PriorityCritical = 2 };
inline constexpr int PriorityCount = 3;
QString priorityText(int32_t priority);

// Update kind (TCBPlan.TypeID in skUpdatePlan).
enum PlanUpdateKind : int32_t { PlanUpdateReport = 2, PlanUpdateAssess = 3, PlanUpdateCheck = 4 };
// A -1 in Status or Quality of an update leaves the stored field unchanged.
inline constexpr int32_t KeepValue = -1;

// Report period (TCBLog.TypeID, TCBLogSub.TypeID). Year is 3 and quarter 4.
enum ReportPeriod : int32_t {
    PeriodDay = 0,
    PeriodWeek = 1,
    PeriodMonth = 2,
    PeriodYear = 3,
    PeriodQuarter = 4,
};
inline constexpr int ReportPeriodCount = 5;
// "日工作", "周工作", "月工作", "年工作", "季工作".
QString reportPeriodText(int32_t period);

// Diary visibility (TCBWork.TypeID, TCBWorkSub.TypeID).
enum WorkVisibility : int32_t {
    WorkPublic = 0,
    WorkPersonal = 1,
    WorkOwnDept = 2,
    WorkSuperiors = 3,
};
inline constexpr int WorkVisibilityCount = 4;
QString workVisibilityText(int32_t visibility);

// Message addressing (TCBMsg.TypeID from a client); the server's own notices are stored with -1.
enum MsgAddressing : int32_t {
    MsgServerNotice = -1,
    MsgToEveryone = 0,
    MsgToAccount = 1,
    MsgToDept = 3,
};
inline constexpr int MaxMsgRecipients = 16;

// TCBDelMsg.TypeID.
enum DelMsgKind : int32_t { DelAllMessages = 0, DelOneMessage = 1 };

// Employee.LevelID.
enum Level : int32_t { LevelNone = 0, LevelOwnDept = 1, LevelDeptAndBelow = 2, LevelEverything = 3 };
// Employee.SendID: above 0 may send messages, 3 may send to everyone.
inline constexpr int32_t SendToEveryone = 3;
