// Command table, record images and the stream framer.

#include "common/Global.h"

#include <QtTest>

#include <cstring>
#include <new>

namespace {

// Unit tests for the wire layer: the per-direction command table, record encoding against
// hand-built byte images, and the `Framer` that splits a byte stream into frames of one code byte
// plus a fixed-size record. The helpers in the anonymous namespace build expected images byte by
// byte, so each test checks exact offsets and little-endian layouts rather than only a round trip.
// Framer tests feed bytes with `feed`, read frames with `next` until it returns `NeedMore`, and
// expect `pending` to be zero once every complete frame has been read.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// Writes `bytes` into `image` at `offset`; offsets below are taken from the record tables.
void put(QByteArray& image, int offset, const QByteArray& bytes) {
    // Replaces exactly `bytes.size()` bytes, so the image keeps its length as long as the write
    // fits inside it.
    image.replace(offset, bytes.size(), bytes);
}
// Writes the value little-endian, low byte first; for example 4321 (0x10E1) becomes e1 10 00 00,
// and -2 becomes fe ff ff ff.
void putInt(QByteArray& image, int offset, qint32 v) {
    const quint32 u = quint32(v);
    const char b[4] = {char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff), char((u >> 24) & 0xff)};
    put(image, offset, QByteArray(b, 4));
}
// Writes a length byte followed by the text bytes, so "bob" takes four bytes: 03 and then the
// three characters.
void putShort(QByteArray& image, int offset, const QByteArray& gbkText) {
    put(image, offset, char(gbkText.size()) + gbkText);
}

// Fills the storage with 0xA5 before constructing `T{}` in it, so any byte that
// value-initialisation leaves unwritten, padding included, still reads 0xA5 and fails the check.
template <class T> bool valueInitIsAllZero() {
    alignas(T) unsigned char storage[sizeof(T)];
    std::memset(storage, 0xA5, sizeof storage);
    T* record = ::new (static_cast<void*>(storage)) T{};
    bool zero = true;
    for (unsigned char c : storage)
        zero = zero && c == 0;
    record->~T();
    return zero;
}

// Builds one raw message: the code byte followed by `recordBytes` copies of `fill`, without going
// through any record type.
QByteArray message(uint8_t code, int recordBytes, char fill) {
    return QByteArray(1, char(code)) + QByteArray(recordBytes, fill);
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in `_data` supplies the rows for the test
// slot of the same name.
class TestWire : public QObject {
    Q_OBJECT
private slots:
    void sizesPerDirection_data();
    void sizesPerDirection();
    void unassignedCodes();
    void namesAndLookup();
    void valueInitialisedRecordsAreZero();
    void loginGoldenBytes();
    void planGoldenBytes();
    void decodeShortOrLongInput();
    void framerSeveralPerRead();
    void framerByteByByte();
    void framerChunkSplits_data();
    void framerChunkSplits();
    void framerUnknownCodes();
};

void TestWire::sizesPerDirection_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("toServer");
    QTest::addColumn<int>("toClient");
    // Record sizes as the command table lists them; -1 = never travels that way on TCP.
    QTest::newRow("skLogin") << 1 << 120 << -1;
    QTest::newRow("skStateChanged") << 2 << 28 << 28;
    QTest::newRow("skLoginResult") << 3 << -1 << 668;
    QTest::newRow("skSendBranch") << 4 << -1 << 88;
    QTest::newRow("skSendEmployee") << 5 << -1 << 340;
    QTest::newRow("skOnlineCheck") << 6 << 4 << 0;
    QTest::newRow("skSendBoardMsg") << 36 << 1336 << -1;
    QTest::newRow("skBoardMSG") << 37 << -1 << 224;
    QTest::newRow("skChangeNameAndPassword") << 38 << 68 << -1;
    QTest::newRow("skNameAndPasswordChanged") << 39 << -1 << 48;
    QTest::newRow("skMsg") << 41 << -1 << 504;
    QTest::newRow("skDelMsg") << 42 << 8 << -1;
    QTest::newRow("skSendPlan") << 43 << 1632 << 1632;
    QTest::newRow("skPlanInfo") << 44 << 1632 << 1632;
    QTest::newRow("skUpdatePlan") << 45 << 1632 << 1632;
    QTest::newRow("skSendOverPlan") << 46 << -1 << 1632;
    QTest::newRow("skMySendPlan") << 47 << -1 << 1632;
    QTest::newRow("skQueryPlan") << 48 << 336 << 1640;
    QTest::newRow("skSendMsg") << 49 << 504 << -1;
    QTest::newRow("skLog") << 50 << 1968 << 256;
    QTest::newRow("skDelLog") << 51 << 1968 << 1968;
    QTest::newRow("skQueryLog") << 52 << 1968 << 1976;
    QTest::newRow("skDelPlan") << 53 << 1632 << 1632;
    QTest::newRow("skBoardInfo") << 54 << 224 << 1336;
    QTest::newRow("skQueryStatus") << 55 << -1 << 136;
    QTest::newRow("skQueryQuality") << 56 << -1 << 152;
    QTest::newRow("skQueryCon") << 57 << 112 << -1;
    QTest::newRow("skBuildFile (UDP only)") << 58 << -1 << -1;
    QTest::newRow("skUpdateFile (UDP only)") << 59 << -1 << -1;
    QTest::newRow("skServer (UDP only)") << 60 << -1 << -1;
    QTest::newRow("skUpdateLog") << 61 << 1968 << -1;
    QTest::newRow("skLogInfo") << 62 << 1968 << 1968;
    QTest::newRow("skDelBoard") << 63 << 1336 << 1336;
    QTest::newRow("skDeptPlan") << 64 << 0 << -1;
    QTest::newRow("skBoardCon") << 65 << 208 << -1;
    QTest::newRow("skQueryBoard") << 66 << -1 << 232;
    QTest::newRow("skWork") << 67 << 1488 << 160;
    QTest::newRow("skWorkInfo") << 68 << 1488 << 1488;
    QTest::newRow("skDelWork") << 69 << 1488 << 1488;
    QTest::newRow("skQueryWork") << 70 << 1488 << 1496;
}

void TestWire::sizesPerDirection() {
    QFETCH(int, code);
    QFETCH(int, toServer);
    QFETCH(int, toClient);
    QCOMPARE(recordSize(Direction::ClientToServer, uint8_t(code)), toServer);
    QCOMPARE(recordSize(Direction::ServerToClient, uint8_t(code)), toClient);
    QVERIFY(isAssigned(uint8_t(code)));
    // Only the first word of the row tag is compared, so a tag such as "skServer (UDP only)" still
    // matches the name "skServer".
    QCOMPARE(QByteArray(commandName(uint8_t(code))), QByteArray(QTest::currentDataTag()).split(' ').first());
}

void TestWire::unassignedCodes() {
    // The unassigned codes are 0, 40, 7 to 35 and 74 to 255, which is 2 + 29 + 182 = 213. The
    // count check below therefore requires the table to hold exactly 43 codes.
    QList<int> unassigned{0, 40};
    for (int c = 7; c <= 35; ++c)
        unassigned << c;
    for (int c = 74; c <= 255; ++c)
        unassigned << c;
    for (int c : unassigned) {
        QVERIFY2(!isAssigned(uint8_t(c)), qPrintable(QString::number(c)));
        QVERIFY(commandName(uint8_t(c)) == nullptr);
        QCOMPARE(recordSize(Direction::ClientToServer, uint8_t(c)), -1);
        QCOMPARE(recordSize(Direction::ServerToClient, uint8_t(c)), -1);
    }
    // Every code is either in the table or in the unassigned list, never both.
    QCOMPARE(int(commandTable().size()) + int(unassigned.size()), 256);
}

void TestWire::namesAndLookup() {
    QCOMPARE(commandCode("skBoardInfo"), int(skBoardInfo));
    QCOMPARE(commandCode("skNoSuchThing"), -1);
    QCOMPARE(commandCode(nullptr), -1);
    // Because `previous` starts at 0, a table entry with code 0 fails the check. Because each code
    // must be strictly greater than the last, the table can hold no duplicates.
    uint8_t previous = 0;
    for (const CommandInfo& c : commandTable()) {
        QVERIFY(c.code > previous);
        previous = c.code;
        QCOMPARE(commandCode(c.name), int(c.code));
    }
}

void TestWire::valueInitialisedRecordsAreZero() {
    // Any implicit padding would carry old memory onto the wire.
    QVERIFY(valueInitIsAllZero<TCBLogin>());
    QVERIFY(valueInitIsAllZero<TCBLoginResult>());
    QVERIFY(valueInitIsAllZero<TCBStateChanged>());
    QVERIFY(valueInitIsAllZero<TCBSendBranch>());
    QVERIFY(valueInitIsAllZero<TCBSendEmployee>());
    QVERIFY(valueInitIsAllZero<TCBChangeNameAndPassword>());
    QVERIFY(valueInitIsAllZero<TCBNameAndPasswordChanged>());
    QVERIFY(valueInitIsAllZero<TCBOnLineCheck>());
    QVERIFY(valueInitIsAllZero<TCBID>());
    QVERIFY(valueInitIsAllZero<ChatRoom>());
    QVERIFY(valueInitIsAllZero<TCBPlan>());
    QVERIFY(valueInitIsAllZero<TCBLog>());
    QVERIFY(valueInitIsAllZero<TCBLogSub>());
    QVERIFY(valueInitIsAllZero<TCBWork>());
    QVERIFY(valueInitIsAllZero<TCBWorkSub>());
    QVERIFY(valueInitIsAllZero<TCBBoardMSG>());
    QVERIFY(valueInitIsAllZero<TCBBoardSub>());
    QVERIFY(valueInitIsAllZero<TCBMsg>());
    QVERIFY(valueInitIsAllZero<TCBDelMsg>());
    QVERIFY(valueInitIsAllZero<TCBAlertMsg>());
    QVERIFY(valueInitIsAllZero<TCBQueryPlan>());
    QVERIFY(valueInitIsAllZero<TCBQueryCon>());
    QVERIFY(valueInitIsAllZero<TCBBoardCon>());
    QVERIFY(valueInitIsAllZero<TCBSendQury>());
    QVERIFY(valueInitIsAllZero<TCBSendQuryLog>());
    QVERIFY(valueInitIsAllZero<TCBSendQuryWork>());
    QVERIFY(valueInitIsAllZero<TCBSendQuryBoard>());
    QVERIFY(valueInitIsAllZero<TCBSendQuryStatus>());
    QVERIFY(valueInitIsAllZero<TCBSendQuryQuality>());
    QVERIFY(valueInitIsAllZero<TCBUpdateFile>());
    QVERIFY(valueInitIsAllZero<TCBSendFile>());
}

void TestWire::loginGoldenBytes() {
    TCBLogin r{};
    r.LoginName.assign("alice");
    r.Password.assign("secret");
    r.State.assign(QString::fromUtf8(StateOnline));
    r.LocalIP.assign("10.0.0.7");
    r.LocalPort = 4321;
    r.MACNO.assign("00-11-22-33-44-55");
    r.Version = Ver;

    // The message is 121 bytes: one code byte (0x01 for `skLogin`) followed by the 120-byte
    // record.
    QByteArray expected(121, '\0');
    expected[0] = char(0x01);
    QByteArray image(120, '\0');
    // The string fields start 21 bytes apart (0, 21, 42), leaving one length byte and up to 20
    // text bytes for each; unused bytes stay zero.
    putShort(image, 0, "alice");
    putShort(image, 21, "secret");
    putShort(image, 42, hex("c1aabbfa")); // "联机"
    // `LocalIP` occupies 63 to 79 and `MACNO` occupies 84 to 115, with the port as a four-byte
    // integer between them.
    putShort(image, 63, "10.0.0.7");
    putInt(image, 80, 4321);
    putShort(image, 84, "00-11-22-33-44-55");
    // The test pins `Ver` to 16, so changing that constant changes the login bytes.
    putInt(image, 116, 16);
    put(expected, 1, image);

    const QByteArray wire = encodeMessage(skLogin, r);
    QCOMPARE(wire.size(), 121);
    QCOMPARE(wire.toHex(), expected.toHex());

    // `mid(1)` drops the code byte so that only the record is decoded.
    const TCBLogin back = decodeRecord<TCBLogin>(wire.mid(1));
    QCOMPARE(back.LoginName.toString(), QString("alice"));
    QCOMPARE(back.State.toString(), QString::fromUtf8("联机"));
    QCOMPARE(back.LocalPort, 4321);
    QCOMPARE(back.Version, 16);
}

void TestWire::planGoldenBytes() {
    TCBPlan p{};
    p.id = 7;
    p.FromID = 3;
    p.ToID = 9;
    p.isNew = 1;
    p.DeptName.assign(QString::fromUtf8("研发部"));
    p.ToName.assign("bob");
    p.FromName.assign("carol");
    p.CreateDate = 45000.5;
    p.BeginDate = 46000.25;
    p.Title.assign(QString::fromUtf8("计划"));
    p.PlanText.assign("P");
    p.DoText.assign("D");
    p.CheckText.assign("C");
    p.ActionText.assign("A");
    p.ReText.assign("R");
    p.Inte = -2;
    p.TheDay = 0xFFFFFFFFu;
    p.MyQuality = 3;
    p.Quality = KeepValue;
    p.Status = PlanProcessing;
    p.TypeID = PlanUpdateReport;
    p.Process = 5;
    p.priority = PriorityCritical;
    p.TrueFileName.assign(QString::fromUtf8("文档.doc"));
    p.FileName.assign("p20240102030405006");
    p.PID = 11;
    p.SID = 12;

    // The expected record is the full 1632 bytes; every field the test leaves unset must stay zero
    // in the encoding.
    QByteArray image(1632, '\0');
    putInt(image, 0, 7);
    putInt(image, 4, 3);
    putInt(image, 8, 9);
    // `isNew` is a single byte, so the department name that follows begins at the odd offset 13.
    image[12] = 1;
    putShort(image, 13, hex("d1d0b7a2b2bf"));
    putShort(image, 64, "bob");
    putShort(image, 85, "carol");
    put(image, 112, hex("0000000010f9e540")); // 45000.5
    put(image, 120, hex("000000000876e640")); // 46000.25
    putShort(image, 144, hex("bcc6bbae"));
    // The five text fields begin 256 bytes apart: 245, 501, 757, 1013 and 1269.
    putShort(image, 245, "P");
    putShort(image, 501, "D");
    putShort(image, 757, "C");
    putShort(image, 1013, "A");
    putShort(image, 1269, "R");
    putInt(image, 1528, -2);
    // `TheDay` is unsigned, so its bytes are written raw instead of going through `putInt`.
    put(image, 1532, hex("ffffffff"));
    putInt(image, 1540, 3);
    // These expected values fix the enum values on the wire: `KeepValue` is -1, `PlanProcessing`
    // is 1, `PlanUpdateReport` is 2 and `PriorityCritical` is 2.
    putInt(image, 1544, -1);
    putInt(image, 1548, 1);
    putInt(image, 1552, 2);
    putInt(image, 1556, 5);
    putInt(image, 1560, 2);
    putShort(image, 1564, hex("cec4b5b52e646f63"));
    putShort(image, 1595, "p20240102030405006");
    putInt(image, 1624, 11);
    putInt(image, 1628, 12);

    const QByteArray wire = encodeMessage(skUpdatePlan, p);
    QCOMPARE(wire.size(), 1633);
    // 45 is the code of `skUpdatePlan` in the size table above.
    QCOMPARE(quint8(wire[0]), quint8(45));
    QCOMPARE(wire.mid(1).toHex(), image.toHex());
    // `encodeRecord` must give the same bytes as the message with its leading code byte removed.
    QCOMPARE(encodeRecord(p), image);
}

void TestWire::decodeShortOrLongInput() {
    // A short buffer leaves the rest zero; a long one is cut to the record.
    TCBDelMsg d = decodeRecord<TCBDelMsg>(hex("05000000"));
    // The input supplies only the first four bytes, so `id` reads 5 and `TypeID` stays zero.
    QCOMPARE(d.id, 5);
    QCOMPARE(d.TypeID, 0);
    // The last four bytes, ff ff ff ff, fall beyond the 8-byte record and are ignored.
    d = decodeRecord<TCBDelMsg>(hex("0100000002000000ffffffff"));
    QCOMPARE(d.id, 1);
    QCOMPARE(d.TypeID, 2);
    const TCBOnLineCheck empty = decodeRecord<TCBOnLineCheck>(QByteArray());
    QCOMPARE(empty.Seq, 0);
    // `skDeptPlan` has a client-to-server size of 0, so its message is the code byte 64 alone.
    QCOMPARE(encodeMessage(skDeptPlan), QByteArray(1, char(64)));
}

void TestWire::framerSeveralPerRead() {
    // Server to client: an echo carries no record, so the next byte is the next code.
    TCBStateChanged s{};
    s.ID = 42;
    s.State.assign(QString::fromUtf8(StateBusy));
    TCBSendBranch b{};
    b.Current = 1;
    b.Count = 1;
    // The stream is 1 + 29 + 1 + 89 = 120 bytes, and all of them are fed in a single call.
    const QByteArray stream = encodeMessage(skOnlineCheck) + encodeMessage(skStateChanged, s) +
                              encodeMessage(skOnlineCheck) + encodeMessage(skSendBranch, b);
    Framer framer(Direction::ServerToClient);
    framer.feed(stream);
    Frame f;
    QCOMPARE(framer.next(f), Framer::Result::Frame);
    QCOMPARE(f.code, skOnlineCheck);
    QVERIFY(f.record.isEmpty());
    QCOMPARE(framer.next(f), Framer::Result::Frame);
    QCOMPARE(f.code, skStateChanged);
    QCOMPARE(decodeRecord<TCBStateChanged>(f.record).ID, 42);
    QCOMPARE(framer.next(f), Framer::Result::Frame);
    QCOMPARE(f.code, skOnlineCheck);
    QCOMPARE(framer.next(f), Framer::Result::Frame);
    QCOMPARE(f.code, skSendBranch);
    QCOMPARE(f.record.size(), 88);
    QCOMPARE(framer.next(f), Framer::Result::NeedMore);
    QCOMPARE(framer.pending(), size_t(0));

    // Client to server the same code carries four bytes.
    Framer server(Direction::ClientToServer);
    // The input is code 06 followed by only three of its four record bytes, so no frame is ready
    // until one more byte arrives.
    server.feed(hex("06070000"));
    QCOMPARE(server.next(f), Framer::Result::NeedMore);
    server.feed(hex("00"));
    QCOMPARE(server.next(f), Framer::Result::Frame);
    // The record bytes 07 00 00 00 decode little-endian to `Seq` 7.
    QCOMPARE(decodeRecord<TCBOnLineCheck>(f.record).Seq, 7);
}

void TestWire::framerByteByByte() {
    TCBPlan p{};
    p.id = 99;
    p.Title.assign("split");
    const QByteArray wire = encodeMessage(skSendPlan, p);
    Framer framer(Direction::ServerToClient);
    Frame f;
    // The `skSendPlan` message is 1633 bytes. Each of the first 1632 bytes must leave the frame
    // incomplete, so the frame appears only after the last byte.
    for (int i = 0; i < wire.size() - 1; ++i) {
        framer.feed(wire.constData() + i, 1);
        QCOMPARE(framer.next(f), Framer::Result::NeedMore);
    }
    framer.feed(wire.constData() + wire.size() - 1, 1);
    QCOMPARE(framer.next(f), Framer::Result::Frame);
    QCOMPARE(f.code, skSendPlan);
    QCOMPARE(f.record, wire.mid(1));
    // The buffer is empty after the frame, so a further call reports `NeedMore` instead of
    // repeating the frame.
    QCOMPARE(framer.next(f), Framer::Result::NeedMore);
}

void TestWire::framerChunkSplits_data() {
    QTest::addColumn<int>("chunk");
    // The whole stream below is 6111 bytes. A chunk of 100000 feeds it in one call, and 5000
    // splits it in the middle of the `skQueryWork` message, which spans bytes 3603 to 5099.
    for (int c : {1, 2, 3, 7, 100, 1500, 5000, 100000})
        QTest::newRow(qPrintable(QString("chunk %1").arg(c))) << c;
}

void TestWire::framerChunkSplits() {
    QFETCH(int, chunk);
    // Largest messages, empty records and small ones mixed, each record filled with its own byte.
    const QList<QPair<uint8_t, int>> messages{
        {skQueryLog, 1976},   {skOnlineCheck, 0},    {skLog, 256},         {skBoardInfo, 1336},
        {skOnlineCheck, 0},   {skOnlineCheck, 0},    {skStateChanged, 28}, {skQueryWork, 1496},
        {skLoginResult, 668}, {skSendEmployee, 340}, {skOnlineCheck, 0}};
    // The record sizes match the server-to-client column of the size table, and each record is
    // filled with a different letter, so a misplaced frame boundary shows up as wrong bytes.
    QByteArray stream;
    for (int i = 0; i < messages.size(); ++i)
        stream += message(messages[i].first, messages[i].second, char('a' + i));

    Framer framer(Direction::ServerToClient);
    QList<Frame> got;
    for (int pos = 0; pos < stream.size(); pos += chunk) {
        framer.feed(stream.mid(pos, chunk));
        Frame f;
        Framer::Result r;
        // After each chunk, every complete frame is drained; the loop must stop on `NeedMore`,
        // never on `UnknownCode`.
        while ((r = framer.next(f)) == Framer::Result::Frame)
            got << f;
        QCOMPARE(r, Framer::Result::NeedMore);
    }
    QCOMPARE(got.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i) {
        QCOMPARE(got[i].code, messages[i].first);
        QCOMPARE(got[i].record, QByteArray(messages[i].second, char('a' + i)));
    }
    QCOMPARE(framer.pending(), size_t(0));
}

void TestWire::framerUnknownCodes() {
    Frame f;
    // The client skips a code it does not know and reads no record bytes for it.
    Framer client(Direction::ServerToClient);
    // The client is fed an unassigned code, then a code with no server-to-client size, then two
    // valid messages.
    client.feed(QByteArray(1, char(7)) + QByteArray(1, char(skLogin)) + encodeMessage(skOnlineCheck) +
                message(skBoardMSG, 224, 'x'));
    // `UnknownCode` consumes only the code byte. If it consumed more, the `skOnlineCheck` and
    // `skBoardMSG` frames that follow would lose their alignment.
    QCOMPARE(client.next(f), Framer::Result::UnknownCode);
    QCOMPARE(f.code, uint8_t(7));
    QCOMPARE(client.next(f), Framer::Result::UnknownCode); // skLogin never travels to a client
    QCOMPARE(f.code, skLogin);
    QCOMPARE(client.next(f), Framer::Result::Frame);
    QCOMPARE(f.code, skOnlineCheck);
    QCOMPARE(client.next(f), Framer::Result::Frame);
    QCOMPARE(f.code, skBoardMSG);
    QCOMPARE(f.record.size(), 224);

    // A server sees a code of the other direction or a UDP code as unknown.
    Framer server(Direction::ClientToServer);
    // `skLoginResult` and `skServer` both have a client-to-server size of -1, and 200 is
    // unassigned.
    for (uint8_t code : {skLoginResult, skServer, uint8_t(200)}) {
        server.feed(QByteArray(1, char(code)));
        QCOMPARE(server.next(f), Framer::Result::UnknownCode);
        QCOMPARE(f.code, code);
    }
    // Code 54 is accepted in this direction, with a 224-byte record, even though the client
    // direction gives the same code 1336 bytes.
    server.feed(message(skBoardInfo, 224, 'q'));
    QCOMPARE(server.next(f), Framer::Result::Frame);
    QCOMPARE(f.record.size(), 224);
    // The byte 01 starts an `skLogin` message that would need 120 more bytes; `clear` discards
    // that partial message.
    server.feed(hex("01"));
    server.clear();
    QCOMPARE(server.pending(), size_t(0));
    QCOMPARE(server.next(f), Framer::Result::NeedMore);
}

// Generates a `main` that runs the tests without creating a Qt application object.
QTEST_APPLESS_MAIN(TestWire)
#include "tst_wire.moc"
