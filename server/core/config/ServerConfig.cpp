/*
 * Reads Server.ini into a TServerConfig, writes single keys back, and finds which Server.ini to
 * use. Loading decodes the raw bytes, parses them into a map of lower-cased sections and keys, and
 * lets a small Reader copy each known key into the settings, keeping defaults where a key is
 * missing or a number does not parse; the loaded values are then clamped to their ranges. Writing
 * works on the file's lines rather than on that map, so untouched lines, comments and their order
 * survive, and the result replaces the file through QSaveFile.
 */
#include "server/core/config/ServerConfig.h"

#include "server/core/platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Section -> key -> value, both names lower-cased.
using IniMap = QHash<QString, QHash<QString, QString>>;

QString decodeIni(const QByteArray& raw) {
    QByteArray bytes = raw;
    // A UTF-8 byte order mark is dropped so it does not become part of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Stateless decoding flags any invalid sequence, which sends the whole file to the fallbacks
    // instead of mixing decodings.
    if (!utf8.hasError()) return text;
    // Files written by older tools are in the local ANSI code page.
    QStringDecoder gbk("GBK");
    if (gbk.isValid()) return gbk.decode(bytes);
    // Latin-1 maps every byte, so this last fallback, used only without a GBK decoder, cannot
    // fail.
    return QString::fromLatin1(bytes);
}

IniMap parseIni(const QString& text) {
    IniMap map;
    QString section;
    const auto lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Trimming also removes the carriage return of CRLF line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines without '=' or with nothing before it are skipped; keys before any section header
        // go under the empty section name.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        // Only the first occurrence of a key in a section counts; later duplicates are ignored.
        if (!map[section].contains(key)) map[section].insert(key, line.mid(eq + 1).trimmed());
    }
    return map;
}

// Each getter writes its out value only when the key exists, so a missing key leaves the default
// of TServerConfig in place.
struct Reader {
    const IniMap& map;
    bool has(const char* section, const char* key) const {
        auto s = map.constFind(QString::fromUtf8(section).toLower());
        return s != map.constEnd() && s->contains(QString::fromUtf8(key).toLower());
    }
    void str(const char* section, const char* key, QString& out) const {
        if (has(section, key))
            out = map.value(QString::fromUtf8(section).toLower()).value(QString::fromUtf8(key).toLower());
    }
    void num(const char* section, const char* key, int& out) const {
        if (!has(section, key)) return;
        bool ok = false;
        const int v = map.value(QString::fromUtf8(section).toLower())
                          .value(QString::fromUtf8(key).toLower())
                          .toInt(&ok);
        // A value that is not an integer, such as "abc", keeps the previous value instead of
        // becoming 0.
        if (ok) out = v;
    }
    void flag(const char* section, const char* key, bool& out) const {
        // Any present value other than that exact literal clears the flag, an empty value
        // included.
        if (has(section, key))
            out = map.value(QString::fromUtf8(section).toLower()).value(QString::fromUtf8(key).toLower()) ==
                  QStringLiteral("开");
    }
};

} // namespace

bool loadServerConfig(const QString& path, TServerConfig* config, QString* error) {
    *config = TServerConfig{};
    config->iniPath = QFileInfo(path).absoluteFilePath();
    config->dataDir = QFileInfo(path).absolutePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const IniMap map = parseIni(decodeIni(file.readAll()));
    const Reader r{map};
    TServerConfig& c = *config;
    r.num("DATABASE SERVER", "DBType", c.DBType);
    r.str("SQL Server", "ServerName", c.SQLServer.ServerName);
    r.str("SQL Server", "DataBase", c.SQLServer.DataBase);
    r.str("SQL Server", "UserName", c.SQLServer.UserName);
    r.str("SQL Server", "PassWord", c.SQLServer.PassWord);
    r.str("SQL Server", "Driver", c.SQLServer.Driver);
    r.str("ORACLE", "Provider", c.Oracle.Provider);
    r.str("ORACLE", "Data Source", c.Oracle.DataSource);
    r.str("ORACLE", "User Id", c.Oracle.UserId);
    r.str("ORACLE", "Password", c.Oracle.Password);
    r.str("ORACLE", "Driver", c.Oracle.Driver);
    r.str("MYSQL", "FileName", c.MySql.FileName);
    r.str("Access", "FileName", c.Access.FileName);
    r.str("Access", "Driver", c.Access.Driver);
    r.str("SQLite", "FileName", c.SQLite.FileName);
    r.str("PostgreSQL", "Host", c.PostgreSQL.Host);
    r.num("PostgreSQL", "Port", c.PostgreSQL.Port);
    r.str("PostgreSQL", "DataBase", c.PostgreSQL.DataBase);
    r.str("PostgreSQL", "UserName", c.PostgreSQL.UserName);
    r.str("PostgreSQL", "PassWord", c.PostgreSQL.PassWord);
    r.num("AutoConnect", "Interval", c.Interval);
    r.num("AutoConnect", "IntervalSeconds", c.IntervalSeconds);
    c.IntervalSeconds = qBound(0, c.IntervalSeconds, 24 * 3600);
    r.num("ServerInfo", "ServerPort", c.ServerPort);
    r.num("ServerInfo", "PaceMs", c.PaceMs);
    r.num("ServerInfo", "Workers", c.Workers);
    // The old keys are read first and the new ones after, so a present RequestsPerSecond or
    // RequestBurst overwrites them and the old keys count only when the new ones are missing.
    r.num("ServerInfo", "MsgRatePerSecond", c.RequestsPerSecond); // the keys before the budget
    r.num("ServerInfo", "MsgBurst", c.RequestBurst);
    r.num("ServerInfo", "RequestsPerSecond", c.RequestsPerSecond);
    r.num("ServerInfo", "RequestBurst", c.RequestBurst);
    r.num("ServerInfo", "MsgWaitingPerSender", c.MsgWaitingPerSender);
    c.RequestsPerSecond = std::max(0, c.RequestsPerSecond);
    // A burst below 1 is raised to 1, while a rate of 0 is kept and means no limit.
    c.RequestBurst = std::max(1, c.RequestBurst);
    c.MsgWaitingPerSender = std::max(0, c.MsgWaitingPerSender);
    // Close is read as a number seeded with the current flag: only 1 turns it on, any other number
    // turns it off, and a non-number keeps the default.
    int close = c.CloseExits ? 1 : 0;
    r.num("ServerInfo", "Close", close);
    c.CloseExits = close == 1;
    r.str("Url", "UrlName", c.Url.UrlName);
    r.str("UserInfo", "ftpPath", c.UserInfo.ftpPath);
    r.str("UserInfo", "FtpIP", c.UserInfo.FtpIP);
    r.num("UserInfo", "FtpPort", c.UserInfo.FtpPort);
    r.str("UserInfo", "Username", c.UserInfo.Username);
    r.str("UserInfo", "Password", c.UserInfo.Password);
    r.flag("UserInfo", "ServerFtp", c.UserInfo.ServerFtp);
    r.flag("UserInfo", "ClientFtp", c.UserInfo.ClientFtp);
    r.num("UserInfo", "FtpQuotaMB", c.UserInfo.FtpQuotaMB);
    r.num("UserInfo", "FtpReserveMB", c.UserInfo.FtpReserveMB);
    r.num("About", "Disp", c.Disp);
    if (c.PaceMs < 0) c.PaceMs = 0;
    c.UserInfo.FtpQuotaMB = std::max(0, c.UserInfo.FtpQuotaMB);
    c.UserInfo.FtpReserveMB = std::max(0, c.UserInfo.FtpReserveMB);
    // Each worker is a thread with its own database connection; a typo must not exhaust either.
    c.Workers = qBound(1, c.Workers, kMaxWorkers);
    return true;
}

TServerConfig loadServerConfig(const QString& path) {
    TServerConfig config;
    // The read error is dropped: an unreadable file yields the default settings.
    loadServerConfig(path, &config);
    return config;
}

bool writeServerConfigValue(const QString& path, const QString& section, const QString& key,
                            const QString& value) {
    QString text;
    {
        QFile in(path);
        // A missing or unreadable file leaves text empty; its single empty line is removed below,
        // so the key ends up appended under a new section.
        if (in.open(QIODevice::ReadOnly)) text = decodeIni(in.readAll());
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    // The final newline yields an empty last element; removing it keeps each write from adding
    // another blank line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // Line ends are written as LF; a carriage return inside a line is part of its value.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    int sectionLine = -1;
    int insertAt = -1;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            // Only the first section with the matching name is searched; the next header ends the
            // search.
            if (sectionLine >= 0) break; // left our section without finding the key
            if (t.mid(1, t.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0) {
                sectionLine = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionLine < 0) continue;
        // insertAt follows the section's last non-empty line, so a new key goes after its content
        // and before the blank lines that separate it from the next section.
        if (!t.isEmpty()) insertAt = i + 1;
        const int eq = t.indexOf(QLatin1Char('='));
        if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            // The line is rebuilt from the trimmed key and the new value, dropping its indentation
            // and the spaces around '='.
            lines[i] = t.left(eq).trimmed() + QLatin1Char('=') + value;
            done = true;
        }
    }
    if (!done) {
        if (sectionLine < 0) {
            // The leading empty string leaves a blank line before the new section header.
            lines << QString() << QLatin1Char('[') + section + QLatin1Char(']')
                  << key + QLatin1Char('=') + value;
        } else {
            lines.insert(insertAt, key + QLatin1Char('=') + value);
        }
    }
    // A new file holds passwords: made this user's only first; the save keeps its mode.
    if (!QFileInfo::exists(path)) platform::makePrivateFile(path);
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
    // leaves the old file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const QString joined = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Always written as UTF-8, so a file read through the GBK fallback is converted on its first
    // write.
    out.write(joined.toUtf8());
    return out.commit();
}

bool storeReconnectInterval(TServerConfig* config, int minutes) {
    config->Interval = minutes;
    // Settings not loaded from a file have nothing to write back; the new value is already in
    // memory.
    if (config->iniPath.isEmpty()) return true;
    return writeServerConfigValue(config->iniPath, QStringLiteral("AutoConnect"), QStringLiteral("Interval"),
                                  QString::number(minutes));
}

QByteArray defaultServerIni() {
    QFile f(QStringLiteral(":/config/Server.ini.default"));
    // An empty array when the resource cannot be opened.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

QString locateServerIni(const QString& explicitPath, bool* exists) {
    // An explicit path is returned even when no file is there; exists tells the caller.
    if (!explicitPath.isEmpty()) {
        const QString abs = QFileInfo(explicitPath).absoluteFilePath();
        if (exists) *exists = QFileInfo::exists(abs);
        return abs;
    }
    const QString besideProgram =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Server.ini"));
    if (QFileInfo::exists(besideProgram)) {
        if (exists) *exists = true;
        return besideProgram;
    }
    QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (configDir.isEmpty()) configDir = QDir::home().filePath(QStringLiteral(".config/velmora"));
    const QString inConfig = QDir(configDir).filePath(QStringLiteral("Server.ini"));
    if (exists) *exists = QFileInfo::exists(inConfig);
    // The path in the configuration folder is returned whether or not the file exists, as the
    // place to create one.
    return inConfig;
}
