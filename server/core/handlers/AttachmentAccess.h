#pragma once

#include <QHash>
#include <QSet>
#include <QString>

struct ServerContext;

// Who may read a stored attachment: the account that stored it, and whoever may see an item
// (message, plan, report, diary entry, notice) that names it, by that item's own visibility
// rules (workrules). A link counts only when the account that saved the item could read the
// file itself — it stored it, or may read it through another item — so naming someone else's
// file in one's own item gives nobody anything; links the schema recorded for items saved
// before (AttachmentStore::kBackfilled) count on the item's visibility alone.
//
// Reads the database on the calling thread's connection (the file service's helpers) and the
// in-memory organisation. Anything that cannot be decided (the database failing) is refused.
namespace attachments {

// Of the stored names in `uploaders` (name → the account that stored the file, 0 when
// unknown), the ones `account` may read.
QSet<QString> readableBy(ServerContext& server, int account, const QHash<QString, int>& uploaders);

} // namespace attachments
