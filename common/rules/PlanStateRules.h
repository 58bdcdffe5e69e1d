#pragma once

// What each party may do to a plan in the state it is in, one table for both programs. The
// editor shows what editorControls allows and sends what buildUpdate builds; the server judges
// every update and deletion against the plan as stored with the same function (judgeUpdate,
// mayDelete), so whatever the editor would not offer in a state is refused there too. Pure
// functions over plain values: who looks (me, level, publisher, assignee) and where the plan
// stands (status, quality, the status chosen now, links).

#include "common/WorkRecords.h"

#include <QDate>
#include <QString>

#include <initializer_list>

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

// The most days a plan may be given ("限办天数"), and so the highest progress figure.
inline constexpr int MaxAllowedDays = 36500;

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
// The message of the first of these fields that is too long, or empty.
struct TextLimit {
    const char* caption;
    const QString* text;
    int maxBytes;
};
QString firstTooLong(std::initializer_list<TextLimit> fields);

// ----- the server's side: a request judged against the stored plan -----

// Account meId of level meLevel looking at the plan as stored.
EditorSituation situationOf(const TCBPlan& stored, int meId, int meLevel);

struct UpdateJudgement {
    QString refusal; // empty: accepted; otherwise why not, in a few words for the log
    TCBPlan row{};   // accepted: the stored plan with the changes the request may make
    bool accepted() const { return refusal.isEmpty(); }
};

// An update request (TypeID 2 result, 3 grading, 4 check) from account meId of level meLevel,
// judged against the plan as stored. Accepted exactly when the editor offers that kind of update
// to this account in this state and the values are ones its controls can hold; the row then
// carries the fields the account's controls let it change and the stored value of every other
// one (a result report also sets Quality back to 0: the plan was not graded yet). Who the
// account is to the assignee (the scope of a leader) is the server's own check besides this.
UpdateJudgement judgeUpdate(const TCBPlan& stored, int meId, int meLevel, const TCBPlan& request);

// Deletion: the publisher's, while the plan is untouched (status 0, not graded).
bool mayDelete(const EditorSituation& s);
// A follow-up plan ("发布子循环") below this one: once it is done and graded, by its publisher (by
// anyone who sees it when it is a plan of one's own).
bool mayFollowUp(const EditorSituation& s);

} // namespace plans
