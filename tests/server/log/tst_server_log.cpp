// The server log: lines that come in floods summarised with the true times of what was counted
// (written by the timer when no further line comes), the database's failing state, and Qt's own
// warnings written to the log file.

#include "server/core/log/Logger.h"
#include "server/core/log/QtMessageLog.h"
#include "server/core/log/RepeatedLines.h"
#include "server/core/log/StorageHealth.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>
#include <thread>
#include <vector>

namespace {

const QDateTime kStart(QDate(2024, 5, 6), QTime(10, 0));

// A RepeatedLines on a clock the test moves, keeping what it wrote as "HH:mm:ss line" (the
// time it was written at). With `ticking`, moving the clock flushes every ten seconds on the
// way, at :05, :15, ..., as the session server's timer does.
struct DrivenLines {
    QDateTime now = kStart;
    bool ticking = true;
    QStringList written;
    RepeatedLines lines{
        [this](const QString& line) { written << now.toString(QStringLiteral("HH:mm:ss ")) + line; },
        [this] { return now; }};

    void moveTo(const QDateTime& to) {
        if (ticking) {
            const QDateTime tens = now.addMSecs(-(now.time().msecsSinceStartOfDay() % 10000));
            for (QDateTime tick = tens.addSecs(5); tick <= to; tick = tick.addSecs(10)) {
                if (tick <= now) continue;
                now = tick;
                lines.flush();
            }
        }
        now = to;
    }
};

} // namespace

class TestServerLog : public QObject {
    Q_OBJECT

private slots:
    // A burst of one kind of line, one line every 100 ms from 10:00:00, a quiet gap, then perhaps
    // one more line; every line the log gets, with the time it was written.
    void burstsAreSummarisedWithTheirTrueSpan_data() {
        QTest::addColumn<int>("burst");
        QTest::addColumn<bool>("ticking");
        QTest::addColumn<int>("gapSeconds");
        QTest::addColumn<QString>("next"); // "": none; otherwise the kind of the next line
        QTest::addColumn<QStringList>("expected");

        const QString same = QStringLiteral("拒绝连接");
        const QString other = QStringLiteral("登录超时");
        const int hours3 = 3 * 3600;
        const QString first = QStringLiteral("10:00:00 拒绝连接 #1");
        const QString rest499 =
            QStringLiteral("拒绝连接：另有 499 次（10:00:00 至 10:00:49，最后一次：拒绝连接 #500）");

        QTest::newRow("one line, 3 h quiet, one more: written at once")
            << 1 << true << hours3 << same << QStringList{first, QStringLiteral("13:00:00 拒绝连接 #next")};
        QTest::newRow("two lines, nothing after: the timer writes the second's count")
            << 2 << true << hours3 << QString()
            << QStringList{first,
                           QStringLiteral("10:01:05 拒绝连接：另有 1 次（10:00:00，最后一次：拒绝连接 #2）")};
        QTest::newRow("500, 3 h quiet, one more: no false 'minute before'")
            << 500 << true << hours3 << same
            << QStringList{first, QStringLiteral("10:01:05 ") + rest499,
                           QStringLiteral("13:00:49 拒绝连接 #next")};
        QTest::newRow("500, 30 s quiet, one more: a new period, written at once")
            << 500 << true << 30 << same
            << QStringList{first, QStringLiteral("10:01:05 ") + rest499,
                           QStringLiteral("10:01:19 拒绝连接 #next")};
        QTest::newRow("500, 5 s quiet, one more: counted with the burst")
            << 500 << true << 5 << same
            << QStringList{
                   first,
                   QStringLiteral(
                       "10:01:05 拒绝连接：另有 500 次（10:00:00 至 10:00:54，最后一次：拒绝连接 #next）")};
        QTest::newRow("500, 3 h quiet, another kind: written at once")
            << 500 << true << hours3 << other
            << QStringList{first, QStringLiteral("10:01:05 ") + rest499,
                           QStringLiteral("13:00:49 登录超时 #next")};
        QTest::newRow("1000 over 100 s: each minute its count and a fresh line")
            << 1000 << true << hours3 << QString()
            << QStringList{
                   first,
                   QStringLiteral(
                       "10:01:00 拒绝连接：另有 599 次（10:00:00 至 10:00:59，最后一次：拒绝连接 #600）"),
                   QStringLiteral("10:01:00 拒绝连接 #601"),
                   QStringLiteral(
                       "10:02:05 拒绝连接：另有 399 次（10:01:00 至 10:01:39，最后一次：拒绝连接 #1000）")};
        QTest::newRow("500 without the timer, 3 h quiet, one more: the count first, with its times")
            << 500 << false << hours3 << same
            << QStringList{first, QStringLiteral("13:00:49 ") + rest499,
                           QStringLiteral("13:00:49 拒绝连接 #next")};
        QTest::newRow("500 without the timer, a day quiet, one more: the day is named")
            << 500 << false << 24 * 3600 << same
            << QStringList{first,
                           QStringLiteral(
                               "10:00:49 拒绝连接：另有 499 次（2024-05-06 10:00:00 至 2024-05-06 10:00:49，"
                               "最后一次：拒绝连接 #500）"),
                           QStringLiteral("10:00:49 拒绝连接 #next")};
    }
    void burstsAreSummarisedWithTheirTrueSpan() {
        QFETCH(int, burst);
        QFETCH(bool, ticking);
        QFETCH(int, gapSeconds);
        QFETCH(QString, next);
        QFETCH(QStringList, expected);

        DrivenLines d;
        d.ticking = ticking;
        const QString kind = QStringLiteral("拒绝连接");
        for (int i = 1; i <= burst; ++i) {
            d.moveTo(kStart.addMSecs(qint64(i - 1) * 100));
            d.lines.note(kind, QStringLiteral("%1 #%2").arg(kind).arg(i));
        }
        d.moveTo(d.now.addSecs(gapSeconds));
        if (!next.isEmpty()) d.lines.note(next, next + QStringLiteral(" #next"));
        // Whatever a row leaves counted shows here: two more minutes, then the server stops.
        d.moveTo(d.now.addSecs(120));
        d.lines.flushAll();
        QCOMPARE(d.written, expected);
    }

    // Lines noted from several threads at once are all accounted for: written, or counted in a
    // summary.
    void countsFromManyThreadsAddUp() {
        QStringList written;
        std::mutex writtenMutex;
        RepeatedLines lines([&](const QString& line) {
            std::lock_guard lock(writtenMutex);
            written << line;
        });
        const int threads = 4;
        const int each = 20000;
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&lines, t] {
                for (int i = 0; i < each; ++i) {
                    lines.note(QStringLiteral("拒绝连接"), QStringLiteral("线程 %1 第 %2 次").arg(t).arg(i));
                    if (i % 1000 == 0) lines.flush();
                }
            });
        for (std::thread& t : running)
            t.join();
        lines.flushAll();
        const QRegularExpression summary(QStringLiteral("^拒绝连接：另有 (\\d+) 次（"));
        qint64 total = 0;
        int summaries = 0;
        for (const QString& line : std::as_const(written)) {
            const QRegularExpressionMatch m = summary.match(line);
            total += m.hasMatch() ? m.captured(1).toLongLong() : 1;
            summaries += m.hasMatch() ? 1 : 0;
        }
        QCOMPARE(total, qint64(threads) * each);
        QVERIFY2(summaries >= 1 && written.size() < 100, qPrintable(written.join(QLatin1Char('\n'))));
    }

    // A failing database: its first failure at once, the repeats counted, and when a write
    // succeeds again their count comes before the line that says so; the next failure is news.
    void storageFailuresEndWithTheirCount() {
        DrivenLines d;
        StorageHealth health(d.lines);
        for (int s = 0; s < 3; ++s) {
            d.moveTo(kStart.addSecs(s));
            health.writeFailed(QStringLiteral("disk full"));
        }
        QVERIFY(health.failing());
        QCOMPARE(health.error(), QStringLiteral("disk full"));
        d.moveTo(kStart.addSecs(3));
        health.writeSucceeded();
        QVERIFY(!health.failing());
        health.writeSucceeded(); // nothing more to say
        d.moveTo(kStart.addSecs(4));
        health.writeFailed(QStringLiteral("disk full"));
        QCOMPARE(d.written,
                 (QStringList{QStringLiteral("10:00:00 数据库写入失败：disk full"),
                              QStringLiteral("10:00:03 数据库写入失败：另有 2 次（10:00:01 至 10:00:02，"
                                             "最后一次：数据库写入失败：disk full）"),
                              QStringLiteral("10:00:03 数据库写入已恢复正常"),
                              QStringLiteral("10:00:04 数据库写入失败：disk full")}));
    }

    // Qt's warnings reach the log file (and still the handler before, here the test's, which
    // QTest::ignoreMessage needs); debug messages do not; after the log is let go nothing more
    // reaches it.
    void qtMessagesReachTheLogFile_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("expected"); // "": not in the log
        QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("default")
                                 << QStringLiteral("Qt 警告：rollback without a connection: gone");
        QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("default")
                                  << QStringLiteral("Qt 严重错误：rollback without a connection: gone");
        QTest::newRow("info") << int(QtInfoMsg) << QByteArray("default")
                              << QStringLiteral("Qt 信息：rollback without a connection: gone");
        QTest::newRow("warning of a category")
            << int(QtWarningMsg) << QByteArray("qt.network.ssl")
            << QStringLiteral("Qt 警告（qt.network.ssl）：rollback without a connection: gone");
        QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("default") << QString();
    }
    void qtMessagesReachTheLogFile() {
        QFETCH(int, type);
        QFETCH(QByteArray, category);
        QFETCH(QString, expected);
        const char* text = "rollback without a connection: gone";
        const auto raise = [&] {
            const QMessageLogger logger(__FILE__, __LINE__, Q_FUNC_INFO, category.constData());
            switch (QtMsgType(type)) {
            case QtWarningMsg:
                logger.warning("%s", text);
                break;
            case QtCriticalMsg:
                logger.critical("%s", text);
                break;
            case QtInfoMsg:
                logger.info("%s", text);
                break;
            default:
                logger.debug("%s", text);
                break;
            }
        };
        QTemporaryDir dir;
        Logger log(dir.path());
        {
            const QtMessageLog toLog(log);
            QTest::ignoreMessage(QtMsgType(type), text);
            raise();
            const QtMessageLog second(log); // one at a time: this one changes nothing
            QTest::ignoreMessage(QtMsgType(type), text);
            raise();
        }
        QTest::ignoreMessage(QtMsgType(type), text);
        raise(); // after the log was let go

        QFile file(log.fileNameFor(QDate::currentDate()));
        const QString written =
            file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        if (expected.isEmpty()) {
            QVERIFY2(!written.contains(QLatin1String(text)), qPrintable(written));
            return;
        }
        const QRegularExpression line(
            QStringLiteral("^\\[[-0-9]+ [:0-9]+\\] %1\\r$").arg(QRegularExpression::escape(expected)),
            QRegularExpression::MultilineOption);
        QCOMPARE(written.count(line), 2);
        QCOMPARE(written.count(QLatin1String(text)), 2);
    }
};

QTEST_GUILESS_MAIN(TestServerLog)
#include "tst_server_log.moc"
