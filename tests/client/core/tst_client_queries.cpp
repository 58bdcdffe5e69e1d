// The query side of the client without windows: the criteria records byte for byte, the answer
// collectors (sequence, restart, bad input, one table per answer), the typed sorting of the result
// tables, the plan row's texts, and the spreadsheet export read back by an independent reader.

#include "client/core/output/XlsxExport.h"
#include "client/core/queries/QueryCollector.h"
#include "client/core/queries/QueryCriteria.h"
#include "client/core/queries/QueryTables.h"
#include "common/Commands.h"
#include "common/DateTime.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// Registering these types is what lets the data functions use the criteria structs as QTest
// columns and the tests read them back with QFETCH.
Q_DECLARE_METATYPE(PlanCriteria)
Q_DECLARE_METATYPE(StatisticsCriteria)

namespace {

// A record image built from the offsets alone, independent of the record structs.
struct Image {
    // Starts zero-filled, so every byte a row does not set is expected to be 0.
    explicit Image(int size) : bytes(size, '\0') {}
    // Writes a length byte followed by the bytes, with no check against the slot's capacity; each
    // row passes texts that already fit.
    void text(int offset, const QByteArray& gbk) {
        bytes[offset] = char(gbk.size());
        std::memcpy(bytes.data() + offset + 1, gbk.constData(), size_t(gbk.size()));
    }
    // Values are copied in the machine's own byte order, 8 bytes for a double and 4 for an int.
    void number(int offset, double v) { std::memcpy(bytes.data() + offset, &v, 8); }
    void integer(int offset, qint32 v) { std::memcpy(bytes.data() + offset, &v, 4); }
    QByteArray bytes;
};

// What goes on the wire after the command byte.
template <uint8_t Code, class R> QByteArray wire(const R& record) {
    // encodeToServer puts the command byte first. Dropping it makes the image's offset 0 the
    // record's first byte.
    const QByteArray message = encodeToServer<Code>(record);
    return message.mid(1);
}

constexpr double kMar1 = 46082;                         // 2026-03-01 00:00:00
constexpr double kMar31End = 46112 + 86399.0 / 86400.0; // 2026-03-31 23:59:59
// A ticked range is expected as the day count of its first day at midnight (kMar1) and of its last
// day's final second (kMar31End).
const DateRange kMarch{true, QDate(2026, 3, 1), QDate(2026, 3, 31)};

// Expected texts are compared as the encoded bytes. Each Chinese character here takes 2 bytes,
// which the capacity cuts below rely on.
QByteArray gbkOf(const char* utf8) {
    return gbk::encode(QString::fromUtf8(utf8));
}

std::unique_ptr<ResultTableModel> tableOf(const QList<ResultTableModel::Column>& columns) {
    return std::make_unique<ResultTableModel>(columns);
}

// Reads the displayed text of one column from top to bottom, so sort and arrival order can be
// compared as plain string lists.
QStringList columnTexts(const ResultTableModel& t, int column) {
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.cellText(r, column);
    return out;
}

// The sheet as the independent reader (tests/support/read_xlsx.py) sees it.
QJsonObject readSheet(const QString& path) {
    // The script path comes from an environment variable. If the reader times out after 30 s,
    // exits non-zero or prints bad JSON, the result is an empty object, which the callers check
    // for.
    QProcess p;
    p.start(
        QStringLiteral("python3"),
        {qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/tests/support/read_xlsx.py"), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

class TestQueries : public QObject {
    Q_OBJECT
private slots:
    void planCriteriaRecord_data();
    void planCriteriaRecord();
    void statisticsCriteriaRecord_data();
    void statisticsCriteriaRecord();
    void collectorRunsThroughOneAnswer();
    void collectorKeepsAnswersApart();
    void collectorDropsBrokenSequences_data();
    void collectorDropsBrokenSequences();
    void sortingComparesValues();
    void sortingKeepsSelectionAndRestoresArrival();
    void planRowTexts();
    void exportReadsBackCellByCell();
    void exportOfEmptyListHasCaptionsOnly();
    void exportRefusesUnwritablePath();
    void columnNames();
};

void TestQueries::planCriteriaRecord_data() {
    QTest::addColumn<PlanCriteria>("criteria");
    QTest::addColumn<QByteArray>("expected");

    { // Nothing chosen: every range off (-1.0, 0), every list -1, no text.
        // Plan record layout: text slots are a length byte plus capacity, which gives gaps of 21
        // (20 bytes) or 61 (60 bytes). Ranges are start/end double pairs at 272, 288 and 304. The
        // days allowed go at 320, and quality, status and priority at 324, 328 and 332. Bytes
        // 269–271 stay zero.
        Image e(336);
        for (int at : {272, 288, 304})
            e.number(at, -1.0);
        for (int at : {324, 328, 332})
            e.integer(at, -1);
        QTest::newRow("nothing chosen") << PlanCriteria{} << e.bytes;
    }
    { // Only the due date ticked: the other two ranges stay off.
        PlanCriteria c;
        c.plan = kMarch;
        // The range has dates but is not ticked, so it is written as off just like an empty one.
        c.begin = DateRange{false, QDate(2026, 1, 1), QDate(2026, 1, 2)};
        Image e(336);
        e.number(272, -1.0);
        e.number(288, kMar1);
        e.number(296, kMar31End);
        e.number(304, -1.0);
        for (int at : {324, 328, 332})
            e.integer(at, -1);
        QTest::newRow("due date only") << c << e.bytes;
    }
    { // Every field: texts trimmed and cut to their capacity at a character boundary.
        PlanCriteria c;
        // After trimming, five bytes of text go into the first slot.
        c.toName = QStringLiteral("  alice ");
        c.title = QStringLiteral("一二三四五六七八九十十一"); // 22 bytes: cut to 20
        c.fromName = QStringLiteral("老板");
        c.fromDeptName = QStringLiteral(" 总部 ");
        c.toDeptName = QStringLiteral("技术部");
        c.planText = QStringLiteral("计划");
        c.doText = QStringLiteral("实施");
        c.checkText = QStringLiteral("检查");
        c.actionText = QStringLiteral("改进");
        c.begin = kMarch;
        c.plan = kMarch;
        c.end = kMarch;
        // Trimmed and parsed as a number, so 7 lands at offset 320.
        c.theDay = QStringLiteral(" 7 ");
        c.quality = 3;
        // 0 is a real status, written as 0, unlike the -1 used when no status is chosen.
        c.status = 0;
        c.priority = 2;
        Image e(336);
        e.text(0, "alice");
        // Ten characters are 20 bytes and fill the slot's capacity exactly; the rest of the title
        // is dropped whole rather than split.
        e.text(21, gbkOf("一二三四五六七八九十"));
        e.text(42, gbkOf("老板"));
        e.text(63, gbkOf("总部"));
        e.text(124, gbkOf("技术部"));
        e.text(185, gbkOf("计划"));
        e.text(206, gbkOf("实施"));
        e.text(227, gbkOf("检查"));
        e.text(248, gbkOf("改进"));
        for (int at : {272, 288, 304}) {
            e.number(at, kMar1);
            e.number(at + 8, kMar31End);
        }
        e.integer(320, 7);
        e.integer(324, 3);
        e.integer(328, 0);
        e.integer(332, 2);
        QTest::newRow("every field") << c << e.bytes;
    }
    { // Days allowed that are not a number are 0.
        PlanCriteria c;
        // A non-number leaves offset 320 at the image's zero, so nothing is written for it; status
        // 3 goes to 328.
        c.theDay = QStringLiteral("abc");
        c.status = 3;
        Image e(336);
        for (int at : {272, 288, 304})
            e.number(at, -1.0);
        e.integer(324, -1);
        e.integer(328, 3);
        e.integer(332, -1);
        QTest::newRow("days not a number") << c << e.bytes;
    }
}

void TestQueries::planCriteriaRecord() {
    QFETCH(PlanCriteria, criteria);
    QFETCH(QByteArray, expected);
    const QByteArray got = wire<skQueryPlan>(buildPlanQuery(criteria));
    QCOMPARE(got.size(), 336);
    // Comparing spaced hex strings makes a failure message show which byte differs.
    QCOMPARE(got.toHex(' '), expected.toHex(' '));
}

void TestQueries::statisticsCriteriaRecord_data() {
    QTest::addColumn<StatisticsCriteria>("criteria");
    QTest::addColumn<QByteArray>("expected");
    {
        StatisticsCriteria c;
        c.typeID = 0;
        // Statistics record: department slot at 0 (60 bytes), user slot at 61, range at 88 and 96,
        // type at 104. The typeID 0 here matches the zero fill, and the unticked range gives -1.0
        // at 88 and leaves 96 zero.
        Image e(112);
        e.number(88, -1.0);
        QTest::newRow("status, no dates") << c << e.bytes;
    }
    {
        StatisticsCriteria c;
        c.departmentName = QStringLiteral(" 技术部 ");
        c.userName = QStringLiteral("bob");
        c.range = kMarch;
        c.typeID = 1;
        Image e(112);
        e.text(0, gbkOf("技术部"));
        e.text(61, "bob");
        e.number(88, kMar1);
        e.number(96, kMar31End);
        e.integer(104, 1);
        QTest::newRow("quality, department, name and dates") << c << e.bytes;
    }
}

void TestQueries::statisticsCriteriaRecord() {
    QFETCH(StatisticsCriteria, criteria);
    QFETCH(QByteArray, expected);
    const QByteArray got = wire<skQueryCon>(buildStatisticsQuery(criteria));
    QCOMPARE(got.size(), 112);
    QCOMPARE(got.toHex(' '), expected.toHex(' '));
}

void TestQueries::collectorRunsThroughOneAnswer() {
    // The factory runs once per answer, so each answer gets a fresh table and earlier results are
    // never touched.
    QueryCollector c(QStringLiteral("测试"), [] {
        return tableOf({{QStringLiteral("n"), ResultTableModel::KeyKind::Number}});
    });
    QSignalSpy progress(&c, &QueryCollector::progress);
    QSignalSpy finished(&c, &QueryCollector::finished);
    for (int i = 1; i <= 5; ++i)
        c.take(i, 5, [i](ResultTableModel& t) { t.appendRow(i, {ResultTableModel::number(i)}); });
    // The gauge moves through 1 ... 4; the fifth record ends it and opens the list.
    QCOMPARE(progress.size(), 5);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(progress.at(i), (QVariantList{i + 1, 5}));
    // The last record sends (0, 0) instead of (5, 5) to clear the gauge, and then finished fires
    // exactly once.
    QCOMPARE(progress.at(4), (QVariantList{0, 0}));
    QCOMPARE(finished.size(), 1);
    std::unique_ptr<ResultTableModel> t = c.takeResult();
    QVERIFY(t);
    QCOMPARE(t->rowCount(), 5);
    QCOMPARE(t->rowId(4), 5);
    QVERIFY(!c.takeResult()); // handed over once

    // A single-row answer finishes at once.
    c.take(1, 1, [](ResultTableModel& t) { t.appendRow(9, {}); });
    QCOMPARE(finished.size(), 2);
    QCOMPARE(c.takeResult()->rowCount(), 1);
}

void TestQueries::collectorKeepsAnswersApart() {
    QueryCollector c(QStringLiteral("测试"), [] { return tableOf({{QStringLiteral("t")}}); });
    auto feed = [&](const QString& prefix, int count) {
        for (int i = 1; i <= count; ++i)
            c.take(i, count, [&](ResultTableModel& t) {
                t.appendRow(i, {ResultTableModel::text(prefix + QString::number(i))});
            });
    };
    feed(QStringLiteral("a"), 3);
    std::unique_ptr<ResultTableModel> first = c.takeResult();
    feed(QStringLiteral("b"), 2);
    std::unique_ptr<ResultTableModel> second = c.takeResult();
    QCOMPARE(columnTexts(*first, 0), (QStringList{"a1", "a2", "a3"}));
    QCOMPARE(columnTexts(*second, 0), (QStringList{"b1", "b2"}));
    // The first window closing frees its rows only.
    first.reset();
    QCOMPARE(columnTexts(*second, 0), (QStringList{"b1", "b2"}));

    // An answer that starts again (Current = 1) replaces the one under way.
    c.take(1, 3, [](ResultTableModel& t) { t.appendRow(1, {ResultTableModel::text("x")}); });
    c.take(1, 2, [](ResultTableModel& t) { t.appendRow(1, {ResultTableModel::text("y1")}); });
    c.take(2, 2, [](ResultTableModel& t) { t.appendRow(2, {ResultTableModel::text("y2")}); });
    QCOMPARE(columnTexts(*c.takeResult(), 0), (QStringList{"y1", "y2"}));

    // Logging out drops an answer under way; its tail starts nothing.
    QSignalSpy finished(&c, &QueryCollector::finished);
    c.take(1, 3, [](ResultTableModel& t) { t.appendRow(1, {}); });
    c.reset();
    // After reset() these are a tail without a start, so they are ignored and no table is opened.
    c.take(2, 3, [](ResultTableModel& t) { t.appendRow(2, {}); });
    c.take(3, 3, [](ResultTableModel& t) { t.appendRow(3, {}); });
    QCOMPARE(finished.size(), 0);
    QVERIFY(!c.collecting());
}

void TestQueries::collectorDropsBrokenSequences_data() {
    // Each record is a point: x is Current and y is Count.
    QTest::addColumn<QList<QPoint>>("records"); // (Current, Count)
    QTest::addColumn<int>("finishedRows");      // -1: no table
    QTest::newRow("count zero") << QList<QPoint>{{1, 0}} << -1;
    QTest::newRow("negative current") << QList<QPoint>{{-1, 3}} << -1;
    QTest::newRow("current above count") << QList<QPoint>{{4, 3}} << -1;
    QTest::newRow("tail without a start") << QList<QPoint>{{2, 3}, {3, 3}} << -1;
    // Count 4 in the second record breaks the sequence begun with 3. Likewise in the next row, 3
    // after 1 is not the next number. Both drop the answer.
    QTest::newRow("count changes") << QList<QPoint>{{1, 3}, {2, 4}, {3, 3}} << -1;
    QTest::newRow("a record missing") << QList<QPoint>{{1, 3}, {3, 3}} << -1;
    // (5, 2) is rejected, then (1, 2) and (2, 2) form a full answer of two rows.
    QTest::newRow("bad then good") << QList<QPoint>{{5, 2}, {1, 2}, {2, 2}} << 2;
}

void TestQueries::collectorDropsBrokenSequences() {
    QFETCH(QList<QPoint>, records);
    QFETCH(int, finishedRows);
    QueryCollector c(QStringLiteral("测试"), [] { return tableOf({{QStringLiteral("t")}}); });
    QSignalSpy finished(&c, &QueryCollector::finished);
    for (const QPoint& r : records)
        c.take(r.x(), r.y(), [](ResultTableModel& t) { t.appendRow(0, {}); });
    std::unique_ptr<ResultTableModel> t = c.takeResult();
    if (finishedRows < 0) {
        QCOMPARE(finished.size(), 0);
        QVERIFY(!t);
    } else {
        QCOMPARE(finished.size(), 1);
        QCOMPARE(t->rowCount(), finishedRows);
    }
}

void TestQueries::sortingComparesValues() {
    using K = ResultTableModel::KeyKind;
    ResultTableModel t({{QStringLiteral("数"), K::Number},
                        {QStringLiteral("日期"), K::Date},
                        {QStringLiteral("字"), K::Text}});
    const double day = toDayCount(QDateTime(QDate(2026, 1, 9), QTime(8, 0)));
    t.appendRow(
        1, {ResultTableModel::number(9), ResultTableModel::date(day + 1, true), ResultTableModel::text("b")});
    t.appendRow(
        2, {ResultTableModel::number(10), ResultTableModel::date(day, true), ResultTableModel::text("B")});
    t.appendRow(3,
                {ResultTableModel::number(-2), ResultTableModel::date(0, true), ResultTableModel::text("a")});
    t.appendRow(4, {ResultTableModel::number(100), ResultTableModel::date(day + 0.5, true),
                    ResultTableModel::text("C")});

    auto ids = [&] {
        QList<int> out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.rowId(r);
        return out;
    };
    // Numbers compare as values: ascending is -2, 9, 10, 100, which gives ids 3, 1, 2, 4.
    t.sort(0, Qt::AscendingOrder); // 10 after 9, not before it
    QCOMPARE(ids(), (QList<int>{3, 1, 2, 4}));
    t.sort(0, Qt::DescendingOrder);
    QCOMPARE(ids(), (QList<int>{4, 2, 1, 3}));
    // day is 9 January at 08:00. Adding 0.5 gives 20:00 the same day, and adding 1 gives the next
    // morning. A zero date counts as none, shows an empty cell and sorts first, giving 3, 2, 4, 1.
    t.sort(1, Qt::AscendingOrder); // no date first, then by time of day too
    QCOMPARE(ids(), (QList<int>{3, 2, 4, 1}));
    QCOMPARE(t.cellText(0, 1), QString());
    // Ignoring case gives a, b, B, C. The equal "b" and "B" keep arrival order (1 before 2), and
    // they do so in descending order as well, which gives 4, 1, 2, 3 rather than 4, 2, 1, 3.
    t.sort(2, Qt::AscendingOrder); // letter case ignored, equal texts keep their order
    QCOMPARE(ids(), (QList<int>{3, 1, 2, 4}));
    t.sort(2, Qt::DescendingOrder);
    QCOMPARE(ids(), (QList<int>{4, 1, 2, 3}));
    // Column -1 undoes sorting and brings back arrival order. The header role makes a first click
    // on a column sort ascending.
    t.sort(-1, Qt::AscendingOrder);
    QCOMPARE(ids(), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(t.headerData(0, Qt::Horizontal, Qt::InitialSortOrderRole).toInt(), int(Qt::AscendingOrder));

    // Chinese names in pinyin order (li, wang, zhang), not by code point (张 before 李 before 王),
    // whatever the desktop's language (this test runs with LC_ALL=C.UTF-8).
    QVERIFY(QLocale::system().language() != QLocale::Chinese);
    ResultTableModel names({{QStringLiteral("姓名"), K::Text}});
    const QStringList people{QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李娜")};
    for (int i = 0; i < people.size(); ++i)
        names.appendRow(i, {ResultTableModel::text(people[i])});
    names.sort(0, Qt::AscendingOrder);
    QStringList sorted;
    for (int r = 0; r < names.rowCount(); ++r)
        sorted << names.cellText(r, 0);
    QCOMPARE(sorted, (QStringList{QStringLiteral("李娜"), QStringLiteral("王芳"), QStringLiteral("张伟")}));
}

void TestQueries::sortingKeepsSelectionAndRestoresArrival() {
    std::unique_ptr<ResultTableModel> t = queries::makePlanTable();
    for (int i = 1; i <= 4; ++i) {
        TCBPlan p;
        std::memset(&p, 0, sizeof p);
        p.id = i;
        // The statuses all differ, so descending order must be exactly ascending order reversed.
        p.Status = i % 4; // 1 2 3 0
        queries::appendPlan(*t, p);
    }
    // The persistent index must follow plan 1 through both sorts. This holds only if the model
    // updates persistent indexes when it reorders rows.
    QPersistentModelIndex held(t->index(0, 0)); // plan 1
    t->sort(queries::PlanStatus, Qt::AscendingOrder);
    const QStringList up = columnTexts(*t, queries::PlanStatus);
    t->sort(queries::PlanStatus, Qt::DescendingOrder);
    QStringList down = columnTexts(*t, queries::PlanStatus);
    std::reverse(down.begin(), down.end());
    QCOMPARE(down, up); // the second click on "状态" reverses the rows
    QVERIFY(held.isValid());
    QCOMPARE(t->rowId(held.row()), 1);
}

void TestQueries::planRowTexts() {
    std::unique_ptr<ResultTableModel> t = queries::makePlanTable();
    QCOMPARE(t->columnCount(), int(queries::PlanColumnCount));
    QCOMPARE(t->headerData(queries::PlanTo, Qt::Horizontal).toString(), QStringLiteral("对像"));
    TCBPlan p;
    std::memset(&p, 0, sizeof p);
    p.id = 42;
    p.Title.assign(QStringLiteral("月报"));
    p.BeginDate = toDayCount(QDateTime(QDate(2026, 2, 3), QTime(9, 30)));
    p.PlanDate = toDayCount(QDateTime(QDate(2026, 2, 10), QTime(18, 0)));
    p.EndDate = 0; // not finished
    p.priority = 1;
    p.Status = 2;
    p.TheDay = 7;
    p.Process = 60;
    p.MyQuality = 2;
    p.Quality = 1;
    queries::appendPlan(*t, p);
    p.Quality = -1; // never graded: both grade cells empty
    // Priority 7 and status 9 lie outside the codes of the first row, yet the cells still get
    // fixed texts rather than staying empty.
    p.priority = 7;
    p.Status = 9;
    queries::appendPlan(*t, p);

    // The begin column shows the date only while the due column shows the time as well; an end
    // date of 0 shows an empty cell.
    QCOMPARE(t->cellText(0, queries::PlanBegin), QStringLiteral("2026-02-03"));
    QCOMPARE(t->cellText(0, queries::PlanPlanDate), QStringLiteral("2026-02-10 18:00:00"));
    QCOMPARE(t->cellText(0, queries::PlanEndDate), QString());
    QCOMPARE(t->cellText(0, queries::PlanPriority), QStringLiteral("较急"));
    QCOMPARE(t->cellText(0, queries::PlanStatus), QStringLiteral("已办理"));
    QCOMPARE(t->cellText(0, queries::PlanTheDay), QStringLiteral("7"));
    QCOMPARE(t->cellText(0, queries::PlanProcess), QStringLiteral("60"));
    QCOMPARE(t->cellText(0, queries::PlanMyQuality), QStringLiteral("标准完成"));
    QCOMPARE(t->cellText(0, queries::PlanQuality), QStringLiteral("全面完成质量"));
    QCOMPARE(t->cellText(1, queries::PlanMyQuality), QString());
    QCOMPARE(t->cellText(1, queries::PlanQuality), QString());
    QCOMPARE(t->cellText(1, queries::PlanPriority), QStringLiteral("普通"));
    QCOMPARE(t->cellText(1, queries::PlanStatus), QStringLiteral("未处理"));
    // IdRole returns the id given to appendPlan, not the row number.
    QCOMPARE(t->data(t->index(0, 0), ResultTableModel::IdRole).toInt(), 42);

    // Counts of the statistics are numbers; the quality list has ten columns.
    std::unique_ptr<ResultTableModel> q = queries::makeQualityTable();
    // Ten columns with the total last, at column 9.
    QCOMPARE(q->columnCount(), 10);
    QCOMPARE(q->headerData(2, Qt::Horizontal).toString(), QStringLiteral("质量待定"));
    QCOMPARE(q->headerData(8, Qt::Horizontal).toString(), QStringLiteral("完成情况较差"));
    QCOMPARE(q->headerData(9, Qt::Horizontal).toString(), QStringLiteral("总件数"));
    TCBQuality row;
    std::memset(&row, 0, sizeof row);
    row.Quality0 = 1;
    row.Quality6 = 2;
    row.allCount = 5; // the server's total, not the sum of the grades
    queries::appendQuality(*q, row);
    QCOMPARE(q->cellText(0, 9), QStringLiteral("5"));
}

void TestQueries::exportReadsBackCellByCell() {
    // A list of three columns and ten rows, texts and numbers, in a sorted order.
    QStandardItemModel model(10, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("姓名"), QStringLiteral("标题"), QStringLiteral("件数")});
    for (int r = 0; r < 10; ++r) {
        model.setItem(r, 0, new QStandardItem(QStringLiteral("员工%1").arg(r)));
        model.setItem(r, 1,
                      new QStandardItem(r == 3 ? QStringLiteral("=1+1 <b>&amp;</b>")
                                               : QStringLiteral("计划 %1").arg(r)));
        auto* count = new QStandardItem;
        count->setData(r * 10, Qt::DisplayRole);
        model.setItem(r, 2, count);
    }
    QTemporaryDir dir;
    // The file name contains a space and Chinese characters, so the export also has to handle such
    // paths.
    const QString path = dir.filePath(QStringLiteral("导出 列表.xlsx"));
    QCOMPARE(xlsx::exportModelToXlsx(model, QStringLiteral("工作报表"), path), QString());
    const QJsonObject sheet = readSheet(path);
    QVERIFY2(!sheet.isEmpty(), "the reader could not read the file");
    // The sheet is always named Sheet1; the title goes only into cell B1.
    QCOMPARE(sheet[QStringLiteral("sheets")].toVariant().toStringList(),
             QStringList{QStringLiteral("Sheet1")});
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();

    const QJsonObject title = cells[QStringLiteral("B1")].toObject();
    QCOMPARE(title[QStringLiteral("value")].toString(), QStringLiteral("工作报表"));
    QCOMPARE(title[QStringLiteral("size")].toDouble(), 12.0);
    // 1 title + 3 captions + 30 cells, nothing else.
    QCOMPARE(cells.size(), 1 + 3 + 30);
    const QStringList captions{QStringLiteral("姓名"), QStringLiteral("标题"), QStringLiteral("件数")};
    for (int c = 0; c < 3; ++c) {
        const QJsonObject cell = cells[xlsx::columnName(c) + QStringLiteral("2")].toObject();
        QCOMPARE(cell[QStringLiteral("value")].toString(), captions[c]);
        QVERIFY(cell[QStringLiteral("bold")].toBool());
    }
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 3; ++c) {
            // Data starts on row 3, below the title row and the caption row, so model row r is
            // sheet row r + 3.
            const QString ref = xlsx::columnName(c) + QString::number(r + 3);
            const QJsonObject cell = cells[ref].toObject();
            QVERIFY2(!cell.isEmpty(), qPrintable(ref));
            QVERIFY2(!cell[QStringLiteral("bold")].toBool(), qPrintable(ref));
            QVERIFY2(cell[QStringLiteral("border")].toBool(), qPrintable(ref));
            QVERIFY2(cell[QStringLiteral("hcenter")].toBool(), qPrintable(ref));
            QCOMPARE(cell[QStringLiteral("font")].toString(), QStringLiteral("宋体"));
            QCOMPARE(cell[QStringLiteral("size")].toDouble(), 9.0);
            if (c == 2) {
                QCOMPARE(cell[QStringLiteral("type")].toString(), QStringLiteral("n"));
                QCOMPARE(cell[QStringLiteral("value")].toDouble(), double(r * 10));
            } else {
                // Texts stay texts: a leading "=" is no formula, markup is no markup.
                QCOMPARE(cell[QStringLiteral("type")].toString(), QStringLiteral("s"));
                QCOMPARE(cell[QStringLiteral("value")].toString(), model.item(r, c)->text());
            }
        }
    // Columns fitted: the wide Chinese column is wider than the short number column.
    const QJsonObject widths = sheet[QStringLiteral("widths")].toObject();
    QVERIFY(widths[QStringLiteral("B")].toDouble() > widths[QStringLiteral("C")].toDouble());
}

void TestQueries::exportOfEmptyListHasCaptionsOnly() {
    std::unique_ptr<ResultTableModel> t = queries::makeStatusTable();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.xlsx"));
    QCOMPARE(xlsx::exportModelToXlsx(*t, QStringLiteral("工作状态统计报表"), path), QString());
    const QJsonObject cells = readSheet(path)[QStringLiteral("cells")].toObject();
    // A status table with no rows writes only the title and its seven captions; G2 is the seventh
    // caption, and there is no A3.
    QCOMPARE(cells.size(), 1 + 7);
    QCOMPARE(cells[QStringLiteral("B1")].toObject()[QStringLiteral("value")].toString(),
             QStringLiteral("工作状态统计报表"));
    QCOMPARE(cells[QStringLiteral("G2")].toObject()[QStringLiteral("value")].toString(),
             QStringLiteral("合计件数"));
    QVERIFY(!cells.contains(QStringLiteral("A3")));
}

void TestQueries::exportRefusesUnwritablePath() {
    QStandardItemModel model(1, 1);
    QTemporaryDir dir;
    // A path inside a missing folder must give a non-empty error and leave no file behind; an
    // empty path is refused as well.
    const QString error = xlsx::exportModelToXlsx(model, QStringLiteral("t"),
                                                  dir.filePath(QStringLiteral("no/such/folder/x.xlsx")));
    // exportModelToXlsx returns an empty string on success and an error text otherwise.
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("no/such/folder/x.xlsx"))));
    QVERIFY(!xlsx::exportModelToXlsx(model, QStringLiteral("t"), QString()).isEmpty());
}

void TestQueries::columnNames() {
    QCOMPARE(xlsx::columnName(0), QStringLiteral("A"));
    QCOMPARE(xlsx::columnName(25), QStringLiteral("Z"));
    // Column names count in base 26 with no zero digit. For example, 77 is 3 × 26 − 1: the first
    // letter has index 77 / 26 − 1 = 1, so B, and the remainder 25 gives Z. 702 is 26 + 26 × 26,
    // the first three-letter name.
    QCOMPARE(xlsx::columnName(26), QStringLiteral("AA"));
    QCOMPARE(xlsx::columnName(77), QStringLiteral("BZ"));
    QCOMPARE(xlsx::columnName(702), QStringLiteral("AAA"));
    // Each ASCII character counts one unit and each Chinese character two, so 2 + 4 = 6.
    QCOMPARE(xlsx::textUnits(QStringLiteral("ab计划")), 6);
}

QTEST_MAIN(TestQueries)
#include "tst_client_queries.moc"
