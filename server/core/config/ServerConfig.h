#pragma once

#include <QString>

// Settings read from Server.ini. Field names follow the keys of the file.

struct TSQLServerInfo {
    QString ServerName;
    QString DataBase;
    QString UserName; // empty selects integrated (Windows) security
    QString PassWord;
    QString Driver = QStringLiteral("ODBC Driver 18 for SQL Server"); // ODBC driver used to reach it
};

struct TORACLEInfo {
    QString Provider;
    QString DataSource; // key "Data Source"
    QString UserId;     // key "User Id"
    QString Password;
    QString Driver = QStringLiteral("Oracle"); // ODBC driver used to reach it
};

struct TMYSQLInfo {
    QString FileName; // data-link file describing the connection
};

struct TAccess {
    QString FileName;
    QString Driver = QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)");
};

struct TSQLiteInfo {
    QString FileName = QStringLiteral("velmora.db"); // relative paths are taken from the data folder
};

struct TPostgreSQLInfo {
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 5432;
    QString DataBase;
    QString UserName;
    QString PassWord;
};

struct TUrlInfo {
    QString UrlName;
};

struct TUserInfo {
    QString ftpPath;
    QString FtpIP;
    int FtpPort = 223;
    QString Username = QStringLiteral("hint");
    QString Password;       // no built-in value: the generated Server.ini carries it
    bool ServerFtp = true;  // "开" runs the file service
    bool ClientFtp = true;  // "开" lets clients use it
    int FtpQuotaMB = 1024;  // what one account may keep stored on the file service; 0 = no limit
    int FtpReserveMB = 512; // uploads are refused while less is free on its disk; 0 = none
};

enum class DbKind : int { SqlServer = 0, Oracle = 1, MySql = 2, Access = 3, SQLite = 4, PostgreSQL = 5 };

struct TServerConfig {
    int DBType = 0;
    TSQLServerInfo SQLServer;
    TORACLEInfo Oracle;
    TMYSQLInfo MySql;
    TAccess Access;
    TSQLiteInfo SQLite;
    TPostgreSQLInfo PostgreSQL;
    int Interval = 1; // [AutoConnect] minutes between reconnection attempts
    // [AutoConnect] IntervalSeconds: when above 0, the reconnection period in seconds instead of
    // Interval's minutes. Not in the window; for test harnesses that stop the database many times.
    int IntervalSeconds = 0;
    int ServerPort = 0;      // [ServerInfo] TCP and UDP port; 0 or less starts nothing
    int PaceMs = 30;         // [ServerInfo] pause after each record of a stream or fan-out, for clients
                             // that did not agree on full speed at login
    int Workers = 4;         // [ServerInfo] request worker threads
    bool CloseExits = false; // [ServerInfo] Close: "1" ends the program when the window is closed
    // [ServerInfo] the request budget of one account: requests that create or relay something
    // (messages, plans, reports, diary entries, notices, name changes) RequestsPerSecond on
    // average with bursts of RequestBurst (0: no limit). A Server.ini from before the budget
    // gives them as MsgRatePerSecond and MsgBurst, read when the new keys are missing.
    int RequestsPerSecond = 20;
    int RequestBurst = 40;
    // [ServerInfo] unacknowledged messages from one sender that may wait for any one recipient
    // (0: no limit).
    int MsgWaitingPerSender = 500;
    TUrlInfo Url;
    TUserInfo UserInfo;
    int Disp = 1; // [About] read, no effect

    QString iniPath; // the Server.ini in use
    QString dataDir; // folder of that Server.ini: Logs, FILES and the embedded database live here

    DbKind kind() const { return static_cast<DbKind>(DBType); }
};

// Reads a Server.ini (keys matched case-insensitively, UTF-8 with a GBK fallback).
// Missing keys keep their defaults. Returns false when the file cannot be read.
bool loadServerConfig(const QString& path, TServerConfig* config, QString* error = nullptr);
TServerConfig loadServerConfig(const QString& path);

// Writes one key back (used by the reconnection interval). Other lines are kept.
bool writeServerConfigValue(const QString& path, const QString& section, const QString& key,
                            const QString& value);

// Puts a new reconnection period into the settings and, when they came from a Server.ini,
// into [AutoConnect] Interval there. Returns false when the file could not be written (the
// settings still hold the new period).
bool storeReconnectInterval(TServerConfig* config, int minutes);

// The Server.ini a fresh installation starts with: embedded database, default port.
QByteArray defaultServerIni();
inline constexpr int kDefaultServerPort = 3627; // also what the client suggests
inline constexpr int kMaxWorkers = 64;          // upper bound of [ServerInfo] Workers

// Where the Server.ini in use lives: an explicit --config path, else beside the program,
// else the user's configuration folder (which is where a new one is written).
QString locateServerIni(const QString& explicitPath, bool* exists);
