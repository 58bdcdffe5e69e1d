/*
 * Each kind check accepts a closed range that starts at 0. displayNameProblem tests a name step by
 * step and returns the first problem's message, or an empty string when none applies.
 */
#include "server/core/rules/ValueRules.h"

#include "common/ShortString.h"

namespace valuerules {

bool isPlanStatus(int status) {
    return status >= 0 && status <= 3;
}

bool isPlanQuality(int quality) {
    return quality >= 0 && quality <= 6;
}

bool isPlanPriority(int priority) {
    return priority >= 0 && priority <= 2;
}

bool isReportPeriod(int typeId) {
    return typeId >= 0 && typeId <= 4;
}

bool isDiaryVisibility(int typeId) {
    return typeId >= 0 && typeId <= 4;
}

QString displayNameProblem(const QString& name) {
    if (name.trimmed().isEmpty()) return QStringLiteral("名称不能为空");
    // "鲍勃 " would read as "鲍勃" in every list.
    if (name.trimmed() != name) return QStringLiteral("名称前后不能有空白");
    for (const QChar c : name) {
        const QChar::Category k = c.category();
        if (k == QChar::Other_Control || k == QChar::Other_Format || k == QChar::Separator_Line ||
            k == QChar::Separator_Paragraph)
            return QStringLiteral("名称含有控制字符");
    }
    // The 40 limit is on the byte length of gbk::encode's output, not on the character count of
    // the QString.
    if (gbk::encode(name).size() > 40) return QStringLiteral("名称超过 40 字节");
    return QString();
}

} // namespace valuerules
