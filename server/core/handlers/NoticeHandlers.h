#pragma once

class HandlerRegistry;

// The bulletin board: skSendBoardMsg, skDelBoard, skBoardInfo, and the login step for the
// current notices.
void registerNoticeHandlers(HandlerRegistry& registry);
