#pragma once

#include "server/core/config/ServerConfig.h"
#include "server/core/handlers/AckQueue.h"

#include <QString>
#include <atomic>
#include <functional>

class Database;
class Organisation;
class Logger;
class FtpCredentials;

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
    AckQueue acks; // acknowledged messages whose rows are still to be deleted
    QString dataDir;
    // Called from any thread when a request finds the database unreachable:
    // the server stops listening and the reconnection timer takes over.
    std::function<void()> databaseLost;
};
