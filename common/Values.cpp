/*
 * Maps the coded values of the records to their display texts and classifies presence texts. Every
 * text function looks its value up in a static table through pick, so an out-of-range code from a
 * peer yields an empty string rather than a read past the table. Presence tests compare against
 * the fixed state constants by text, so any custom status text counts as connected and shown
 * online.
 */
#include "common/Values.h"

namespace {

// Each count passed in must equal its table's length; e.g. the priority table has 3 entries, so a
// value of 3 or -1 gives an empty string.
QString pick(const char* const* texts, int count, int32_t value) {
    if (value < 0 || value >= count) return QString();
    return QString::fromUtf8(texts[value]);
}

} // namespace

QStringList presenceMenuTexts() {
    return {QString::fromUtf8(StateOnline),      QString::fromUtf8(StateBusy),
            QString::fromUtf8(StateBeRightBack), QString::fromUtf8(StateAway),
            QString::fromUtf8(StateOnPhone),     QString::fromUtf8(StateOutToLunch),
            QString::fromUtf8(StateInMeeting),   QString::fromUtf8(StateAppearOffline)};
}

bool isConnectedState(const QString& state) {
    return state != QString::fromUtf8(StateOffline);
}

bool isShownOnline(const QString& state) {
    return state != QString::fromUtf8(StateOffline) && state != QString::fromUtf8(StateAppearOffline);
}

QString planStatusText(int32_t status) {
    static const char* const texts[] = {"未处理", "正在处理", "已办理", "暂停"};
    return pick(texts, PlanStatusCount, status);
}

QString planTreeStatusText(int32_t status, int32_t quality) {
    // A done plan graded 1 or above gets its own text before the table is consulted; a quality of
    // 0 or the -1 keep value falls through to the table's done text.
    if (status == PlanDone) return QString::fromUtf8(quality >= 1 ? "已完成" : "已办理");
    static const char* const texts[] = {"未处理", "正处理", "已办理", "暂停"};
    return pick(texts, PlanStatusCount, status);
}

QString qualityText(int32_t quality) {
    static const char* const texts[] = {"质量待定",     "全面完成质量",       "标准完成",    "较好完成",
                                        "完成情况一般", "整体完成情况不理想", "完成情况较差"};
    return pick(texts, QualityCount, quality);
}

QString priorityText(int32_t priority) {
    static const char* const texts[] = {"普通", "较急", "紧急"};
    return pick(texts, PriorityCount, priority);
}

QString reportPeriodText(int32_t period) {
    static const char* const texts[] = {"日工作", "周工作", "月工作", "年工作", "季工作"};
    return pick(texts, ReportPeriodCount, period);
}

QString workVisibilityText(int32_t visibility) {
    static const char* const texts[] = {"公开", "个人", "本部门", "上级"};
    return pick(texts, WorkVisibilityCount, visibility);
}
