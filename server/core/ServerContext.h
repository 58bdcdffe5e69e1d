#pragma once

#include "server/core/config/ServerConfig.h"
#include "server/core/log/Logger.h"
#include "server/core/log/RepeatedLines.h"
#include "server/core/log/StorageHealth.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>

class Database;
class Organisation;
class FtpCredentials;
class AckQueue;
class RecentLogins;

struct ServerStats {
    std::atomic<int> connections{0}, online{0};
    std::atomic<quint64> received{0}, sent{0};
};

// Everything the server's parts share. Owned by ServerCore; the pointers stay valid for
// the life of the server.
struct ServerContext {
    TServerConfig config;
    Database* db = nullptr;
    Organisation* org = nullptr;
    Logger* log = nullptr;
    FtpCredentials* ftpCredentials = nullptr;
    ServerStats stats;
    // Acknowledged messages whose rows are still to be deleted; owned by whoever runs the
    // sessions (ServerCore, the test launcher). Kept behind a pointer so this shared header
    // stays below the handlers that use it.
    AckQueue* acks = nullptr;
    // Credentials recently accepted (memory only), owned like acks; null: every login is checked
    // in full.
    RecentLogins* recentLogins = nullptr;
    QString dataDir;
    // Of the stored attachments named (name → the account that stored it, 0 when unknown),
    // those the account may read (attachments::readableBy, filled in by whoever runs the
    // sessions). Called on the file service's helper threads. Null: only the uploader reads.
    std::function<QSet<QString>(int account, const QHash<QString, int>& uploaders)> readableAttachments;
    // Called from any thread when a request finds the database unreachable:
    // the server stops listening and the reconnection timer takes over.
    std::function<void()> databaseLost;
    // Lines that come in floods (time-outs, refused connections and requests, failed writes,
    // the file service's and the UDP responder's refusals), summarised into `log`. The session
    // server's timer flushes it.
    RepeatedLines repeatedLines{[this](const QString& line) {
        if (log) log->write(line);
    }};
    // Whether writes reach the database; the window's state line shows a failing one.
    StorageHealth storage{repeatedLines};
};
