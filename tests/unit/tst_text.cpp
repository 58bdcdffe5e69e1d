// GBK short strings and long texts, day-count dates, value texts.

#include "common/Global.h"
#include "common/RecordSanitise.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString rep(const char* utf8, int n) {
    return u(utf8).repeated(n);
}
} // namespace

class TestText : public QObject {
    Q_OBJECT
private slots:
    void shortStringCut_data();
    void shortStringCut();
    void rawBytesNeverEndInHalfCharacter();
    void badLengthByteIsClamped();
    void receivedRecordsAreCleaned();
    void invalidGbkDecodes();
    void longTextCut_data();
    void longTextCut();
    void longTextBadLength();
    void dayCounts_data();
    void dayCounts();
    void millisecondRoundTrip();
    void dayCountsOutOfRange();
    void valueTexts();
    void presence_data();
    void presence();
};

void TestText::shortStringCut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("kept");
    // string[20] holds 20 bytes; a Chinese character takes two.
    QTest::newRow("18 + two-byte = 20") << rep("a", 18) + u("中") << 20 << rep("a", 18) + u("中");
    QTest::newRow("19 + two-byte = 21, cut before it") << rep("a", 19) + u("中") << 19 << rep("a", 19);
    QTest::newRow("20 single bytes") << rep("a", 20) << 20 << rep("a", 20);
    QTest::newRow("21 single bytes") << rep("a", 21) << 20 << rep("a", 20);
    QTest::newRow("10 characters = 20") << rep("中", 10) << 20 << rep("中", 10);
    QTest::newRow("11 characters = 22") << rep("中", 11) << 20 << rep("中", 10);
    QTest::newRow("odd start, 21 bytes") << u("a") + rep("中", 10) << 19 << u("a") + rep("中", 9);
    QTest::newRow("empty") << QString() << 0 << QString();
    QTest::newRow("not in GBK becomes ?") << u("x\xF0\x9F\x98\x80y") << 3 << u("x?y");
}

void TestText::shortStringCut() {
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(QString, kept);
    ShortString<20> s{};
    std::memset(s.Data, 'Z', sizeof s.Data);
    s.assign(text);
    QCOMPARE(int(s.Len), bytes);
    QCOMPARE(s.toString(), kept);
    // The unused tail is cleared so nothing stale goes out.
    for (int i = bytes; i < 20; ++i)
        QCOMPARE(s.Data[i], '\0');
}

void TestText::rawBytesNeverEndInHalfCharacter() {
    ShortString<4> s{};
    s.assignBytes("ab\xd6\xd0\xd6\xd0", 6); // "ab中中" cut to 4 keeps "ab中"
    QCOMPARE(int(s.Len), 4);
    s.assignBytes("abc\xd6\xd0", 5); // the lead byte would be the 4th byte
    QCOMPARE(int(s.Len), 3);
    QCOMPARE(s.toString(), u("abc"));
    s.assignBytes("ab\xd6", 3); // a lone lead byte at the end is dropped
    QCOMPARE(int(s.Len), 2);
    QCOMPARE(gbk::cutLength(QByteArray("\xd6\xd0", 2), 1), 0);
    QCOMPARE(gbk::cutLength(QByteArray("\x80z", 2), 1), 1); // 0x80 is a single-byte character in GBK
}

void TestText::badLengthByteIsClamped() {
    ShortString<20> s{};
    std::memcpy(s.Data, "abcdefghijklmnopqrst", 20);
    for (int len : {21, 100, 255}) {
        s.Len = uint8_t(len);
        QCOMPARE(s.size(), 20);
        QCOMPARE(s.toString(), u("abcdefghijklmnopqrst"));
    }
    // Through a received record: a peer claims 255 bytes in the 20-byte State of a state change.
    QByteArray wire(28, 'x');
    wire[4] = char(0xff);
    const TCBStateChanged r = decodeRecord<TCBStateChanged>(wire);
    QCOMPARE(r.State.toString(), QString(20, 'x'));
}

// Every byte of a record set by a hostile peer: after cleaning, short strings hold at most their
// capacity and nothing after the text, long texts stay inside their arrays, flags are 0/1 and
// gaps are zero, while the values themselves survive.
void TestText::receivedRecordsAreCleaned() {
    {
        TCBStateChanged r;
        std::memset(&r, 0xff, sizeof r);
        r.ID = 7;
        std::memcpy(r.State.Data, "abcdefghijklmnopqrst", 20);
        const TCBStateChanged c = sanitised(r);
        QCOMPARE(c.ID, 7);
        QCOMPARE(int(c.State.Len), 20);
        QCOMPARE(c.State.toString(), u("abcdefghijklmnopqrst"));
        QCOMPARE(int(c.IsAutoState), 1);
        QCOMPARE(int(c.gap26[0]) + int(c.gap26[1]), 0);
    }
    {
        // A short text with slack after it, and a double-byte character cut in half at the end.
        TCBPlan r{};
        r.Title.assign(u("标题"));
        r.Title.Data[10] = 'x'; // slack after the text
        const QByteArray half = gbk::encode(u("中文"));
        r.ToName.Len = 3; // "中" and half of "文"
        std::memcpy(r.ToName.Data, half.constData(), 4);
        r.gap106[2] = 1;
        r.gap1621[0] = 9;
        r.isNew = 42;
        r.priority = 2;
        const TCBPlan c = sanitised(r);
        QCOMPARE(c.Title.toString(), u("标题"));
        QCOMPARE(int(c.Title.Data[10]), 0);
        QCOMPARE(c.ToName.toString(), u("中"));
        QCOMPARE(int(c.ToName.Len), 2);
        QCOMPARE(int(c.ToName.Data[2]) + int(c.ToName.Data[3]), 0);
        QCOMPARE(int(c.gap106[2]) + int(c.gap1621[0]), 0);
        QCOMPARE(int(c.isNew), 1);
        QCOMPARE(c.priority, 2);
    }
    {
        // Long texts: a length past the array, a negative one, and bytes after the length.
        for (int length : {5000, -3, 4}) {
            TCBWork w;
            std::memset(&w, 'a', sizeof w);
            w.Length = length;
            const TCBWork c = sanitised(w);
            const int expected = length < 0 ? 0 : std::min(length, int(sizeof w.Content));
            QCOMPARE(c.Length, expected);
            for (int i = expected; i < int(sizeof c.Content); ++i)
                QCOMPARE(int(c.Content[i]), 0);
            QCOMPARE(int(c.Title.Len), 97); // 'a' is 97, within the 100-byte capacity
            QCOMPARE(int(c.gap1481[0]), 0);
        }
    }
}

void TestText::invalidGbkDecodes() {
    // Bytes outside GBK, a bad trail byte and a lead byte cut off at the end: the valid characters
    // around them survive and nothing reads past the data.
    const QByteArray bad("A\xff\xff"
                         "\xd6\xd0"
                         "\x81\x7f"
                         "Z\xd6",
                         9);
    ShortString<20> s{};
    std::memset(s.Data, 'Q', sizeof s.Data);
    std::memcpy(s.Data, bad.constData(), size_t(bad.size()));
    s.Len = uint8_t(bad.size());
    const QString text = s.toString();
    QVERIFY(text.startsWith(u("A")));
    QVERIFY(text.contains(u("中")));
    QVERIFY(text.endsWith(u("Z")));
    QVERIFY(!text.contains(u("Q")));
    // A NUL ends the text.
    std::memcpy(s.Data, "ab\0cd", 5);
    s.Len = 5;
    QCOMPARE(s.toString(), u("ab"));
    QCOMPARE(gbk::decode(nullptr, 5), QString());
    QCOMPARE(gbk::decode("abc", -1), QString());
}

void TestText::longTextCut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("kept");
    QTest::newRow("1000 bytes into 900") << rep("r", 1000) << 900 << rep("r", 900);
    QTest::newRow("fits") << u("本周完成") << 8 << u("本周完成");
    QTest::newRow("cut at character boundary") << u("a") + rep("中", 500) << 899 << u("a") + rep("中", 449);
    QTest::newRow("exactly 900") << rep("中", 450) << 900 << rep("中", 450);
    QTest::newRow("empty") << QString() << 0 << QString();
}

void TestText::longTextCut() {
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, kept);
    TCBLog log{};
    std::memset(log.Content, 'Z', sizeof log.Content);
    log.Length = 12345;
    setLongText(log.Content, log.Length, text);
    QCOMPARE(log.Length, length);
    QCOMPARE(longText(log.Content, log.Length), kept);
    for (int i = length; i < 900; ++i)
        QCOMPARE(log.Content[i], '\0');
}

void TestText::longTextBadLength() {
    TCBBoardMSG b{};
    std::memset(b.Content, 'k', sizeof b.Content);
    QCOMPARE(longText(b.Content, -5), QString());
    QCOMPARE(longText(b.Content, 5000), QString(1048, 'k'));
    QCOMPARE(longText(b.Content, 3), u("kkk"));
    TCBWork w{};
    setLongText(w.Content, w.Length, rep("w", 1000));
    QCOMPARE(w.Length, 1000);
}

void TestText::dayCounts_data() {
    QTest::addColumn<double>("days");
    QTest::addColumn<QDateTime>("when");
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
    };
    QTest::newRow("zero date") << 0.0 << at(1899, 12, 30);
    QTest::newRow("noon of the zero date") << 0.5 << at(1899, 12, 30, 12);
    QTest::newRow("1900-01-01") << 2.0 << at(1900, 1, 1);
    QTest::newRow("2000-01-01 18:00") << 36526.75 << at(2000, 1, 1, 18);
    QTest::newRow("2023-03-15 12:00") << 45000.5 << at(2023, 3, 15, 12);
    // Before the base day the fraction still counts forward from midnight.
    QTest::newRow("1899-12-29 06:00") << -1.25 << at(1899, 12, 29, 6);
    QTest::newRow("1899-12-29 18:00") << -1.75 << at(1899, 12, 29, 18);
    QTest::newRow("1899-12-28 00:00") << -2.0 << at(1899, 12, 28);
    QTest::newRow("1800-01-01 12:00") << -36522.5 << at(1800, 1, 1, 12);
}

void TestText::dayCounts() {
    QFETCH(double, days);
    QFETCH(QDateTime, when);
    QCOMPARE(fromDayCount(days), when);
    QCOMPARE(toDayCount(when), days);
}

void TestText::millisecondRoundTrip() {
    // A spread of instants from 1900 to 2100, each with its own millisecond.
    const QDate first(1900, 1, 2);
    quint32 seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const QDate date = first.addDays(qint64(seed % 73000));
        seed = seed * 1103515245u + 12345u;
        const int ms = int(seed % 86400000u);
        const QDateTime when(date, QTime::fromMSecsSinceStartOfDay(ms), Qt::LocalTime);
        if (!when.isValid() || when.time().msecsSinceStartOfDay() != ms)
            continue; // skipped local time (daylight-saving gap)
        const QDateTime back = fromDayCount(toDayCount(when));
        QVERIFY2(back == when,
                 qPrintable(when.toString(Qt::ISODateWithMs) + " -> " + back.toString(Qt::ISODateWithMs)));
    }
    // The last millisecond of a day stays on that day.
    const QDateTime last(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::LocalTime);
    QCOMPARE(fromDayCount(toDayCount(last)), last);
}

void TestText::dayCountsOutOfRange() {
    QVERIFY(!fromDayCount(std::numeric_limits<double>::quiet_NaN()).isValid());
    QVERIFY(!fromDayCount(std::numeric_limits<double>::infinity()).isValid());
    QVERIFY(!fromDayCount(1e300).isValid());
    QCOMPARE(toDayCount(QDateTime()), 0.0);
    // A value a hair below the next midnight rounds to that midnight, not to 24:00.
    QCOMPARE(fromDayCount(std::nextafter(3.0, 0.0)),
             QDateTime(QDate(1900, 1, 2), QTime(0, 0), Qt::LocalTime));
}

void TestText::valueTexts() {
    QCOMPARE(Ver, 16);
    QCOMPARE(planStatusText(PlanProcessing), u("正在处理"));
    QCOMPARE(planTreeStatusText(PlanProcessing, 0), u("正处理"));
    QCOMPARE(planTreeStatusText(PlanDone, 0), u("已办理"));
    QCOMPARE(planTreeStatusText(PlanDone, -1), u("已办理"));
    QCOMPARE(planTreeStatusText(PlanDone, 1), u("已完成"));
    QCOMPARE(planTreeStatusText(PlanPaused, 3), u("暂停"));
    QCOMPARE(planStatusText(4), QString());
    QCOMPARE(planStatusText(-1), QString());
    QCOMPARE(qualityText(0), u("质量待定"));
    QCOMPARE(qualityText(6), u("完成情况较差"));
    QCOMPARE(qualityText(7), QString());
    QCOMPARE(priorityText(PriorityUrgent), u("较急"));
    // Year is 3 and quarter 4.
    QCOMPARE(reportPeriodText(PeriodYear), u("年工作"));
    QCOMPARE(reportPeriodText(PeriodQuarter), u("季工作"));
    QCOMPARE(int(PeriodYear), 3);
    QCOMPARE(int(PeriodQuarter), 4);
    QCOMPARE(workVisibilityText(WorkOwnDept), u("本部门"));
    QCOMPARE(workVisibilityText(WorkSuperiors), u("上级"));
}

void TestText::presence_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("shownOnline");
    QTest::newRow("online") << u("联机") << true << true;
    QTest::newRow("busy") << u("忙碌") << true << true;
    QTest::newRow("appear offline") << u("显示为脱机") << true << false;
    QTest::newRow("no session") << u("断开") << false << false;
    QTest::newRow("custom text") << u("出差中") << true << true;
}

void TestText::presence() {
    QFETCH(QString, state);
    QFETCH(bool, connected);
    QFETCH(bool, shownOnline);
    QCOMPARE(isConnectedState(state), connected);
    QCOMPARE(isShownOnline(state), shownOnline);
    QCOMPARE(presenceMenuTexts().size(), 8);
    QVERIFY(!presenceMenuTexts().contains(u("断开")));
}

QTEST_APPLESS_MAIN(TestText)
#include "tst_text.moc"
