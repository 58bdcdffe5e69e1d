// A Server.ini as the server reads it (UTF-8, or GBK for files of older tools), then the one
// write the server makes to it (the reconnection interval) and a second read. Checks: the read
// never fails on a readable file, values keep their bounds, and the write changes the interval
// and nothing else the server reads.

#include "fuzz/FuzzTarget.h"
#include "server/core/config/ServerConfig.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

void checkBounds(const TServerConfig& c) {
    FUZZ_CHECK(c.Workers >= 1 && c.Workers <= kMaxWorkers);
    FUZZ_CHECK(c.PaceMs >= 0);
    FUZZ_CHECK(c.RequestsPerSecond >= 0 && c.RequestBurst >= 1 && c.MsgWaitingPerSender >= 0);
    FUZZ_CHECK(c.UserInfo.FtpQuotaMB >= 0 && c.UserInfo.FtpReserveMB >= 0);
}

bool sameExceptInterval(const TServerConfig& a, const TServerConfig& b) {
    return a.DBType == b.DBType && a.SQLServer.ServerName == b.SQLServer.ServerName &&
           a.SQLServer.DataBase == b.SQLServer.DataBase && a.SQLServer.PassWord == b.SQLServer.PassWord &&
           a.Oracle.DataSource == b.Oracle.DataSource && a.SQLite.FileName == b.SQLite.FileName &&
           a.PostgreSQL.Host == b.PostgreSQL.Host && a.PostgreSQL.Port == b.PostgreSQL.Port &&
           a.PostgreSQL.DataBase == b.PostgreSQL.DataBase && a.PostgreSQL.UserName == b.PostgreSQL.UserName &&
           a.PostgreSQL.PassWord == b.PostgreSQL.PassWord && a.ServerPort == b.ServerPort &&
           a.PaceMs == b.PaceMs && a.Workers == b.Workers && a.CloseExits == b.CloseExits &&
           a.RequestsPerSecond == b.RequestsPerSecond && a.RequestBurst == b.RequestBurst &&
           a.MsgWaitingPerSender == b.MsgWaitingPerSender && a.Url.UrlName == b.Url.UrlName &&
           a.UserInfo.ftpPath == b.UserInfo.ftpPath && a.UserInfo.FtpIP == b.UserInfo.FtpIP &&
           a.UserInfo.FtpPort == b.UserInfo.FtpPort && a.UserInfo.Username == b.UserInfo.Username &&
           a.UserInfo.Password == b.UserInfo.Password && a.UserInfo.ServerFtp == b.UserInfo.ServerFtp &&
           a.UserInfo.ClientFtp == b.UserInfo.ClientFtp && a.UserInfo.FtpQuotaMB == b.UserInfo.FtpQuotaMB &&
           a.UserInfo.FtpReserveMB == b.UserInfo.FtpReserveMB;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Server.ini"));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    TServerConfig first;
    QString error;
    FUZZ_CHECK(loadServerConfig(path, &first, &error));
    checkBounds(first);

    const int interval = first.Interval == 7 ? 9 : 7;
    FUZZ_CHECK(storeReconnectInterval(&first, interval));
    TServerConfig second;
    FUZZ_CHECK(loadServerConfig(path, &second, &error));
    checkBounds(second);
    FUZZ_CHECK(second.Interval == interval);
    FUZZ_CHECK(sameExceptInterval(first, second));
    return 0;
}
