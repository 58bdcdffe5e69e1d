// The storage layer on a real database: schema, organisation load, key allocation,
// literal LIKE, transactions, dates and passwords. The same suite runs on every backend.
#include "StorageTarget.h"

#include "common/DateTime.h"
#include "server/core/ServerCore.h"
#include "server/core/app/ServerStatus.h"
#include "server/core/org/OrgImport.h"
#include "server/core/org/Organisation.h"
#include "server/core/rules/DateRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/PasswordHasher.h"
#include "server/core/storage/Schema.h"
#include "server/core/storage/mappers/PlanRow.h"
#include "server/core/storage/stores/AccountStore.h"
#include "server/core/storage/stores/PlanStore.h"
#include "server/core/storage/stores/QueryStore.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <atomic>
#include <sodium.h>
#include <thread>

namespace {

class FakeLink : public SessionLink {
public:
    // The id given here is the one that sessionId reports.
    explicit FakeLink(quint64 id) : m_id(id) {}
    quint64 sessionId() const override { return m_id; }
    void send(uint8_t, const QByteArray&, int) override {}
    void close() override {}
    QString peerAddress() const override { return QStringLiteral("127.0.0.1"); }
    int peerPort() const override { return 4000; }

private:
    quint64 m_id;
};

} // namespace

// Qt runs the private slots in declaration order against one shared database, so later slots
// depend on earlier ones. The schema is created by the first slot and never dropped.
// reloadCarriesSessionFields works on the rows that organisationLoad left behind. m_dir holds
// every file the targets create and lives as long as the suite.
class TestStorage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Chooses the backend and supplies its config, backend name and skip reason. It can also make
    // extra named databases, and drops its own database at the end.
    StorageTarget m_target;
    // The suite's own connection. It is reset before the target drops the database, so nothing is
    // still connected when the drop runs.
    std::unique_ptr<Database> m_db;

    // Empties only the eight data tables. SchemaVersion, TLevel, TSend and the views are kept, so
    // the schema version and the seeded level and sending-right rows survive every wipe.
    void wipe() {
        for (const char* t : {"TMsg", "TBoard", "TLog", "TWork", "TPlan", "TUser", "TDept", "TJob"})
            m_db->exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    }
    // Returns the first column of the first row as an int, or -1 when the query yields no row.
    // COUNT(*) always yields a row, so an empty table gives 0 and the checks written as ">= 0"
    // pass for it.
    int count(const QString& sql, const QVariantMap& binds = {}) {
        QSqlQuery q = m_db->exec(sql, binds);
        return q.next() ? q.value(0).toInt() : -1;
    }
    // Every account gets the password text 'x' and BoardID 1. ThePosition is the value
    // Organisation sorts employees by, and isDel=1 keeps the row out of the loaded organisation.
    void addUser(int id, int dept, const QString& name, const QString& code, int job, int level, int send,
                 int position, int isDel = 0) {
        m_db->exec(QStringLiteral(
                       "INSERT INTO TUser (UserID,UserName,UserCode,Psw,DeptID,JobID,LevelID,SendID,BoardID,"
                       "IsDel,ThePosition) VALUES (:id,:n,:c,'x',:d,:j,:l,:s,1,:del,:p)"),
                   {{"id", id},
                    {"n", name},
                    {"c", code},
                    {"d", dept},
                    {"j", job},
                    {"l", level},
                    {"s", send},
                    {"del", isDel},
                    {"p", position}});
    }
    // Departments are always inserted as not deleted. OrderNumber is the key the loaded branches
    // are sorted by.
    void addDept(int id, int pid, const QString& name, int order) {
        m_db->exec(QStringLiteral(
                       "INSERT INTO TDept (DeptID,PID,DeptName,isDel,OrderNumber) VALUES (:i,:p,:n,0,:o)"),
                   {{"i", id}, {"p", pid}, {"n", name}, {"o", order}});
    }

private slots:
    // A QSKIP here skips the whole suite when the chosen backend cannot be prepared. The ping
    // confirms that the server answers before any slot runs, and the log line records which
    // backend the results belong to.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        if (!m_target.prepare(m_dir)) QSKIP(qPrintable(m_target.skipReason));
        QString error;
        m_db = Database::create(m_target.config, &error);
        QVERIFY2(m_db, qPrintable(error));
        QVERIFY2(m_db->ping(&error), qPrintable(error));
        qInfo("backend %s: %s", qPrintable(m_target.backend), qPrintable(m_db->settings().describe()));
    }
    // The connection is released first, so the target drops a database that nothing holds open.
    void cleanupTestCase() {
        m_db.reset();
        m_target.drop();
    }

    // This must be the first data slot: it expects version 0 because nothing has initialised the
    // database yet. The second init must be a no-op. Since SchemaVersion gets one row per applied
    // step, its row count equals latest only if the second run added nothing.
    void schemaCreatedAndUpgradedOnce() {
        QCOMPARE(Schema(*m_db).version(), 0);
        QString error;
        QVERIFY2(Schema(*m_db).init(&error), qPrintable(error));
        const int latest = Schema::latestVersion(m_db->dialect());
        QVERIFY(latest >= 2);
        QCOMPARE(Schema(*m_db).version(), latest);
        QVERIFY2(Schema(*m_db).init(&error), qPrintable(error)); // nothing left to run
        // One SchemaVersion row per version, from 1 to latest.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SchemaVersion")), latest);
        // The two V-prefixed names are views. Each name only has to be selectable; a count of 0
        // rows is fine.
        for (const char* t : {"TDept", "TUser", "TJob", "TLevel", "TSend", "TPlan", "TMsg", "TBoard", "TLog",
                              "TWork", "Vstatus", "VQuality"})
            QVERIFY2(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(t))) >= 0, t);
        // Levels and sending rights 0-3 exist with names.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM TLevel WHERE LevelID BETWEEN 0 AND 3 AND LevelName<>''")),
                 4);
        // Both lookup tables must be seeded with ids 0 to 3, each with a non-empty name. Later
        // tests use these ids as levels and sending rights.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM TSend WHERE SendID BETWEEN 0 AND 3 AND SendName<>''")),
            4);
    }

    // Uses a separate database whose tables exist but which has no SchemaVersion. Init must adopt
    // these tables and upgrade them. Among other things, the 20-character Psw column must come out
    // wide enough for an argon2id string.
    void handMadeDatabaseIsTakenOver() {
        TServerConfig c;
        QString why;
        QVERIFY2(m_target.makeDatabase(m_dir, "legacy", &c, &why), qPrintable(why));
        auto db = Database::create(c, &why);
        QVERIFY2(db, qPrintable(why));
        // Tables as an installation set them up by hand, with the 20-character password column.
        for (const char* sql :
             {"CREATE TABLE TDept (DeptID INTEGER NOT NULL PRIMARY KEY, PID INTEGER, DeptName VARCHAR(60), "
              "isDel INTEGER, OrderNumber INTEGER)",
              "CREATE TABLE TUser (UserID INTEGER NOT NULL PRIMARY KEY, UserName VARCHAR(40), UserCode "
              "VARCHAR(20), "
              "Psw VARCHAR(20), DeptID INTEGER, JobID INTEGER, LevelID INTEGER, SendID INTEGER, BoardID "
              "INTEGER, "
              "IsDel INTEGER, ThePosition INTEGER)",
              "CREATE TABLE TPlan (ID INTEGER NOT NULL PRIMARY KEY, PID INTEGER, FromID INTEGER, ToID "
              "INTEGER)",
              "CREATE TABLE TMsg (id INTEGER NOT NULL PRIMARY KEY, toObj INTEGER)",
              "CREATE TABLE TLog (LogID INTEGER NOT NULL PRIMARY KEY, UserID INTEGER, ToID INTEGER)",
              "CREATE TABLE TWork (WorkID INTEGER NOT NULL PRIMARY KEY, UserID INTEGER)",
              "CREATE TABLE TBoard (ID INTEGER NOT NULL PRIMARY KEY, HintDate DATE)",
              "INSERT INTO TUser VALUES (1,'老王','wang','plain-pw',1,0,0,0,0,0,1)"})
            db->exec(QString::fromUtf8(sql));
        // Tables exist but no version was ever recorded, so the version reads as 0 and the
        // database still needs work.
        QCOMPARE(Schema(*db).version(), 0);
        QVERIFY(Schema(*db).needsWork());
        QVERIFY2(Schema(*db).init(&why), qPrintable(why));
        QCOMPARE(Schema(*db).version(), Schema::latestVersion(db->dialect()));
        QVERIFY(!Schema(*db).needsWork());
        // The hand-set password works once as typed and is then kept as a hash, which now fits.
        QVERIFY(AccountStore(*db).verifyPassword(1, QStringLiteral("plain-pw")));
        QSqlQuery q = db->exec(QStringLiteral("SELECT Psw FROM TUser WHERE UserID=1"));
        QVERIFY(q.next());
        QVERIFY2(q.value(0).toString().startsWith(QLatin1String("$argon2id$")),
                 qPrintable(q.value(0).toString()));
        // The read is ended before the account store runs its own statements on the same database.
        q.finish();
        // This second check can only pass through the hash path, since the plain text is gone.
        QVERIFY(AccountStore(*db).verifyPassword(1, QStringLiteral("plain-pw")));
    }

    // The outcome depends on the backend. The embedded database is created and brought to the
    // latest schema on start. On any other backend, start refuses, its status text points to
    // --init-db, and the schema is left at version 0.
    void startOnAnEmptyDatabase() {
        TServerConfig c;
        QString why;
        QVERIFY2(m_target.makeDatabase(m_dir, "empty", &c, &why), qPrintable(why));
        ServerCore core(c); // port 0: nothing listens
        if (m_target.backend == QLatin1String("sqlite")) {
            // The embedded database is created on first start.
            QVERIFY2(core.start(), qPrintable(ServerStatus(core).stateText()));
            QCOMPARE(Schema(*core.database()).version(), Schema::latestVersion("sqlite"));
        } else {
            // A server database is never created behind the administrator's back.
            QVERIFY(!core.start());
            QVERIFY2(ServerStatus(core).stateText().contains(QStringLiteral("--init-db")),
                     qPrintable(ServerStatus(core).stateText()));
            QCOMPARE(Schema(*core.database()).version(), 0);
        }
    }

    // The plan insert omits Status, Quality, MyQuality, CreateDate and SID, and the message insert
    // omits id. Each omitted column must be filled by the schema itself.
    void defaultsAndGeneratedMessageIds() {
        wipe();
        // The plan insert leaves Status, Quality, MyQuality and CreateDate to the database.
        m_db->exec(QStringLiteral(
                       "INSERT INTO TPlan (ID,PID,FromID,ToID,Title,TheDay,BeginDate,priority,Inte,Process,"
                       "ToName) VALUES (1,0,1,2,'t',0,:b,0,0,0,'n')"),
                   {{"b", m_db->sql().dateValue(QDateTime::currentDateTime())}});
        QSqlQuery q = m_db->exec(
            QStringLiteral("SELECT Status,Quality,MyQuality,CreateDate,SID FROM TPlan WHERE ID=1"));
        QVERIFY(q.next());
        // Indexes 0, 1, 2 and 4 are Status, Quality, MyQuality and SID. Index 3, CreateDate, is
        // checked separately as a date.
        for (int i : {0, 1, 2, 4}) {
            QVERIFY(!q.value(i).isNull());
            QCOMPARE(q.value(i).toInt(), 0);
        }
        const QDateTime created = SqlDialect::readDate(q.value(3));
        QVERIFY2(created.isValid(), qPrintable(q.value(3).toString()));
        // A 600-second window allows for a database clock that differs from the test's clock.
        QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTime())) < 600);
        q.finish();

        const QString insertMsg = QStringLiteral(
            "INSERT INTO "
            "TMsg(toObj,fromObj,SendDate,type,Title,TrueFileName,FileName,Content,isread,PlanID,LogID) "
            "VALUES (:to,'a',:d,-1,'t','','','c',0,0,0)");
        m_db->exec(insertMsg, {{"to", 5}, {"d", m_db->sql().dateValue(QDateTime::currentDateTime())}});
        m_db->exec(insertMsg, {{"to", 6}, {"d", m_db->sql().dateValue(QDateTime::currentDateTime())}});
        // Two inserts without an id must produce two different, non-null ids.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT id) FROM TMsg WHERE id IS NOT NULL")), 2);
    }

    // The data is chosen to exercise sorting and filtering. Department 2 has OrderNumber 1 and
    // department 1 has 2, so department 2 comes first. User 11 has ThePosition 10 and user 10 has
    // 20, so 11 comes first. User 12 is deleted and must not appear.
    void organisationLoad() {
        wipe();
        m_db->exec(QStringLiteral("INSERT INTO TJob (JOBID,JOBName) VALUES (1,'工程师')"));
        addDept(1, 0, QStringLiteral("总部"), 2);
        addDept(2, 1, QStringLiteral("研发部"), 1);
        addUser(10, 2, QStringLiteral("李工"), QStringLiteral("li"), 1, 1, 2, 20);
        addUser(11, 2, QStringLiteral("王工"), QStringLiteral("wang"), 99, 3, 3, 10); // job matches nothing
        addUser(12, 1, QStringLiteral("已删"), QStringLiteral("gone"), 1, 0, 0, 5, 1);
        Organisation org;
        QString error;
        QVERIFY2(org.reload(*m_db, &error), qPrintable(error));

        // Both departments are loaded, ordered by OrderNumber and not by id.
        const auto branches = org.branches();
        QCOMPARE(int(branches.size()), 2);
        QCOMPARE(branches[0].ID, 2); // ascending OrderNumber
        QCOMPARE(branches[0].Name.toString(), QStringLiteral("研发部"));
        QCOMPARE(branches[1].ParentID, 0);

        const auto emps = org.employees();
        QCOMPARE(int(emps.size()), 2); // the deleted account is not loaded
        // seq is the employee's index in the loaded order: 0 for user 11 and 1 for user 10.
        QCOMPARE(emps[0].rec.ID, 11);  // ascending ThePosition
        QCOMPARE(emps[0].rec.seq, 0);
        QCOMPARE(emps[1].rec.seq, 1);
        // The tooltip starts with the job name, then a slash. User 11's job 99 has no TJob row, so
        // that part is empty and the text starts with "/".
        QCOMPARE(emps[0].rec.ToolTips.toString(), QStringLiteral("/公司领导可发全体消息"));
        QCOMPARE(emps[1].rec.ToolTips.toString(), QStringLiteral("工程师/部门主管可发部门消息"));
        // State is not stored in TUser. A freshly loaded employee gets this offline text and Sex
        // "M".
        QCOMPARE(emps[1].rec.State.toString(), QStringLiteral("断开"));
        QCOMPARE(emps[1].rec.Sex.toString(), QStringLiteral("M"));
        QCOMPARE(emps[1].rec.LoginName.toString(), QStringLiteral("li"));
        QVERIFY(emps[1].rec.Password.isEmpty()); // the row travels to clients
        QCOMPARE(emps[1].rec.BranchID, 2);
        QCOMPARE(emps[1].rec.LevelID, 1);
        QCOMPARE(emps[1].rec.SendID, 2);
        QCOMPARE(emps[1].rec.BoardID, 1);
        // Lookup by login name searches UserCode: "wang" is user 11.
        QCOMPARE(org.findByLoginName(QStringLiteral("wang"))->rec.ID, 11);
    }

    // Builds on organisationLoad's rows, users 10 and 11, and does not wipe. Session fields set in
    // memory must survive a reload that takes the name from the database, drops the deleted
    // account and renumbers seq.
    void reloadCarriesSessionFields() {
        Organisation org;
        QVERIFY(org.reload(*m_db));
        auto link = std::make_shared<FakeLink>(77);
        QVERIFY(org.updateEmployee(10, [&](OrgEmployee& e) {
            e.rec.State.assign(QStringLiteral("忙碌"));
            e.rec.IP.assign(QStringLiteral("10.0.0.5"));
            e.rec.Port = 5555;
            e.rec.LocalIP.assign(QStringLiteral("192.168.1.5"));
            e.rec.LocalPort = 6666;
            e.rec.LastActive = 123456;
            e.link = link;
        }));
        // Only employee 10 has been given a link and an online state, and the count is 1.
        QCOMPARE(org.onlineCount(), 1);
        // Meanwhile the administration renames one account and removes the other.
        m_db->exec(QStringLiteral("UPDATE TUser SET UserName='李总工' WHERE UserID=10"));
        m_db->exec(QStringLiteral("UPDATE TUser SET IsDel=1 WHERE UserID=11"));
        // A reload must keep the session state of an employee who is still present, while taking
        // the new name from TUser.
        QVERIFY(org.reload(*m_db));
        QCOMPARE(org.employeeCount(), 1);
        const auto e = org.findById(10);
        QVERIFY(e);
        QCOMPARE(e->rec.Name.toString(), QStringLiteral("李总工"));
        QCOMPARE(e->rec.State.toString(), QStringLiteral("忙碌"));
        QCOMPARE(e->rec.IP.toString(), QStringLiteral("10.0.0.5"));
        QCOMPARE(e->rec.Port, 5555);
        QCOMPARE(e->rec.LocalIP.toString(), QStringLiteral("192.168.1.5"));
        QCOMPARE(e->rec.LocalPort, 6666);
        QCOMPARE(e->rec.LastActive, 123456u);
        // The very same link object is kept, not a copy of it.
        QCOMPARE(e->link.get(), link.get());
        // User 11 used to be at index 0. With 11 gone, user 10 moves to index 0.
        QCOMPARE(e->rec.seq, 0);
        // Recipients are the loaded employees, so the removed account no longer receives anything.
        const auto r = org.recipients();
        QCOMPARE(int(r.size()), 1);
        QCOMPARE(r[0].id, 10);
    }

    // Two threads each allocate and insert 25 keys, each key inside its own transaction. No key
    // may repeat, and on the wiped table the keys must fill 1 to 50 with no gap. The last two
    // checks show that nextKey works only inside an open Transaction.
    void concurrentKeyAllocationGivesDistinctKeys() {
        wipe();
        constexpr int perThread = 25;
        std::atomic<int> failures{0};
        // One set per thread, and each set is written only by its own thread, so the sets need no
        // lock.
        QSet<int> keys[2];
        auto worker = [&](int slot) {
            for (int i = 0; i < perThread; ++i) {
                try {
                    Transaction tx(*m_db);
                    const int id = m_db->nextKey(QStringLiteral("TBoard"), QStringLiteral("ID"));
                    m_db->exec(
                        QStringLiteral(
                            "INSERT INTO TBoard (ID,FromID,FromName,WhoName,CreateDate,HintDate,typeid,"
                            "Title,TrueFileName,FileName,Content) VALUES (:id,:f,'a','b',:c,:h,0,'t',"
                            "'','','x')"),
                        {{"id", id},
                         {"f", slot},
                         {"c", m_db->sql().dateValue(QDateTime::currentDateTime())},
                         {"h", m_db->sql().dateValue(QDateTime::currentDateTime())}});
                    tx.commit();
                    // A key is recorded only after its row is committed. A failed allocation goes
                    // to failures instead.
                    keys[slot].insert(id);
                } catch (const DbError& e) {
                    qWarning("allocation failed: %s", qPrintable(e.text()));
                    ++failures;
                }
            }
        };
        std::thread a(worker, 0), b(worker, 1);
        a.join();
        b.join();
        QCOMPARE(failures.load(), 0);
        // Sets drop duplicates. A key handed out twice within one thread would make this total
        // less than 50.
        QCOMPARE(keys[0].size() + keys[1].size(), 2 * perThread);
        QVERIFY(!keys[0].intersects(keys[1]));
        // Fifty distinct keys from an empty table with a maximum of 50 means the keys are exactly
        // 1 to 50.
        QCOMPARE(count(QStringLiteral("SELECT MAX(ID) FROM TBoard")), 2 * perThread);
        // An empty table starts at 1.
        Transaction tx(*m_db);
        // A table with no rows yields key 1.
        QCOMPARE(m_db->nextKey(QStringLiteral("TWork"), QStringLiteral("WorkID")), 1);
        tx.rollback();
        // After the rollback no transaction is open, and nextKey must throw instead of allocating.
        QVERIFY_THROWS_EXCEPTION(DbError, m_db->nextKey(QStringLiteral("TWork"), QStringLiteral("WorkID")));
    }

    // Several threads writing at once while another keeps reading: on the embedded database no
    // write fails or is lost, and the write-ahead log is copied back and started afresh often
    // enough that it stays bounded although readers are always in it.
    void busyWritersAndReadersKeepTheLogBounded() {
        // The write-ahead log file exists only on the embedded database, so the slot is skipped on
        // every other backend.
        if (m_db->kind() != DbKind::SQLite) QSKIP("the write-ahead log belongs to the embedded database");
        wipe();
        const QString wal = m_db->settings().databaseName + QStringLiteral("-wal");
        constexpr int writers = 3;
        // Each writer inserts 1500 rows and deletes its own oldest row after every second insert.
        // It is left with 750 rows, so three writers leave 2250.
        constexpr int perWriter = 1500;
        const QString bulk(60 * 1024, QLatin1Char('x')); // about 15 log pages per row
        std::atomic<int> failures{0};
        std::atomic<bool> writing{true};
        std::atomic<qint64> largestLog{0};
        // Writers use slots 1 to 3 as toObj. The delete can then pick the oldest row of its own
        // writer only.
        auto write = [&](int slot) {
            for (int i = 0; i < perWriter; ++i) {
                try {
                    m_db->exec(QStringLiteral(
                                   "INSERT INTO TMsg (toObj,fromObj,Title,Content) VALUES (:t,'w','t',:c)"),
                               {{"t", slot}, {"c", bulk}});
                    if (i % 2 == 1)
                        m_db->exec(QStringLiteral(
                                       "DELETE FROM TMsg WHERE id=(SELECT MIN(id) FROM TMsg WHERE toObj=:t)"),
                                   {{"t", slot}});
                } catch (const DbError& e) {
                    qWarning("write failed: %s", qPrintable(e.text()));
                    ++failures;
                }
            }
        };
        // The reader keeps a read open on TMsg for the whole run and samples the log file size
        // after each query.
        std::thread reader([&] {
            while (writing) {
                try {
                    QSqlQuery q = m_db->exec(QStringLiteral("SELECT COUNT(*), MAX(id) FROM TMsg"));
                    q.next();
                } catch (const DbError&) {
                    ++failures;
                }
                const qint64 size = QFileInfo(wal).size();
                // Only the reader thread writes largestLog, so the separate compare and store
                // cannot lose a larger value.
                if (size > largestLog) largestLog = size;
            }
            // Each thread closes its own connection before it ends. The threads use separate
            // connections, and the reader and writers close their own.
            m_db->closeThreadConnection();
        });
        std::vector<std::thread> threads;
        for (int t = 0; t < writers; ++t)
            threads.emplace_back([&, t] {
                write(t + 1);
                m_db->closeThreadConnection();
            });
        for (auto& t : threads)
            t.join();
        // Set only after all writers have joined, so the reader samples the log for the whole run.
        writing = false;
        reader.join();
        QCOMPARE(failures.load(), 0);
        // 3 × 1500 / 2 = 2250 rows must remain. A lost insert or a lost delete changes this count.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TMsg")), writers * perWriter / 2);
        // About 270 MB went through the log; it never held more than a fraction of that (a
        // starved checkpoint thread lets it grow for a while, never without end).
        qInfo("largest log: %lld bytes", largestLog.load());
        // The log must stay under 128 MiB while about twice that amount passes through it.
        QVERIFY2(largestLog.load() < 128 * 1024 * 1024, qPrintable(QString::number(largestLog.load())));
        wipe();
    }

    // Each row pairs a search word with the titles it must match, in WorkID order. The other
    // titles are decoys. "500 OFF" would match "50%" if % were a wildcard, and "axb" would match
    // "a_b" if _ were one. "a list" would match "[a]" if brackets formed a character set.
    void likeMatchesLiterally_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("percent") << "50%" << QStringList{"50% off"};
        QTest::newRow("underscore") << "a_b" << QStringList{"a_b"};
        QTest::newRow("quote") << "o'b" << QStringList{"O'Brien"};
        // If "!" were taken as an escape character, "!x" would search for "x" and also find "axb"
        // and "wowx".
        QTest::newRow("escape char") << "!x" << QStringList{"wow!x"};
        QTest::newRow("bracket") << "[a]" << QStringList{"[a] list"};
        QTest::newRow("case-insensitive") << "OFF" << QStringList{"50% off", "500 OFF"};
        QTest::newRow("chinese") << "周报" << QStringList{"第一周周报"};
    }
    // The ten titles get WorkIDs 1 to 10 in list order, so ORDER BY WorkID returns matches in list
    // order. likeCI builds a case-insensitive LIKE on Title against :w. containsPattern turns the
    // word into a bound pattern that matches it as a literal substring.
    void likeMatchesLiterally() {
        QFETCH(QString, word);
        QFETCH(QStringList, expected);
        m_db->exec(QStringLiteral("DELETE FROM TWork"));
        const QStringList titles = {"50% off", "500 OFF", "a_b",      "axb",    "O'Brien",
                                    "wow!x",   "wowx",    "[a] list", "a list", "第一周周报"};
        int id = 1;
        for (const QString& t : titles)
            m_db->exec(
                QStringLiteral("INSERT INTO TWork (WorkID,Title,UserID,TypeID,DeptID) VALUES (:i,:t,1,0,1)"),
                {{"i", id++}, {"t", t}});
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT Title FROM TWork WHERE %1 ORDER BY WorkID")
                                     .arg(m_db->sql().likeCI("Title", ":w")),
                                 {{"w", m_db->sql().containsPattern(word)}});
        QStringList got;
        while (q.next())
            got << q.value(0).toString();
        QCOMPARE(got, expected);
    }

    // Models an edit as delete plus insert in one transaction. The insert reuses key 2 and must
    // throw DbError. Leaving the scope without a commit must then undo the delete of row 1, so
    // both original rows remain unchanged.
    void failedEditLosesNothing() {
        m_db->exec(QStringLiteral("DELETE FROM TLog"));
        const QString insert = QStringLiteral(
            "INSERT INTO "
            "TLog(LogID,ToID,Title,Content,UserID,UserName,CreateDate,LogDate,WeekSeq,TypeID,DeptID) "
            "VALUES (:id,1,:t,'c',1,'u',:d,:d2,1,0,1)");
        const QVariant now = m_db->sql().dateValue(QDateTime::currentDateTime());
        m_db->exec(insert, {{"id", 1}, {"t", "first"}, {"d", now}, {"d2", now}});
        m_db->exec(insert, {{"id", 2}, {"t", "second"}, {"d", now}, {"d2", now}});
        // An edit is delete + insert; here the insert collides with another row's key.
        try {
            Transaction tx(*m_db);
            m_db->exec(QStringLiteral("DELETE FROM TLog WHERE LogID=:id"), {{"id", 1}});
            m_db->exec(insert, {{"id", 2}, {"t", "edited"}, {"d", now}, {"d2", now}});
            tx.commit();
            // Reached only if nothing threw, which would mean the duplicate key was accepted.
            QFAIL("the colliding insert went through");
        } catch (const DbError&) {
        }
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT LogID, Title FROM TLog ORDER BY LogID"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), QStringLiteral("first"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("second"));
        QVERIFY(!q.next());
    }

    // pick throws std::logic_error for an unknown name. A known list keeps the requested order:
    // "Title,ID", not the order of the full list.
    void columnPicksAreCheckedByName() {
        // A store's column list is picked from the record's one list by name: an unknown name
        // fails when the pick is made, not as a shifted column at run time.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, PlanRow::stored().pick({"ID", "NoSuchColumn"}));
        // The mapper holds only the two picked columns.
        const RowMapper<TCBPlan> two = PlanRow::stored().pick({"Title", "ID"});
        QCOMPARE(two.size(), 2);
        QCOMPARE(two.selectList(), QStringLiteral("Title,ID"));
        QCOMPARE(two.selectList(QStringLiteral("TPlan")), QStringLiteral("TPlan.Title,TPlan.ID"));
    }

    // The same plan is read two ways: by id through PlanStore, and through the plan search with no
    // filter. Every column both reads return must agree. Quality, MyQuality and Status are written
    // directly after create, so the search must read values other than their defaults.
    void planStoreAndPlanSearchReadAlike() {
        wipe();
        addDept(1, 0, QStringLiteral("总部"), 1);
        addUser(1, 1, QStringLiteral("王五"), QStringLiteral("boss"), 0, 3, 1, 1);
        addUser(2, 1, QStringLiteral("赵六"), QStringLiteral("staff"), 0, 0, 1, 2);
        const QDateTime now = QDateTime::currentDateTime();
        TCBPlan p{};
        p.FromID = 1;
        p.ToID = 2;
        p.ToName.assign(QStringLiteral("赵六"));
        p.Title.assign(QStringLiteral("季度计划"));
        p.PlanText.assign(QStringLiteral("计划"));
        p.DoText.assign(QStringLiteral("执行"));
        p.CheckText.assign(QStringLiteral("检查"));
        p.ActionText.assign(QStringLiteral("处理"));
        p.ReText.assign(QStringLiteral("点评"));
        p.TrueFileName.assign(QStringLiteral("a.doc"));
        p.FileName.assign(QStringLiteral("b.doc"));
        p.TheDay = 5;
        p.Inte = 7;
        p.Process = 40;
        p.priority = 2;
        // Dates travel as day counts: the plan begins yesterday and is due in three days.
        p.BeginDate = toDayCount(now.addDays(-1));
        p.PlanDate = toDayCount(now.addDays(3));
        PlanStore plans(*m_db);
        const int id = plans.create(p, now);
        m_db->exec(QStringLiteral("UPDATE TPlan SET Quality=4,MyQuality=5,Status=1 WHERE ID=:id"),
                   {{"id", id}});

        const std::optional<TCBPlan> stored = plans.load(id);
        QVERIFY(stored);
        TCBQueryPlan all{};
        // With -1 in Status and priority, the search still finds this plan, whose Status is 1 and
        // priority 2.
        all.Status = -1;
        all.priority = -1;
        // The viewer is account 1, the plan's sender, at level 3.
        workrules::Viewer everything;
        everything.id = 1;
        everything.levelId = 3;
        const std::vector<TCBSendQury> found = QueryStore(*m_db).plans(all, everything);
        QCOMPARE(found.size(), size_t(1));
        const TCBPlan& s = found.front().PlanData;
        // FromName and DeptName are not stored on the plan. The search fills them from the
        // sender's TUser row and its department.
        QCOMPARE(s.FromName.toString(), QStringLiteral("王五"));
        QCOMPARE(s.DeptName.toString(), QStringLiteral("总部"));
        // Every column both select is read the same way.
        QCOMPARE(s.id, stored->id);
        QCOMPARE(s.FromID, stored->FromID);
        QCOMPARE(s.ToID, stored->ToID);
        QCOMPARE(s.ToName.toString(), stored->ToName.toString());
        QCOMPARE(s.BeginDate, stored->BeginDate);
        QCOMPARE(s.PlanDate, stored->PlanDate);
        QCOMPARE(s.EndDate, stored->EndDate);
        QCOMPARE(s.Title.toString(), stored->Title.toString());
        for (auto field : {&TCBPlan::PlanText, &TCBPlan::DoText, &TCBPlan::CheckText, &TCBPlan::ActionText,
                           &TCBPlan::ReText})
            QCOMPARE((s.*field).toString(), ((*stored).*field).toString());
        QCOMPARE(s.TheDay, stored->TheDay);
        for (auto field : {&TCBPlan::Inte, &TCBPlan::Process, &TCBPlan::Quality, &TCBPlan::MyQuality,
                           &TCBPlan::Status, &TCBPlan::priority})
            QCOMPARE(s.*field, (*stored).*field);
        QCOMPARE(stored->Quality, 4);
        QCOMPARE(stored->Status, 1);
        QCOMPARE(stored->TrueFileName.toString(), QStringLiteral("a.doc"));
        // The search leaves out what its window does not show.
        QCOMPARE(s.CreateDate, 0.0);
        QVERIFY(s.TrueFileName.toString().isEmpty());
        QVERIFY(s.FileName.toString().isEmpty());
    }

    // Five plans with different grades and end dates are filtered by PlanStore::activeCondition,
    // using the cutoff from activePlanCutoff. Only plan 1 drops out: it is graded and ended four
    // days ago. Plan 5 is graded and ended 71 hours ago, and it stays. So the cutoff lies between
    // 96 and 71 hours before now.
    void datesRoundTripAndActivePlans() {
        m_db->exec(QStringLiteral("DELETE FROM TPlan"));
        const QDateTime now = QDateTime::currentDateTime();
        struct Row {
            int id, quality;
            QDateTime end;
        };
        const QList<Row> rows = {{1, 3, now.addDays(-4)},  // graded long ago: finished with
                                 {2, 3, now.addDays(-2)},  // graded recently: still listed
                                 {3, 0, now.addDays(-10)}, // never graded
                                 {4, 0, QDateTime()},      // no end yet
                                 {5, 6, now.addSecs(-3 * 86400 + 3600)}};
        for (const Row& r : rows)
            m_db->exec(QStringLiteral(
                           "INSERT INTO TPlan (ID,PID,FromID,ToID,Title,TheDay,BeginDate,EndDate,priority,"
                           "Inte,Process,ToName,Quality) VALUES (:id,0,1,1,'t',0,:b,:e,0,0,0,'n',:q)"),
                       {{"id", r.id},
                        {"b", m_db->sql().dateValue(now)},
                        {"e", m_db->sql().dateValue(r.end)},
                        {"q", r.quality}});
        // activeCondition refers to the bind name activeCutoff. The value bound here must use
        // exactly that name.
        QSqlQuery q = m_db->exec(
            QStringLiteral("SELECT ID FROM TPlan WHERE %1 ORDER BY ID").arg(PlanStore::activeCondition()),
            {{"activeCutoff", m_db->sql().dateValue(workrules::activePlanCutoff(now))}});
        QList<int> ids;
        while (q.next())
            ids << q.value(0).toInt();
        QCOMPARE(ids, (QList<int>{2, 3, 4, 5}));

        QSqlQuery d = m_db->exec(QStringLiteral("SELECT EndDate, BeginDate FROM TPlan WHERE ID=2"));
        QVERIFY(d.next());
        // QDateTime equality includes milliseconds, so the stored dates must come back to the
        // millisecond, not only to the day.
        QCOMPARE(SqlDialect::readDate(d.value(0)), rows[1].end);
        QCOMPARE(SqlDialect::readDate(d.value(1)), now);
    }

    // Five plans for account 7, each a (status, quality, Inte) triple. Statuses are 0, 1, 2, 3, 2,
    // giving one, one, two and one per status and 5 in all. Qualities are 0, 2, 2, 6, 1, giving
    // one 0, one 1, two 2 and one 6. The Inte values add up to 5+3+4+0+10 = 22.
    void statisticsViewsCountPerPlan() {
        wipe();
        m_db->exec(QStringLiteral("DELETE FROM TPlan"));
        addDept(1, 0, QStringLiteral("销售部"), 1);
        addUser(7, 1, QStringLiteral("孙丽"), QStringLiteral("sun"), 0, 0, 1, 1);
        int id = 1;
        for (auto [status, quality, inte] :
             {std::tuple{0, 0, 5}, {1, 2, 3}, {2, 2, 4}, {3, 6, 0}, {2, 1, 10}})
            m_db->exec(QStringLiteral(
                           "INSERT INTO TPlan (ID,PID,FromID,ToID,Title,TheDay,BeginDate,priority,Inte,"
                           "Process,ToName,Status,Quality) VALUES (:id,0,1,7,'t',0,:b,0,:i,0,'孙丽',:s,:q)"),
                       {{"id", id++},
                        {"b", m_db->sql().dateValue(QDateTime::currentDateTime())},
                        {"i", inte},
                        {"s", status},
                        {"q", quality}});
        // The view rows are summed per department and name. DeptName 销售部 comes from account 7's
        // department 1.
        QSqlQuery s =
            m_db->exec(QStringLiteral("SELECT DeptName, ToName, SUM(nodo), SUM(doing), SUM(done), SUM(stop), "
                                      "SUM(allCount) FROM Vstatus WHERE ToID=:t GROUP BY DeptName, ToName"),
                       {{"t", 7}});
        QVERIFY(s.next());
        QCOMPARE(s.value(0).toString(), QStringLiteral("销售部"));
        QCOMPARE(s.value(1).toString(), QStringLiteral("孙丽"));
        QCOMPARE((QList<int>{s.value(2).toInt(), s.value(3).toInt(), s.value(4).toInt(), s.value(5).toInt(),
                             s.value(6).toInt()}),
                 (QList<int>{1, 1, 2, 1, 5}));
        QSqlQuery qq =
            m_db->exec(QStringLiteral("SELECT SUM(Quality0), SUM(Quality1), SUM(Quality2), SUM(Quality6), "
                                      "SUM(AllInte), SUM(AllCount) FROM VQuality WHERE ToID=7"));
        QVERIFY(qq.next());
        QCOMPARE((QList<int>{qq.value(0).toInt(), qq.value(1).toInt(), qq.value(2).toInt(),
                             qq.value(3).toInt(), qq.value(4).toInt(), qq.value(5).toInt()}),
                 (QList<int>{1, 1, 2, 1, 22, 5}));
    }

    // A plain-text Psw is accepted only when it matches byte for byte. Rejected attempts leave it
    // as plain text; the first correct login replaces it with an argon2id hash. The stored hash
    // string, an unknown account and a wrong password are all refused.
    void plainPasswordAcceptedOnceThenHashed() {
        wipe();
        addUser(3, 0, QStringLiteral("赵"), QStringLiteral("zhao"), 0, 0, 0, 1);
        m_db->exec(QStringLiteral("UPDATE TUser SET Psw='Secret1' WHERE UserID=3"));
        QVERIFY(!AccountStore(*m_db).verifyPassword(3, QStringLiteral("secret1"))); // byte-exact only
        QVERIFY(!AccountStore(*m_db).verifyPassword(3, QStringLiteral("Secret1 ")));
        // Neither failed attempt rewrote the column: the plain text is still stored.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TUser WHERE Psw='Secret1'")), 1);
        QVERIFY(AccountStore(*m_db).verifyPassword(3, QStringLiteral("Secret1")));
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT Psw FROM TUser WHERE UserID=3"));
        QVERIFY(q.next());
        const QString stored = q.value(0).toString();
        q.finish();
        QVERIFY2(stored.startsWith(QLatin1String("$argon2id$")), qPrintable(stored));
        QVERIFY(AccountStore(*m_db).verifyPassword(3, QStringLiteral("Secret1")));
        QVERIFY(!AccountStore(*m_db).verifyPassword(3, QStringLiteral("Secret2")));
        // The hash itself is not a password.
        QVERIFY(!AccountStore(*m_db).verifyPassword(3, stored));
        // Account 999 does not exist, and the check returns false.
        QVERIFY(!AccountStore(*m_db).verifyPassword(999, QStringLiteral("Secret1")));

        // A hash made with weaker settings is replaced at the next successful login.
        QVERIFY(sodium_init() >= 0);
        char weak[crypto_pwhash_STRBYTES];
        // The hash is made for the 7 bytes of "Secret1", with opslimit 1 and an 8 MiB memory
        // limit. These are lower limits than the ones the account store uses, going by the checks
        // below.
        QCOMPARE(crypto_pwhash_str(weak, "Secret1", 7, 1, 8u * 1024u * 1024u), 0);
        m_db->exec(QStringLiteral("UPDATE TUser SET Psw=:h WHERE UserID=3"),
                   {{QStringLiteral("h"), QString::fromLatin1(weak)}});
        QVERIFY(!AccountStore(*m_db).verifyPassword(3, QStringLiteral("Secret2")));
        // A wrong password leaves the low-limit hash in place.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TUser WHERE Psw='%1'").arg(weak)), 1);
        QVERIFY(AccountStore(*m_db).verifyPassword(3, QStringLiteral("Secret1")));
        QSqlQuery again = m_db->exec(QStringLiteral("SELECT Psw FROM TUser WHERE UserID=3"));
        QVERIFY(again.next());
        const QByteArray renewed = again.value(0).toString().toLatin1();
        again.finish();
        // After the correct login the stored string differs from the low-limit hash, yet it still
        // verifies "Secret1".
        QVERIFY(renewed != QByteArray(weak));
        QCOMPARE(crypto_pwhash_str_verify(renewed.constData(), "Secret1", 7), 0);
    }

    void importOrganisation() {
        wipe();
        const QString csv =
            QStringLiteral("department,login,name,password,job,level,send,board\n"
                           "总部,boss,王总,pw1,总经理,3,3,1\n"
                           "总部/研发部,dev,\"李, 工\",pw2,工程师,2,1,0\n"
                           "总部/研发部/测试组,qa,周强,pw3,工程师,1,1,0\n"
                           "总部/研发部,dev,重名,pw,,0,0,0\n"          // login taken
                           "分部/研发部,x1,某,pw,,0,0,0\n"             // a second 研发部, under 分部
                           "总部,x2,某,pw,,7,0,0\n"                    // no such level
                           "总部,x3,某,pw,,0,0,2\n"                    // board must be 0 or 1
                           "总部,x4,无密码,,,0,1,0\n"                  // no password: added, locked
                           "总部,x5,某\n"                              // too few columns
                           "总部,abcdefghijklmnopqrstu,某,pw,,0,0,0\n" // 21-byte login
                           "总部,x6,某,pw,,高,0,0\n"                   // level not a number
                           "总部,x7,某,pw,,0,9,0\n"                    // no such sending right
                           "其他,x8,某,pw,职务名称写得太长太长太长太长太长太长太长了,0,0,0\n" // over 40 bytes
                           "总部/销售部,sale,孙丽,pw4,,0,1,0\n");
        // r.error is for the file as a whole. Problems with single rows go to r.rejected, and the
        // remaining rows are still imported.
        const OrgImportResult r = importOrganisationCsvText(*m_db, csv);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.added, 6);
        // The exported file carries no passwords: such an account is added but cannot log in
        // until an administrator sets one.
        QCOMPARE(r.withoutPassword, QStringList{QStringLiteral("x4")});
        QSqlQuery locked = m_db->exec(QStringLiteral("SELECT Psw FROM TUser WHERE UserCode='x4'"));
        QVERIFY(locked.next());
        // The account with no password gets a stored hash, and an empty password does not match
        // it.
        QVERIFY(PasswordHasher::isHash(locked.value(0).toString()));
        QVERIFY(!PasswordHasher::check(locked.value(0).toString(), QString()));
        locked.finish();
        // Every rejected row names its line and why.
        const QList<QPair<int, QString>> reasons = {
            {5, QStringLiteral("已存在")},    {7, QStringLiteral("级别")},
            {8, QStringLiteral("board")},     {10, QStringLiteral("列")},
            {11, QStringLiteral("登录名")},   {12, QStringLiteral("不是数字")},
            {13, QStringLiteral("发送权限")}, {14, QStringLiteral("职务名")}};
        // The rejections come back in file order, one per rejected line, each starting with its
        // line number.
        QCOMPARE(r.rejected.size(), reasons.size());
        for (int i = 0; i < reasons.size(); ++i) {
            const QString& line = r.rejected[i];
            QVERIFY2(line.startsWith(QStringLiteral("第 %1 行：").arg(reasons[i].first)) &&
                         line.contains(reasons[i].second),
                     qPrintable(line));
        }
        // 总部, 研发部, 测试组, 分部, 研发部, 销售部
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TDept")), 6);
        // Only 总经理 and 工程师 are created. The over-long job belongs to a rejected row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TJob")), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TDept WHERE DeptName='其他'")),
                 0); // a rejected row leaves no department behind
        Organisation org;
        QVERIFY(org.reload(*m_db));
        const auto qa = org.findByLoginName(QStringLiteral("qa"));
        QVERIFY(qa);
        const auto dept = org.findBranch(qa->rec.BranchID);
        QVERIFY(dept);
        QCOMPARE(dept->Name.toString(), QStringLiteral("测试组"));
        QCOMPARE(org.findBranch(dept->ParentID)->Name.toString(), QStringLiteral("研发部"));
        // The quoted field keeps its comma as part of the name.
        QCOMPARE(org.findByLoginName(QStringLiteral("dev"))->rec.Name.toString(), QStringLiteral("李, 工"));
        // The second 研发部 is a department of its own, below 分部.
        const auto x1Dept = org.findBranch(org.findByLoginName(QStringLiteral("x1"))->rec.BranchID);
        // x1's 研发部 is not qa's 研发部, even though the two names are equal.
        QVERIFY(x1Dept && x1Dept->ID != dept->ParentID);
        QCOMPARE(x1Dept->Name.toString(), QStringLiteral("研发部"));
        QCOMPARE(org.findBranch(x1Dept->ParentID)->Name.toString(), QStringLiteral("分部"));
        QVERIFY(AccountStore(*m_db).verifyPassword(org.findByLoginName(QStringLiteral("boss"))->rec.ID,
                                                   QStringLiteral("pw1")));
        // Imported in file order.
        const auto emps = org.employees();
        // Employees are loaded in ThePosition order. boss first and sale last therefore shows the
        // import assigns positions in file order.
        QCOMPARE(emps.front().rec.LoginName.toString(), QStringLiteral("boss"));
        QCOMPARE(emps.back().rec.LoginName.toString(), QStringLiteral("sale"));
        // A wrong header is refused outright.
        QVERIFY(!importOrganisationCsvText(*m_db, QStringLiteral("login,name\nx,y\n")).error.isEmpty());
    }

    // A display name another account shows, or one with control characters, is refused with
    // the line and the reason; nothing of the row is stored.
    void importRefusesTakenAndUnprintableNames() {
        wipe();
        const QString csv = QStringLiteral("department,login,name,password,job,level,send,board\n"
                                           "总部,first,张三,pw1,,0,1,0\n"
                                           "总部,second,张三,pw2,,0,1,0\n"      // the name is taken
                                           "总部,third,李\u0001四,pw3,,0,1,0\n" // a control character
                                           "总部,fourth,王\t五,pw4,,0,1,0\n"    // a tab
                                           "总部,fifth,赵六,pw5,,0,1,0\n");
        const OrgImportResult r = importOrganisationCsvText(*m_db, csv);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.added, 2);
        QCOMPARE(r.rejected.size(), 3);
        QVERIFY2(r.rejected[0].startsWith(QStringLiteral("第 3 行：")) &&
                     r.rejected[0].contains(QStringLiteral("已被其他用户使用")),
                 qPrintable(r.rejected[0]));
        for (int i = 1; i < 3; ++i)
            QVERIFY2(r.rejected[i].startsWith(QStringLiteral("第 %1 行：").arg(i + 3)) &&
                         r.rejected[i].contains(QStringLiteral("控制字符")),
                     qPrintable(r.rejected[i]));
        // Only the first 张三 was stored.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TUser WHERE UserName='张三'")), 1);
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM TUser WHERE UserCode IN ('second','third','fourth')")),
            0);
    }
};

// Runs the suite without a GUI application object. The moc include that follows is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
