#pragma once

// When the author of a work-diary entry may still change or delete it, one rule for both
// programs: the diary window shows what entryAccess allows, and the server judges every change
// and deletion against the entry as stored with the same function.

#include "common/WorkRecords.h"

#include <QDate>
#include <QDateTime>

namespace diary {

struct EntryFacts {
    bool stored = false;
    bool isAuthor = false;
    QDate entryDate;     // WorkDate
    QDateTime createdAt; // CreateDate
    QDateTime now;
};
struct EntryAccess {
    bool editable = true; // fields, OK
    bool deleteShown = false;
};
// The author may change or delete an entry while its date is at most 3 days back or it was
// created within the last day; others only read it.
EntryAccess entryAccess(const EntryFacts& facts);

// ----- the server's side: a request judged against the stored entry -----

// Account meId looking at the entry as stored, at `now`.
EntryFacts factsOf(const TCBWork& stored, int meId, const QDateTime& now);
// The author sends his entry again (skWork with its Workid).
bool mayChange(const EntryFacts& facts);
// The author deletes it (skDelWork).
bool mayDelete(const EntryFacts& facts);

} // namespace diary
