// The receiving side without windows: the history file (its layout, GBK text, hostile text from
// the network, a file that no longer parses, files written by an older writer), the viewer's
// queue and the file it is kept in between runs, the history table's finding and attachment
// links, the alert queue with its timer, switch, sound and summary of many, and the memory of
// what plan alerts have told.

#include "client/core/ClientSettings.h"
#include "client/core/alerts/AlertQueue.h"
#include "client/core/alerts/PlanAlertMemory.h"
#include "client/core/inbox/HistoryFile.h"
#include "client/core/inbox/HistoryModel.h"
#include "client/core/inbox/MessageQueue.h"
#include "client/core/inbox/WaitingQueueFile.h"
#include "client/core/session/Clock.h"
#include "common/DateTime.h"
#include "common/ShortString.h"
#include "common/Wire.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Builds a message record with a fixed send time, 2026-03-05 14:07:09, so the history lines
// written from it hold a known Time; attachment names default to empty and TypeID is 1 for every
// message.
TCBMsg message(int id, const QString& from, const QString& title, const QString& content,
               const QString& trueFileName = {}, const QString& fileName = {}) {
    TCBMsg m{};
    m.id = id;
    m.FromObj = from;
    m.Title = title;
    m.Content = content;
    m.TrueFileName = trueFileName;
    m.FileName = fileName;
    m.SendDateTime = toDayCount(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
    m.TypeID = 1;
    return m;
}

// A file that cannot be opened reads as empty bytes, so a missing file compares equal to an empty
// one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failing QVERIFY here returns only from this helper; the calling test goes on but is
    // already marked failed.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The file parses as XML from start to end (decoded as GBK, as its declaration says).
bool wellFormed(const QByteArray& bytes, QString* error) {
    // The whole file is decoded as GBK first, as its declaration asks, then read token by token to
    // the end; error is written only when parsing failed.
    QXmlStreamReader r(gbk::decode(bytes));
    while (!r.atEnd())
        r.readNext();
    if (r.hasError()) *error = QStringLiteral("line %1: %2").arg(r.lineNumber()).arg(r.errorString());
    return !r.hasError();
}

QStringList setAsideFiles(const QString& folder) {
    // Files set aside by the history and queue code carry ".unreadable-" in their names.
    return QDir(folder).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
}

} // namespace

class TstInbox : public QObject {
    Q_OBJECT
private slots:
    void newFileLayout();
    void hostileTextStaysWellFormed_data();
    void hostileTextStaysWellFormed();
    void unreadableFileIsSetAside_data();
    void unreadableFileIsSetAside();
    void olderWritersFilesAreContinued_data();
    void olderWritersFilesAreContinued();
    void bytesThatAreNoCharacterAreKept_data();
    void bytesThatAreNoCharacterAreKept();
    void unwritableFolderFails();
    void fileChangedOutsideIsReread();

    void viewerQueue();
    void waitingQueueFileKeepsRecords();
    void damagedWaitingQueueFile_data();
    void damagedWaitingQueueFile();
    void unreadableWaitingQueueFileIsLeftAlone();
    void historyFindAndCopy();
    void attachmentLinks_data();
    void attachmentLinks();

    void alertBurstShowsTogether();
    void alertSwitchAndSound();
    void manyPlanAlertsMakeOneSummary_data();
    void manyPlanAlertsMakeOneSummary();
    void burstHeldWhileAListArrives();
    void planAlertMemory();
    void damagedPlanAlertMemory();
};

void TstInbox::newFileLayout() {
    QTemporaryDir dir;
    // 5 is the number that shows up as FirstSessionID in the header.
    HistoryFile file(dir.filePath(QStringLiteral("Msg")), QStringLiteral("bob"), 5);
    QVERIFY2(
        file.append(message(17, QStringLiteral("老板"), QStringLiteral("周报"), QStringLiteral("a<b>c"))),
        qPrintable(file.error()));
    QVERIFY(file.append(message(18, QStringLiteral("老板"), QStringLiteral("第二条"), QStringLiteral("二"))));

    QCOMPARE(file.path(), dir.filePath(QStringLiteral("Msg/bob.xml")));
    const QByteArray bytes = readAll(file.path());
    // GBK text, CR LF line ends, the header lines, one line per message, the ids of the first.
    QVERIFY(bytes.contains(gbk::encode(QStringLiteral("老板"))));
    // The UTF-8 form must not appear, so the text was not written as UTF-8.
    QVERIFY(!bytes.contains(QStringLiteral("老板").toUtf8()));
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), 7); // 3 header lines, 2 messages, </Log>, and the empty rest after the last CR LF
    for (int i = 0; i < 6; ++i)
        QVERIFY2(lines.at(i).endsWith('\r'), lines.at(i).constData());
    QCOMPARE(lines.at(0), QByteArray("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r"));
    QCOMPARE(lines.at(1), QByteArray("<?xml-stylesheet type='text/xsl' href='Msg.xsl'?>\r"));
    // LastSessionID holds the id of the first message written, 17, not of the later 18, and the
    // header stays as it is when 19 is added below.
    QCOMPARE(lines.at(2), QByteArray("<Log FirstSessionID=\"5\" LastSessionID=\"17\">\r"));
    QCOMPARE(lines.at(5), QByteArray("</Log>\r"));
    const QString first = gbk::decode(lines.at(3));
    QVERIFY2(first.startsWith(QStringLiteral("<Message Date=\"")), qPrintable(first));
    QVERIFY(first.contains(QStringLiteral("Time=\"14:07:09\"")));
    QVERIFY(first.contains(QStringLiteral("T14:07:093Z\" SessionID=\"17\">")));
    QVERIFY(first.contains(QStringLiteral("<From><User FriendlyName=\"老板\"/></From>")));
    QVERIFY(first.contains(QStringLiteral("<To><User FriendlyName=\"周报\"/></To>")));
    // The style attribute is fixed; the content's angle brackets are escaped so the message stays
    // one element on one line.
    QVERIFY(first.contains(QStringLiteral(
        "<Text "
        "Style=\"font-family:宋体;color:#000000;font-size:12pt;text-decoration:\">a&lt;b&gt;c</Text>")));
    // Empty attachment names are still written, as empty elements.
    QVERIFY(first.contains(QStringLiteral("<TrueFilename><User FriendlyName=\"\"/></TrueFilename>"
                                          "<Filename><User FriendlyName=\"\"/></Filename></Message>")));
    QVERIFY(gbk::decode(lines.at(4)).contains(QStringLiteral("SessionID=\"18\"")));

    // A later run (a file object of its own) continues the file.
    HistoryFile later(dir.filePath(QStringLiteral("Msg")), QStringLiteral("bob"), 5);
    QVERIFY(
        later.append(message(19, QStringLiteral("老板"), QStringLiteral("第三条"), QStringLiteral("三"))));
    const QList<QByteArray> after = readAll(file.path()).split('\n');
    // One message more: the closing line moves down by one.
    QCOMPARE(after.size(), 8);
    QCOMPARE(after.mid(0, 5), lines.mid(0, 5));
    QVERIFY(gbk::decode(after.at(5)).contains(QStringLiteral("SessionID=\"19\"")));
    QCOMPARE(after.at(6), QByteArray("</Log>\r"));

    // Reading undoes the escaping, so the content comes back as "a<b>c".
    const HistoryFile::ReadResult r = file.read();
    QVERIFY(r.found);
    QVERIFY(r.error.isEmpty());
    QCOMPARE(r.entries.size(), 3);
    QCOMPARE(r.entries.at(0).id, 17);
    QCOMPARE(r.entries.at(0).content, QStringLiteral("a<b>c"));
    QCOMPARE(r.entries.at(1).title, QStringLiteral("第二条"));
}

void TstInbox::hostileTextStaysWellFormed_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("trueFileName");
    QTest::addColumn<QString>("contentReadBack"); // control characters become '?'
    QTest::newRow("quotes") << QStringLiteral("a\"b'c") << QStringLiteral("\"引号\"")
                            << QStringLiteral("say \"hi\"") << QStringLiteral("x\".doc")
                            << QStringLiteral("say \"hi\"");
    QTest::newRow("ampersands") << QStringLiteral("A&B") << QStringLiteral("&amp; &#60;")
                                << QStringLiteral("&lt;&") << QStringLiteral("&.txt")
                                << QStringLiteral("&lt;&");
    QTest::newRow("angle brackets") << QStringLiteral("<b>") << QStringLiteral("</Log>")
                                    << QStringLiteral("]]><Message/><!--") << QStringLiteral("<a>.doc")
                                    << QStringLiteral("]]><Message/><!--");
    QTest::newRow("control characters") << QStringLiteral("x\x01y") << QStringLiteral("t\x1b[31m")
                                        << QStringLiteral("a\x02\x08\x0b\x0c\x1f b")
                                        << QStringLiteral("f\x7f.doc") << QStringLiteral("a????? b");
    // Tab, CR and LF are kept in the content; the title's LF is checked through xmlSafe like the
    // other fields.
    QTest::newRow("line ends and tabs")
        << QStringLiteral("甲\t乙") << QStringLiteral("一\n二") << QStringLiteral("第一行\r\n第二行\n\t缩进")
        << QString() << QStringLiteral("第一行\r\n第二行\n\t缩进");
}

void TstInbox::hostileTextStaysWellFormed() {
    QFETCH(QString, from);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, trueFileName);
    QFETCH(QString, contentReadBack);
    QTemporaryDir dir;
    HistoryFile file(dir.path(), QStringLiteral("bob"), 5);
    QVERIFY(
        file.append(message(1, QStringLiteral("先来的"), QStringLiteral("普通"), QStringLiteral("普通"))));
    // The hostile message sits between two plain ones, so anything leaking out of it would break
    // the line count or the parse of the message after it.
    QVERIFY(
        file.append(message(2, from, title, content, trueFileName, QStringLiteral("m20260305140709042"))));
    QVERIFY(
        file.append(message(3, QStringLiteral("后来的"), QStringLiteral("普通"), QStringLiteral("普通"))));

    const QByteArray bytes = readAll(file.path());
    QString error;
    QVERIFY2(wellFormed(bytes, &error), qPrintable(error));
    // Every message still on one line of its own.
    QCOMPARE(bytes.count("\r\n"), 7);
    QCOMPARE(bytes.count('\n'), 7);

    const HistoryFile::ReadResult r = file.read();
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.entries.size(), 3);
    const HistoryEntry& e = r.entries.at(1);
    // Sender, title and true file name come back as xmlSafe makes them; only the content has its
    // own expected form.
    QCOMPARE(e.from, HistoryFile::xmlSafe(from));
    QCOMPARE(e.title, HistoryFile::xmlSafe(title));
    QCOMPARE(e.content, contentReadBack);
    QCOMPARE(e.trueFileName, HistoryFile::xmlSafe(trueFileName));
    // The message after the hostile one still reads with its own sender.
    QCOMPARE(r.entries.at(2).from, QStringLiteral("后来的"));
}

void TstInbox::unreadableFileIsSetAside_data() {
    QTest::addColumn<QByteArray>("content");
    // A raw & in an attribute, which XML does not allow.
    QTest::newRow("unescaped ampersand (an older writer's sender name)") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<Log FirstSessionID=\"5\" LastSessionID=\"1\">\r\n"
        "<Message SessionID=\"1\"><From><User FriendlyName=\"A&B\"/></From></Message>\r\n</Log>\r\n");
    QTest::newRow("cut off") << QByteArray(
        "<?xml version=\"1.0\"?>\r\n<Log FirstSessionID=\"5\"><Message Date=\"");
    QTest::newRow("not XML") << QByteArray("\x00\x01garbage", 9);
    QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?><Other/>");
    // An empty file also counts as unreadable, not as a new history.
    QTest::newRow("empty file") << QByteArray();
}

void TstInbox::unreadableFileIsSetAside() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    HistoryFile file(dir.path(), QStringLiteral("bob"), 5);
    writeAll(file.path(), content);

    // Reading sets it aside, unchanged, and says where.
    HistoryFile::ReadResult r = file.read();
    QVERIFY(r.found);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(r.entries.isEmpty());
    QVERIFY(!r.setAsideAs.isEmpty());
    QCOMPARE(readAll(r.setAsideAs), content);
    QVERIFY(!file.exists());

    // So does writing: a second broken file gets a name of its own, and a new history starts.
    writeAll(file.path(), content);
    // The warning that names the renamed file is expected; QTest fails the test if it is not
    // emitted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法读取.*已改名为")));
    QVERIFY2(
        file.append(message(9, QStringLiteral("老板"), QStringLiteral("新"), QStringLiteral("新的开始"))),
        qPrintable(file.error()));
    const QStringList aside = setAsideFiles(dir.path());
    // Two set-aside files, one from the read and one from the append, each holding the broken
    // bytes unchanged.
    QCOMPARE(aside.size(), 2);
    for (const QString& name : aside)
        QCOMPARE(readAll(dir.filePath(name)), content);
    r = file.read();
    QVERIFY(r.error.isEmpty());
    // The new history holds only message 9.
    QCOMPARE(r.entries.size(), 1);
    QCOMPARE(r.entries.at(0).content, QStringLiteral("新的开始"));
}

void TstInbox::olderWritersFilesAreContinued_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("before");
    // An empty root written as <Log/>, with LF line ends, must be opened up and continued, not set
    // aside.
    QTest::newRow("empty root as <Log/>, no stylesheet line")
        << QByteArray("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Log FirstSessionID=\"5\" "
                      "LastSessionID=\"3\"/>\n")
        << 0;
    // One message whose text runs over two lines; the before column is the count of messages
    // already there.
    QTest::newRow("LF line ends, one message, text on several lines")
        << (QByteArray(
                "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<?xml-stylesheet type='text/xsl' "
                "href='Msg.xsl'?>\n"
                "<Log FirstSessionID=\"5\" LastSessionID=\"3\">\n<Message Date=\"2024-3-5\" Time=\"9:00:00\" "
                "DateTime=\"2024-3-5T9:00:003Z\" SessionID=\"3\"><From><User FriendlyName=\"") +
            gbk::encode(QStringLiteral("张三")) +
            QByteArray(
                "\"/></From><To><User FriendlyName=\"t\"/></To><Text Style=\"s\">one\ntwo</Text>"
                "<TrueFilename><User FriendlyName=\"\"/></TrueFilename><Filename><User FriendlyName=\"\"/>"
                "</Filename></Message></Log>"))
        << 1;
}

void TstInbox::olderWritersFilesAreContinued() {
    QFETCH(QByteArray, content);
    QFETCH(int, before);
    QTemporaryDir dir;
    HistoryFile file(dir.path(), QStringLiteral("bob"), 5);
    writeAll(file.path(), content);
    QVERIFY2(file.append(message(4, QStringLiteral("老板"), QStringLiteral("新"), QStringLiteral("接着写"))),
             qPrintable(file.error()));
    // Nothing is set aside: the older file is continued in place.
    QVERIFY(setAsideFiles(dir.path()).isEmpty());
    const QByteArray bytes = readAll(file.path());
    QString error;
    QVERIFY2(wellFormed(bytes, &error), qPrintable(error));
    // The file's own start (declaration, root and its ids) is kept as it was.
    QVERIFY(bytes.startsWith(content.left(content.indexOf("<Log"))));
    // The root keeps its ids 5 and 3 even though message 4 is appended.
    QVERIFY(bytes.contains("<Log FirstSessionID=\"5\" LastSessionID=\"3\""));
    const HistoryFile::ReadResult r = file.read();
    QCOMPARE(r.entries.size(), before + 1);
    // The sender stored in GBK reads back as its text.
    if (before) QCOMPARE(r.entries.at(0).from, QStringLiteral("张三"));
    QCOMPARE(r.entries.last().content, QStringLiteral("接着写"));
}

// A file with bytes that are no GBK character (read as U+FFFD) is continued with its own bytes:
// written back from the text they would become '?', which changed the messages already there
// and could end a processing instruction early, making the whole file unreadable.
void TstInbox::bytesThatAreNoCharacterAreKept_data() {
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n";
    // The bytes \xfe\xff sit in the sender and in the text of the one message already there.
    const QByteArray message =
        "<Message Date=\"d\" Time=\"t\" SessionID=\"3\"><From><User FriendlyName=\"\xfe\xff" +
        gbk::encode(QStringLiteral("张三")) + "\"/></From><Text>x\xfe\xffy</Text></Message>\r\n";
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("in a sender and a text")
        << head + "<Log FirstSessionID=\"5\" LastSessionID=\"3\">\r\n" + message + "</Log>\r\n";
    // Written back as '?', "a\x81>b?>" would read "a?>b?>", closing the instruction after "a" and
    // leaving "b?>" as stray text.
    QTest::newRow("before the end of an instruction")
        << head + "<?note a\x81>b?>\r\n<Log FirstSessionID=\"5\" LastSessionID=\"3\">\r\n" + message +
               "</Log>\r\n";
    // The comment after the root holds an end tag, yet the new message must still go inside the
    // root and the comment stay after it.
    QTest::newRow("a comment after the root that holds an end tag")
        << head + "<Log FirstSessionID=\"5\" LastSessionID=\"3\">\r\n" + message +
               "</Log>\r\n<!-- </x> -->\r\n";
    // An empty root with such bytes in an attribute, followed by a comment holding the same bytes.
    QTest::newRow("empty root, a comment after it")
        << head + "<Log FirstSessionID=\"5\" Note=\"\xfe\xff\"/>\r\n<!-- \xfe\xff -->\r\n";
}

void TstInbox::bytesThatAreNoCharacterAreKept() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    HistoryFile file(dir.path(), QStringLiteral("bob"), 5);
    writeAll(file.path(), content);
    // The first read gives the entries as text, with those bytes as U+FFFD, to compare against
    // after the append.
    const HistoryFile::ReadResult before = file.read();
    QVERIFY2(before.error.isEmpty(), qPrintable(before.error));
    QVERIFY2(file.append(message(4, QStringLiteral("老板"), QStringLiteral("新"), QStringLiteral("接着写"))),
             qPrintable(file.error()));
    // A new object reads the file from disk, so nothing cached from the append can hide a change.
    const HistoryFile::ReadResult after = HistoryFile(dir.path(), QStringLiteral("bob"), 5).read();
    QVERIFY2(after.error.isEmpty(), qPrintable(after.error));
    QVERIFY(setAsideFiles(dir.path()).isEmpty());
    QCOMPARE(after.entries.size(), before.entries.size() + 1);
    // The entries already there read the same as before, so their bytes were kept and not turned
    // into '?'.
    for (qsizetype i = 0; i < before.entries.size(); ++i) {
        QCOMPARE(after.entries.at(i).from, before.entries.at(i).from);
        QCOMPARE(after.entries.at(i).content, before.entries.at(i).content);
    }
    QCOMPARE(after.entries.last().content, QStringLiteral("接着写"));
    // Everything up to the root's end is still the file's own bytes.
    const qsizetype rootEnd =
        content.contains("</Log>") ? content.lastIndexOf("</Log>") : content.indexOf("/>");
    QVERIFY(readAll(file.path()).startsWith(content.left(rootEnd)));
}

void TstInbox::unwritableFolderFails() {
    QTemporaryDir dir;
    // The folder's place is taken by a file: nothing can be created there.
    const QString folder = dir.filePath(QStringLiteral("Msg"));
    // A plain file takes the folder's name, so creating the folder fails.
    writeAll(folder, "not a folder");
    HistoryFile file(folder, QStringLiteral("bob"), 5);
    QVERIFY(!file.append(message(1, QStringLiteral("老板"), QStringLiteral("t"), QStringLiteral("c"))));
    QVERIFY(!file.error().isEmpty());
    // The file in the way is left as it was.
    QCOMPARE(readAll(folder), QByteArray("not a folder"));
}

void TstInbox::fileChangedOutsideIsReread() {
    // The history window deletes the file; the next message starts a new one instead of
    // writing back what was cached.
    QTemporaryDir dir;
    HistoryFile file(dir.path(), QStringLiteral("bob"), 5);
    QVERIFY(file.append(message(1, QStringLiteral("a"), QStringLiteral("一"), QStringLiteral("1"))));
    // A second object on the same path stands in for the history window and removes the file.
    HistoryFile other(dir.path(), QStringLiteral("bob"), 5);
    QVERIFY(other.remove());
    QVERIFY(file.append(message(2, QStringLiteral("a"), QStringLiteral("二"), QStringLiteral("2"))));
    const HistoryFile::ReadResult r = file.read();
    // Only message 2: the new file did not bring back message 1 from the cache.
    QCOMPARE(r.entries.size(), 1);
    QCOMPARE(r.entries.at(0).id, 2);
    // A new header is written, so LastSessionID is now 2, the first id of this file.
    QVERIFY(readAll(file.path()).contains("LastSessionID=\"2\""));
}

void TstInbox::viewerQueue() {
    MessageQueue q;
    QSignalSpy counts(&q, &MessageQueue::countChanged);
    QCOMPARE(q.waitingText(), QStringLiteral("没有新的公告"));
    // show on an empty queue gives nullptr.
    QVERIFY(q.show() == nullptr);
    for (int id : {1, 2, 3})
        q.append(message(id, QStringLiteral("a"), QStringLiteral("t%1").arg(id), QString()));
    QCOMPARE(q.rowCount(), 3);
    QCOMPARE(q.data(q.index(1), Qt::DisplayRole).toString(), QStringLiteral("t2"));

    // Opening and closing at once: the first leaves the queue.
    QCOMPARE(q.show()->id, 1);
    QCOMPARE(q.count(), 3);
    QCOMPARE(q.waitingText(), QStringLiteral("共有新的公告3条"));
    // Closing after a show removes the shown message.
    q.closeViewer();
    QCOMPARE(q.count(), 2);
    QCOMPARE(q.head()->id, 2);
    // Closing again without showing removes nothing.
    q.closeViewer();
    QCOMPARE(q.count(), 2);

    // Opening and ">" shows the next one; closing then takes that one too.
    QCOMPARE(q.show()->id, 2);
    // next moves to message 3 and drops 2: the waiting text now counts one.
    QCOMPARE(q.next()->id, 3);
    QCOMPARE(q.waitingText(), QStringLiteral("共有新的公告1条"));
    // Closing takes 3 as well, so the queue is empty and next then has nothing to give.
    q.closeViewer();
    QVERIFY(q.isEmpty());
    QCOMPARE(q.waitingText(), QStringLiteral("没有新的公告"));
    QVERIFY(q.next() == nullptr);
    // The last count change reported is 0.
    QCOMPARE(counts.last().at(0).toInt(), 0);
}

void TstInbox::waitingQueueFileKeepsRecords() {
    QTemporaryDir dir;
    WaitingQueueFile file(dir.filePath(QStringLiteral("Msg")), QStringLiteral("bob"));
    // The queue file sits in the given folder as <login>.queue.json.
    QCOMPARE(file.path(), dir.filePath(QStringLiteral("Msg/bob.queue.json")));
    // No file yet: an empty queue, nothing to say.
    WaitingQueueFile::ReadResult r = file.read();
    QVERIFY(r.messages.isEmpty());
    QVERIFY(r.error.isEmpty());

    // A record as any peer may send it (every byte set, lengths beyond their fields) comes back
    // byte for byte, with whether it was saved.
    TCBMsg odd{};
    // Each byte of the record gets (i*7+255) mod 256, so fields and lengths hold values no normal
    // message would.
    auto* raw = reinterpret_cast<unsigned char*>(&odd);
    for (size_t i = 0; i < sizeof odd; ++i)
        raw[i] = static_cast<unsigned char>(i * 7 + 255);
    WaitingMessage first{message(17, QStringLiteral("老板"), QStringLiteral("周报"), QStringLiteral("一")),
                         true};
    WaitingMessage second{odd, false};
    QVERIFY2(file.write({first, second}), qPrintable(file.error()));
    // A new object reads the file, so the result comes from the file alone.
    r = WaitingQueueFile(dir.filePath(QStringLiteral("Msg")), QStringLiteral("bob")).read();
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.messages.size(), 2);
    // Compared as encoded bytes, so every byte of each record must survive, along with its saved
    // flag.
    QCOMPARE(encodeRecord(r.messages.at(0).message), encodeRecord(first.message));
    QVERIFY(r.messages.at(0).saved);
    QCOMPARE(encodeRecord(r.messages.at(1).message), encodeRecord(odd));
    QVERIFY(!r.messages.at(1).saved);
    // Written anew whole; an empty queue is an empty list.
    QVERIFY(file.write({}));
    QVERIFY(file.read().messages.isEmpty());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("Msg"))).entryList(QDir::Files),
             QStringList{QStringLiteral("bob.queue.json")});
}

void TstInbox::damagedWaitingQueueFile_data() {
    // One whole message record in base64, whose title is what the kept column lists.
    const QString good = QString::fromLatin1(
        encodeRecord(message(5, QStringLiteral("a"), QStringLiteral("能读的"), QStringLiteral("x")))
            .toBase64());
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("cut short") << QByteArray("{\"login\": \"bob\", \"messages\": [{\"id\": 5, \"sa")
                               << QStringList();
    QTest::newRow("no list") << QByteArray("{\"login\": \"bob\"}") << QStringList();
    QTest::newRow("a list of something else") << QByteArray("[1, 2, 3]") << QStringList();
    // The second entry's record is too short to be a message, so only the first is kept.
    QTest::newRow("one entry too short")
        << QStringLiteral("{\"messages\": [{\"record\": \"%1\"}, {\"record\": \"QUJD\"}]}").arg(good).toUtf8()
        << QStringList{QStringLiteral("能读的")};
    // A record that is not base64 and a bare number in the list are dropped; the first entry is
    // kept.
    QTest::newRow("one entry not base64")
        << QStringLiteral("{\"messages\": [{\"record\": \"%1\"}, {\"record\": \"%%%%\"}, 7]}")
               .arg(good)
               .toUtf8()
        << QStringList{QStringLiteral("能读的")};
}

void TstInbox::damagedWaitingQueueFile() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, kept);
    QTemporaryDir dir;
    // A history file in the same folder, for the same login, lets the test show that setting the
    // queue file aside leaves it byte for byte.
    HistoryFile history(dir.path(), QStringLiteral("bob"), 5);
    QVERIFY(history.append(message(1, QStringLiteral("a"), QStringLiteral("历史"), QStringLiteral("1"))));
    const QByteArray historyBytes = readAll(history.path());
    WaitingQueueFile file(dir.path(), QStringLiteral("bob"));
    writeAll(file.path(), content);

    const WaitingQueueFile::ReadResult r = file.read();
    // Any damage gives an error, even when some entries are kept.
    QVERIFY(!r.error.isEmpty());
    QStringList titles;
    for (const WaitingMessage& w : r.messages)
        titles << w.message.Title.toString();
    QCOMPARE(titles, kept);
    // The file as it was is kept aside; nothing else is touched, and the queue is written anew.
    QVERIFY(!r.setAsideAs.isEmpty());
    QCOMPARE(readAll(r.setAsideAs), content);
    // The set-aside name starts with "bob.queue.unreadable-".
    QVERIFY(QFileInfo(r.setAsideAs).fileName().startsWith(QStringLiteral("bob.queue.unreadable-")));
    QCOMPARE(readAll(history.path()), historyBytes);
    // Writing the kept messages makes a queue file that reads back with the same count.
    QVERIFY(file.write(r.messages));
    QCOMPARE(file.read().messages.size(), kept.size());
}

void TstInbox::unreadableWaitingQueueFileIsLeftAlone() {
    // Something is there that cannot be read as a file: said, and never overwritten.
    QTemporaryDir dir;
    WaitingQueueFile file(dir.path(), QStringLiteral("bob"));
    // A folder with a file inside takes the queue file's path.
    QVERIFY(QDir().mkpath(file.path()));
    writeAll(QDir(file.path()).filePath(QStringLiteral("inside")), "keep");
    const WaitingQueueFile::ReadResult r = file.read();
    QVERIFY(!r.error.isEmpty());
    // Nothing is set aside: the folder is not renamed as a broken file.
    QVERIFY(r.setAsideAs.isEmpty());
    QVERIFY(!file.write({}));
    // The write fails, and its error names the path.
    QVERIFY(file.error().contains(file.path()));
    QCOMPARE(readAll(QDir(file.path()).filePath(QStringLiteral("inside"))), QByteArray("keep"));
}

void TstInbox::historyFindAndCopy() {
    HistoryModel m;
    QList<HistoryEntry> entries;
    for (int i = 0; i < 4; ++i) {
        HistoryEntry e;
        e.id = i + 1;
        e.from = i == 2 ? QStringLiteral("张三") : QStringLiteral("李四");
        e.title = QStringLiteral("主题%1").arg(i);
        // Row 1's content has two lines, the second holding 预算表, and row 3 gets an attachment
        // named 预算.xls just below.
        e.content = i == 1 ? QStringLiteral("第一行\n预算表") : QStringLiteral("内容");
        entries << e;
    }
    entries[3].trueFileName = QStringLiteral("预算.xls");
    entries[3].fileName = QStringLiteral("m20260305140709042");
    m.setEntries(entries);
    QCOMPARE(m.rowCount(), 4);
    // The display shows the first line only, followed by " …".
    QCOMPARE(m.data(m.index(1, HistoryModel::ColContent), Qt::DisplayRole).toString(),
             QStringLiteral("第一行 …"));
    // Tooltips show the whole text, markup as written.
    QCOMPARE(m.data(m.index(1, HistoryModel::ColContent), Qt::ToolTipRole).toString(),
             QStringLiteral("<p style='white-space:pre-wrap'>第一行\n预算表</p>"));
    QCOMPARE(HistoryModel::plainToolTip(QStringLiteral("<b>粗</b> & \"x\"")),
             QStringLiteral("<p style='white-space:pre-wrap'>&lt;b&gt;粗&lt;/b&gt; &amp; &quot;x&quot;</p>"));
    // Finding goes on from the given row and wraps round; sender, subject, text and file name count.
    QCOMPARE(m.find(QStringLiteral("预算")), 1);
    QCOMPARE(m.find(QStringLiteral("预算"), 2), 3);
    // The start row itself is searched.
    QCOMPARE(m.find(QStringLiteral("预算"), 3), 3);
    // From row 3 the search wraps round to row 2's sender; -1 when no row matches.
    QCOMPARE(m.find(QStringLiteral("张三"), 3), 2);
    QCOMPARE(m.find(QStringLiteral("没有的")), -1);
    // The link puts the stored name after lid= and the file name after fid=, with nothing between
    // them.
    QCOMPARE(m.data(m.index(3, 0), HistoryModel::AttachmentLinkRole).toString(),
             QStringLiteral("attachment:?lid=m20260305140709042fid=预算.xls"));
    // Only rows 2 and 3 are copied, so row 1's text is absent while row 3's attachment line is
    // there.
    const QString text = m.plainText({2, 3});
    QVERIFY(text.contains(QStringLiteral("张三")));
    QVERIFY(text.contains(QStringLiteral("附件：预算.xls")));
    QVERIFY(!text.contains(QStringLiteral("预算表")));
}

void TstInbox::attachmentLinks_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name");
    QTest::newRow("a page's link") << QStringLiteral(
                                          "file:///C:/x/Msg/bob.xml?lid=m20240305140709042fid=a.doc")
                                   << QStringLiteral("m20240305140709042") << QStringLiteral("a.doc");
    // The file name keeps its space.
    QTest::newRow("our own link") << QStringLiteral("attachment:?lid=p20240305140709042fid=计划 书.doc")
                                  << QStringLiteral("p20240305140709042") << QStringLiteral("计划 书.doc");
    // lid= need not follow a '?'; it may start the text.
    QTest::newRow("at the start") << QStringLiteral("lid=m1fid=b") << QStringLiteral("m1")
                                  << QStringLiteral("b");
    // An empty stored name, one that holds a path, no fid= or no lid= at all give empty strings in
    // both fields.
    QTest::newRow("no stored name") << QStringLiteral("x?lid=fid=a.doc") << QString() << QString();
    QTest::newRow("a path as stored name")
        << QStringLiteral("x?lid=../../etc/passwdfid=a") << QString() << QString();
    QTest::newRow("a Windows path") << QStringLiteral("x?lid=..\\boot.inifid=a") << QString() << QString();
    QTest::newRow("no fid") << QStringLiteral("x?lid=m1") << QString() << QString();
    QTest::newRow("not a link of ours") << QStringLiteral("http://example.org/") << QString() << QString();
}

void TstInbox::attachmentLinks() {
    QFETCH(QString, url);
    QFETCH(QString, stored);
    QFETCH(QString, name);
    const HistoryModel::LinkTarget t = HistoryModel::parseLink(url);
    QCOMPARE(t.storedName, stored);
    QCOMPARE(t.fileName, name);
}

void TstInbox::alertBurstShowsTogether() {
    QTemporaryDir dir;
    ClientSettings settings(dir.filePath(QStringLiteral("client.ini")));
    // Loading a settings file that does not exist yet gives the defaults, with alerts on.
    settings.load();
    // ManualClock drives the queue's timer, so time moves only on advance.
    ManualClock clock;
    AlertQueue q(&settings, &clock);
    QStringList played;
    q.setSoundPlayer([&](const QString& f) {
        played << f;
        return true;
    });
    QSignalSpy due(&q, &AlertQueue::alertDue);

    Alert a{QStringLiteral("新的工作"), QStringLiteral("周报"), QStringLiteral("Type.wav")};
    a.planId = 7;
    QVERIFY(q.post(a));
    // The timer starts at the first post with DelayMs to go.
    QCOMPARE(q.remainingMs(), AlertQueue::DelayMs);
    clock.advance(2000);
    // Posting again does not restart the timer: the burst shows 5 s after the first.
    QVERIFY(q.post(Alert{QStringLiteral("二"), QStringLiteral("b"), QStringLiteral("Type.wav")}));
    clock.advance(2000);
    QVERIFY(q.post(Alert{QStringLiteral("三"), QStringLiteral("c"), QString()}));
    QCOMPARE(q.waiting(), 3);
    // Posts at 0, 2000 and 4000 ms; at 4999 nothing is due, and at 5000, DelayMs after the first
    // post, all three come at once in posting order.
    clock.advance(999);
    QCOMPARE(due.size(), 0);
    clock.advance(1);
    QCOMPARE(due.size(), 3);
    QCOMPARE(due.at(0).at(0).value<Alert>().title, QStringLiteral("新的工作"));
    QCOMPARE(due.at(0).at(0).value<Alert>().planId, 7);
    QCOMPARE(due.at(2).at(0).value<Alert>().title, QStringLiteral("三"));
    QCOMPARE(q.waiting(), 0);
    QVERIFY(!q.timerActive());
    // Each alert with a sound plays it once: the shipped file, found beside the program.
    QCOMPARE(played.size(), 2);
    // The sound name is turned into a path that ends in it.
    QVERIFY2(played.at(0).endsWith(QStringLiteral("/Type.wav")), qPrintable(played.at(0)));

    // The record form carries the same alert.
    const Alert back = Alert::fromRecord(a.toRecord());
    QCOMPARE(back.title, a.title);
    QCOMPARE(back.info, a.info);
    QCOMPARE(back.sound, a.sound);
    QCOMPARE(back.planId, 7);
    // autoClose comes back set as well.
    QVERIFY(back.autoClose);
}

void TstInbox::alertSwitchAndSound() {
    QTemporaryDir dir;
    ClientSettings settings(dir.filePath(QStringLiteral("client.ini")));
    settings.load();
    ManualClock clock;
    AlertQueue q(&settings, &clock);
    int plays = 0;
    q.setSoundPlayer([&](const QString&) { return ++plays, true; });
    QSignalSpy due(&q, &AlertQueue::alertDue);
    QSignalSpy switched(&q, &AlertQueue::switchChanged);
    QVERIFY(q.isOn());

    // Esc: off for this run, the stored choice unchanged.
    q.setOn(false, false);
    QCOMPARE(switched.size(), 1);
    // post refuses while off, and nothing is queued or timed.
    QVERIFY(!q.post(Alert{QStringLiteral("t"), QStringLiteral("i"), QStringLiteral("Type.wav")}));
    QCOMPARE(q.waiting(), 0);
    QVERIFY(!q.timerActive());
    {
        ClientSettings again(dir.filePath(QStringLiteral("client.ini")));
        again.load();
        QVERIFY(again.Hint);
    }
    // The menu: off and remembered.
    q.setOn(false, true);
    {
        ClientSettings again(dir.filePath(QStringLiteral("client.ini")));
        again.load();
        QVERIFY(!again.Hint);
    }
    q.setOn(true, true);

    // Sounds off: shown, silent.
    settings.DontPlaySound = true;
    QVERIFY(q.post(Alert{QStringLiteral("t"), QStringLiteral("i"), QStringLiteral("Type.wav")}));
    clock.advance(AlertQueue::DelayMs);
    QCOMPARE(due.size(), 1);
    QCOMPARE(plays, 0);

    // Logout drops what waits.
    QVERIFY(q.post(Alert{QStringLiteral("t"), QStringLiteral("i"), QString()}));
    // clear drops the waiting alert, so no second alert comes due.
    q.clear();
    clock.advance(AlertQueue::DelayMs);
    QCOMPARE(due.size(), 1);

    // A sound name never leads out of the sound folders.
    const QString f = q.soundFile(QStringLiteral("../../etc/passwd"));
    QCOMPARE(QFileInfo(f).fileName(), QStringLiteral("passwd"));
    QCOMPARE(QFileInfo(f).absolutePath(), QDir(settings.SoundPath).absolutePath());
}

namespace {
Alert planAlertFor(int planId) {
    // Every plan alert has the same title, with its id in the info text.
    Alert a{QStringLiteral("未办工作提示"), QStringLiteral("计划 %1").arg(planId),
            QStringLiteral("Type.wav")};
    a.planId = planId;
    return a;
}
} // namespace

void TstInbox::manyPlanAlertsMakeOneSummary_data() {
    QTest::addColumn<int>("plans");
    QTest::addColumn<QStringList>("shown");
    const QString each = QStringLiteral("未办工作提示");
    QTest::newRow("as many as fit on the screen")
        << AlertQueue::SummaryAbove
        << (QStringList{QStringLiteral("消息")} + QStringList(AlertQueue::SummaryAbove, each));
    // One more makes a single summary; the expected text counts 6, so SummaryAbove is 5 here.
    QTest::newRow("one more") << AlertQueue::SummaryAbove + 1
                              << QStringList{QStringLiteral("消息"), QStringLiteral("你有 6 项待办工作")};
    QTest::newRow("454") << 454 << QStringList{QStringLiteral("消息"), QStringLiteral("你有 454 项待办工作")};
}

void TstInbox::manyPlanAlertsMakeOneSummary() {
    QFETCH(int, plans);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    ClientSettings settings(dir.filePath(QStringLiteral("client.ini")));
    settings.load();
    ManualClock clock;
    AlertQueue q(&settings, &clock);
    int plays = 0;
    q.setSoundPlayer([&](const QString&) { return ++plays, true; });
    QSignalSpy due(&q, &AlertQueue::alertDue);

    // An alert for no plan keeps its place and is not counted.
    QVERIFY(q.post(Alert{QStringLiteral("消息"), QStringLiteral("正文"), QStringLiteral("Type.wav")}));
    for (int i = 1; i <= plans; ++i)
        QVERIFY(q.post(planAlertFor(i)));
    // The same plan again replaces its alert: one pop-up per plan.
    QVERIFY(q.post(planAlertFor(1)));
    clock.advance(AlertQueue::DelayMs);
    QStringList titles;
    for (const QList<QVariant>& d : std::as_const(due))
        titles << d.at(0).value<Alert>().title;
    QCOMPARE(titles, shown);
    // One sound per pop-up, not per post, so a summary plays once.
    QCOMPARE(plays, shown.size()); // one sound per pop-up
    const Alert last = due.last().at(0).value<Alert>();
    // The summary's planCount is the number of plans; a per-plan alert has 0.
    QCOMPARE(last.planCount, plans > AlertQueue::SummaryAbove ? plans : 0);
}

void TstInbox::burstHeldWhileAListArrives() {
    QTemporaryDir dir;
    ClientSettings settings(dir.filePath(QStringLiteral("client.ini")));
    settings.load();
    ManualClock clock;
    AlertQueue q(&settings, &clock);
    q.setSoundPlayer([](const QString&) { return true; });
    QSignalSpy due(&q, &AlertQueue::alertDue);

    // Nothing waits: a list arriving holds nothing.
    q.moreMayCome();
    // With nothing waiting, moreMayCome starts no timer.
    QVERIFY(!q.timerActive());
    // A list of 40 plans at one record every 300 ms, every fifth one new: one burst after the
    // list has been quiet for a second.
    for (int i = 0; i < 40; ++i) {
        // Plans 1, 6 and so on to 36: eight alerts over 12000 ms, well past DelayMs, yet nothing
        // shows while records keep coming.
        if (i % 5 == 0) QVERIFY(q.post(planAlertFor(i + 1)));
        q.moreMayCome();
        clock.advance(300);
    }
    QCOMPARE(due.size(), 0);
    // 300 ms have already passed since the last record, so this brings the quiet time to QuietMs;
    // the eight plans, more than SummaryAbove, show as one summary.
    clock.advance(AlertQueue::QuietMs - 300);
    QCOMPARE(due.size(), 1);
    QCOMPARE(due.first().at(0).value<Alert>().title, QStringLiteral("你有 8 项待办工作"));

    // A list that never ends is shown at the latest LongestBurstMs after its first alert.
    due.clear();
    QVERIFY(q.post(planAlertFor(1)));
    // Records come every 100 ms until 100 ms before LongestBurstMs from the post; the last step
    // reaches it, and the alert shows even though records still come.
    for (int t = 0; t < AlertQueue::LongestBurstMs - 100; t += 100) {
        q.moreMayCome();
        clock.advance(100);
    }
    QCOMPARE(due.size(), 0);
    q.moreMayCome();
    clock.advance(100);
    QCOMPARE(due.size(), 1);

    // Logout drops what waits and says which, so their producer can tell them again.
    QSignalSpy dropped(&q, &AlertQueue::dropped);
    QVERIFY(q.post(planAlertFor(3)));
    q.clear();
    QCOMPARE(dropped.size(), 1);
    // dropped carries the cleared alerts as a list, here only plan 3's.
    QCOMPARE(dropped.first().at(0).value<QList<Alert>>().first().planId, 3);
}

void TstInbox::planAlertMemory() {
    QTemporaryDir dir;
    const QDate today(2026, 3, 5);
    {
        PlanAlertMemory m(dir.path(), QStringLiteral("bob"), today);
        // The memory lives in the given folder as <login>.alerts.json.
        QCOMPARE(m.path(), dir.filePath(QStringLiteral("bob.alerts.json")));
        // isNews is true the first time a plan is told with a key, and false for the same key
        // again.
        QVERIFY(m.isNews(1, QStringLiteral("new/a"), today));
        QVERIFY(!m.isNews(1, QStringLiteral("new/a"), today));
        QVERIFY(m.isNews(2, QStringLiteral("open/b"), today));
        QVERIFY(m.isNews(3, QStringLiteral("open/c"), today));
        // Done: forgotten, so coming back is news.
        QVERIFY(!m.isNews(3, QString(), today));
        QVERIFY(m.isNews(3, QStringLiteral("open/c"), today));
        m.forget(3);
        // Plans 1 and 2 are left after forget(3).
        QCOMPARE(m.size(), 2);
    } // written when it goes
    {
        // Another run: what was told stays told; a change is news.
        PlanAlertMemory m(dir.path(), QStringLiteral("bob"), today.addDays(1));
        QCOMPARE(m.size(), 2);
        QVERIFY(!m.isNews(1, QStringLiteral("new/a"), today.addDays(1)));
        // A changed key for plan 2 is news; plan 3 was forgotten, so it is news again.
        QVERIFY(m.isNews(2, QStringLiteral("due/b"), today.addDays(1)));
        QVERIFY(m.isNews(3, QStringLiteral("open/c"), today.addDays(1)));
        QVERIFY(m.save());
        // Another login has a memory of its own.
        PlanAlertMemory other(dir.path(), QStringLiteral("carol"), today);
        // carol's memory is a file of its own, so bob's plans are new to it.
        QVERIFY(other.isNews(1, QStringLiteral("new/a"), today));
    }
    {
        // Plans not listed for KeepDays days are dropped; plan 1 was listed last on day 1.
        PlanAlertMemory m(dir.path(), QStringLiteral("bob"),
                          today.addDays(1 + PlanAlertMemory::KeepDays + 1));
        QCOMPARE(m.size(), 0);
    }
}

void TstInbox::damagedPlanAlertMemory() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bob.alerts.json"));
    // A JSON file cut off in the middle.
    writeAll(path, "{\"plans\": {\"1\": ");
    const QDate today(2026, 3, 5);
    {
        // Set aside as it was; the memory starts empty and works.
        PlanAlertMemory m(dir.path(), QStringLiteral("bob"), today);
        QCOMPARE(m.size(), 0);
        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("bob.alerts.unreadable-*.json")}, QDir::Files);
        // One set-aside file named bob.alerts.unreadable-*.json, holding the bytes as written.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(dir.filePath(aside.first())), QByteArray("{\"plans\": {\"1\": "));
        QVERIFY(m.isNews(1, QStringLiteral("new/a"), today));
        QVERIFY(m.save());
    }
    // Entries that are not understood are dropped one by one; the rest stays.
    writeAll(path, "{\"plans\": {\"1\": {\"key\": \"new/a\", \"day\": \"2026-03-05\"}, \"x\": {}, \"2\": 7, "
                   "\"3\": {\"key\": \"\", \"day\": \"2026-03-05\"}}}");
    PlanAlertMemory m(dir.path(), QStringLiteral("bob"), today);
    QCOMPARE(m.size(), 1);
    QVERIFY(!m.isNews(1, QStringLiteral("new/a"), today));
    // Something that cannot be read as a file is left alone.
    QTemporaryDir other;
    // A folder takes the file's place: the memory still answers in memory, but save fails and the
    // folder stays.
    QVERIFY(QDir().mkpath(other.filePath(QStringLiteral("bob.alerts.json"))));
    PlanAlertMemory blocked(other.path(), QStringLiteral("bob"), today);
    QVERIFY(blocked.isNews(1, QStringLiteral("new/a"), today));
    QVERIFY(!blocked.save());
    QVERIFY(QFileInfo(other.filePath(QStringLiteral("bob.alerts.json"))).isDir());
}

QTEST_GUILESS_MAIN(TstInbox)
#include "tst_client_inbox.moc"
