// The administration verbs through the server program as an administrator types them: help,
// usage errors and refusals with their exit codes, --json listings without passwords, deletions
// that show their counts and wait for --yes, --export-org read back by --import-org, and a
// running server that reloads after a change while its stored messages and plans stay.
#include "server/core/storage/Database.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Result of one run of the server program: exit code plus standard output and standard error as
// text. code stays -1 when the process did not start or did not finish in time, so neither case
// can match any code the tests expect (0, 1, 2 or 5).
struct Run {
    int code = -1;
    QString out, err;
};

} // namespace

// Each test drives the server program only as a separate process through its command line.
// Successive runs given the same ini see each other's changes. Each test makes its own temporary
// directory, so tests do not share an organisation.
class TestAdminCli : public QObject {
    Q_OBJECT

    static QString program() { return TestServer::serverProgram(); }
    // Writes a minimal Server.ini into dir, with a port from TestServer::freePort and ServerFtp
    // set to 关. Returns the file's path, or an empty string if the file cannot be opened.
    static QString writeIni(const QTemporaryDir& dir) {
        const QString ini = dir.filePath(QStringLiteral("Server.ini"));
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly)) return QString();
        f.write(QStringLiteral(
                    "[DATABASE SERVER]\nDBType=4\n[ServerInfo]\nServerPort=%1\n[UserInfo]\nServerFtp=关\n")
                    .arg(TestServer::freePort())
                    .toUtf8());
        return ini;
    }
    // Starts the program as --config ini followed by args, writes input to its standard input and
    // closes it. It allows 20 s to start and 120 s to finish. For example, user add given
    // "alice-secret\n" supplies the new account's password, while dept delete given no input has
    // nobody to confirm.
    static Run run(const QString& ini, const QStringList& args, const QByteArray& input = QByteArray()) {
        QProcess p;
        p.start(program(), QStringList{QStringLiteral("--config"), ini} + args);
        Run r;
        if (!p.waitForStarted(20000)) return r;
        p.write(input);
        // Closing the channel even when input is empty means a prompt reading standard input sees
        // the end of input rather than an open stream.
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) return r;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        // A crash is reported as -2, so a crashed program never passes for an expected exit code.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        return r;
    }
    // Reads standard output as a JSON array. Output that is not an array, such as an error text,
    // yields an empty array, so a size check then fails instead of reading garbage.
    static QJsonArray json(const Run& r) { return QJsonDocument::fromJson(r.out.toUtf8()).array(); }
    // Failure text for QVERIFY2: the code, then standard output and standard error on lines of
    // their own.
    static QString describe(const Run& r) {
        return QStringLiteral("code %1\n%2\n%3").arg(r.code).arg(r.out, r.err);
    }

private slots:
    // Every test below needs the built program; its path is printed when it is missing.
    void initTestCase() { QVERIFY2(QFile::exists(program()), qPrintable(program())); }

    // Each row pairs arguments with the exit code expected. Help gives 0, a malformed command line
    // gives 2, and a well-formed request naming an account or department that does not exist gives
    // 1.
    void helpAndUsageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("help") << QStringList{"admin", "--help"} << 0;
        QTest::newRow("nothing") << QStringList{"admin"} << 2;
        QTest::newRow("unknown verb") << QStringList{"admin", "dept", "frobnicate"} << 2;
        QTest::newRow("option of another verb") << QStringList{"admin", "dept", "list", "--yes"} << 2;
        QTest::newRow("missing argument") << QStringList{"admin", "dept", "rename", "1"} << 2;
        QTest::newRow("not a number") << QStringList{"admin", "dept", "delete", "abc"} << 2;
        QTest::newRow("unknown option") << QStringList{"admin", "user", "list", "--bogus"} << 2;
        QTest::newRow("unknown account") << QStringList{"admin", "user", "delete", "nobody", "--yes"} << 1;
        QTest::newRow("unknown department") << QStringList{"admin", "dept", "delete", "42", "--yes"} << 1;
    }
    // Every row runs against a fresh configuration, so the rows for an unknown account and
    // department face an empty organisation. Help must name several verbs and the 退出码 section, and
    // any failing row must write a reason to standard error.
    void helpAndUsageErrors() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QTemporaryDir dir;
        const Run r = run(writeIni(dir), args);
        QVERIFY2(r.code == code, qPrintable(describe(r)));
        if (code == 0) {
            for (const char* verb : {"dept add", "user passwd", "job rename", "level list", "退出码"})
                QVERIFY2(r.out.contains(QString::fromUtf8(verb)), verb);
        } else {
            QVERIFY2(!r.err.trimmed().isEmpty(), "a failure says why");
        }
    }

    // One configuration is carried through many runs: each change is made by one process and
    // checked by a later one.
    void verbsChangeTheOrganisation() {
        QTemporaryDir dir;
        const QString ini = writeIni(dir);
        // The first department added is the 1 that the next run passes to --parent. The listing
        // then shows the child's path joined with "/" and its parent as 1.
        Run r = run(ini, {"admin", "dept", "add", "总部"});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        // The apostrophe here, and in the user's name later, checks that quotes survive storage
        // and listing unchanged.
        r = run(ini, {"admin", "dept", "add", "O'Brien 部", "--parent", "1"});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        r = run(ini, {"admin", "dept", "list", "--json"});
        QCOMPARE(r.code, 0);
        QJsonArray depts = json(r);
        QCOMPARE(depts.size(), 2);
        QCOMPARE(depts[1].toObject()["path"].toString(), QStringLiteral("总部/O'Brien 部"));
        QCOMPARE(depts[1].toObject()["parent"].toInt(), 1);

        // The password is read as one line of standard input. The same login again is refused with
        // code 1, and so is an empty line, as bob shows below.
        r = run(ini, {"admin", "user", "add", "alice", "--name", "爱丽丝", "--dept", "2", "--level", "2"},
                "alice-secret\n");
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        r = run(ini, {"admin", "user", "add", "alice", "--name", "另一个", "--dept", "1"}, "x\n");
        QVERIFY2(r.code == 1 && r.err.contains(QStringLiteral("用户 alice 已存在！")),
                 qPrintable(describe(r)));
        r = run(ini, {"admin", "user", "add", "bob", "--name", "鲍勃", "--dept", "1"}, "\n");
        QVERIFY2(r.code == 1 && r.err.contains(QStringLiteral("新帐号必须设置密码")),
                 qPrintable(describe(r)));

        r = run(ini, {"admin", "job", "add", "经理"});
        QCOMPARE(r.code, 0);
        r = run(ini, {"admin", "user", "edit", "alice", "--name", "爱丽丝·O'Neil", "--job", "经理", "--board",
                      "1"});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        r = run(ini, {"admin", "user", "list", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonArray users = json(r);
        QCOMPARE(users.size(), 1);
        const QJsonObject alice = users[0].toObject();
        QCOMPARE(alice["name"].toString(), QStringLiteral("爱丽丝·O'Neil"));
        QCOMPARE(alice["job"].toString(), QStringLiteral("经理"));
        QCOMPARE(alice["level"].toInt(), 2);
        QCOMPARE(alice["board"].toInt(), 1);
        QCOMPARE(alice["dept"].toInt(), 2);
        // No key of the listed account may mention a password, and the raw output must not contain
        // "argon2", so neither a password nor its hash reaches --json.
        for (const QString& key : alice.keys())
            QVERIFY2(!key.contains(QStringLiteral("pass"), Qt::CaseInsensitive) &&
                         !key.contains(QStringLiteral("psw")),
                     qPrintable(key));
        QVERIFY(!r.out.contains(QStringLiteral("argon2")));

        // Job 1, the only job and the one just given to alice, cannot be deleted.
        r = run(ini, {"admin", "job", "delete", "1"});
        QVERIFY2(r.code == 1 && r.err.contains(QStringLiteral("删除失败")), qPrintable(describe(r)));
        r = run(ini, {"admin", "user", "move", "alice", "--dept", "1"});
        QCOMPARE(r.code, 0);
        // Moving department 1 under department 2, its own child, must be refused.
        r = run(ini, {"admin", "dept", "move", "1", "--parent", "2"});
        QVERIFY2(r.code == 1 && r.err.contains(QStringLiteral("下级部门")), qPrintable(describe(r)));
        r = run(ini, {"admin", "user", "passwd", "alice"}, "new-secret\n");
        QVERIFY2(r.code == 0, qPrintable(describe(r)));

        // A deletion shows what it removes and, with nobody to answer, waits for --yes.
        r = run(ini, {"admin", "dept", "delete", "1"});
        // Without --yes and with no input, the deletion exits 5 after printing its counts.
        // Department 1 plus its child 2 gives 2 departments, and alice, moved into 1, gives 1
        // account. The listing that follows shows nothing was removed.
        QVERIFY2(r.code == 5, qPrintable(describe(r)));
        QVERIFY2(r.out.contains(QStringLiteral("部门 2 个")) && r.out.contains(QStringLiteral("帐号 1 个")),
                 qPrintable(r.out));
        QCOMPARE(json(run(ini, {"admin", "dept", "list", "--json"})).size(), 2);
        r = run(ini, {"admin", "dept", "delete", "1", "--yes"});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        // With --yes, both departments and the account inside them go, while the 4 levels listed
        // afterwards remain.
        QCOMPARE(json(run(ini, {"admin", "dept", "list", "--json"})).size(), 0);
        QCOMPARE(json(run(ini, {"admin", "user", "list", "--json"})).size(), 0);
        QCOMPARE(json(run(ini, {"admin", "level", "list", "--json"})).size(), 4);
    }

    // Exports from one configuration, imports into a second, then exports again; the two files
    // must match byte for byte. The department and login names carry a comma, double quotes, an
    // apostrophe and a department with no members. The password must not appear in the export, and
    // the import warns on standard error that accounts arrive without passwords.
    void exportIsReadBackByImport() {
        QTemporaryDir a, b;
        const QString iniA = writeIni(a), iniB = writeIni(b);
        QCOMPARE(run(iniA, {"admin", "dept", "add", "总部"}).code, 0);
        QCOMPARE(run(iniA, {"admin", "dept", "add", "研发, \"一\"", "--parent", "1"}).code, 0);
        QCOMPARE(run(iniA, {"admin", "dept", "add", "空", "--parent", "2"}).code, 0);
        QCOMPARE(run(iniA,
                     {"admin", "user", "add", "o'brien", "--name", "O'Brien", "--dept", "2", "--send", "3"},
                     "pw-one\n")
                     .code,
                 0);
        const QString first = a.filePath("org.csv"), second = b.filePath("org.csv");
        Run r = run(iniA, {"--export-org", first});
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QFile f1(first);
        QVERIFY(f1.open(QIODevice::ReadOnly));
        const QByteArray exported = f1.readAll();
        QVERIFY(!exported.contains("pw-one"));
        r = run(iniB, {"--import-org", first});
        QVERIFY2(r.code == 0 && r.err.contains(QStringLiteral("没有密码")), qPrintable(describe(r)));
        QCOMPARE(run(iniB, {"--export-org", second}).code, 0);
        QFile f2(second);
        QVERIFY(f2.open(QIODevice::ReadOnly));
        QCOMPARE(f2.readAll(), exported);
    }

    // Deletes alice through the command line using the live server's own ini, while alice and bob
    // are logged in and bob has stored work waiting.
    void runningServerReloadsAndKeepsStoredWork() {
        TestServer server;
        TestServer::Options options;
        options.mode = TestServer::Mode::Process;
        QString error;
        QVERIFY2(server.start(TestOrg::standard(), options, &error), qPrintable(error));
        ProtocolPeer alice, bob;
        QVERIFY(alice.connectTo(server.port()));
        QVERIFY(alice.login(QStringLiteral("alice"), QStringLiteral("alice-pw"))->accepted());
        QVERIFY(bob.connectTo(server.port()));
        QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pw"))->accepted());
        // Stored work of the accounts that stay: a message waiting for bob and a plan of his.
        server.database().exec(
            QStringLiteral("INSERT INTO TMsg(toObj,fromObj,type,Title,Content,isread,PlanID,"
                           "LogID) VALUES (5,'boss',-1,'t','waiting',0,0,0)"));
        server.database().exec(
            QStringLiteral("INSERT INTO TPlan (ID,PID,FromID,ToID,Title,TheDay,priority,Inte,"
                           "Process,ToName) VALUES (1,0,1,5,'p',0,0,0,0,'鲍勃')"));

        Run r = run(server.iniPath(), {"admin", "user", "delete", "alice", "--yes"});
        QVERIFY2(r.code == 0 && r.out.contains(QStringLiteral("已通知正在运行的服务器")),
                 qPrintable(describe(r)));
        // The server reloads the organisation: the deleted account's session ends; bob's client
        // speaks only the original records and the tree changed, so it is told to load it again.
        QVERIFY(alice.waitForClosed(20000));
        const auto stopped = bob.waitForRecord<TCBLoginResult>(skLoginResult, 20000);
        QVERIFY(stopped);
        QCOMPARE(stopped->Result.toString(), QStringLiteral("服务器已停止！"));
        QVERIFY(bob.waitForClosed(20000));
        std::optional<ProtocolPeer::LoginOutcome> again;
        // After the reload, waits until the server accepts connections again, each probe with a 1
        // s connect timeout, before bob logs in anew.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                ProtocolPeer probe;
                return probe.connectTo(server.port(), 1000);
            }(),
            20000);
        ProtocolPeer bob2;
        QVERIFY(bob2.connectTo(server.port()));
        again = bob2.login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(again && again->accepted());
        // The new login's tree has bob but not alice, and the message and plan stored for id 5
        // survived the reload.
        QVERIFY(!again->row(QStringLiteral("alice")));
        QVERIFY(again->row(QStringLiteral("bob")));
        QCOMPARE(server.countRows(QStringLiteral("TMsg"), QStringLiteral("toObj=5")), 1);
        QCOMPARE(server.countRows(QStringLiteral("TPlan"), QStringLiteral("ToID=5")), 1);
        ProtocolPeer alice2;
        QVERIFY(alice2.connectTo(server.port()));
        const auto refused = alice2.login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
        // alice's old credentials are now refused, since the account no longer exists.
        QVERIFY(refused && !refused->accepted());
    }
};

QTEST_GUILESS_MAIN(TestAdminCli)
#include "tst_admin_cli.moc"
