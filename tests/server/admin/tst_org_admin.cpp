// The administration service on each backend: values stored exactly as typed and no other row
// touched, refused changes that change nothing, department moves that would loop, the rows a
// deletion removes counted before and removed exactly, one transaction per command, passwords
// only ever hashed, the running organisation following only after the commit with the sessions
// of deleted accounts closed, and the CSV export read back by the import.
#include "server/core/org/OrgAdmin.h"
#include "server/core/org/OrgExport.h"
#include "server/core/org/OrgImport.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/PasswordHasher.h"
#include "server/core/storage/Schema.h"
#include "tests/server/storage/StorageTarget.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <memory>

namespace {

// A logged-in connection as the registry sees it; remembers when it was closed and whether its
// account was still in memory at that moment.
class RecordingLink : public SessionLink {
public:
    // Keeps the organisation by reference so that it can look the account up at close time. The
    // account id doubles as the session id.
    RecordingLink(Organisation& org, int id) : m_org(org), m_id(id) {}
    quint64 sessionId() const override { return quint64(m_id); }
    // Sent data is dropped; these tests only watch the close.
    void send(uint8_t, const QByteArray&, int) override {}
    // Records whether the account was still in the organisation at the moment of closing. That
    // shows whether the session was closed before or after the row left memory.
    void close() override {
        closed = true;
        rowPresentAtClose = m_org.findById(m_id).has_value();
    }
    QString peerAddress() const override { return QStringLiteral("127.0.0.1"); }
    int peerPort() const override { return 1; }
    bool closed = false;
    bool rowPresentAtClose = false;

private:
    Organisation& m_org;
    int m_id;
};

} // namespace

class TestOrgAdmin : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Picks the storage backend. initTestCase skips every test when this backend cannot be
    // prepared.
    StorageTarget m_target;
    std::unique_ptr<Database> m_db;

    // Returns -1 when the query yields no row, a value no count can equal.
    int count(const QString& sql, const QVariantMap& binds = {}) {
        QSqlQuery q = m_db->exec(sql, binds);
        return q.next() ? q.value(0).toInt() : -1;
    }
    QString text(const QString& sql, const QVariantMap& binds = {}) {
        QSqlQuery q = m_db->exec(sql, binds);
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    // Runs before each test. It empties the organisation tables and every table that refers to
    // accounts, deleting the referring rows first. Level and sending-right rows stay as Schema
    // left them, and person's level 1 and sending right 1 rely on that.
    void wipe() {
        for (const char* t : {"TMsg", "TBoard", "TLog", "TWork", "TPlan", "TUser", "TDept", "TJob"})
            m_db->exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    }
    // Every row of the organisation tables as text, to see that nothing else changed.
    QStringList snapshot(const QString& except = QString()) {
        // Rows are gathered table by table in id order, with cells joined by '|'. Equal snapshots
        // therefore mean identical contents.
        QStringList rows;
        for (const char* sql :
             {"SELECT DeptID,PID,DeptName,OrderNumber FROM TDept ORDER BY DeptID",
              "SELECT UserID,UserName,UserCode,Psw,DeptID,JobID,LevelID,SendID,BoardID FROM TUser "
              "ORDER BY UserID",
              "SELECT JOBID,JOBName FROM TJob ORDER BY JOBID"}) {
            QSqlQuery q = m_db->exec(QString::fromLatin1(sql));
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.record().count(); ++i)
                    cells << q.value(i).toString();
                const QString row = cells.join(QLatin1Char('|'));
                // Rows beginning with except are left out; an empty except keeps every row.
                if (except.isEmpty() || !row.startsWith(except)) rows << row;
            }
        }
        return rows;
    }
    // Each account gets the password "pw-" plus its login, and level 1 and sending right 1. The
    // display name comes from the caller, and job and board keep AccountInput's defaults.
    AccountInput person(const QString& login, const QString& name, int dept) {
        AccountInput in;
        in.login = login;
        in.name = name;
        in.password = QStringLiteral("pw-") + login;
        in.deptId = dept;
        in.levelId = 1;
        in.sendId = 1;
        return in;
    }
    // On refusal, logs the error and still returns r.id. Callers that care check the id.
    int addDept(OrgAdmin& admin, const QString& name, int parent) {
        const AdminResult r = admin.addDepartment(name, parent);
        if (!r.ok) qWarning("addDepartment %s: %s", qPrintable(name), qPrintable(r.error));
        return r.id;
    }
    int addUser(OrgAdmin& admin, const QString& login, int dept) {
        // Display names are "名" plus the login, so "名alice" in the duplicate-name case is alice's
        // own name.
        const AdminResult r = admin.addAccount(person(login, QStringLiteral("名") + login, dept));
        if (!r.ok) qWarning("addAccount %s: %s", qPrintable(login), qPrintable(r.error));
        return r.id;
    }
    // A plan with the given id from FromID to ToID; the other columns are fixed filler.
    void plan(int id, int from, int to) {
        m_db->exec(
            QStringLiteral("INSERT INTO TPlan (ID,PID,FromID,ToID,Title,TheDay,priority,Inte,Process,ToName) "
                           "VALUES (:i,0,:f,:t,'p',0,0,0,0,'n')"),
            {{"i", id}, {"f", from}, {"t", to}});
    }
    // An unread message addressed by account id, with the sender given as name text.
    void message(int to, const QString& from) {
        m_db->exec(QStringLiteral("INSERT INTO TMsg(toObj,fromObj,type,Title,Content,isread,PlanID,LogID) "
                                  "VALUES (:t,:f,-1,'t','c',0,0,0)"),
                   {{"t", to}, {"f", from}});
    }
    // A notice whose FromID is the given account.
    void notice(int id, int from) {
        m_db->exec(QStringLiteral("INSERT INTO TBoard(ID,FromID,FromName,WhoName,typeid,Title,Content) "
                                  "VALUES (:i,:f,'n','w',0,'t','c')"),
                   {{"i", id}, {"f", from}});
    }
    // A report owned through UserID by the given account.
    void report(int id, int user) {
        m_db->exec(QStringLiteral("INSERT INTO TLog(LogID,ToID,Title,Content,UserID,UserName,WeekSeq,TypeID,"
                                  "DeptID,Inte) VALUES (:i,0,'t','c',:u,'n',1,0,0,0)"),
                   {{"i", id}, {"u", user}});
    }
    // A diary owned through UserID by the given account.
    void diary(int id, int user) {
        m_db->exec(QStringLiteral("INSERT INTO TWork(WorkID,Title,Content,UserID,UserName,TypeID,DeptID) "
                                  "VALUES (:i,'t','c',:u,'n',0,0)"),
                   {{"i", id}, {"u", user}});
    }

private slots:
    // The schema is created once per run; each test afterwards only wipes rows.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        if (!m_target.prepare(m_dir)) QSKIP(qPrintable(m_target.skipReason));
        QString error;
        m_db = Database::create(m_target.config, &error);
        QVERIFY2(m_db, qPrintable(error));
        QVERIFY2(Schema(*m_db).init(&error), qPrintable(error));
        qInfo("backend %s", qPrintable(m_target.backend));
    }
    void cleanupTestCase() {
        m_db.reset();
        m_target.drop();
    }
    // Because every test starts from empty tables, movesAndRenamesThatWork can expect its first
    // department and first job to get id 1.
    void init() { wipe(); }

    // Each text is used as a department name, an account name and a job name, and must read back
    // unchanged. The rows that existed before must all remain.
    void hostileTextStoredAsTypedAndNothingElseChanges() {
        OrgAdmin admin(*m_db);
        const int keep = addDept(admin, QStringLiteral("总部"), 0);
        const int other = addUser(admin, QStringLiteral("keeper"), keep);
        QVERIFY(other > 0);
        // The texts hold a quote, a statement separator with a comment marker, double quotes, and
        // LIKE wildcards with a backslash.
        const QStringList hostile = {QStringLiteral("O'Brien"), QStringLiteral("x'); DELETE FROM TUser;--"),
                                     QStringLiteral("a\" OR \"1\"=\"1"), QStringLiteral("百分之%_\\")};
        const QStringList before = snapshot();
        int i = 0;
        for (const QString& name : hostile) {
            const int dept = addDept(admin, name, 0);
            QVERIFY2(dept > 0, qPrintable(name));
            QCOMPARE(text(QStringLiteral("SELECT DeptName FROM TDept WHERE DeptID=:i"), {{"i", dept}}), name);
            // The logins "u0'", "u1'" and so on carry a quote as well.
            AccountInput in = person(QStringLiteral("u%1'").arg(i), name, dept);
            const AdminResult r = admin.addAccount(in);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(text(QStringLiteral("SELECT UserName FROM TUser WHERE UserID=:i"), {{"i", r.id}}), name);
            QCOMPARE(text(QStringLiteral("SELECT UserCode FROM TUser WHERE UserID=:i"), {{"i", r.id}}),
                     in.login);
            const AdminResult job = admin.addJob(name);
            QVERIFY2(job.ok, qPrintable(job.error));
            QCOMPARE(text(QStringLiteral("SELECT JOBName FROM TJob WHERE JOBID=:i"), {{"i", job.id}}), name);
            ++i;
        }
        // Renaming the last one to the first one's text with a quote changes that row alone.
        const int last = admin.departments().back().id;
        const QStringList mid = snapshot();
        QVERIFY(admin.renameDepartment(last, QStringLiteral("O'Brien''s")).ok);
        QStringList after = snapshot();
        // A rename changes neither the row count nor the ID order, so the rows can be compared
        // position by position. Exactly one of them may differ.
        QCOMPARE(after.size(), mid.size());
        int changed = 0;
        for (int k = 0; k < after.size(); ++k)
            changed += after[k] != mid[k];
        QCOMPARE(changed, 1);
        // The rows there were before are all still there, unchanged.
        for (const QString& row : before)
            QVERIFY2(after.contains(row), qPrintable(row));
    }

    void refusedChangesChangeNothing_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("duplicate department") << "dupDept" << QStringLiteral("部门已经存在!");
        QTest::newRow("rename onto another") << "renameClash" << QStringLiteral("研发部已经存在了");
        QTest::newRow("empty name") << "emptyName" << QStringLiteral("部门名称不能为空");
        QTest::newRow("slash in name") << "slash" << QStringLiteral("部门名称不能含“/”");
        QTest::newRow("move onto itself") << "moveSelf" << QStringLiteral("不能把部门移到它自己之下");
        QTest::newRow("move below a grandchild")
            << "moveBelow" << QStringLiteral("不能把部门移到它自己的下级部门之下");
        QTest::newRow("duplicate login") << "dupLogin" << QStringLiteral("用户 alice 已存在！");
        QTest::newRow("duplicate display name")
            << "dupName" << QStringLiteral("姓名“名alice”已被其他用户使用");
        QTest::newRow("new account without password") << "noPassword" << QStringLiteral("新帐号必须设置密码");
        QTest::newRow("password too long") << "longPassword" << QStringLiteral("密码最多 20 字节");
        QTest::newRow("unknown level") << "badLevel" << QStringLiteral("没有编号为 9 的级别");
        QTest::newRow("job in use") << "jobInUse" << QStringLiteral("删除失败,可能这个已经在使用了");
        QTest::newRow("duplicate job") << "dupJob" << QStringLiteral("职位：经理 已存在！");
        QTest::newRow("unknown department") << "noDept" << QStringLiteral("部门 999 不存在");
    }
    // Shared by every row: 总部 > 研发部 > 一组, the job 经理, and alice in 一组 holding that job. Each
    // refused change therefore has something to collide with.
    void refusedChangesChangeNothing() {
        QFETCH(QString, what);
        QFETCH(QString, message);
        OrgAdmin admin(*m_db);
        const int top = addDept(admin, QStringLiteral("总部"), 0);
        const int rd = addDept(admin, QStringLiteral("研发部"), top);
        const int team = addDept(admin, QStringLiteral("一组"), rd);
        const int job = admin.addJob(QStringLiteral("经理")).id;
        AccountInput alice = person(QStringLiteral("alice"), QStringLiteral("名alice"), team);
        alice.jobId = job;
        QVERIFY(admin.addAccount(alice).ok);
        const QStringList before = snapshot();
        // Records the thread's write counter before the refused call. It must not move, so a
        // refused command performs no write.
        const quint64 writes = writesDoneOnThisThread();

        AdminResult r;
        // " 研发部 " at the top level, once trimmed, clashes with 研发部 under 总部. Department names are
        // therefore unique across the whole table, not only per parent.
        if (what == "dupDept") r = admin.addDepartment(QStringLiteral(" 研发部 "), 0);
        if (what == "renameClash") r = admin.renameDepartment(team, QStringLiteral("研发部"));
        if (what == "emptyName") r = admin.addDepartment(QStringLiteral("   "), 0);
        if (what == "slash") r = admin.renameDepartment(team, QStringLiteral("a/b"));
        if (what == "moveSelf") r = admin.moveDepartment(top, top);
        // 一组 sits two levels below 总部.
        if (what == "moveBelow") r = admin.moveDepartment(top, team);
        if (what == "dupLogin")
            r = admin.addAccount(person(QStringLiteral("alice"), QStringLiteral("别人"), top));
        if (what == "dupName")
            r = admin.addAccount(person(QStringLiteral("alice2"), QStringLiteral("名alice"), top));
        // A password made only of blanks counts as none.
        if (what == "noPassword") {
            AccountInput in = person(QStringLiteral("bob"), QStringLiteral("鲍勃"), top);
            in.password = QStringLiteral("   ");
            r = admin.addAccount(in);
        }
        if (what == "longPassword") {
            AccountInput in = person(QStringLiteral("bob"), QStringLiteral("鲍勃"), top);
            in.password = QStringLiteral("密码密码密码密码密码密码"); // 24 bytes in GBK
            r = admin.addAccount(in);
        }
        if (what == "badLevel") {
            AccountInput in = person(QStringLiteral("bob"), QStringLiteral("鲍勃"), top);
            in.levelId = 9;
            r = admin.addAccount(in);
        }
        if (what == "jobInUse") r = admin.deleteJob(job);
        if (what == "dupJob") r = admin.addJob(QStringLiteral("经理"));
        // 999 names no department.
        if (what == "noDept") r = admin.moveAccount(admin.accountByLogin(QStringLiteral("alice"))->id, 999);

        QVERIFY(!r.ok);
        QCOMPARE(r.error, message);
        // Both the table contents and the write counter must be unchanged.
        QCOMPARE(snapshot(), before);
        QCOMPARE(writesDoneOnThisThread(), writes);
    }

    // A display name that reads like a colleague's is refused; one that only resembles it in
    // meaning or sound is not.
    void lookAlikeDisplayNames_data() {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("refused");
        // The refused rows replace a character with one from another script, or with its
        // full-width form, that renders like the original. The accepted rows change to a genuinely
        // different character, including a digit in place of a letter.
        QTest::newRow("katakana e for gong") << QStringLiteral("李工") << QStringLiteral("李エ") << true;
        QTest::newRow("cyrillic o") << QStringLiteral("Sun Wukong") << QStringLiteral("Sun Wuk\u043Eng")
                                    << true;
        QTest::newRow("full-width S")
            << QStringLiteral("Sun Wukong") << QStringLiteral("\uFF33un Wukong") << true;
        QTest::newRow("digit for letter") << QStringLiteral("bob") << QStringLiteral("b0b") << false;
        QTest::newRow("another character") << QStringLiteral("张三") << QStringLiteral("张山") << false;
        QTest::newRow("another surname") << QStringLiteral("李工") << QStringLiteral("王工") << false;
    }
    void lookAlikeDisplayNames() {
        QFETCH(QString, existing);
        QFETCH(QString, wanted);
        QFETCH(bool, refused);
        OrgAdmin admin(*m_db);
        const int top = addDept(admin, QStringLiteral("总部"), 0);
        // The first account holds the existing name. The second account wants the other name, and
        // its refusal must match the row.
        QVERIFY(admin.addAccount(person(QStringLiteral("first"), existing, top)).ok);
        const AdminResult added = admin.addAccount(person(QStringLiteral("second"), wanted, top));
        QCOMPARE(!added.ok, refused);
        if (refused)
            QCOMPARE(
                added.error,
                QStringLiteral("姓名“%1”与其他用户的姓名“%2”看起来相同，无法区分").arg(wanted, existing));
        // A rename onto a look-alike is refused the same way.
        const int other = admin.addAccount(person(QStringLiteral("third"), QStringLiteral("某人"), top)).id;
        // The third account is renamed to the wanted name, with the password cleared so it stays.
        // When wanted was accepted, "second" already holds it exactly, so "二" is appended to test
        // only the look-alike rule.
        AccountInput rename = person(QStringLiteral("third"), wanted, top);
        rename.password.clear();
        if (added.ok) rename.name = wanted + QStringLiteral("二");
        QCOMPARE(!admin.editAccount(other, rename).ok, refused);
    }

    void movesAndRenamesThatWork() {
        OrgAdmin admin(*m_db);
        const int top = addDept(admin, QStringLiteral("总部"), 0);
        const int rd = addDept(admin, QStringLiteral("研发部"), top);
        const int sales = addDept(admin, QStringLiteral("销售部"), top);
        QCOMPARE(top, 1); // the first department of an empty table
        // Order numbers follow the largest one, never a clock.
        QCOMPARE(count(QStringLiteral("SELECT OrderNumber FROM TDept WHERE DeptID=:i"), {{"i", sales}}),
                 count(QStringLiteral("SELECT OrderNumber FROM TDept WHERE DeptID=:i"), {{"i", rd}}) + 1);
        // Moving 销售部 under 研发部 gives a three-level path, with the names joined by '/'.
        QVERIFY(admin.moveDepartment(sales, rd).ok);
        QCOMPARE(admin.departmentPath(sales), QStringLiteral("总部/研发部/销售部"));
        QVERIFY(admin.moveDepartment(sales, 0).ok); // the command line can make it top-level
        QCOMPARE(admin.departmentPath(sales), QStringLiteral("销售部"));
        // Renaming to the unchanged name is no clash with itself.
        const AdminResult same = admin.renameDepartment(rd, QStringLiteral("研发部"));
        QVERIFY2(same.ok, qPrintable(same.error));
        // carol starts in 研发部. After the move, account(u) must read back 销售部.
        const int u = addUser(admin, QStringLiteral("carol"), rd);
        QVERIFY(admin.moveAccount(u, sales).ok);
        QCOMPARE(admin.account(u)->deptId, sales);
        // Jobs: the first gets 1; renaming to its own name is accepted; once free it can go.
        const int job = admin.addJob(QStringLiteral("工程师")).id;
        QCOMPARE(job, 1);
        QVERIFY(admin.renameJob(job, QStringLiteral("工程师")).ok);
        AccountInput edit = person(QStringLiteral("carol"), QStringLiteral("名carol"), sales);
        edit.password.clear();
        edit.jobId = job;
        QVERIFY(admin.editAccount(u, edit).ok);
        // Refused while carol uses the job. Setting jobId to 0 then clears the job, and the
        // deletion goes through.
        QVERIFY(!admin.deleteJob(job).ok);
        edit.jobId = 0;
        QVERIFY(admin.editAccount(u, edit).ok);
        QVERIFY(admin.deleteJob(job).ok);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TJob")), 0);
    }

    // Builds 总部 > 甲 > 乙 > 丙 with one account in each of 甲, 乙 and 丙, plus out in 总部. Deleting 甲
    // must reach 丙 two levels down and leave 总部's rows alone.
    void departmentDeletionCountsThenRemovesExactlyThat() {
        OrgAdmin admin(*m_db);
        const int top = addDept(admin, QStringLiteral("总部"), 0);
        const int a = addDept(admin, QStringLiteral("甲"), top);
        const int b = addDept(admin, QStringLiteral("乙"), a);
        const int c = addDept(admin, QStringLiteral("丙"), b); // two levels below the one deleted
        const int ua = addUser(admin, QStringLiteral("ua"), a);
        const int ub = addUser(admin, QStringLiteral("ub"), b);
        const int uc = addUser(admin, QStringLiteral("uc"), c);
        const int out = addUser(admin, QStringLiteral("out"), top);
        for (int u : {ua, ub, uc, out})
            message(u, QStringLiteral("someone"));
        message(out, QStringLiteral("名ua")); // sent by a deleted account: stays
        notice(1, ua);
        notice(2, out);
        plan(1, out, uc);  // to a deleted account
        plan(2, ua, out);  // assigned by one
        plan(3, ub, uc);   // both
        plan(4, out, out); // neither
        report(1, ub);
        report(2, out);
        diary(1, uc); // diaries stay
        diary(2, out);

        // Counts traced from the setup. Departments 甲, 乙 and 丙 give 3, and accounts ua, ub and uc
        // give 3. The messages to those three give 3, while the one from 名ua to out stays. Notice
        // 1 by ua gives 1. Plans 1, 2 and 3 have a deleted account at either end and give 3.
        // Report 1 by ub gives 1. Diaries are not counted.
        const OrgStore::Cascade preview = admin.departmentCascade(a);
        QCOMPARE(preview.departments, 3);
        QCOMPARE(preview.accounts, 3);
        QCOMPARE(preview.messages, 3);
        QCOMPARE(preview.notices, 1);
        QCOMPARE(preview.plans, 3);
        QCOMPARE(preview.reports, 1);
        // describe writes each count as text, for example "部门 3 个" and "工作安排 3 项".
        const QString text = OrgAdmin::describe(preview);
        QVERIFY2(text.contains(QStringLiteral("部门 3 个")) && text.contains(QStringLiteral("工作安排 3 项")),
                 qPrintable(text));

        const quint64 writes = writesDoneOnThisThread();
        const AdminResult r = admin.deleteDepartment(a);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The whole cascade must be a single write on this thread.
        QCOMPARE(writesDoneOnThisThread() - writes, quint64(1)); // one transaction
        QCOMPARE(r.removed.departments, preview.departments);
        QCOMPARE(r.removed.accounts, preview.accounts);
        QCOMPARE(r.removed.messages, preview.messages);
        QCOMPARE(r.removed.notices, preview.notices);
        QCOMPARE(r.removed.plans, preview.plans);
        QCOMPARE(r.removed.reports, preview.reports);

        // What remains is 总部, out, out's two messages, notice 2, plan 4, report 2 and both
        // diaries.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TDept")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TUser")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TMsg")), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TBoard WHERE ID=2")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TPlan")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TLog WHERE LogID=2")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TWork")), 2);
    }

    // In the department case above, plan 2, assigned by ua, was removed. Here a plan the account
    // assigned stays, and only plans addressed to it go.
    void accountDeletionKeepsWhatItAssigned() {
        OrgAdmin admin(*m_db);
        const int top = addDept(admin, QStringLiteral("总部"), 0);
        const int gone = addUser(admin, QStringLiteral("gone"), top);
        const int stay = addUser(admin, QStringLiteral("stay"), top);
        plan(1, stay, gone); // addressed to it: removed
        plan(2, gone, stay); // assigned by it: stays
        notice(1, gone);     // its notice: stays
        message(gone, QStringLiteral("x"));
        message(stay, QStringLiteral("名gone"));
        report(1, gone);
        diary(1, gone);
        // Plan 1, the message to gone and report 1 are counted. The notice by gone stays, so
        // notices count 0.
        const OrgStore::Cascade preview = admin.accountCascade(gone);
        QCOMPARE(preview.accounts, 1);
        QCOMPARE(preview.plans, 1);
        QCOMPARE(preview.messages, 1);
        QCOMPARE(preview.reports, 1);
        QCOMPARE(preview.notices, 0);
        const AdminResult r = admin.deleteAccount(gone);
        QVERIFY(r.ok);
        QCOMPARE(r.removed.plans, 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TPlan WHERE ID=2")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TBoard")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TMsg")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TWork")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TUser")), 1);
        // Deleting an account that no longer exists is refused.
        QVERIFY(!admin.deleteAccount(gone).ok); // already gone
    }

    void passwordsAreHashedAndEmptyMeansUnchanged() {
        OrgAdmin admin(*m_db);
        const int top = addDept(admin, QStringLiteral("总部"), 0);
        AccountInput in = person(QStringLiteral("dora"), QStringLiteral("朵拉"), top);
        // The password is padded; it is hashed after trimming, as the check with "s3cret" shows.
        in.password = QStringLiteral("  s3cret  ");
        const AdminResult r = admin.addAccount(in);
        QVERIFY(r.ok);
        auto stored = [&] {
            return text(QStringLiteral("SELECT Psw FROM TUser WHERE UserID=:i"), {{"i", r.id}});
        };
        const QString first = stored();
        QVERIFY(PasswordHasher::isHash(first));
        QVERIFY(!first.contains(QStringLiteral("s3cret")));
        QVERIFY(PasswordHasher::check(first, QStringLiteral("s3cret"))); // trimmed, as typed

        in.name = QStringLiteral("朵拉二");
        // An empty password in an edit keeps the stored hash unchanged.
        in.password.clear();
        QVERIFY(admin.editAccount(r.id, in).ok);
        QCOMPARE(stored(), first); // only the name changed: the password still works
        QCOMPARE(text(QStringLiteral("SELECT UserName FROM TUser WHERE UserID=:i"), {{"i", r.id}}),
                 QStringLiteral("朵拉二"));

        in.password = QStringLiteral("n3w");
        QVERIFY(admin.editAccount(r.id, in).ok);
        QVERIFY(PasswordHasher::check(stored(), QStringLiteral("n3w")));
        QVERIFY(!PasswordHasher::check(stored(), QStringLiteral("s3cret")));
        // resetPassword stores a new hash. A blank password is refused and leaves the hash as it
        // was.
        QVERIFY(admin.resetPassword(r.id, QStringLiteral("again")).ok);
        QVERIFY(PasswordHasher::check(stored(), QStringLiteral("again")));
        QVERIFY(!admin.resetPassword(r.id, QStringLiteral(" ")).ok);
        QVERIFY(PasswordHasher::check(stored(), QStringLiteral("again")));
    }

    void organisationFollowsOnlyAfterCommitAndDeletedSessionsClose() {
        // plain has no organisation, so the setup writes only to the database. org is then loaded
        // from it, both accounts get recording links, and only afterwards is admin built with org.
        OrgAdmin plain(*m_db);
        const int top = addDept(plain, QStringLiteral("总部"), 0);
        const int sub = addDept(plain, QStringLiteral("分部"), top);
        const int online = addUser(plain, QStringLiteral("online"), sub);
        const int other = addUser(plain, QStringLiteral("other"), top);
        Organisation org;
        QVERIFY(org.reload(*m_db));
        auto link = std::make_shared<RecordingLink>(org, online);
        auto otherLink = std::make_shared<RecordingLink>(org, other);
        org.updateEmployee(online, [&](OrgEmployee& e) { e.link = link; });
        org.updateEmployee(other, [&](OrgEmployee& e) { e.link = otherLink; });
        OrgAdmin admin(*m_db, &org);

        // A refused rename leaves memory as it was; an accepted one shows after the commit.
        QVERIFY(!admin.renameDepartment(sub, QStringLiteral("总部")).ok);
        QCOMPARE(org.findBranch(sub)->Name.toString(), QStringLiteral("分部"));
        QVERIFY(admin.renameDepartment(sub, QStringLiteral("分部二")).ok);
        QCOMPARE(org.findBranch(sub)->Name.toString(), QStringLiteral("分部二"));
        // The organisation's update after the commit keeps the other account's link.
        QVERIFY(org.findById(other)->link == otherLink); // the reload keeps connections

        // Deleting 分部 takes online with it. Its link is closed while the row is still in memory,
        // and then the row and the branch are removed. other stays connected.
        QVERIFY(admin.deleteDepartment(sub).ok);
        QVERIFY(link->closed);
        QVERIFY(link->rowPresentAtClose); // closed before its row left memory
        QVERIFY(!org.findById(online));
        QVERIFY(!otherLink->closed);
        QVERIFY(!org.findBranch(sub));
    }

    // Names with commas, double quotes and a quote, a department with no accounts, and a job with
    // a comma all go through the CSV quoting.
    void exportReadsBackThroughImport() {
        OrgAdmin admin(*m_db);
        const int top = addDept(admin, QStringLiteral("总部, \"北京\""), 0);
        const int rd = addDept(admin, QStringLiteral("O'Brien 研发"), top);
        addDept(admin, QStringLiteral("空部门"), rd); // no accounts
        const int job = admin.addJob(QStringLiteral("经理,副")).id;
        AccountInput in = person(QStringLiteral("o'brien"), QStringLiteral("O'Brien"), rd);
        in.jobId = job;
        in.levelId = 2;
        in.sendId = 3;
        in.boardId = 1;
        QVERIFY(admin.addAccount(in).ok);
        addUser(admin, QStringLiteral("plain"), top);
        const QString csv = exportOrganisationCsvText(*m_db);
        // The export must contain neither a plain password nor text in the argon2 hash format.
        QVERIFY2(!csv.contains(QStringLiteral("pw-")), qPrintable(csv)); // no password leaves
        QVERIFY(!csv.contains(QStringLiteral("$argon2")));

        TServerConfig copyConfig;
        QString why;
        // A second, empty database on the same backend receives the import.
        QVERIFY2(m_target.makeDatabase(m_dir, QStringLiteral("copy"), &copyConfig, &why), qPrintable(why));
        auto copy = Database::create(copyConfig, &why);
        QVERIFY2(copy && Schema(*copy).init(&why), qPrintable(why));
        const OrgImportResult imported = importOrganisationCsvText(*copy, csv);
        QVERIFY2(imported.ok(), qPrintable(imported.rejected.join('\n') + imported.error));
        // Both accounts are added, and both are listed as without password since the CSV carries
        // none. Exporting the copy must reproduce the original text exactly.
        QCOMPARE(imported.added, 2);
        QCOMPARE(imported.withoutPassword.size(), 2);
        QCOMPARE(exportOrganisationCsvText(*copy), csv);
        // Imported without a password, the account cannot log in until one is set.
        QSqlQuery q = copy->exec(QStringLiteral("SELECT Psw FROM TUser WHERE UserCode='plain'"));
        QVERIFY(q.next());
        // The stored value for an imported account matches neither an empty password nor the
        // original one.
        QVERIFY(!PasswordHasher::check(q.value(0).toString(), QString()));
        QVERIFY(!PasswordHasher::check(q.value(0).toString(), QStringLiteral("pw-plain")));
    }
};

// No widgets are used here, so a QCoreApplication suffices.
QTEST_GUILESS_MAIN(TestOrgAdmin)
#include "tst_org_admin.moc"
