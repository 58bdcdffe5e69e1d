/*
 * Decides whether a work-diary entry may still be changed or deleted, with factsOf turning a
 * stored TCBWork into the facts that entryAccess, mayChange and mayDelete judge.
 */
#include "common/rules/DiaryStateRules.h"

#include "common/DateTime.h"

namespace diary {

EntryAccess entryAccess(const EntryFacts& f) {
    EntryAccess a;
    if (!f.stored) return a;
    if (!f.isAuthor) {
        a.editable = false;
        return a;
    }
    // Counted from today's midnight: the date by whole days, the creation by the clock.
    const QDateTime midnight(f.now.date(), QTime(0, 0));
    // Both ages must be exceeded to lock: at 15:00 on the 10th, a date of the 6th is 4 days back
    // and a creation at 22:00 on the 8th is 26 hours before today's midnight, so the entry is
    // locked; an invalid date or time never counts as old.
    const bool oldDate = f.entryDate.isValid() && f.entryDate.daysTo(f.now.date()) > 3;
    const bool oldEntry = f.createdAt.isValid() && f.createdAt.secsTo(midnight) > 24 * 3600;
    if (oldDate && oldEntry) {
        a.editable = false;
        return a;
    }
    a.deleteShown = true;
    return a;
}

EntryFacts factsOf(const TCBWork& stored, int meId, const QDateTime& now) {
    EntryFacts f;
    f.stored = true;
    f.isAuthor = stored.UserID == meId;
    f.entryDate = fromDayCount(stored.WorkDate).date();
    f.createdAt = fromDayCount(stored.CreateDate);
    f.now = now;
    return f;
}

bool mayChange(const EntryFacts& facts) {
    return facts.isAuthor && entryAccess(facts).editable;
}

bool mayDelete(const EntryFacts& facts) {
    return entryAccess(facts).deleteShown;
}

} // namespace diary
