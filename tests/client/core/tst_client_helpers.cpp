/*
 * Table-driven checks of small client helpers: the tag made from a six-byte adapter address,
 * weekday names, which URLs may open as a web page, how tray text neutralises markup, and IPv4
 * parsing and lookup.
 */
#include "client/core/ClientHelpers.h"

#include <QTest>

class TstClientHelpers : public QObject {
    Q_OBJECT
private slots:
    void adapterTag_data() {
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<QString>("tag");
        // The expected tags read the first four bytes as one little-endian number and the last two
        // as another, each in hex: 00 0c 29 ab gives ab290c00, and cd ef gives efcd.
        QTest::newRow("vmware") << QByteArray::fromHex("000c29abcdef") << QStringLiteral("ab290c00efcd");
        QTest::newRow("sequence") << QByteArray::fromHex("001122334455") << QStringLiteral("332211005544");
        // Each number loses its leading zeros: 00000001 and 0002 give "1" and "2", joined as "12".
        QTest::newRow("no leading zeros") << QByteArray::fromHex("010000000200") << QStringLiteral("12");
        QTest::newRow("high bits") << QByteArray::fromHex("fffffffffeff") << QStringLiteral("fffffffffffe");
        // An address shorter than six bytes gives an empty tag.
        QTest::newRow("too short") << QByteArray::fromHex("0011") << QString();
    }
    void adapterTag() {
        QFETCH(QByteArray, mac);
        QFETCH(QString, tag);
        QCOMPARE(formatAdapterTag(mac), tag);
    }

    void cnWeek() {
        // 2026-12-13 is a Sunday, so day i after it must give the i-th name of the list, which
        // starts with Sunday's.
        const QDate sunday(2026, 12, 13);
        const QStringList expected = {QStringLiteral("星期日"), QStringLiteral("星期一"),
                                      QStringLiteral("星期二"), QStringLiteral("星期三"),
                                      QStringLiteral("星期四"), QStringLiteral("星期五"),
                                      QStringLiteral("星期六")};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(chineseWeekday(sunday.addDays(i)), expected[i]);
    }

    void webPageUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("http") << QStringLiteral("http://intranet.example/notice") << true;
        // The scheme check ignores case.
        QTest::newRow("https upper") << QStringLiteral("HTTPS://intranet.example/") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://example/") << false;
        QTest::newRow("empty") << QString() << false;
        // An http URL without a host is refused, as are schemes other than http and https and an
        // empty URL.
        QTest::newRow("no host") << QStringLiteral("http:///path") << false;
    }
    void webPageUrl() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(isWebPageUrlAllowed(QUrl(url)), allowed);
    }

    void trayText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("您好：张三") << QStringLiteral("您好：张三");
        // Angle brackets become their full-width forms, so nothing in the tray text is read as
        // markup.
        QTest::newRow("markup") << QStringLiteral("<b>张</b><img src=x>")
                                << QStringLiteral("＜b＞张＜/b＞＜img src=x＞");
        // An entity is not decoded first: "&amp;" keeps its letters behind a full-width ampersand.
        QTest::newRow("entity") << QStringLiteral("R&D &amp;") << QStringLiteral("R＆D ＆amp;");
    }
    void trayText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(trayPlainText(text), shown);
    }

    void addresses() {
        QVERIFY(isDottedIPv4(QStringLiteral("127.0.0.1")));
        QVERIFY(!isDottedIPv4(QStringLiteral("127.0.0")));
        // There must be four parts, and each must be at most 255; a host name is not a dotted
        // address.
        QVERIFY(!isDottedIPv4(QStringLiteral("256.0.0.1")));
        QVERIFY(!isDottedIPv4(QStringLiteral("localhost")));
        QString ip = QStringLiteral("unchanged");
        // On success the out argument gets the dotted address; on failure it keeps what it held,
        // as checked just after.
        QVERIFY(resolveIPv4(QStringLiteral("127.0.0.1"), ip));
        QCOMPARE(ip, QStringLiteral("127.0.0.1"));
        ip = QStringLiteral("unchanged");
        QVERIFY(!resolveIPv4(QStringLiteral("no-such-host.invalid"), ip));
        QCOMPARE(ip, QStringLiteral("unchanged"));
        QCOMPARE(hostIPv4(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
        // hostIPv4 gives an empty string when the name does not resolve.
        QVERIFY(hostIPv4(QStringLiteral("no-such-host.invalid")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstClientHelpers)
#include "tst_client_helpers.moc"
