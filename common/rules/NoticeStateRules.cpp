/*
 * Computes notice permissions from three flags; the server's factsOf always marks the notice
 * stored, so deletion there depends only on being its publisher.
 */
#include "common/rules/NoticeStateRules.h"

namespace notices {

bool mayPublish(int boardId) {
    return boardId > 0;
}

NoticeAccess noticeAccess(const NoticeFacts& f) {
    NoticeAccess a;
    a.editable = f.mayPublish && (!f.stored || f.isPublisher);
    a.deleteShown = f.stored && f.isPublisher;
    return a;
}

NoticeFacts factsOf(const TCBBoardMSG& stored, int meId, int boardId) {
    return {true, stored.FromID == meId, mayPublish(boardId)};
}

} // namespace notices
