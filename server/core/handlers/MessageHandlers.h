#pragma once

#include "common/WorkRecords.h"

#include <QString>

class HandlerRegistry;
class RequestContext;
struct ServerContext;

// Messages and the bulletin board: skSendMsg, skDelMsg, skSendBoardMsg, skDelBoard, skBoardInfo,
// and the login steps for stored messages and current notices.
void registerMessageHandlers(HandlerRegistry& registry);

// Stores one outbox row for the record's toObj (server-made notifications of plans and reports).
// Runs on the calling thread's database connection. Returns false when the insert failed.
bool StoreNotification(ServerContext& server, const TCBMsg& message);

// Sends the account every stored message addressed to it, paced on its queue; stops when the
// account is offline. Returns the number of messages queued.
int DeliverMessages(ServerContext& server, int accountId);

// Deletes the rows of the acknowledgements queued so far, in one transaction on the calling
// thread's connection. Runs on the worker pool as acknowledgements come in, and once more when
// the server stops, after the pool.
void deleteAcknowledged(ServerContext& server);
