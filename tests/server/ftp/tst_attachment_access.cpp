// Who reads which stored attachment, with the real server (its stores, its organisation, its
// file service) and a real FTP client (Python's ftplib) logged in with issued credentials: a
// file is read by whoever stored it and by whoever may see an item that names it; LIST and NLST
// show exactly those files; naming someone else's file in one's own item gives nothing. Run on
// SQLite, and on PostgreSQL and MariaDB where VELMORA_TEST_PG / VELMORA_TEST_MYSQL name them.
// The schema's one-off backfill is run again over items stored without links.

#include "common/DateTime.h"
#include "server/core/ServerContext.h"
#include "server/core/ftp/FtpCredentials.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/Schema.h"
#include "server/core/storage/stores/AttachmentStore.h"
#include "server/core/storage/stores/DiaryStore.h"
#include "server/core/storage/stores/MessageStore.h"
#include "server/core/storage/stores/NoticeStore.h"
#include "server/core/storage/stores/PlanStore.h"
#include "server/core/storage/stores/ReportStore.h"
#include "tests/support/TestFileService.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <map>

namespace {

enum Account { Boss = 1, Abc = 2, Alice = 4, Bob = 5, Carol = 6 };

// Runs ftp_client.py with one request; the result list, or an empty one with *why set.
QJsonArray runClient(quint16 port, const QJsonArray& ops, QString* why) {
    // The script reads one compact JSON request line from standard input; closing the write
    // channel afterwards marks the end of the input. Starting may take up to 10 seconds and
    // finishing up to 120, and a client that overruns is killed.
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(VELMORA_FTP_CLIENT_SCRIPT)});
    if (!p.waitForStarted(10000)) {
        *why = QStringLiteral("python3 did not start");
        return {};
    }
    const QJsonObject request{{QStringLiteral("port"), int(port)}, {QStringLiteral("ops"), ops}};
    p.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        *why = QStringLiteral("the client did not finish");
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    // Everything before the first "RESULT " marker is skipped. The 7 below is the length of that
    // marker, so parsing starts right after it. Without the marker, standard output and standard
    // error together become the reason.
    const qsizetype at = out.indexOf("RESULT ");
    if (at < 0) {
        *why = QString::fromUtf8(out + p.readAllStandardError());
        return {};
    }
    // QJsonDocument::array() gives an empty array when the text is not a JSON array, so a
    // malformed reply also fails the callers' size check. Callers expect one more entry than ops
    // and read the ops' results from index 1.
    return QJsonDocument::fromJson(out.mid(at + 7)).array();
}

// Gives 09:00 on the day `days` away from today, converted by toDayCount. For example,
// dayOffset(5) is nine o'clock five days ahead, and the table expects a notice dated that way to
// be hidden from Carol.
double dayOffset(int days) {
    return toDayCount(QDateTime(QDate::currentDate().addDays(days), QTime(9, 0)));
}

// `kind` decides who may see the entry. The table treats workrules::DiaryPrivate as author-only, 2
// as department-visible and workrules::DiaryPublic as everyone. FileName is the stored name the
// service links; TrueFileName is only the shown name.
TCBWork diaryEntry(int author, int dept, int kind, const QString& file) {
    TCBWork w{};
    w.UserID = author;
    w.DeptID = dept;
    w.TypeID = kind;
    w.Title.assign(QStringLiteral("日志"));
    w.WorkDate = dayOffset(0);
    w.FileName.assign(file);
    w.TrueFileName.assign(QStringLiteral("附件.doc"));
    return w;
}

// The recipient is not set here; MessageStore::insert takes it as its first argument. FromObj is
// only a display name, so it grants the sender nothing.
TCBMsg message(const QString& fromName, const QString& file) {
    TCBMsg m{};
    m.FromObj.assign(fromName);
    m.Title.assign(QStringLiteral("附件"));
    m.SendDateTime = dayOffset(0);
    m.FileName.assign(file);
    return m;
}

// HintDate is the date the notice becomes visible. CreateDate is always today, so only
// `dayFromToday` separates a notice readable now from one dated ahead.
TCBBoardMSG notice(int from, int dayFromToday, const QString& file) {
    TCBBoardMSG n{};
    n.FromID = from;
    n.FromName.assign(QStringLiteral("boss"));
    n.CreateDate = dayOffset(0);
    n.HintDate = dayOffset(dayFromToday);
    n.Title.assign(QStringLiteral("通知"));
    n.FileName.assign(file);
    return n;
}

} // namespace

class TestAttachmentAccess : public QObject {
    Q_OBJECT

    // Stores the items of the table; the files are uploaded before by their uploaders.
    void storeItems(Database& db) {
        // A single timestamp serves every store call, so the items differ only in the fields set
        // below.
        const QDateTime now = QDateTime::currentDateTime();
        DiaryStore diary(db);
        TCBWork w = diaryEntry(Bob, 2, workrules::DiaryPrivate, QStringLiteral("private.doc"));
        diary.store(w, now);
        w = diaryEntry(Bob, 2, 2, QStringLiteral("dept.doc"));
        diary.store(w, now);
        w = diaryEntry(Bob, 2, workrules::DiaryPublic, QStringLiteral("public.doc"));
        diary.store(w, now);
        // Carol names Bob's private file in a public entry of her own: that gives nobody anything.
        w = diaryEntry(Carol, 2, workrules::DiaryPublic, QStringLiteral("private.doc"));
        diary.store(w, now);

        MessageStore messages(db);
        // Carol is the recipient and Bob appears only as the sender's name. The table expects
        // Carol and ABC, not Alice, to read msg.doc.
        messages.insert(Carol, message(QStringLiteral("鲍勃"), QStringLiteral("msg.doc")));
        // Carol passes what she received on to ABC.
        messages.insert(Abc, message(QStringLiteral("卡罗尔"), QStringLiteral("msg.doc")));

        // Bob assigns a plan to Carol. Per the table, Carol and Alice, as leader of Carol's
        // department, may read plan.doc, but ABC may not.
        TCBPlan p{};
        p.FromID = Bob;
        p.ToID = Carol;
        p.Title.assign(QStringLiteral("计划"));
        p.BeginDate = dayOffset(0);
        p.PlanDate = dayOffset(3);
        p.FileName.assign(QStringLiteral("plan.doc"));
        PlanStore(db).create(p, now);

        // A report from Bob with Alice as reviewer. The table expects Alice and the level-3 Boss
        // to read report.doc, and Carol, Bob's colleague, not to.
        TCBLog r{};
        r.UserID = Bob;
        r.DeptID = 2;
        r.ToId = Alice;
        r.Title.assign(QStringLiteral("报告"));
        r.LogDate = dayOffset(0);
        r.FileName.assign(QStringLiteral("report.doc"));
        ReportStore(db).store(r, now);

        NoticeStore notices(db);
        // Both notices are published by Boss: one visible today, one five days ahead. Boss reads
        // later.doc only as its uploader and publisher.
        TCBBoardMSG n = notice(Boss, 0, QStringLiteral("notice.doc"));
        notices.insertNew(n);
        n = notice(Boss, 5, QStringLiteral("later.doc"));
        notices.insertNew(n);
    }

    // A file that was on the service before links were recorded, named by a public entry
    // stored then: the schema's backfill lets its readers in; nothing else names `old.doc`.
    void storeLegacyAndBackfill(TestServer& server, const QString& root) {
        // These files are written straight into the service's root, not through FTP, so no
        // uploader is recorded for them. Nothing in the table lets anyone read old.doc.
        QFile f(QDir(root).filePath(QStringLiteral("legacy.doc")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("legacy");
        f.close();
        QFile old(QDir(root).filePath(QStringLiteral("old.doc")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        Database& db = server.database();
        // A diary row by Bob (5) in department 2 with TypeID 0, inserted by hand so that no link
        // is recorded for legacy.doc. The table expects Carol to read that file through it.
        db.exec(QStringLiteral("INSERT INTO TWork (WorkID,Title,UserID,TypeID,DeptID,FileName) VALUES "
                               "(900,'旧日志',5,0,2,'legacy.doc')"));
        // A message to account 2 (ABC) with isread 0. Only the backfill can tie legacy-msg.doc to
        // ABC.
        db.exec(QStringLiteral("INSERT INTO TMsg (toObj,fromObj,type,Title,FileName,isread,PlanID,LogID) "
                               "VALUES (2,'x',-1,'旧消息','legacy-msg.doc',0,0,0)"));
        QFile msg(QDir(root).filePath(QStringLiteral("legacy-msg.doc")));
        QVERIFY(msg.open(QIODevice::WriteOnly));
        msg.write("legacy message");
        msg.close();
        // The table as an older server left it, then the upgrade.
        db.exec(QStringLiteral("DROP TABLE TFileLink"));
        db.exec(QStringLiteral("DELETE FROM SchemaVersion WHERE Version=3"));
        QString error;
        QVERIFY2(Schema(db).init(&error), qPrintable(error));
        QVERIFY(server.countRows(QStringLiteral("TFileLink"), QStringLiteral("SaverID=-1")) == 2);
    }

    void runTable(TestServer::Backend backend) {
        TestServer server;
        TestServer::Options options;
        options.backend = backend;
        options.serverFtp = true;
        QString error;
        QVERIFY2(server.start(TestOrg::standard(), options, &error), qPrintable(error));
        TestFileService files(server);
        QVERIFY2(files.start(&error), qPrintable(error));
        const quint16 port = quint16(server.context().config.UserInfo.FtpPort);
        FtpCredentials& credentials = *server.context().ftpCredentials;

        storeLegacyAndBackfill(server, files.root());
        // A QVERIFY inside the helper leaves only the helper, so a failure there must be checked
        // here before going on.
        if (QTest::currentTestFailed()) return;

        // The uploads, by the accounts that attach them.
        const std::map<QString, int> uploads = {
            {QStringLiteral("private.doc"), Bob}, {QStringLiteral("dept.doc"), Bob},
            {QStringLiteral("public.doc"), Bob},  {QStringLiteral("msg.doc"), Bob},
            {QStringLiteral("plan.doc"), Bob},    {QStringLiteral("report.doc"), Bob},
            {QStringLiteral("unnamed.doc"), Bob}, {QStringLiteral("notice.doc"), Boss},
            {QStringLiteral("later.doc"), Boss},
        };
        QJsonArray ops;
        std::map<int, int> connOf;
        std::map<int, FtpLogin> logins;
        // Connections are numbered in login order: Boss 0, ABC 1, Alice 2, Bob 3, Carol 4. Each
        // account gets credentials under session 100 plus its id.
        for (int account : {Boss, Abc, Alice, Bob, Carol}) {
            const int conn = int(connOf.size());
            connOf[account] = conn;
            logins[account] = credentials.issue(quint64(100 + account), account);
            ops.append(QJsonObject{{"op", "login"},
                                   {"conn", conn},
                                   {"user", logins[account].user},
                                   {"pass", logins[account].password}});
        }
        // The file content is the Base64 of its own name, so every stored file is non-empty and a
        // readable RETR can be told apart by non-empty data.
        for (const auto& [name, uploader] : uploads)
            ops.append(QJsonObject{{"op", "stor"},
                                   {"conn", connOf[uploader]},
                                   {"path", name},
                                   {"data", QString::fromLatin1(name.toLatin1().toBase64())}});
        QJsonArray results = runClient(port, ops, &error);
        // Entry 0 belongs to no op, so each op's outcome starts at index 1. Every login and upload
        // must succeed before anything else is checked.
        QVERIFY2(results.size() == ops.size() + 1, qPrintable(error));
        for (int i = 1; i < results.size(); ++i)
            QVERIFY2(results[i].toObject()[QStringLiteral("ok")].toBool(),
                     qPrintable(results[i].toObject()[QStringLiteral("reply")].toString()));

        // Items are stored only after the uploads, so the rights the table checks come from what
        // the stores record.
        storeItems(server.database());

        // (reader, file) → readable. Bob stored the first files; levels: boss 3 (everything),
        // alice 1 (head of Bob's and Carol's department), Carol and ABC 0.
        struct Case {
            Account reader;
            const char* file;
            bool readable;
            const char* why;
        };
        const Case table[] = {
            {Bob, "private.doc", true, "the uploader reads his own"},
            {Carol, "private.doc", false, "another person's private diary entry (the probe's case)"},
            {Alice, "private.doc", false, "a private entry is its author's alone, leaders too"},
            {Boss, "private.doc", false, "... even the top level"},
            {Abc, "private.doc", false, "Carol's public entry names it, but Carol may not read it"},
            {Alice, "dept.doc", true, "department-visible entry: the head of the department"},
            {Boss, "dept.doc", true, "... and level 3"},
            {Carol, "dept.doc", false, "... not a colleague of level 0"},
            {Abc, "public.doc", true, "public entry: everyone"},
            {Carol, "msg.doc", true, "message recipient"},
            {Abc, "msg.doc", true, "recipient of what Carol passed on"},
            {Alice, "msg.doc", false, "not a recipient"},
            {Carol, "plan.doc", true, "plan assignee"},
            {Alice, "plan.doc", true, "leader over the assignee's department"},
            {Abc, "plan.doc", false, "outside the plan"},
            {Alice, "report.doc", true, "reviewer"},
            {Boss, "report.doc", true, "level 3 sees every report"},
            {Carol, "report.doc", false, "colleague of the author"},
            {Carol, "notice.doc", true, "notice dated today"},
            {Carol, "later.doc", false, "notice dated ahead"},
            {Boss, "later.doc", true, "... its publisher"},
            {Carol, "unnamed.doc", false, "named by nothing"},
            {Bob, "unnamed.doc", true, "... but its uploader"},
            {Carol, "legacy.doc", true, "stored before: named by an older public entry (backfill)"},
            {Abc, "legacy-msg.doc", true, "stored before: an undelivered message's recipient (backfill)"},
            {Carol, "legacy-msg.doc", false, "... nobody else"},
            {Boss, "old.doc", false, "stored before, named by nothing, no known uploader"},
        };
        // A fresh client run needs fresh logins. connOf iterates in account order (1, 2, 4, 5, 6),
        // which gives connections 0 to 4 in the same order, so the logins take result indices 1 to
        // 5.
        ops = {};
        for (const auto& [account, conn] : connOf)
            ops.append(QJsonObject{{"op", "login"},
                                   {"conn", conn},
                                   {"user", logins[account].user},
                                   {"pass", logins[account].password}});
        // Each case adds a RETR and a SIZE, so its results are two adjacent entries.
        for (const Case& c : table) {
            ops.append(QJsonObject{{"op", "retr"}, {"conn", connOf[c.reader]}, {"path", c.file}});
            ops.append(QJsonObject{
                {"op", "cmd"}, {"conn", connOf[c.reader]}, {"line", QStringLiteral("SIZE ") + c.file}});
        }
        // All NLST results come before all LIST results, in account order. The two passes below
        // read them in that order.
        for (const auto& [account, conn] : connOf)
            ops.append(QJsonObject{{"op", "nlst"}, {"conn", conn}});
        for (const auto& [account, conn] : connOf)
            ops.append(QJsonObject{{"op", "list"}, {"conn", conn}});
        results = runClient(port, ops, &error);
        QVERIFY2(results.size() == ops.size() + 1, qPrintable(error));
        // Skips entry 0 and the five login results: 1 + 5 = 6 is the first RETR result.
        int at = 1 + int(connOf.size());
        for (const Case& c : table) {
            const QJsonObject retr = results[at++].toObject();
            const QJsonObject size = results[at++].toObject();
            const QString label = QStringLiteral("%1 reads %2 (%3): %4")
                                      .arg(c.reader)
                                      .arg(QString::fromLatin1(c.file), QString::fromUtf8(c.why),
                                           retr[QStringLiteral("reply")].toString());
            // RETR and SIZE must agree: both succeed or both fail as the case says. A refusal must
            // carry the 550 reply, and a success must return data.
            QVERIFY2(retr[QStringLiteral("ok")].toBool() == c.readable, qPrintable(label));
            QVERIFY2(size[QStringLiteral("ok")].toBool() == c.readable, qPrintable(label));
            if (c.readable) {
                QVERIFY2(!retr[QStringLiteral("data")].toString().isEmpty(), qPrintable(label));
            } else {
                QVERIFY2(retr[QStringLiteral("reply")].toString().startsWith(QStringLiteral("550")),
                         qPrintable(label));
            }
        }
        // The listings show exactly what each account may read.
        const QStringList all = {
            QStringLiteral("dept.doc"),   QStringLiteral("later.doc"),  QStringLiteral("legacy-msg.doc"),
            QStringLiteral("legacy.doc"), QStringLiteral("msg.doc"),    QStringLiteral("notice.doc"),
            QStringLiteral("old.doc"),    QStringLiteral("plan.doc"),   QStringLiteral("private.doc"),
            QStringLiteral("public.doc"), QStringLiteral("report.doc"), QStringLiteral("unnamed.doc")};
        // Pass 0 reads the NLST results and pass 1 the LIST results. `at` continues from where the
        // cases left it.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& [account, conn] : connOf) {
                QStringList expected;
                for (const QString& name : all) {
                    bool readable = false;
                    // An account's own upload counts as readable first. A matching table row then
                    // overrides it, and the last matching row wins. For example, Bob with
                    // private.doc: uploaded by Bob, table true, so it is expected.
                    if (const auto up = uploads.find(name); up != uploads.end() && up->second == account)
                        readable = true;
                    for (const Case& c : table)
                        if (c.reader == account && name == QLatin1String(c.file)) readable = c.readable;
                    if (readable) expected << name;
                }
                const QJsonObject listing = results[at++].toObject();
                QStringList shown;
                for (const QJsonValue& line : listing[QStringLiteral("lines")].toArray())
                    shown << line.toString().section(u' ', -1);
                // Directory entries are not files and must not count against the exact comparison.
                shown.removeAll(QStringLiteral("."));
                shown.removeAll(QStringLiteral(".."));
                shown.sort();
                // The files the table decides for this account are compared exactly; no other
                // name may appear at all.
                QStringList asked;
                // Only files decided for this account, by its uploads or the table, are compared
                // exactly. For Carol, public.doc is in neither, so whether it is listed is not
                // checked.
                for (const QString& name : all) {
                    bool known = uploads.count(name) && uploads.at(name) == account;
                    for (const Case& c : table)
                        known = known || (c.reader == account && name == QLatin1String(c.file));
                    if (known) asked << name;
                }
                QStringList shownAsked;
                for (const QString& name : shown)
                    if (asked.contains(name)) shownAsked << name;
                QCOMPARE(shownAsked, expected);
                // Any listed name outside the twelve known files fails, whether it was asked about
                // or not.
                for (const QString& name : shown)
                    QVERIFY2(all.contains(name), qPrintable(name));
            }
        }
        // The file service is stopped before the server it was started on.
        files.stop();
        server.stop();
    }

private slots:
    void initTestCase() {
        // Every case drives the service through python3, so without it the whole test is skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is needed to drive the file service");
    }

    // One row per backend. Rows for PostgreSQL and MariaDB are skipped at run time when their
    // backend is unavailable.
    void readersOfEachFile_data() {
        QTest::addColumn<int>("backend");
        QTest::newRow("sqlite") << int(TestServer::Backend::SQLite);
        QTest::newRow("postgresql") << int(TestServer::Backend::PostgreSQL);
        QTest::newRow("mariadb") << int(TestServer::Backend::MySQL);
    }
    void readersOfEachFile() {
        QFETCH(int, backend);
        QString why;
        // An unavailable backend skips its row with the reason given by backendAvailable, not
        // fails it.
        if (!TestServer::backendAvailable(TestServer::Backend(backend), &why)) QSKIP(qPrintable(why));
        runTable(TestServer::Backend(backend));
    }
};

QTEST_MAIN(TestAttachmentAccess)
#include "tst_attachment_access.moc"
