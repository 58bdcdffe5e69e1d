/*
 * Checks that FrameReader rebuilds the same frames from a server byte stream however the stream is
 * cut into chunks. Each code with its record goes to the first callback and each echo code to the
 * second. A byte with no readable code is counted as skipped. It also checks codes the server
 * never sends, and a reset made from inside a handler, which drops the rest of the bytes fed.
 */
#include "client/core/session/FrameReader.h"
#include "common/CommandTable.h"
#include "common/SessionRecords.h"
#include "common/Wire.h"
#include "common/WorkRecords.h"

#include <QTest>

// A server stream: login result, an echo, a branch, an unknown byte, a plan, an echo at the end.
static QByteArray sampleStream() {
    TCBLoginResult lr{};
    lr.IsLogin = 1;
    lr.URL.assign(QStringLiteral("http://a"));
    TCBSendBranch b{};
    b.Current = 1;
    b.Count = 1;
    b.BranchData.ID = 7;
    b.BranchData.Name.assign(QStringLiteral("研发部"));
    TCBPlan p{};
    p.id = 99;
    QByteArray s;
    s += encodeMessage(skLoginResult, lr);
    s += encodeMessage(skOnlineCheck);
    s += encodeMessage(skSendBranch, b);
    // Checked below: skippedBytes ends at 1 and the plan frame right after this byte is still read
    // whole.
    s += char(20); // unassigned: skipped alone
    s += encodeMessage(skSendPlan, p);
    s += encodeMessage(skOnlineCheck);
    return s;
}

class TstClientFrameReader : public QObject {
    Q_OBJECT
private slots:
    void chunkSplits_data() {
        QTest::addColumn<QList<int>>("chunks"); // chunk sizes; the rest goes in one last chunk
        QTest::newRow("whole") << QList<int>{};
        // One chunk of size 1 per byte of the stream; the last feed then gets an empty array.
        QTest::newRow("byte by byte") << QList<int>(sampleStream().size(), 1);
        // 1 + 668 covers the login result code and its 668-byte record, so the third chunk of 1 is
        // the first echo code on its own.
        QTest::newRow("code alone, then record") << QList<int>{1, 668, 1};
        QTest::newRow("split inside the first record") << QList<int>{300, 500};
        // 669 is the whole login frame; the next 2 bytes are the echo and the branch code, so one
        // chunk must end an echo and begin a frame.
        QTest::newRow("echo joined with the next code") << QList<int>{669, 2};
        QTest::newRow("odd sizes") << QList<int>{7, 13, 1000, 3, 3, 3};
    }
    void chunkSplits() {
        QFETCH(QList<int>, chunks);
        QList<QPair<int, QByteArray>> frames;
        QList<int> echoAt; // number of frames seen when each echo came
        FrameReader reader(
            [&](uint8_t code, const QByteArray& rec) {
                frames.append({code, rec});
            },
            [&] { echoAt.append(int(frames.size())); });
        const QByteArray stream = sampleStream();
        qsizetype pos = 0;
        for (int n : chunks) {
            reader.feed(stream.mid(pos, n));
            pos += n;
        }
        // Whatever the listed sizes add up to, this feeds the remainder, so every row delivers the
        // full stream.
        reader.feed(stream.mid(pos));

        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[0].first, int(skLoginResult));
        QCOMPARE(frames[0].second.size(), 668);
        QCOMPARE(decodeRecord<TCBLoginResult>(frames[0].second).URL.toString(), QStringLiteral("http://a"));
        QCOMPARE(frames[1].first, int(skSendBranch));
        QCOMPARE(decodeRecord<TCBSendBranch>(frames[1].second).BranchData.Name.toString(),
                 QStringLiteral("研发部"));
        QCOMPARE(frames[2].first, int(skSendPlan));
        QCOMPARE(frames[2].second.size(), 1632);
        QCOMPARE(decodeRecord<TCBPlan>(frames[2].second).id, 99);
        // Echoes come after frame 1 (login result) and after frame 3 (plan), so they are reported
        // in order with the frames.
        QCOMPARE(echoAt, (QList<int>{1, 3}));
        QCOMPARE(reader.skippedBytes(), quint64(1));
        // Nothing stays buffered, because the stream ends on a frame boundary.
        QCOMPARE(reader.pendingBytes(), 0);
    }

    void clientOnlyCodesAreSkipped() {
        // skLogin and skDelMsg never come from the server: one byte each, nothing more is read.
        int frames = 0, echoes = 0;
        FrameReader reader([&](uint8_t, const QByteArray&) { ++frames; }, [&] { ++echoes; });
        QByteArray s;
        s += char(skLogin);
        s += char(skDelMsg);
        s += char(skOnlineCheck);
        reader.feed(s);
        QCOMPARE(frames, 0);
        QCOMPARE(echoes, 1);
        // Both client-only codes are counted as skipped, one byte each, and the echo after them
        // still arrives.
        QCOMPARE(reader.skippedBytes(), quint64(2));
    }

    void resetInsideHandlerDropsTheRest() {
        int frames = 0;
        // Starts null and is set once the reader exists; the handler only runs during feed, by
        // which time it points at the reader.
        FrameReader* self = nullptr;
        FrameReader reader(
            [&](uint8_t, const QByteArray&) {
                ++frames;
                self->reset();
            },
            {});
        self = &reader;
        reader.feed(sampleStream());
        // Only the login result frame is seen: the echo and the later frames in the same feed are
        // dropped, and nothing stays pending.
        QCOMPARE(frames, 1);
        QCOMPARE(reader.pendingBytes(), 0);
    }
};

QTEST_APPLESS_MAIN(TstClientFrameReader)
#include "tst_client_frame_reader.moc"
