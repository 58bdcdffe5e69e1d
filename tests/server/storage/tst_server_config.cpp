// Server.ini reading and writing, connection settings of every database kind, the data-link
// file, the CSV reader and the log file name.
#include "server/core/config/ServerConfig.h"
#include "server/core/log/Logger.h"
#include "server/core/org/OrgImport.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Backends.h"
#include "server/core/storage/Database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

// Every test writes its files into the one temporary folder m_dir, which lives as long as the test
// object, so data rows that reuse a file name overwrite the file the previous row left there.
class TestServerConfig : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Opens the file for writing, which truncates any earlier content, puts the bytes in and
    // returns the full path; the result of open is not checked, so the path is returned either
    // way.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private slots:
    // A file holding only a comment still loads successfully, and every field then keeps its
    // default value; dataDir is taken from the folder the ini lives in, and a path with no file
    // behind it makes loadServerConfig return false.
    void defaultsWhenKeysAreMissing() {
        TServerConfig c;
        QVERIFY(loadServerConfig(write("empty.ini", "; nothing\n"), &c));
        QCOMPARE(c.DBType, 0);
        QCOMPARE(c.Interval, 1);
        QCOMPARE(c.IntervalSeconds, 0); // the minutes rule unless a harness sets seconds
        QCOMPARE(c.ServerPort, 0);
        QCOMPARE(c.UserInfo.FtpPort, 223);
        QCOMPARE(c.UserInfo.Username, QStringLiteral("hint"));
        QVERIFY(c.UserInfo.ServerFtp);
        QVERIFY(c.UserInfo.ClientFtp);
        QCOMPARE(c.Disp, 1);
        QCOMPARE(c.SQLite.FileName, QStringLiteral("velmora.db"));
        QCOMPARE(c.PaceMs, 30);
        QVERIFY(!c.CloseExits);
        QCOMPARE(c.dataDir, m_dir.path());
        QVERIFY(!loadServerConfig(m_dir.filePath("missing.ini"), &c));
    }

    // Section and key names match whatever their case, and spaces around '=' are dropped: "dbtype
    // = 1" sets DBType, "close=1" sets CloseExits, and "关" turns ServerFtp off.
    void keysAreCaseInsensitive() {
        TServerConfig c;
        QVERIFY(
            loadServerConfig(write("case.ini", "[database server]\ndbtype = 1\n[oracle]\nDATA SOURCE=orcl\n"
                                               "user id=scott\n[SERVERINFO]\nserverport=9000\nclose=1\n"
                                               "[userinfo]\nSERVERFTP=关\nftpport=x\n"),
                             &c));
        QCOMPARE(c.DBType, 1);
        QCOMPARE(c.Oracle.DataSource, QStringLiteral("orcl"));
        QCOMPARE(c.Oracle.UserId, QStringLiteral("scott"));
        QCOMPARE(c.ServerPort, 9000);
        QVERIFY(c.CloseExits);
        QVERIFY(!c.UserInfo.ServerFtp);
        QCOMPARE(c.UserInfo.FtpPort, 223); // not a number: the default stays
    }

    // Workers is clamped into the range 1 to kMaxWorkers: 0 and -3 both become 1, 8 is kept as it
    // is, and 100000 is cut down to kMaxWorkers.
    void workerCountIsBounded_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("workers");
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("negative") << "-3" << 1;
        QTest::newRow("usual") << "8" << 8;
        QTest::newRow("absurd") << "100000" << kMaxWorkers;
    }
    void workerCountIsBounded() {
        QFETCH(QString, value);
        QFETCH(int, workers);
        TServerConfig c;
        QVERIFY(
            loadServerConfig(write("workers.ini", ("[ServerInfo]\nWorkers=" + value + "\n").toUtf8()), &c));
        QCOMPARE(c.Workers, workers);
    }

    // The request budget: its own keys, else the message keys a Server.ini from before holds.
    void requestBudgetKeys_data() {
        // Without any keys the budget is 20 per second with a burst of 40. The older Msg keys are
        // used only when the newer keys are absent, and RequestsPerSecond wins over
        // MsgRatePerSecond. A rate of 0 switches the budget off and leaves the burst at its
        // default. A rate of -4 is raised to 0, and a burst of 0 is raised to 1.
        QTest::addColumn<QByteArray>("serverInfo");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("burst");
        QTest::newRow("missing") << QByteArray() << 20 << 40;
        QTest::newRow("earlier keys") << QByteArray("MsgRatePerSecond=5\nMsgBurst=9\n") << 5 << 9;
        QTest::newRow("new keys win")
            << QByteArray("MsgRatePerSecond=5\nRequestsPerSecond=7\nRequestBurst=11\n") << 7 << 11;
        QTest::newRow("off") << QByteArray("RequestsPerSecond=0\n") << 0 << 40;
        QTest::newRow("out of range") << QByteArray("RequestsPerSecond=-4\nRequestBurst=0\n") << 0 << 1;
    }
    void requestBudgetKeys() {
        QFETCH(QByteArray, serverInfo);
        QFETCH(int, rate);
        QFETCH(int, burst);
        TServerConfig c;
        // An empty row leaves only the "[ServerInfo]" header in the file, which gives the
        // "missing" case.
        QVERIFY(loadServerConfig(write("budget.ini", "[ServerInfo]\n" + serverInfo), &c));
        QCOMPARE(c.RequestsPerSecond, rate);
        QCOMPARE(c.RequestBurst, burst);
    }

    // The text is encoded as GBK, and the bytes are checked to differ from its UTF-8 form, so
    // loading must detect the encoding rather than pass through by chance; "开" reads as on and "关"
    // as off.
    void gbkFileIsRead() {
        const QString text =
            QStringLiteral("[Url]\nUrlName=http://内网/公告\n[UserInfo]\nServerFtp=开\nClientFtp=关\n"
                           "Password=密码qelmar\n");
        QStringEncoder gbk("GBK");
        const QByteArray bytes = gbk.encode(text);
        QVERIFY(bytes != text.toUtf8());
        TServerConfig c;
        QVERIFY(loadServerConfig(write("gbk.ini", bytes), &c));
        QCOMPARE(c.Url.UrlName, QStringLiteral("http://内网/公告"));
        QVERIFY(c.UserInfo.ServerFtp);
        QVERIFY(!c.UserInfo.ClientFtp);
        QCOMPARE(c.UserInfo.Password, QStringLiteral("密码qelmar"));
    }

    // defaultServerIni holds the bytes written for a missing Server.ini: it selects the embedded
    // SQLite database on kDefaultServerPort, with username hint, password qelmar and the file
    // service on.
    void generatedIniSelectsEmbeddedDatabase() {
        const QByteArray ini = defaultServerIni();
        QVERIFY(!ini.isEmpty());
        TServerConfig c;
        QVERIFY(loadServerConfig(write("default.ini", ini), &c));
        QCOMPARE(c.kind(), DbKind::SQLite);
        QCOMPARE(c.ServerPort, kDefaultServerPort);
        QCOMPARE(c.UserInfo.Username, QStringLiteral("hint"));
        QCOMPARE(c.UserInfo.Password, QStringLiteral("qelmar"));
        QVERIFY(c.UserInfo.ServerFtp);
    }

    // The writer finds "autoconnect"/"interval" whatever their case and replaces the existing
    // Interval line instead of adding a second one. It appends the missing ServerInfo section, and
    // keeps the leading comment and the other values in place.
    void writingOneValueKeepsTheRest() {
        const QString path = write("w.ini", "; comment\n[AutoConnect]\nInterval=1\n\n[Url]\nUrlName=中文\n");
        QVERIFY(writeServerConfigValue(path, "autoconnect", "interval", "15"));
        QVERIFY(writeServerConfigValue(path, "ServerInfo", "Close", "1")); // new section
        TServerConfig c;
        QVERIFY(loadServerConfig(path, &c));
        QCOMPARE(c.Interval, 15);
        QCOMPARE(c.Url.UrlName, QStringLiteral("中文"));
        QVERIFY(c.CloseExits);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.startsWith(QStringLiteral("; comment\n")));
        QCOMPARE(text.count(QStringLiteral("Interval")), 1);
    }

    // Kinds 0, 1, 3, 4 and 5 are SQL Server, Oracle, Access, SQLite and PostgreSQL. ODBC values
    // are wrapped in braces, with a '}' inside doubled, so "p;w}d" becomes "{p;w}}d}" and its ';'
    // cannot start a new key. An empty SQL Server user switches to Trusted_Connection and leaves
    // out UID and PWD.
    void connectionSettingsPerKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("sql server login")
            << 0 << "sa"
            << "QODBC" << QStringList{"SERVER={db1};", "DATABASE={office};", "UID={sa};", "PWD={p;w}}d};"}
            << QStringList{"Trusted_Connection"};
        QTest::newRow("sql server integrated")
            << 0 << ""
            << "QODBC" << QStringList{"SERVER={db1};", "Trusted_Connection=yes;"}
            << QStringList{"UID=", "PWD="};
        QTest::newRow("oracle") << 1 << ""
                                << "QODBC" << QStringList{"DBQ={orcl};", "UID={scott};", "PWD={tiger};"}
                                << QStringList{};
        QTest::newRow("access") << 3 << ""
                                << "QODBC" << QStringList{"DBQ={", "office.mdb}"} << QStringList{};
        QTest::newRow("sqlite") << 4 << ""
                                << "QSQLITE" << QStringList{"velmora.db"} << QStringList{};
        QTest::newRow("postgresql") << 5 << ""
                                    << "QPSQL" << QStringList{"office"} << QStringList{};
    }
    void connectionSettingsPerKind() {
        QFETCH(int, kind);
        QFETCH(QString, user);
        QFETCH(QString, driver);
        QFETCH(QStringList, contains);
        QFETCH(QStringList, absent);
        // The fields of every kind are filled at once, so each row also checks that only the
        // selected kind's values reach the connection text.
        TServerConfig c;
        c.dataDir = m_dir.path();
        c.DBType = kind;
        c.SQLServer.ServerName = "db1";
        c.SQLServer.DataBase = "office";
        c.SQLServer.UserName = user;
        c.SQLServer.PassWord = "p;w}d"; // a value cannot add keys to the connection text
        c.Oracle.DataSource = "orcl";
        c.Oracle.UserId = "scott";
        c.Oracle.Password = "tiger";
        c.Access.FileName = "office.mdb";
        c.PostgreSQL.DataBase = "office";
        c.PostgreSQL.PassWord = "pgsecret";
        ConnectionSettings s;
        QString error;
        QVERIFY2(buildConnectionSettings(c, &s, &error), qPrintable(error));
        QCOMPARE(s.driver, driver);
        for (const QString& part : contains)
            QVERIFY2(s.databaseName.contains(part), qPrintable(part));
        for (const QString& part : absent)
            QVERIFY2(!s.databaseName.contains(part), qPrintable(part));
        // The loggable description never holds a password.
        const QString described = s.describe();
        for (const char* secret : {"p;w", "tiger", "pgsecret"})
            QVERIFY2(!described.contains(QLatin1String(secret)), qPrintable(described));
        // For Access the path is cut out of the braces, for example "DBQ={/tmp/x/office.mdb}"
        // gives "/tmp/x/office.mdb". For SQLite, databaseName holds the plain path. In both cases
        // the relative file name must come out as an absolute path.
        if (kind == 3 || kind == 4)
            QVERIFY(QFileInfo(s.databaseName.section('{', -1).section('}', 0, 0)).isAbsolute() ||
                    QFileInfo(s.databaseName).isAbsolute());
        // PostgreSQL keeps its password in a separate field rather than in the connection text,
        // and when no port is set it uses 5432.
        if (kind == 5) {
            QCOMPARE(s.password, QStringLiteral("pgsecret"));
            QCOMPARE(s.port, 5432);
        }
    }

    // The first row is a UTF-16 file starting with the FF FE mark, whose settings sit in quoted
    // ODBC Extended Properties. The second row uses the MySQL provider's own keys: it has no port,
    // which reads as 0, and a single-quoted password that keeps its ';'.
    void dataLinkFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected"); // host, port, database, user, password
        const QString odbc = QStringLiteral(
            "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
            "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"DRIVER={MySQL ODBC 3.51 "
            "Driver};SERVER=db.local;DATABASE=office;UID=root;PWD=se;cret;PORT=3307;OPTION=3\"\r\n");
        QByteArray utf16("\xFF\xFE", 2);
        utf16 += QByteArray(reinterpret_cast<const char*>(odbc.utf16()), odbc.size() * 2);
        // "se;cret" is cut at the ';' the way the provider reads it.
        QTest::newRow("odbc utf-16") << utf16 << QStringList{"db.local", "3307", "office", "root", "se"};
        QTest::newRow("mysql provider")
            << QByteArray("[oledb]\nProvider=MySQLProv;Location=10.1.1.1;Data Source=office;User Id=app;"
                          "Password='a;b';\n")
            << QStringList{"10.1.1.1", "0", "office", "app", "a;b"};
    }
    // For a file that does not exist, the parser returns false and always fills in an error text.
    void dataLinkFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        DataLinkInfo info;
        QString error;
        QVERIFY2(parseDataLinkFile(write("link.udl", bytes), &info, &error), qPrintable(error));
        QCOMPARE(
            (QStringList{info.host, QString::number(info.port), info.database, info.user, info.password}),
            expected);
        QVERIFY(!parseDataLinkFile(m_dir.filePath("none.udl"), &info, &error));
        QVERIFY(!error.isEmpty());
    }

    void csvFields() {
        const auto recs =
            parseCsv(QStringLiteral("a,b\r\n\"x,1\",\"say \"\"hi\"\"\"\n\n\"multi\nline\",z\nlast,"));
        QCOMPARE(recs.size(), 4);
        QCOMPARE(recs[1].fields, (QStringList{"x,1", "say \"hi\""}));
        QCOMPARE(recs[1].line, 2);
        QCOMPARE(recs[2].fields, (QStringList{"multi\nline", "z"}));
        QCOMPARE(recs[2].line, 4);
        QCOMPARE(recs[3].fields, (QStringList{"last", ""}));
        QCOMPARE(recs[3].line, 6);
    }

    // The subtree starts with the id itself and follows children in list order, so 3 comes before
    // 2. The 5↔6 cycle ends with each id once, a branch that is its own parent gives just itself,
    // and an unknown id 99 still returns itself.
    void departmentSubtree() {
        auto branch = [](int id, int parent) {
            Branch b{};
            b.ID = id;
            b.ParentID = parent;
            return b;
        };
        Organisation org;
        // 1 has children 2 and 3 (in list order 3 first), 2 has child 4; 5 and 6 point at each other.
        org.replace({branch(1, 0), branch(3, 1), branch(2, 1), branch(4, 2), branch(5, 6), branch(6, 5),
                     branch(7, 7)},
                    {});
        QCOMPARE(org.subtree(1), (QList<int>{1, 3, 2, 4}));
        QCOMPARE(org.subtree(2), (QList<int>{2, 4}));
        QCOMPARE(org.subtree(5), (QList<int>{5, 6}));
        QCOMPARE(org.subtree(7), (QList<int>{7}));
        QCOMPARE(org.subtree(99), (QList<int>{99}));
    }

    // Each write emits lineWritten once and goes to Logs/yyyy-MM-dd.log for the current date, as
    // "[" then a timestamp, then "] ", the text and CRLF.
    void logFileIsNamedByIsoDate() {
        Logger log(m_dir.filePath("Logs"));
        QSignalSpy spy(&log, &Logger::lineWritten);
        log.write(QStringLiteral("启动监听成功"));
        QCOMPARE(spy.count(), 1);
        const QString name = QDate::currentDate().toString("yyyy-MM-dd") + ".log";
        QFile f(QDir(m_dir.filePath("Logs")).filePath(name));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.startsWith('['));
        QVERIFY(text.endsWith(QStringLiteral("] 启动监听成功\r\n")));
    }
};

QTEST_GUILESS_MAIN(TestServerConfig)
#include "tst_server_config.moc"
