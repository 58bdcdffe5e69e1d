#pragma once

// Who may publish, change and delete a bulletin-board notice, one rule for both programs: the
// notice window shows what noticeAccess allows, and the server judges every notice it is sent
// and every deletion against the notice as stored with the same function.

#include "common/WorkRecords.h"

namespace notices {

// Publishing and querying notices need the notice right (Employee::BoardID > 0).
bool mayPublish(int boardId);

struct NoticeFacts {
    bool stored = false;
    bool isPublisher = false; // Me.ID == FromID
    bool mayPublish = true;   // the reader holds the notice right
};
struct NoticeAccess {
    bool editable = true; // fields, OK and the attachment
    bool deleteShown = false;
};
// A notice is written by someone with the notice right and changed by its publisher only while
// he holds that right; its publisher deletes it. A notice not stored yet has nothing to delete.
NoticeAccess noticeAccess(const NoticeFacts& facts);

// ----- the server's side: a request judged against the stored notice -----

// Account meId, holding notice right boardId, looking at the notice as stored.
NoticeFacts factsOf(const TCBBoardMSG& stored, int meId, int boardId);

} // namespace notices
