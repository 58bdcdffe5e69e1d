// Reports, diary entries and notices between real clients and the real server: a report written,
// reviewed and scored, then changed back to unreviewed by its author; who sees a diary entry of
// each visibility kind; a notice dated tomorrow that reaches only its publisher; deletes the others
// see; refused actions that change nothing; and the main window's gauge while each kind of query
// answer comes. With VELMORA_SCREENSHOT_DIR set, each window is also saved there as a picture.

#include "ClientFixture.h"
#include "Parts.h"

#include "client/core/worklists/WorkText.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/diary/DiaryArea.h"
#include "client/ui/diary/DiaryEditor.h"
#include "client/ui/diary/DiaryListWindow.h"
#include "client/ui/diary/DiaryQueryDialog.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/notices/NoticeArea.h"
#include "client/ui/notices/NoticeEditor.h"
#include "client/ui/notices/NoticeListWindow.h"
#include "client/ui/notices/NoticeQueryDialog.h"
#include "client/ui/output/ListExport.h"
#include "client/ui/recipients/RecipientPicker.h"
#include "client/ui/reports/ReportArea.h"
#include "client/ui/reports/ReportEditor.h"
#include "client/ui/reports/ReportListWindow.h"
#include "client/ui/reports/ReportQueryDialog.h"
#include "server/core/storage/Database.h"
#include "tests/support/TestServer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {

// One running client with its main window.
struct Desk {
    // The window is built and its areas looked up before login, so they exist when the login's
    // data arrives; a missing area leaves its pointer null.
    Desk(quint16 port, const QString& login, const QString& password)
        : f(true, QStringLiteral("127.0.0.1"), int(port)) {
        w = std::make_unique<MainWindow>(f.settings.get(), &f.org, f.session.get());
        w->show();
        reports = w->findChild<ui::ReportArea*>(QStringLiteral("ReportArea"));
        diary = w->findChild<ui::DiaryArea*>(QStringLiteral("DiaryArea"));
        board = w->findChild<ui::NoticeArea*>(QStringLiteral("NoticeArea"));
        QSignalSpy in(f.session.get(), &ClientSession::loggedIn);
        f.session->login(login, password);
        // A login without loggedIn within 20 seconds only leaves online false; each test checks it
        // before going on.
        online = in.wait(20000);
    }
    // The window is reset first, while the fixture's session, settings and organisation it was
    // built on still exist.
    ~Desk() { w.reset(); }
    ClientFixture f;
    std::unique_ptr<MainWindow> w;
    // These point into the window and are owned by it; they must not be used after w is reset.
    ui::ReportArea* reports = nullptr;
    ui::DiaryArea* diary = nullptr;
    ui::NoticeArea* board = nullptr;
    bool online = false;
};

// Message boxes of every client, answered with `answer`. Each client's fixture puts in its own
// catcher and takes it out when it goes, so this one is put back after every client's start and end.
struct Boxes {
    Boxes() { install(); }
    void install() {
        // The lambda reads answer when each box comes, not when it is installed, so setting answer
        // between two calls changes only the later box's reply.
        ui::setMessageHook([this](const ui::ShownMessage& m) {
            texts << m.text;
            return answer;
        });
    }
    // The hook captures this, so it is cleared before the object goes; tests declare Boxes before
    // their Desks so it outlives them.
    ~Boxes() { ui::setMessageHook({}); }
    QStringList texts;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

// Runs `fill` on the modal window `open` shows; the window is closed afterwards if it is still open.
template <class W>
void withModal(std::function<W*()> current, const std::function<void(W*)>& fill,
               const std::function<void()>& open) {
    // The zero-delay timer fires only once the event loop runs, which is inside the modal loop
    // open() starts; current() is asked then, because the window exists only after open() has made
    // it.
    QTimer::singleShot(0, [current, fill] {
        W* w = current();
        // If no window is found, nothing is filled and the timer does nothing more.
        if (!w) return;
        fill(w);
        // A refused send leaves the dialog shown; rejecting it ends the modal loop so that open()
        // returns and the test continues.
        if (w->isVisible()) w->reject();
    });
    open();
}

// Every window pictured is also checked for screen readers: each field and button named by its caption.
void snap(QWidget* w, const char* name) {
    // The check for unnamed controls runs even when no picture is saved, so every snapped window
    // is checked on every run.
    if (w) {
        const QStringList unnamed = controlsWithoutTheirNames(w);
        QVERIFY2(unnamed.isEmpty(), qPrintable(QString::fromLatin1(name) + QStringLiteral(": ") +
                                               unnamed.join(QStringLiteral(", "))));
    }
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    // No directory set, or no window: the accessibility check above is all that happens.
    if (dir.isEmpty() || !w) return;
    w->raise();
    // Gives the raised window time to be painted on top before it is grabbed.
    QTest::qWait(100);
    w->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name));
}

// Reads the display text of one column for every top-level row, in model order; callers sort it
// when order does not matter.
QStringList columnOf(const QAbstractItemModel* m, int column) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data().toString();
    return out;
}

// A diary body of exactly 1000 bytes (500 Chinese characters, the whole array).
QString diaryText() {
    // The line has 26 characters, so the loop stops after 20 copies at 520 and the cut keeps 500.
    const QString line = QStringLiteral("上午整理需求清单，下午和测试组联调接口，晚上写周报。");
    QString text;
    while (text.size() < 500)
        text += line;
    return text.left(500);
}

// A notice body of exactly 1048 bytes (the whole array).
QString noticeText() {
    // The line has 73 single-byte characters: 15 copies make 1095, cut to 1048, so characters and
    // bytes agree, as the server's LENGTH check later needs.
    const QString line =
        QStringLiteral("Staff meeting moves to Friday 15:00, room 301; bring the weekly figures. ");
    QString text;
    while (text.size() < 1048)
        text += line;
    return text.left(1048);
}

} // namespace

// The slots run in declaration order against one server, so a table count in a later test depends
// on earlier tests having deleted their rows.
class TestWorkRecordsWithServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportReviewedScoredAndChangedBack();
    void diaryVisibilityByKind();
    void noticesAndTheirReaders();
    void reportToAChosenReviewer();
    void queryAnswersMoveTheGauge();

private:
    // Started once in initTestCase and shared by every test; nothing resets the database between
    // tests.
    std::unique_ptr<TestServer> m_server;
};

void TestWorkRecordsWithServer::initTestCase() {
    m_server = std::make_unique<TestServer>();
    QString error;
    // A failed start here aborts the whole test case, so no test runs without a server.
    QVERIFY2(m_server->start(TestOrg::standard(), &error), qPrintable(error));
}

void TestWorkRecordsWithServer::cleanupTestCase() {
    // Stops the server only after the last test.
    m_server.reset();
}

void TestWorkRecordsWithServer::reportReviewedScoredAndChangedBack() {
    // Declared before the clients, so it is destroyed after them and its hook is cleared last.
    Boxes boxes;
    // bob (level 0, 技术部) reports to alice (level 1 in 技术部), his default superior.
    Desk bob(m_server->port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    Desk alice(m_server->port(), QStringLiteral("alice"), QStringLiteral("alice-pw"));
    QVERIFY(bob.online && alice.online);
    // Installed again after both clients started, so boxes of both are recorded from here on.
    boxes.install();
    QVERIFY(ui::isPermitted(part<QAction>(bob.w.get(), "N9")));

    // A new report: daily, titled from today, nothing to delete yet; too long a body is refused.
    bool refusedLong = false;
    // Set inside the modal callback; checked only after open() has returned.
    bool sent = false;
    withModal<ui::ReportEditor>(
        [&] { return bob.reports->lastReport(); },
        [&](ui::ReportEditor* d) {
            // A new editor opens on the daily period, a title made from today and the default
            // reviewer.
            QVERIFY(part<QRadioButton>(d, "RBPeriod0")->isChecked());
            QCOMPARE(part<QLineEdit>(d, "EdTitle")->text(),
                     reports::periodTitle(reports::Day, QDate::currentDate()));
            QVERIFY(part<QPushButton>(d, "BtnDelete")->isHidden());
            QVERIFY(part<QRadioButton>(d, "RBDefault")->isChecked());
            // Switching period rewrites the title; switching back restores the daily one, so the
            // final title is the daily title again.
            part<QRadioButton>(d, "RBPeriod1")->click();
            QCOMPARE(part<QLineEdit>(d, "EdTitle")->text(),
                     reports::periodTitle(reports::Week, QDate::currentDate()));
            part<QRadioButton>(d, "RBPeriod0")->click();
            // 451 copies of one character are reported below as 902 bytes, two bytes each, against
            // the 900-byte limit; 450 would be exactly 900.
            part<QPlainTextEdit>(d, "MemoContent")->setPlainText(QString(451, QChar(0x5DE5)));
            // Both must hold: the send returns false and the editor stays open for correction.
            refusedLong = !d->sendReport() && d->isVisible();
            part<QPlainTextEdit>(d, "MemoContent")->setPlainText(QStringLiteral("完成了接口设计"));
            part<QPlainTextEdit>(d, "MemoSumUp")->setPlainText(QStringLiteral("顺利"));
            snap(d, "client-report-editor.png");
            // The same editor sends again with a short body; this is the send that must reach the
            // server.
            sent = d->sendReport();
        },
        [&] { bob.reports->newReport(); });
    QVERIFY(refusedLong);
    QVERIFY(boxes.texts.contains(QStringLiteral("内容太长：最多 900 字节（现在 902 字节），请删减。")));
    QVERIFY(sent);
    // The report shows in the author's list and in the reviewer's list, with the same id in both.
    QTRY_COMPARE_WITH_TIMEOUT(bob.reports->list()->rowCount(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(alice.reports->list()->rowCount(), 1, 10000);
    const int logId = bob.reports->list()->idAt(0);
    QCOMPARE(alice.reports->list()->idAt(0), logId);
    QVERIFY(bob.reports->list()->textAt(0).startsWith(QStringLiteral("(bob)D-")));
    // Exactly one stored row, so the refused long body stored nothing.
    QCOMPARE(m_server->countRows(QStringLiteral("TLog"), QStringLiteral("ToID=4 AND UserID=5")), 1);

    // bob opens his report (still unscored: his to change or delete).
    bob.reports->requestReport(logId);
    QTRY_VERIFY_WITH_TIMEOUT(bob.reports->lastReport() && bob.reports->lastReport()->isVisible(), 10000);
    // QPointer because this window may be deleted once closed; later uses check it first.
    QPointer<ui::ReportEditor> bobsOpen = bob.reports->lastReport();
    // Unscored and his own: delete is offered, the content is editable and only the review text is
    // locked.
    QVERIFY(!part<QPushButton>(bobsOpen, "BtnDelete")->isHidden());
    QVERIFY(!part<QPlainTextEdit>(bobsOpen, "MemoContent")->isReadOnly());
    QVERIFY(part<QPlainTextEdit>(bobsOpen, "MemoReText")->isReadOnly());
    QCOMPARE(part<QLineEdit>(bobsOpen, "EdReviewer")->text(), QStringLiteral("alice"));

    // alice opens it from her list: a review, the report itself read-only.
    alice.reports->requestReport(alice.reports->list()->idAt(0));
    QTRY_VERIFY_WITH_TIMEOUT(alice.reports->lastReport() && alice.reports->lastReport()->isVisible(), 10000);
    ui::ReportEditor* review = alice.reports->lastReport();
    // Opened by the reviewer, the editor works as a review: the report's own fields are read-only
    // and delete is hidden.
    QVERIFY(review->access().isReview);
    QVERIFY(part<QPlainTextEdit>(review, "MemoContent")->isReadOnly());
    QCOMPARE(part<QPlainTextEdit>(review, "MemoContent")->toPlainText(), QStringLiteral("完成了接口设计"));
    QVERIFY(part<QPushButton>(review, "BtnDelete")->isHidden());
    // A review without a score is refused and changes nothing.
    part<QPlainTextEdit>(review, "MemoReText")->setPlainText(QStringLiteral("很好，继续"));
    // A score of 0 counts as no score, so the review is refused even with a review text.
    part<QLineEdit>(review, "EdScore")->setText(QStringLiteral("0"));
    QVERIFY(!review->sendReport());
    // The last box, not the first, since the long-body refusal above is still in the list.
    QCOMPARE(boxes.texts.last(), QStringLiteral("请点评内容和分数!"));
    QVERIFY(review->isVisible());
    part<QLineEdit>(review, "EdScore")->setText(QStringLiteral("90"));
    snap(review, "client-report-review.png");
    QVERIFY(review->sendReport());
    // Checked on the server's row itself: score, reviewer login and review text all stored
    // together.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_server->countRows(
            QStringLiteral("TLog"),
            QStringLiteral("LogID=%1 AND Inte=90 AND SayName='alice' AND ReText='很好，继续'").arg(logId)),
        1, 10000);

    // Reopened now, the scored report is frozen for bob: no OK, no delete.
    bob.reports->requestReport(logId);
    // bobsOpen is still open, so the wait must look for a different window or it would pass at
    // once on the old one.
    QTRY_VERIFY_WITH_TIMEOUT(bob.reports->lastReport() && bob.reports->lastReport() != bobsOpen &&
                                 bob.reports->lastReport()->isVisible(),
                             10000);
    ui::ReportEditor* frozen = bob.reports->lastReport();
    QCOMPARE(part<QLineEdit>(frozen, "EdScore")->text(), QStringLiteral("90"));
    // The scored report now names its leader, and bob may neither save nor delete it.
    QCOMPARE(part<QLineEdit>(frozen, "EdLeader")->text(), QStringLiteral("alice"));
    QVERIFY(part<QPushButton>(frozen, "BtnOK")->isHidden());
    QVERIFY(part<QPushButton>(frozen, "BtnDelete")->isHidden());
    QVERIFY(part<QPlainTextEdit>(frozen, "MemoContent")->isReadOnly());
    // The author copies the reviewed report into a spreadsheet.
    QTemporaryDir out;
    QString proposed, opened;
    // The path hook receives the proposed name and returns where to write; the open hook records
    // the file instead of opening it.
    ui::setExportPathHook([&](const QString& p) {
        proposed = p;
        return out.filePath(QStringLiteral("report.xlsx"));
    });
    ui::setOpenFileHook([&](const QString& p) { opened = p; });
    QVERIFY(part<QPushButton>(frozen, "BtnExcel")->isEnabled());
    QVERIFY(frozen->exportToExcel());
    // Both hooks capture locals by reference, so they are cleared before those locals go out of
    // scope.
    ui::setExportPathHook({});
    ui::setOpenFileHook({});
    QVERIFY2(proposed.contains(QStringLiteral("工作报告")), qPrintable(proposed));
    QCOMPARE(opened, out.filePath(QStringLiteral("report.xlsx")));
    {
        // Read back as a spreadsheet program reads it: the report's rows from row 2 on, score and
        // leader on one row.
        QProcess reader;
        // A helper script under the source directory reads the workbook and prints JSON with a
        // cells object keyed by addresses such as A2, each with value and bold.
        reader.start(QStringLiteral("python3"), {qEnvironmentVariable("VELMORA_SOURCE_DIR") +
                                                     QStringLiteral("/tests/support/read_xlsx.py"),
                                                 opened});
        // A failed start, a run longer than 30 seconds or a nonzero exit fails the test.
        QVERIFY(reader.waitForFinished(30000) && reader.exitCode() == 0);
        const QJsonObject cells = QJsonDocument::fromJson(reader.readAllStandardOutput())
                                      .object()[QStringLiteral("cells")]
                                      .toObject();
        QStringList rows;
        // Rows 1 to 8 as "A|B"; a missing cell reads as an empty string, so an empty row reads
        // "|".
        for (int r = 1; r <= 8; ++r)
            rows << cells[QStringLiteral("A%1").arg(r)].toObject()[QStringLiteral("value")].toString() +
                        QLatin1Char('|') +
                        cells[QStringLiteral("B%1").arg(r)].toObject()[QStringLiteral("value")].toString();
        // Row 1 has no label: its B cell holds the date as yyyy-MM-dd followed by 工作报告.
        QCOMPARE(rows.first(),
                 QStringLiteral("|") +
                     part<QDateEdit>(frozen, "DTDate")->date().toString(QStringLiteral("yyyy-MM-dd")) +
                     QStringLiteral("工作报告"));
        QCOMPARE(rows[1], QStringLiteral("标题|") + part<QLineEdit>(frozen, "EdTitle")->text());
        QVERIFY2(rows[2].startsWith(QStringLiteral("内容|")), qPrintable(rows[2]));
        QVERIFY2(rows[3].startsWith(QStringLiteral("总结|")), qPrintable(rows[3]));
        QVERIFY2(rows[4].startsWith(QStringLiteral("下一步计划|")), qPrintable(rows[4]));
        QVERIFY2(rows[5].startsWith(QStringLiteral("领导意见|")), qPrintable(rows[5]));
        // Row 7 holds score and leader in one row, each with its own label in A and B.
        QCOMPARE(rows[6], QStringLiteral("领导评分:") + part<QLineEdit>(frozen, "EdScore")->text() +
                              QStringLiteral("|领导:") + part<QLineEdit>(frozen, "EdLeader")->text());
        QCOMPARE(rows[7], QStringLiteral("|"));
        // The first label cell, 标题 in A2, is bold.
        QVERIFY(cells[QStringLiteral("A2")].toObject()[QStringLiteral("bold")].toBool());
    }
    frozen->close();

    // The window bob opened before the review still offers his change, but the report is scored
    // now: the server refuses it and the review stays. His next request is answered after it.
    QVERIFY(bobsOpen);
    // This window still holds the state from before the review, so it still offers editing.
    part<QPlainTextEdit>(bobsOpen, "MemoContent")->setPlainText(QStringLiteral("完成了接口设计和测试"));
    // True only means the client sent the change; the refusal comes from the server.
    QVERIFY(bobsOpen->sendReport());
    bob.reports->requestReport(logId); // the closed windows are gone: the next one shown is new
    QTRY_VERIFY_WITH_TIMEOUT(bob.reports->lastReport() && bob.reports->lastReport()->isVisible(), 10000);
    // The body is the old text, so the change was refused.
    QCOMPARE(part<QPlainTextEdit>(bob.reports->lastReport(), "MemoContent")->toPlainText(),
             QStringLiteral("完成了接口设计"));
    bob.reports->lastReport()->close();
    QCOMPARE(
        m_server->countRows(
            QStringLiteral("TLog"),
            QStringLiteral("LogID=%1 AND Inte=90 AND SayName='alice' AND ReText='很好，继续'").arg(logId)),
        1);
    // The whole table still has one row: the refused change added none.
    QCOMPARE(m_server->countRows(QStringLiteral("TLog")), 1);

    // alice's query finds it scored, with the text it was scored for.
    withModal<ui::ReportQueryDialog>([&] { return alice.w->findChild<ui::ReportQueryDialog*>(); },
                                     [&](ui::ReportQueryDialog* d) {
                                         // Filters by the author's login, so only bob's reports
                                         // are listed.
                                         part<QLineEdit>(d, "EdName")->setText(QStringLiteral("bob"));
                                         snap(d, "client-report-query.png");
                                         d->sendQuery();
                                     },
                                     [&] { alice.reports->queryReports(); });
    QTRY_VERIFY_WITH_TIMEOUT(alice.reports->lastResult(), 10000);
    ui::ReportListWindow* result = alice.reports->lastResult();
    QCOMPARE(result->table()->rowCount(), 1);
    // Columns 4, 9 and 10 hold the content, the score and the review text.
    QCOMPARE(result->table()->index(0, 4).data().toString(), QStringLiteral("完成了接口设计"));
    QCOMPARE(result->table()->index(0, 9).data().toString(), QStringLiteral("90"));
    QCOMPARE(result->table()->index(0, 10).data().toString(), QStringLiteral("很好，继续"));
    snap(result, "client-report-list.png");
    // The list can be printed and exported.
    QVERIFY(part<QPushButton>(result, "BtnPrint")->isEnabled());
    QVERIFY(part<QPushButton>(result, "bsSkinSpeedButton2")->isEnabled());

    // A second query opens a second list; closing the first leaves the second's rows alone.
    withModal<ui::ReportQueryDialog>([&] { return alice.w->findChild<ui::ReportQueryDialog*>(); },
                                     [&](ui::ReportQueryDialog* d) { d->sendQuery(); },
                                     [&] { alice.reports->queryReports(); });
    QTRY_VERIFY_WITH_TIMEOUT(alice.reports->lastResult() && alice.reports->lastResult() != result, 10000);
    // Guarded so that if closing the first list also deleted this one, the next check fails
    // instead of crashing.
    QPointer<ui::ReportListWindow> second = alice.reports->lastResult();
    result->close();
    // The closed list leaves the main window's children, checked with the default timeout.
    QTRY_VERIFY(!alice.w->findChildren<ui::ReportListWindow*>().contains(result));
    QVERIFY(second);
    QCOMPARE(second->table()->rowCount(), 1);
    QCOMPARE(second->table()->index(0, 2).data().toString(), QStringLiteral("bob"));

    // Shows bob's report tab before the main window is snapped.
    bob.w->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentWidget(bob.reports->listView());
    snap(bob.w.get(), "client-report-tab.png");

    // Delete, of a report not scored (the review taken back in the database): "No" keeps it;
    // "Yes" removes it from bob's list and the database.
    m_server->database().exec(
        QStringLiteral("UPDATE TLog SET Inte=0, SayName=NULL, ReText=NULL WHERE LogID=%1").arg(logId));
    bob.reports->requestReport(logId);
    // The wait includes deleteShown, so the editor must reflect the unscored row, not a scored
    // one.
    QTRY_VERIFY_WITH_TIMEOUT(bob.reports->lastReport() && bob.reports->lastReport()->isVisible() &&
                                 bob.reports->lastReport()->access().deleteShown,
                             10000);
    ui::ReportEditor* del = bob.reports->lastReport();
    // With No, deleteReport returns false; the pause gives any stray request time to arrive before
    // the count.
    boxes.answer = QMessageBox::No;
    QVERIFY(!del->deleteReport());
    QTest::qWait(300);
    QCOMPARE(m_server->countRows(QStringLiteral("TLog")), 1);
    boxes.answer = QMessageBox::Yes;
    // With Yes, the row leaves the database and bob's list, leaving TLog empty for the later
    // tests.
    QVERIFY(del->deleteReport());
    QTRY_COMPARE_WITH_TIMEOUT(bob.reports->list()->rowCount(), 0, 10000);
    QCOMPARE(m_server->countRows(QStringLiteral("TLog")), 0);
    // bobsOpen may already be deleted; the pointer is checked before closing.
    if (bobsOpen) bobsOpen->close();
}

void TestWorkRecordsWithServer::diaryVisibilityByKind() {
    // Declared before the client so it is destroyed after it.
    Boxes boxes;
    Desk bob(m_server->port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    QVERIFY(bob.online);
    boxes.install();
    // Indexed by kind: entry i is the title for the RBKind button of number i.
    const QStringList titles = {QStringLiteral("公开日志"), QStringLiteral("个人日志"),
                                QStringLiteral("部门日志"), QStringLiteral("上级日志")};
    // One new editor per kind; each iteration waits for the list to grow by one before the next.
    for (int kind = 0; kind < 4; ++kind) {
        bool sent = false;
        withModal<ui::DiaryEditor>(
            [&] { return bob.diary->lastEntry(); },
            [&](ui::DiaryEditor* d) {
                // Every new editor starts on kind 0 with a title of D- and today's date as
                // yyyyMMdd.
                QVERIFY(part<QRadioButton>(d, "RBKind0")->isChecked());
                QCOMPARE(part<QLineEdit>(d, "EdTitle")->text(),
                         QStringLiteral("D-") + QDate::currentDate().toString("yyyyMMdd"));
                QVERIFY(part<QPushButton>(d, "BtnDelete")->isHidden());
                part<QRadioButton>(d, qPrintable(QStringLiteral("RBKind%1").arg(kind)))->click();
                part<QLineEdit>(d, "EdTitle")->setText(titles[kind]);
                // The body fills the whole 1000-byte array, so a body exactly at the limit is
                // accepted.
                part<QPlainTextEdit>(d, "MemoContent")->setPlainText(diaryText());
                if (kind == 2) snap(d, "client-diary-editor.png");
                sent = d->sendEntry();
            },
            [&] { bob.diary->newEntry(); });
        QVERIFY(sent);
        // One more row per kind: 1 after the first send, 4 after the last.
        QTRY_COMPARE_WITH_TIMEOUT(bob.diary->list()->rowCount(), kind + 1, 10000);
    }
    // All four entries are stored for bob's account, whatever their kind.
    QCOMPARE(m_server->countRows(QStringLiteral("TWork"), QStringLiteral("UserID=5")), 4);
    // Row 0 is the public entry, sent first, and its text ends with today's weekday name.
    QVERIFY(bob.diary->list()->textAt(0).startsWith(QStringLiteral("公开日志 ")));
    QVERIFY(bob.diary->list()->textAt(0).endsWith(worktext::weekdayName(QDate::currentDate())));

    // Who finds which entry: the author all, a colleague of level 0 the public one only, leaders
    // within their scope all but the personal one.
    struct Reader {
        const char* login;
        const char* password;
        QStringList sees;
    };
    // Per reader the titles the query must return: the author all four, carol and abc only the
    // public one, alice and boss all but the personal one.
    const QList<Reader> readers = {
        {"bob", "bob-pw", titles},
        {"carol", "carol-pw", {titles[0]}},
        {"abc", "lower-pw", {titles[0]}},
        {"alice", "alice-pw", {titles[0], titles[2], titles[3]}},
        {"boss", "boss-pw", {titles[0], titles[2], titles[3]}},
    };
    for (const Reader& r : readers) {
        std::unique_ptr<Desk> other;
        Desk* d = &bob;
        // The author reads from his own client; any other reader gets a new client, dropped at the
        // end of the iteration.
        if (QLatin1String(r.login) != QLatin1String("bob")) {
            other = std::make_unique<Desk>(m_server->port(), QString::fromLatin1(r.login),
                                           QString::fromLatin1(r.password));
            QVERIFY(other->online);
            // Reinstalled because the new client's fixture put in its own catcher.
            boxes.install();
            d = other.get();
        }
        withModal<ui::DiaryQueryDialog>([&] { return d->w->findChild<ui::DiaryQueryDialog*>(); },
                                        [&](ui::DiaryQueryDialog* q) {
                                            part<QLineEdit>(q, "EdName")->setText(QStringLiteral("bob"));
                                            if (QLatin1String(r.login) == QLatin1String("alice"))
                                                snap(q, "client-diary-query.png");
                                            q->sendQuery();
                                        },
                                        [&] { d->diary->queryEntries(); });
        QTRY_VERIFY_WITH_TIMEOUT(d->diary->lastResult(), 10000);
        // Column 2 holds the titles; both sides are sorted so the answer's order does not matter.
        QStringList seen = columnOf(d->diary->lastResult()->table(), 2);
        seen.sort();
        QStringList expected = r.sees;
        expected.sort();
        QVERIFY2(seen == expected,
                 qPrintable(QString::fromLatin1(r.login) + QStringLiteral(": ") + seen.join(',')));
        if (QLatin1String(r.login) == QLatin1String("alice"))
            snap(d->diary->lastResult(), "client-diary-list.png");

        if (QLatin1String(r.login) == QLatin1String("carol")) {
            // A reader opens the public entry: read-only, nothing to delete.
            emit d->diary->lastResult()->rowOpened(d->diary->lastResult()->table()->rowId(0));
            QTRY_VERIFY_WITH_TIMEOUT(d->diary->lastEntry() && d->diary->lastEntry()->isVisible(), 10000);
            QVERIFY(part<QPushButton>(d->diary->lastEntry(), "BtnOK")->isHidden());
            QVERIFY(part<QPushButton>(d->diary->lastEntry(), "BtnDelete")->isHidden());
            QCOMPARE(part<QPlainTextEdit>(d->diary->lastEntry(), "MemoContent")->toPlainText(), diaryText());
            d->diary->lastEntry()->close();
        }
        d->diary->lastResult()->close();
        // The other client goes, and its fixture puts back its own catcher, so the hook is
        // installed once more below.
        other.reset();
        boxes.install();
    }

    // The author deletes the personal entry: "No" keeps it, "Yes" removes it everywhere.
    const int row = [&] {
        for (int i = 0; i < bob.diary->list()->rowCount(); ++i)
            if (bob.diary->list()->textAt(i).startsWith(titles[1])) return i;
        return -1;
    }();
    QVERIFY(row >= 0);
    bob.diary->requestEntry(bob.diary->list()->idAt(row));
    QTRY_VERIFY_WITH_TIMEOUT(bob.diary->lastEntry() && bob.diary->lastEntry()->isVisible(), 10000);
    ui::DiaryEditor* entry = bob.diary->lastEntry();
    QVERIFY(part<QRadioButton>(entry, "RBKind1")->isChecked());
    QVERIFY(!part<QPushButton>(entry, "BtnDelete")->isHidden());
    boxes.answer = QMessageBox::No;
    QVERIFY(!entry->deleteEntry());
    QTest::qWait(300);
    // The count covers the whole table, so four rows also show that the other readers stored
    // nothing.
    QCOMPARE(m_server->countRows(QStringLiteral("TWork")), 4);
    boxes.answer = QMessageBox::Yes;
    QVERIFY(entry->deleteEntry());
    QTRY_COMPARE_WITH_TIMEOUT(bob.diary->list()->rowCount(), 3, 10000);
    QCOMPARE(m_server->countRows(QStringLiteral("TWork")), 3);
    // An empty title is refused and nothing is stored.
    withModal<ui::DiaryEditor>([&] { return bob.diary->lastEntry(); },
                               [&](ui::DiaryEditor* d) {
                                   // A title of spaces counts as empty.
                                   part<QLineEdit>(d, "EdTitle")->setText(QStringLiteral("  "));
                                   QVERIFY(!d->sendEntry());
                               },
                               [&] { bob.diary->newEntry(); });
    // The refusal is the last box shown, and the server table stays at three rows.
    QCOMPARE(boxes.texts.last(), QStringLiteral("请输入主题!!"));
    QTest::qWait(300);
    QCOMPARE(m_server->countRows(QStringLiteral("TWork")), 3);
    bob.w->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentWidget(bob.diary->listView());
    snap(bob.w.get(), "client-diary-tab.png");
}

void TestWorkRecordsWithServer::noticesAndTheirReaders() {
    Boxes boxes;
    // Both clients start before the hook is installed again, as in the other tests.
    Desk boss(m_server->port(), QStringLiteral("boss"), QStringLiteral("boss-pw"));
    Desk bob(m_server->port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    QVERIFY(boss.online && bob.online);
    boxes.install();
    // The notice right decides the entries.
    QVERIFY(ui::isPermitted(part<QAction>(boss.w.get(), "N11")));
    QVERIFY(part<QAction>(boss.w.get(), "N24")->isEnabled());
    QVERIFY(!ui::isPermitted(part<QAction>(bob.w.get(), "N11")));
    QVERIFY(!part<QAction>(bob.w.get(), "N24")->isEnabled());

    // Opens a new notice on boss's client, fills it and sends it; refusal gets the last box text
    // only when the send is refused and a box was shown.
    auto publish = [&](const QString& title, const QDate& hint, QString* refusal = nullptr) {
        bool sent = false;
        withModal<ui::NoticeEditor>([&] { return boss.board->lastNotice(); },
                                    [&](ui::NoticeEditor* d) {
                                        QVERIFY(part<QPushButton>(d, "BtnDelete")->isHidden());
                                        // A new notice's date is today by default, before it is
                                        // changed to hint.
                                        QCOMPARE(part<QDateEdit>(d, "DTHint")->date(), QDate::currentDate());
                                        part<QLineEdit>(d, "EdWho")->setText(QStringLiteral("鲍勃"));
                                        part<QLineEdit>(d, "EdTitle")->setText(title);
                                        part<QDateEdit>(d, "DTHint")->setDate(hint);
                                        part<QPlainTextEdit>(d, "MemoContent")->setPlainText(noticeText());
                                        if (title == QStringLiteral("明天开会"))
                                            snap(d, "client-board-editor.png");
                                        sent = d->sendNotice();
                                        if (refusal && !sent && !boxes.texts.isEmpty())
                                            *refusal = boxes.texts.last();
                                    },
                                    [&] { boss.board->newNotice(); });
        return sent;
    };
    // A title of spaces is refused, nothing stored.
    QString refusal;
    QVERIFY(!publish(QStringLiteral("   "), QDate::currentDate(), &refusal));
    QCOMPARE(refusal, QStringLiteral("标题不能为空!!"));
    QTest::qWait(300);
    // The table is empty here: no earlier test stores notices.
    QCOMPARE(m_server->countRows(QStringLiteral("TBoard")), 0);

    // Dated tomorrow: only its publisher hears of it. Then one for today reaches both.
    QVERIFY(publish(QStringLiteral("明天开会"), QDate::currentDate().addDays(1)));
    // Dated tomorrow, the notice still shows in the publisher's own list.
    QTRY_COMPARE_WITH_TIMEOUT(boss.board->list()->rowCount(), 1, 10000);
    QVERIFY(publish(QStringLiteral("今天放假"), QDate::currentDate()));
    // bob's list reaches one row only with today's notice; boss's reaches two.
    QTRY_COMPARE_WITH_TIMEOUT(bob.board->list()->rowCount(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(boss.board->list()->rowCount(), 2, 10000);
    QVERIFY(bob.board->list()->textAt(0).startsWith(QStringLiteral("今天放假(")));
    // Row 0 of boss's list is tomorrow's notice, with its date as yyyy-MM-dd in the text.
    QVERIFY(boss.board->list()->textAt(0).startsWith(QStringLiteral("明天开会(") +
                                                     QDate::currentDate().addDays(1).toString("yyyy-MM-dd")));
    // After a pause bob's list still has one row, so tomorrow's notice did not reach him late.
    QTest::qWait(300);
    QCOMPARE(bob.board->list()->rowCount(), 1);
    // Both stored rows name 鲍勃 and keep the whole 1048-byte body.
    QCOMPARE(m_server->countRows(QStringLiteral("TBoard"),
                                 QStringLiteral("WhoName='鲍勃' AND LENGTH(Content)=1048")),
             2);
    snap(boss.w.get(), "client-board-strip.png");

    // bob reads today's notice: read-only, without OK, delete or attachment.
    const int todayId = bob.board->list()->idAt(0);
    bob.board->requestNotice(todayId);
    QTRY_VERIFY_WITH_TIMEOUT(bob.board->lastNotice() && bob.board->lastNotice()->isVisible(), 10000);
    ui::NoticeEditor* read = bob.board->lastNotice();
    QCOMPARE(part<QLineEdit>(read, "EdTitle")->text(), QStringLiteral("今天放假"));
    QVERIFY(part<QLineEdit>(read, "EdTitle")->isReadOnly());
    for (const char* b : {"BtnOK", "BtnDelete"})
        QVERIFY2(part<QPushButton>(read, b)->isHidden(), b);
    // The attachment button may not exist at all; absent or hidden both pass.
    const auto* attach = read->findChild<QPushButton*>(QStringLiteral("BtnAttach"));
    QVERIFY(!attach || attach->isHidden());
    // A reader's delete returns false.
    QVERIFY(!read->deleteNotice());
    snap(read, "client-board-reader.png");
    read->close();

    // The publisher's query lists both, tomorrow's included.
    withModal<ui::NoticeQueryDialog>(
        [&] { return boss.w->findChild<ui::NoticeQueryDialog*>(); },
        [&](ui::NoticeQueryDialog* q) {
            // The query opens with the date filter on, from 30 days back to tomorrow, so
            // tomorrow's notice is found.
            QVERIFY(part<QCheckBox>(q, "CBDate")->isChecked());
            QCOMPARE(part<QDateEdit>(q, "DTFrom")->date(), QDate::currentDate().addDays(-30));
            QCOMPARE(part<QDateEdit>(q, "DTTo")->date(), QDate::currentDate().addDays(1));
            snap(q, "client-board-query.png");
            q->sendQuery();
        },
        [&] { boss.board->queryNotices(); });
    QTRY_VERIFY_WITH_TIMEOUT(boss.board->lastResult(), 10000);
    // Column 3 holds the titles.
    QStringList found = columnOf(boss.board->lastResult()->table(), 3);
    found.sort();
    QCOMPARE(found, (QStringList{QStringLiteral("今天放假"), QStringLiteral("明天开会")}));
    snap(boss.board->lastResult(), "client-board-list.png");

    // The publisher deletes today's notice from the list: "No" keeps it; "Yes" takes it off bob's strip.
    {
        // Opens today's notice from boss's list, as opening that row in the list would.
        ResultTableModel* t = boss.board->lastResult()->table();
        const int row = columnOf(t, 3).indexOf(QStringLiteral("今天放假"));
        QVERIFY(row >= 0);
        emit boss.board->lastResult()->rowOpened(t->rowId(row));
    }
    // The wait also needs the opened record's id to be today's, so another notice window does not
    // satisfy it.
    QTRY_VERIFY_WITH_TIMEOUT(boss.board->lastNotice() && boss.board->lastNotice()->isVisible() &&
                                 boss.board->lastNotice()->record().id == todayId,
                             10000);
    ui::NoticeEditor* mine = boss.board->lastNotice();
    QVERIFY(!part<QPushButton>(mine, "BtnDelete")->isHidden());
    boxes.answer = QMessageBox::No;
    QVERIFY(!mine->deleteNotice());
    QTest::qWait(300);
    // After No, bob's strip and the server still have today's notice.
    QCOMPARE(bob.board->list()->rowCount(), 1);
    QCOMPARE(m_server->countRows(QStringLiteral("TBoard")), 2);
    boxes.answer = QMessageBox::Yes;
    QVERIFY(mine->deleteNotice());
    QTRY_COMPARE_WITH_TIMEOUT(bob.board->list()->rowCount(), 0, 10000);
    // boss keeps only tomorrow's notice, now in row 0.
    QTRY_COMPARE_WITH_TIMEOUT(boss.board->list()->rowCount(), 1, 10000);
    QCOMPARE(m_server->countRows(QStringLiteral("TBoard")), 1);
    QVERIFY(boss.board->list()->textAt(0).startsWith(QStringLiteral("明天开会")));
}

void TestWorkRecordsWithServer::reportToAChosenReviewer() {
    // Declared before the clients so it outlives them.
    Boxes boxes;
    Desk carol(m_server->port(), QStringLiteral("carol"), QStringLiteral("carol-pw"));
    Desk boss(m_server->port(), QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(carol.online && boss.online);
    boxes.install();
    // The chooser picks boss (and bob after him: the first one chosen is the reviewer).
    ui::RecipientPicker::setTestDriver([](ui::RecipientPicker& form) {
        form.tree().check({1, 5});
        form.acceptChoice();
        return int(QDialog::Accepted);
    });
    bool sent = false;
    bool refusedWithoutReviewer = false;
    withModal<ui::ReportEditor>([&] { return carol.reports->lastReport(); },
                                [&](ui::ReportEditor* d) {
                                    // The choose button is enabled only with RBChoose selected.
                                    QVERIFY(!part<QPushButton>(d, "BtnChoose")->isEnabled());
                                    part<QRadioButton>(d, "RBChoose")->click();
                                    QVERIFY(part<QPushButton>(d, "BtnChoose")->isEnabled());
                                    // Choosing a reviewer is selected but none is chosen yet, so
                                    // the send is refused and the editor stays open.
                                    refusedWithoutReviewer = !d->sendReport() && d->isVisible();
                                    part<QPushButton>(d, "BtnChoose")->click();
                                    // The reviewer field shows the name of the first account
                                    // checked.
                                    QCOMPARE(part<QLineEdit>(d, "EdReviewer")->text(),
                                             QStringLiteral("老板"));
                                    // RBPeriod2 makes the stored TypeID 2 and the list prefix M-;
                                    // bob's daily report above had D-.
                                    part<QRadioButton>(d, "RBPeriod2")->click();
                                    sent = d->sendReport();
                                },
                                [&] { carol.reports->newReport(); });
    // Cleared so later selection dialogs are shown again.
    ui::RecipientPicker::setTestDriver({});
    QVERIFY(refusedWithoutReviewer);
    // The first box in this test is the missing-reviewer refusal.
    QCOMPARE(boxes.texts.first(), QStringLiteral("请选择审阅人!"));
    QVERIFY(sent);
    QTRY_COMPARE_WITH_TIMEOUT(boss.reports->list()->rowCount(), 1, 10000);
    QVERIFY(boss.reports->list()->textAt(0).startsWith(QStringLiteral("(carol)M-")));
    // One stored row from carol's account to boss's, with the period chosen above.
    QCOMPARE(m_server->countRows(QStringLiteral("TLog"), QStringLiteral("UserID=6 AND ToID=1 AND TypeID=2")),
             1);
}

// Reports, diary entries and notices, like plans and statistics, move the main window's gauge
// while their answer comes, and it is gone once the answer is complete.
void TestWorkRecordsWithServer::queryAnswersMoveTheGauge() {
    // 30 rows of each kind; the gauge checks below are built from this number.
    constexpr int kRows = 30;
    Database& db = m_server->database();
    // 9:00 today in the database's own date form, used for every date column inserted below.
    const QVariant today = db.sql().dateValue(QDateTime(QDate::currentDate(), QTime(9, 0)));
    for (int i = 0; i < kRows; ++i) {
        // The same id, 9000 to 9029, is used in all three tables.
        const int id = 9000 + i;
        const QString title = QStringLiteral("进度%1").arg(i);
        // Per i: a report to account 1, a diary entry and a notice naming 鲍勃, all titled 进度 and i;
        // the notice body 'gauge-row' is what the notice query searches for.
        for (const QString& sql :
             {QStringLiteral("INSERT INTO TLog (LogID,ToID,Title,Content,UserID,UserName,CreateDate,LogDate,"
                             "TypeID,DeptID,DeptName) VALUES (:id,1,:title,'c',5,'bob',:d,:d,0,2,'技术部')"),
              QStringLiteral(
                  "INSERT INTO TWork (WorkID,Title,Content,UserID,UserName,CreateDate,WorkDate,TypeID,"
                  "DeptID) VALUES (:id,:title,'c',5,'bob',:d,:d,0,2)"),
              QStringLiteral(
                  "INSERT INTO TBoard (ID,FromID,FromName,WhoName,CreateDate,HintDate,typeid,Title,"
                  "Content) VALUES (:id,1,'boss','bob',:d,:d,0,:title,'gauge-row')")}) {
            QSqlQuery q = db.prepare(sql);
            q.bindValue(QStringLiteral(":id"), id);
            q.bindValue(QStringLiteral(":title"), title);
            q.bindValue(QStringLiteral(":d"), today);
            // A failed insert fails the test with the database's error text.
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }

    Boxes boxes;
    Desk boss(m_server->port(), QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(boss.online);
    boxes.install();
    // Gauge1 is the main window's gauge that the checks below follow.
    auto* bar = part<QProgressBar>(boss.w.get(), "Gauge1");
    QList<int> gauge;
    // Records values only while the bar is visible with a maximum of 30, leaving out any other use
    // of the gauge.
    connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        if (bar->isVisible() && bar->maximum() == kRows) gauge << value;
    });
    // With kRows 30, compares the last 29 recorded values with 1, 2, …, 29, then needs the bar
    // hidden and clears the record for the next kind.
    auto expectGauge = [&](const char* kind) {
        QList<int> expected;
        for (int i = 1; i < kRows; ++i)
            expected << i;
        QVERIFY2(gauge.mid(gauge.size() - (kRows - 1)) == expected, kind);
        QVERIFY2(bar->isHidden(), kind);
        gauge.clear();
    };

    withModal<ui::ReportQueryDialog>([&] { return boss.w->findChild<ui::ReportQueryDialog*>(); },
                                     [&](ui::ReportQueryDialog* d) {
                                         // The title filter 进度 matches the 30 inserted reports.
                                         part<QLineEdit>(d, "EdTitle")->setText(QStringLiteral("进度"));
                                         d->sendQuery();
                                     },
                                     [&] { boss.reports->queryReports(); });
    QTRY_VERIFY_WITH_TIMEOUT(boss.reports->lastResult(), 10000);
    QCOMPARE(boss.reports->lastResult()->table()->rowCount(), kRows);
    expectGauge("reports");
    // A failed check inside expectGauge returns only from the lambda, so the test stops here
    // instead of going on with a broken gauge record.
    if (QTest::currentTestFailed()) return;

    withModal<ui::DiaryQueryDialog>([&] { return boss.w->findChild<ui::DiaryQueryDialog*>(); },
                                    [&](ui::DiaryQueryDialog* q) {
                                        part<QLineEdit>(q, "EdTitle")->setText(QStringLiteral("进度"));
                                        q->sendQuery();
                                    },
                                    [&] { boss.diary->queryEntries(); });
    QTRY_VERIFY_WITH_TIMEOUT(boss.diary->lastResult(), 10000);
    QCOMPARE(boss.diary->lastResult()->table()->rowCount(), kRows);
    expectGauge("diary");
    if (QTest::currentTestFailed()) return;

    withModal<ui::NoticeQueryDialog>([&] { return boss.w->findChild<ui::NoticeQueryDialog*>(); },
                                     [&](ui::NoticeQueryDialog* q) {
                                         // Notices are searched by their body text 'gauge-row',
                                         // which the inserted notices carry.
                                         part<QLineEdit>(q, "EdText")->setText(QStringLiteral("gauge-row"));
                                         q->sendQuery();
                                     },
                                     [&] { boss.board->queryNotices(); });
    QTRY_VERIFY_WITH_TIMEOUT(boss.board->lastResult(), 10000);
    QCOMPARE(boss.board->lastResult()->table()->rowCount(), kRows);
    // The last kind; its failure ends the test anyway.
    expectGauge("notices");
}

// Creates the application, runs the test slots in declaration order and returns the test result.
QTEST_MAIN(TestWorkRecordsWithServer)
#include "tst_client_work_records_with_server.moc"
