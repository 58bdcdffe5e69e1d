// Reports, diary entries and notices as the client judges them: period titles (ISO week-years at
// the turn of the year), what the windows allow, byte limits, list texts, query criteria, and the
// lists that hold them.

#include "client/core/diary/DiaryRules.h"
#include "client/core/notices/NoticeRules.h"
#include "client/core/queries/QueryCollector.h"
#include "client/core/reports/ReportRules.h"
#include "client/core/worklists/WorkListModels.h"
#include "client/core/worklists/WorkText.h"
#include "common/DateTime.h"

#include <QSignalSpy>
#include <QtTest>

// Each slot with a _data partner runs once for every row its data function adds.
class TestWorkRecords : public QObject {
    Q_OBJECT
private slots:
    void periodTitles_data();
    void periodTitles();
    void reportAccess_data();
    void reportAccess();
    void reviewChecks();
    void diaryAccess_data();
    void diaryAccess();
    void noticeAccessAndDates();
    void byteLimits();
    void listTexts();
    void queryCriteria();
    void workListPlacesAndRemoves();
    void queryStreamAndOwnedRows();
};

void TestWorkRecords::periodTitles_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("title");
    // The week title uses the ISO week number with two digits after the week-year.
    QTest::newRow("day") << int(reports::Day) << QDate(2006, 8, 4) << "D-20060804";
    QTest::newRow("week") << int(reports::Week) << QDate(2006, 8, 4) << "W-200631";
    QTest::newRow("month") << int(reports::Month) << QDate(2006, 8, 4) << "M-200608";
    // November falls in quarter 4, written with two digits; the rows below cover the first day of
    // the year and both sides of the mid-year change.
    QTest::newRow("quarter nov") << int(reports::Quarter) << QDate(2006, 11, 20) << "Q-200604";
    QTest::newRow("quarter jan") << int(reports::Quarter) << QDate(2006, 1, 1) << "Q-200601";
    QTest::newRow("quarter jun") << int(reports::Quarter) << QDate(2006, 6, 30) << "Q-200602";
    QTest::newRow("quarter jul") << int(reports::Quarter) << QDate(2006, 7, 1) << "Q-200603";
    QTest::newRow("year") << int(reports::Year) << QDate(2006, 8, 4) << "Y-2006";
    // Week-years at the turn of the year.
    QTest::newRow("2008-12-29 is week 1 of 2009") << int(reports::Week) << QDate(2008, 12, 29) << "W-200901";
    QTest::newRow("2008-12-28 is week 52 of 2008") << int(reports::Week) << QDate(2008, 12, 28) << "W-200852";
    // A Sunday belongs to the week that began on the Monday before, here 26 December 2005, so its
    // week-year is 2005.
    QTest::newRow("2006-01-01 is week 52 of 2005") << int(reports::Week) << QDate(2006, 1, 1) << "W-200552";
    QTest::newRow("2006-01-02 is week 1 of 2006") << int(reports::Week) << QDate(2006, 1, 2) << "W-200601";
    // 2020 is a leap year that began on a Wednesday, which gives it 53 ISO weeks; 3 January 2021
    // still falls in the last of them.
    QTest::newRow("2020-12-31 is week 53 of 2020") << int(reports::Week) << QDate(2020, 12, 31) << "W-202053";
    QTest::newRow("2021-01-03 is week 53 of 2020") << int(reports::Week) << QDate(2021, 1, 3) << "W-202053";
    QTest::newRow("2024-12-30 is week 1 of 2025") << int(reports::Week) << QDate(2024, 12, 30) << "W-202501";
    // Only the week title takes the week-year; a day title keeps the calendar date.
    QTest::newRow("the day keeps its calendar year")
        << int(reports::Day) << QDate(2008, 12, 29) << "D-20081229";
    // An invalid date or an unknown period yields an empty title rather than a malformed one.
    QTest::newRow("no date") << int(reports::Week) << QDate() << "";
    QTest::newRow("no period") << 9 << QDate(2006, 8, 4) << "";
}

void TestWorkRecords::periodTitles() {
    QFETCH(int, period);
    QFETCH(QDate, date);
    QFETCH(QString, title);
    QCOMPARE(reports::periodTitle(period, date), title);
}

void TestWorkRecords::reportAccess_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("author");
    QTest::addColumn<bool>("reviewerKnown");
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("daysBack");
    // content editable, review editable, OK, delete, review, reviewer choice
    QTest::addColumn<QString>("expected");
    // The expected string joins the names of the flags that are set, in the order the test checks
    // them; an empty string means nothing is allowed.
    const int day = reports::Day, week = reports::Week;
    // A new report offers a reviewer choice but no delete, since nothing is stored yet.
    QTest::newRow("new") << false << true << false << 0 << day << 0 << "content ok choice";
    QTest::newRow("own, fresh") << true << true << true << 0 << day << 0 << "content ok delete";
    // A daily report is still open to its author three days back but closed at five, while a
    // weekly report is still open at five.
    QTest::newRow("own daily, 3 days") << true << true << true << 0 << day << 3 << "content ok delete";
    QTest::newRow("own daily, 5 days") << true << true << true << 0 << day << 5 << "";
    QTest::newRow("own weekly, 5 days") << true << true << true << 0 << week << 5 << "content ok delete";
    // Once scored, a report is closed to its author whatever its period or age.
    QTest::newRow("own, scored") << true << true << true << 80 << week << 0 << "";
    // For someone else's report the age doesn't matter: it is always open for review.
    QTest::newRow("someone else's") << true << false << true << 0 << day << 0 << "review ok reviewing";
    QTest::newRow("someone else's, old") << true << false << true << 0 << day << 10 << "review ok reviewing";
    // The reviewer's account is gone: the report's own date and rules still hold.
    QTest::newRow("own, reviewer gone") << true << true << false << 0 << day << 0 << "content ok delete";
    QTest::newRow("own daily, reviewer gone, 5 days") << true << true << false << 0 << day << 5 << "";
    QTest::newRow("own, reviewer gone, scored")
        << true << true << false << 60 << int(reports::Month) << 0 << "";
}

void TestWorkRecords::reportAccess() {
    QFETCH(bool, stored);
    QFETCH(bool, author);
    QFETCH(bool, reviewerKnown);
    QFETCH(int, score);
    QFETCH(int, period);
    QFETCH(int, daysBack);
    QFETCH(QString, expected);
    // A fixed date makes daysBack land on known calendar days.
    const QDate today(2026, 12, 13);
    reports::ReportFacts f;
    f.stored = stored;
    f.isAuthor = author;
    f.reviewerKnown = reviewerKnown;
    f.score = score;
    f.period = period;
    f.reportDate = today.addDays(-daysBack);
    f.today = today;
    const reports::ReportAccess a = reports::reportAccess(f);
    QStringList got;
    if (a.contentEditable) got << "content";
    if (a.reviewEditable) got << "review";
    if (a.okShown) got << "ok";
    if (a.deleteShown) got << "delete";
    if (a.isReview) got << "reviewing";
    if (a.reviewerChoice) got << "choice";
    QCOMPARE(got.join(' '), expected);
}

void TestWorkRecords::reviewChecks() {
    // Both the review text and the score must be given; a score of 0 counts as missing.
    QCOMPARE(reports::reviewProblem(QStringLiteral("写得好"), QStringLiteral("90")), QString());
    QCOMPARE(reports::reviewProblem(QStringLiteral("写得好"), QStringLiteral("0")),
             QStringLiteral("请点评内容和分数!"));
    QCOMPARE(reports::reviewProblem(QStringLiteral("  "), QStringLiteral("90")),
             QStringLiteral("请点评内容和分数!"));
    QCOMPARE(reports::reviewProblem(QStringLiteral("写得好"), QStringLiteral("九十")),
             QStringLiteral("请点评内容和分数!"));
    // A negative score is refused as well.
    QVERIFY(!reports::reviewProblem(QStringLiteral("写得好"), QStringLiteral("-5")).isEmpty());
    int score = -1;
    // Surrounding spaces are trimmed before the number is read.
    QVERIFY(reports::parseScore(QStringLiteral(" 85 "), &score));
    QCOMPARE(score, 85);
    // A failed parse leaves the output untouched, so score is still 85 after two failures.
    QVERIFY(!reports::parseScore(QStringLiteral("8.5"), &score));
    QVERIFY(!reports::parseScore(QString(), &score));
    QCOMPARE(score, 85);
}

void TestWorkRecords::diaryAccess_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("author");
    QTest::addColumn<int>("dateDaysBack");
    QTest::addColumn<int>("createdHoursBack");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("deletable");
    QTest::newRow("new") << false << true << 0 << 0 << true << false;
    QTest::newRow("own, today") << true << true << 0 << 1 << true << true;
    // Editing stays open while either the entry's date or its creation time is recent enough.
    QTest::newRow("own, dated 3 days back, old") << true << true << 3 << 24 * 14 << true << true;
    QTest::newRow("own, two weeks old") << true << true << 14 << 24 * 14 << false << false;
    QTest::newRow("own, dated two weeks back, created today") << true << true << 14 << 1 << true << true;
    // From 10:00 on 13 December, 20 hours back is 14:00 on 12 December, which still allows
    // editing; 72 hours back is 10:00 on 10 December, which does not.
    QTest::newRow("own, dated two weeks back, created yesterday")
        << true << true << 14 << 20 << true << true; // created after yesterday's midnight - 1 day
    QTest::newRow("own, dated two weeks back, created 3 days ago")
        << true << true << 14 << 72 << false << false;
    QTest::newRow("someone else's, today") << true << false << 0 << 1 << false << false;
}

void TestWorkRecords::diaryAccess() {
    QFETCH(bool, stored);
    QFETCH(bool, author);
    QFETCH(int, dateDaysBack);
    QFETCH(int, createdHoursBack);
    QFETCH(bool, editable);
    QFETCH(bool, deletable);
    // A fixed time of day turns the hour offsets into known dates and times.
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    diary::EntryFacts f;
    f.stored = stored;
    f.isAuthor = author;
    f.now = now;
    f.entryDate = now.date().addDays(-dateDaysBack);
    // The creation time counts back in hours from now, independently of the entry's own date.
    f.createdAt = now.addSecs(-3600 * createdHoursBack);
    const diary::EntryAccess a = diary::entryAccess(f);
    QCOMPARE(a.editable, editable);
    QCOMPARE(a.deleteShown, deletable);
}

void TestWorkRecords::noticeAccessAndDates() {
    // Without a stored notice editing is allowed but delete is not; a stored notice can be edited
    // and deleted only in the second flag's case.
    QVERIFY(notices::noticeAccess({false, false}).editable);
    QVERIFY(!notices::noticeAccess({false, true}).deleteShown); // nothing stored to delete
    QVERIFY(notices::noticeAccess({true, true}).editable);
    QVERIFY(notices::noticeAccess({true, true}).deleteShown);
    QVERIFY(!notices::noticeAccess({true, false}).editable);
    QVERIFY(!notices::noticeAccess({true, false}).deleteShown);
    // Publishing is allowed for 1 and refused for 0.
    QVERIFY(!notices::mayPublish(0));
    QVERIFY(notices::mayPublish(1));

    // The reminder date is the chosen day at midnight, whatever the date is.
    const QDate day(2026, 12, 14);
    // The hint is a day count, and fromDayCount turns it back into midnight of that day.
    const double hint = notices::hintDayCount(day);
    QCOMPARE(fromDayCount(hint), QDateTime(day, QTime(0, 0)));
    // A reminder counts as for later only when its day comes after today; the same day or an
    // earlier one does not.
    QVERIFY(notices::isForLater(hint, QDate(2026, 12, 13)));
    QVERIFY(!notices::isForLater(hint, QDate(2026, 12, 14)));
    QVERIFY(!notices::isForLater(notices::hintDayCount(QDate(2026, 12, 1)), QDate(2026, 12, 14)));

    // The default range starts on 30 January when the end is 1 March, crossing the short February,
    // and ends on 1 January 2027 when given 31 December, crossing the year.
    QCOMPARE(notices::defaultFrom(QDate(2026, 3, 1)), QDate(2026, 1, 30));
    QCOMPARE(notices::defaultTo(QDate(2026, 12, 31)), QDate(2027, 1, 1));
}

void TestWorkRecords::byteLimits() {
    // ASCII letters count one byte each and these Chinese characters two each.
    QCOMPARE(worktext::gbkBytes(QStringLiteral("ab")), 2);
    QCOMPARE(worktext::gbkBytes(QStringLiteral("工作")), 4);
    // 450 Chinese characters are 900 bytes: a whole report body; one more is refused, not cut.
    const QString full(450, QChar(0x5DE5));
    QCOMPARE(worktext::overLimit({{QStringLiteral("内容"), full, reports::ContentBytes}}), QString());
    const QString over = full + QLatin1Char('x');
    // The title fits, so the message names the content field with its 900-byte limit and its 901
    // bytes.
    QCOMPARE(worktext::overLimit({{QStringLiteral("标题"), QStringLiteral("t"), reports::TitleBytes},
                                  {QStringLiteral("内容"), over, reports::ContentBytes}}),
             QStringLiteral("内容太长：最多 900 字节（现在 901 字节），请删减。"));
    // 1000 ASCII characters fit the diary's 1000 bytes, not the report's 900.
    const QString ascii(1000, QLatin1Char('a'));
    QVERIFY(worktext::overLimit({{QStringLiteral("内容"), ascii, diary::ContentBytes}}).isEmpty());
    QVERIFY(!worktext::overLimit({{QStringLiteral("内容"), ascii, reports::ContentBytes}}).isEmpty());
    // A notice body of 1048 single-byte characters is within the notice limit.
    QVERIFY(worktext::overLimit(
                {{QStringLiteral("内容"), QString(1048, QLatin1Char('b')), notices::ContentBytes}})
                .isEmpty());
}

void TestWorkRecords::listTexts() {
    TCBLogSub log{};
    log.Logid = 7;
    log.UserName.assign(QStringLiteral("bob"));
    // The surrounding spaces are trimmed in the node text.
    log.Title.assign(QStringLiteral(" W-200631 "));
    log.TypeID = reports::Week;
    log.LogDate = worktext::dayOf(QDate(2006, 8, 4));
    QCOMPARE(reports::nodeText(log), QStringLiteral("(bob)W-200631(周工作报告)2006-08-04"));
    QCOMPARE(reports::periodName(reports::Quarter), QStringLiteral("季工作报告"));
    QCOMPARE(reports::periodName(reports::Year), QStringLiteral("年工作报告"));
    // An unknown period has no name, so it gives an empty string.
    QCOMPARE(reports::periodName(7), QString());

    TCBWorkSub work{};
    work.Title.assign(QStringLiteral("D-20060802"));
    // The weekday is taken from the date; 6 August 2006 is a Sunday.
    work.WorkDate = worktext::dayOf(QDate(2006, 8, 2)); // a Wednesday
    QCOMPARE(diary::nodeText(work), QStringLiteral("D-20060802 2006-08-02 星期三"));
    work.WorkDate = worktext::dayOf(QDate(2006, 8, 6));
    QVERIFY(diary::nodeText(work).endsWith(QStringLiteral("星期日")));
    QCOMPARE(diary::newTitle(QDate(2006, 8, 4)), QStringLiteral("D-20060804"));

    TCBBoardSub notice{};
    notice.Title.assign(QStringLiteral("放假通知"));
    notice.HintDate = worktext::dayOf(QDate(2026, 12, 14));
    notice.FromName.assign(QStringLiteral("boss"));
    notice.WhoName.assign(QStringLiteral("鲍勃"));
    QCOMPARE(notices::nodeText(notice), QStringLiteral("放假通知(2026-12-14 发布人:boss 责任人:鲍勃)"));

    // Only the content, period, sequence and score are set; the date stays zero.
    TCBLog full{};
    full.Logid = 3;
    setLongText(full.Content, full.Length, QStringLiteral("正文"));
    full.TypeID = reports::Month;
    full.WeekSeq = 31;
    full.Inte = 90;
    const auto row = reports::resultRow(full);
    // A result row has exactly as many cells as there are result columns.
    QCOMPARE(int(row.size()), reports::resultColumns().size());
    QCOMPARE(row.at(4).display.toString(), QStringLiteral("正文"));
    QCOMPARE(row.at(7).display.toString(), QStringLiteral("月工作报告"));
    // Column 9 sorts by the score as a number.
    QCOMPARE(row.at(9).key, 90.0);
    // A zero date shows as an empty cell.
    QCOMPARE(row.at(0).display.toString(), QString()); // no date
}

void TestWorkRecords::queryCriteria() {
    reports::QueryInput r;
    r.title = QStringLiteral(" 周报 ");
    // Without dates the filter marks the date range as off, allows every period with -1 and trims
    // the title.
    TCBLog lf = reports::queryFilter(r);
    QCOMPARE(lf.LogDate, DateRangeOff);
    QCOMPARE(lf.TypeID, -1);
    QCOMPARE(lf.Title.toString(), QStringLiteral("周报"));
    r.useDates = true;
    r.from = QDate(2026, 12, 1);
    r.to = QDate(2026, 12, 13);
    r.period = reports::Quarter;
    lf = reports::queryFilter(r);
    // The report filter uses LogDate as the start of the range and CreateDate as its end, from
    // midnight on the first day to 23:59:59 on the last.
    QCOMPARE(fromDayCount(lf.LogDate), QDateTime(r.from, QTime(0, 0)));
    QCOMPARE(fromDayCount(lf.CreateDate), QDateTime(r.to, QTime(23, 59, 59)));
    QCOMPARE(lf.TypeID, int(reports::Quarter));

    diary::QueryInput d;
    QCOMPARE(diary::queryFilter(d).WorkDate, DateRangeOff);
    d.useDates = true;
    d.from = d.to = QDate(2026, 12, 13);
    const TCBWork wf = diary::queryFilter(d);
    // A one-day diary range still ends after it starts, but within the same day.
    QVERIFY(wf.CreateDate > wf.WorkDate && wf.CreateDate - wf.WorkDate < 1.0);

    notices::QueryInput b;
    b.fromName = QStringLiteral(" boss ");
    TCBBoardCon bf = notices::queryFilter(b);
    // The notice filter keeps its range in BeginDate1 and BeginDate2; with dates off the second
    // one is zero.
    QCOMPARE(bf.BeginDate1, DateRangeOff);
    QCOMPARE(bf.BeginDate2, 0.0);
    QCOMPARE(bf.FromName.toString(), QStringLiteral("boss"));
    b.useDates = true;
    b.from = QDate(2026, 11, 13);
    b.to = QDate(2026, 12, 14);
    bf = notices::queryFilter(b);
    QCOMPARE(worktext::dateOf(bf.BeginDate1), b.from);
    QCOMPARE(worktext::dateOf(bf.BeginDate2), b.to);
}

void TestWorkRecords::workListPlacesAndRemoves() {
    worklists::WorkListModel list;
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    // place adds a row for a new id; for an id already listed it replaces that row's text in
    // place.
    list.place(5, QStringLiteral("a"));
    list.place(6, QStringLiteral("b"));
    list.place(5, QStringLiteral("a2")); // the same record again replaces its node in place
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(inserted.count(), 2);
    // The repeated id caused one dataChanged and no third insertion.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(list.textAt(0), QStringLiteral("a2"));
    QCOMPARE(list.data(list.index(1), worklists::IdRole).toInt(), 6);
    QVERIFY(list.remove(5));
    // Removing an id that is no longer listed returns false and changes nothing.
    QVERIFY(!list.remove(5));
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.idAt(0), 6);
    // A row index past the end gives id 0.
    QCOMPARE(list.idAt(3), 0);
    list.clear();
    QCOMPARE(list.rowCount(), 0);
}

void TestWorkRecords::queryStreamAndOwnedRows() {
    // Two answers make two tables, each its own: the first table keeps its rows whatever comes later.
    QueryCollector collector(QStringLiteral("工作报告"),
                             [] { return std::make_unique<ResultTableModel>(reports::resultColumns()); });
    auto feed = [&](int current, int count, int id, const QString& title) {
        TCBLog r{};
        r.Logid = id;
        r.Title.assign(title);
        r.TypeID = reports::Week;
        collector.take(current, count,
                       [&](ResultTableModel& t) { t.appendRow(r.Logid, reports::resultRow(r)); });
    };
    // The first two arguments give the part's position and the answer's total, so parts 1 and 2 of
    // 2 fill one table.
    feed(1, 2, 20, QStringLiteral("W-202650"));
    feed(2, 2, 21, QStringLiteral("W-202651"));
    std::unique_ptr<ResultTableModel> one = collector.takeResult();
    QVERIFY(one);
    // A part numbered 1 after the last result was taken starts a fresh table.
    feed(1, 1, 30, QStringLiteral("W-202652"));
    std::unique_ptr<ResultTableModel> two = collector.takeResult();
    QVERIFY(two);
    QCOMPARE(one->rowCount(), 2);
    QCOMPARE(one->rowId(1), 21);
    QCOMPARE(one->cellText(1, 3), QStringLiteral("W-202651"));
    QCOMPARE(one->cellText(1, 7), QStringLiteral("周工作报告"));
    // The first table is destroyed before the second is read, so the second cannot depend on it.
    one.reset();
    QCOMPARE(two->rowCount(), 1);
    QCOMPARE(two->rowId(0), 30);
    // Column 7 is headed with the period type.
    QCOMPARE(two->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("类型"));
}

QTEST_GUILESS_MAIN(TestWorkRecords)
#include "tst_client_work_records.moc"
