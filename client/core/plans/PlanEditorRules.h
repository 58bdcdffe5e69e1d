#pragma once

// What each control of the plan editor may do, decided from who is looking (publisher, assignee,
// leader and level) and where the plan stands (status, quality, links). One pure function: the
// editor only applies what it returns, and the record it sends is built here from what the user
// entered, so the window holds no rule of its own.

#include "common/WorkRecords.h"

#include <QDate>
#include <QString>

namespace plans {

// Who looks at which plan.
struct EditorSituation {
    int meId = 0;
    int meLevel = 0;
    int fromId = 0;
    int toId = 0;
    int status = 0;        // the plan's status
    int quality = 0;       // the plan's quality
    int chosenStatus = -1; // what the status list shows now (-1: still the plan's status)
    int pid = 0;
    int sid = 0;
    bool endDateSet = false;
    bool exportAvailable = false; // a spreadsheet writer is present
};

struct EditorControls {
    // Enabled (editable) controls.
    bool statusList = false;
    bool qualityList = false;
    bool selfEvaluation = false;
    bool planText = false;
    bool doText = false;
    bool checkText = false;
    bool actionText = false;
    bool comment = false;  // "领导意见"
    bool progress = false; // the progress box and its track bar
    bool allowedDays = false;
    bool attach = false; // "附件" shown and usable
    // Shown controls.
    bool ok = false;
    bool okIsCheck = false; // OK reads "检查": a check by someone other than the assignee
    bool remove = false;    // "删除"
    bool followUp = false;  // "发布子循环"
    bool parentLink = false;
    bool childLink = false;
    bool endDate = false; // "实际完成时间" and its box
    bool exportEnabled = false;

    bool operator==(const EditorControls&) const = default;
};

EditorControls editorControls(const EditorSituation& s);

// The caption of the OK button for these controls.
QString okCaption(const EditorControls& c);

// What the user entered in the editor.
struct EditorInput {
    int status = 0; // status list index
    int quality = 0;
    int selfEvaluation = 0;
    int priority = 0;
    double progress = 0;
    QString planText, doText, checkText, actionText, comment;
};

struct BuiltRecord {
    TCBPlan record{};
    QString error; // not empty: nothing may be sent, the user is told this
    bool ok() const { return error.isEmpty(); }
};

// The record OK sends: TypeID 2 (assignee's update, Quality -1), 3 (grading, Status -1) or 4
// (check with the plan's own status and quality). `plan` is the plan as received; `today` fills an
// unset completion date when the assignee reports the plan done.
BuiltRecord buildUpdate(const TCBPlan& plan, const EditorSituation& s, const EditorInput& in,
                        const QDate& today);

// A text too long for its record field: the message naming the field and its limit, or empty.
// Lengths are GBK bytes, as the record holds them.
QString tooLongMessage(const QString& caption, const QString& text, int maxBytes);
int gbkLength(const QString& text);

// ----- new plans -----
struct NewPlanInput {
    int meId = 0;
    QList<int> assignees;          // employee IDs, in the order chosen
    QList<QString> assigneeLogins; // their login names, same order
    QDateTime begin, due;
    QString allowedDays; // the box's text
    QString title, planText, doText, checkText, actionText;
    int priority = 0;
    QString trueFileName, fileName;
    int parentId = 0; // follow-up of this plan; 0 for none
};

struct BuiltPlans {
    QList<TCBPlan> records; // one per assignee, identical but for ToID and ToName
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Most assignees one assignment may have.
inline constexpr int MaxAssignees = 16;

BuiltPlans buildNewPlans(const NewPlanInput& in, const QDateTime& now);

} // namespace plans
