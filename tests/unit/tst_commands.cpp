// The typed command list: which record goes with which code, the sizes derived from it, encoding
// and decoding of every code's record, and the typed ends that refuse a wrong record.

#include "client/core/Router.h"
#include "common/Commands.h"
#include "common/Framer.h"
#include "server/core/handlers/HandlerRegistry.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cstring>
#include <type_traits>

// ----- compile-time checks -----

// Codes whose record differs by direction, codes alone and codes that never travel one way.
static_assert(std::is_same_v<ClientRecord<skLogin>, TCBLogin>);
static_assert(std::is_same_v<ServerRecord<skLogin>, Never>);
static_assert(std::is_same_v<ServerRecord<skLoginResult>, TCBLoginResult>);
static_assert(std::is_same_v<ClientRecord<skLog>, TCBLog>);
static_assert(std::is_same_v<ServerRecord<skLog>, TCBLogSub>);
static_assert(std::is_same_v<ClientRecord<skBoardInfo>, TCBBoardSub>);
static_assert(std::is_same_v<ServerRecord<skBoardInfo>, TCBBoardMSG>);
static_assert(std::is_same_v<ClientRecord<skQueryPlan>, TCBQueryPlan>);
static_assert(std::is_same_v<ServerRecord<skQueryPlan>, TCBSendQury>);
static_assert(std::is_same_v<ClientRecord<skOnlineCheck>, TCBOnLineCheck>);
static_assert(std::is_same_v<ServerRecord<skOnlineCheck>, CodeAlone>);
static_assert(std::is_same_v<ClientRecord<skDeptPlan>, CodeAlone>);
static_assert(std::is_same_v<ClientRecord<skMsg>, Never>);
static_assert(std::is_same_v<ServerRecord<skMsg>, TCBMsg>);
static_assert(std::is_same_v<ClientRecord<skServer>, Never> && std::is_same_v<ServerRecord<skServer>, Never>);
// An unassigned code carries nothing either way.
static_assert(std::is_same_v<ClientRecord<7>, Never> && std::is_same_v<ServerRecord<7>, Never>);

template <uint8_t Code, class R>
concept EncodesToClient = requires(const R& r) {
    encodeToClient<Code>(r);
};
template <uint8_t Code, class R>
concept EncodesToServer = requires(const R& r) {
    encodeToServer<Code>(r);
};
template <uint8_t Code>
concept EncodesAloneToServer = requires {
    encodeToServer<Code>();
};

static_assert(EncodesToClient<skMsg, TCBMsg>);
static_assert(!EncodesToClient<skMsg, TCBPlan>);    // wrong record
static_assert(!EncodesToClient<skSendMsg, TCBMsg>); // the server never sends skSendMsg
static_assert(EncodesToServer<skSendMsg, TCBMsg>);
static_assert(!EncodesToServer<skLog, TCBLogSub>); // the client sends a TCBLog with skLog
static_assert(EncodesToClient<skLog, TCBLogSub>);
static_assert(!EncodesToServer<skDeptPlan, TCBPlan>); // skDeptPlan travels alone
static_assert(EncodesAloneToServer<skDeptPlan>);
static_assert(!EncodesAloneToServer<skLogin>);

// The server's handler table takes only handlers of the code's client record.
static_assert(RequestHandlerFor<void (*)(RequestContext&, const TCBPlan&), skSendPlan>);
static_assert(!RequestHandlerFor<void (*)(RequestContext&, const TCBMsg&), skSendPlan>);
static_assert(RequestHandlerFor<void (*)(RequestContext&, TCBLog), skLog>);
static_assert(!RequestHandlerFor<void (*)(RequestContext&, const TCBLogSub&), skLog>); // that is the answer
static_assert(RequestHandlerFor<void (*)(RequestContext&), skDeptPlan>);
static_assert(!RequestHandlerFor<void (*)(RequestContext&), skSendPlan>);
static_assert(
    !RequestHandlerFor<void (*)(RequestContext&, const TCBMsg&), skMsg>); // clients never send skMsg

// The client's router likewise for the server's records.
static_assert(RecordHandlerFor<void (*)(const TCBMsg&), skMsg>);
static_assert(!RecordHandlerFor<void (*)(const TCBPlan&), skMsg>);
static_assert(RecordHandlerFor<void (*)(const TCBLogSub&), skLog>);
static_assert(!RecordHandlerFor<void (*)(const TCBLog&), skLog>);
static_assert(RecordHandlerFor<void (*)(), skOnlineCheck>);
static_assert(!RecordHandlerFor<void (*)(const TCBLogin&), skLogin>); // the server never sends skLogin

// ----- run-time checks -----

namespace {

// A record whose every byte is set from `seed`, so a lost or moved byte shows.
template <class R> R patterned(uint8_t seed) {
    unsigned char bytes[sizeof(R)];
    for (size_t i = 0; i < sizeof(R); ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 7 + 1);
    R record;
    std::memcpy(&record, bytes, sizeof(R));
    return record;
}

// Encodes the code's record in direction D, takes it back through the framer and decodes it.
// Returns a description of the first fault, empty when all is well.
template <Direction D, uint8_t Code> QString roundTrip() {
    const QString name = QString::fromLatin1(commandName(Code));
    const int size = recordSize(D, Code);
    QByteArray message;
    if constexpr (std::is_same_v<RecordOf<D, Code>, Never>) {
        return size == NotCarried ? QString() : name + QStringLiteral(": size of a code that never travels");
    } else if constexpr (carriesRecord<D, Code>) {
        message = encodeMessageAs<D, Code>(patterned<RecordOf<D, Code>>(Code));
    } else {
        message = encodeMessageAs<D, Code>();
    }
    if (message.size() != 1 + size)
        return name + QStringLiteral(": %1 bytes, table says %2").arg(message.size()).arg(1 + size);
    if (uint8_t(message.at(0)) != Code) return name + ": code byte";

    Framer framer(D);
    framer.feed(message + message); // two in one read
    for (int i = 0; i < 2; ++i) {
        Frame frame;
        if (framer.next(frame) != Framer::Result::Frame) return name + ": no frame";
        if (frame.code != Code || frame.record.size() != size) return name + ": frame";
        if constexpr (carriesRecord<D, Code>) {
            const auto decoded = decodeRecordAs<D, Code>(frame.record);
            const auto original = patterned<RecordOf<D, Code>>(Code);
            if (std::memcmp(&decoded, &original, sizeof decoded) != 0)
                return name + ": decoded record differs";
        }
    }
    Frame rest;
    if (framer.next(rest) != Framer::Result::NeedMore || framer.pending() != 0)
        return name + ": bytes left over";
    return {};
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void everyCodeRoundTripsBothWays() {
        QStringList faults;
        int codes = 0;
        forEachCommand([&]<uint8_t Code>() {
            ++codes;
            for (const QString& f :
                 {roundTrip<Direction::ClientToServer, Code>(), roundTrip<Direction::ServerToClient, Code>()})
                if (!f.isEmpty()) faults << f;
        });
        QCOMPARE(codes, int(commandTable().size()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // docs/PROTOCOL.md lists every code with its records, as the command list has them.
    void documentedTableIsTheCommandList() {
        QFile doc(qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/docs/PROTOCOL.md"));
        QVERIFY2(doc.open(QIODevice::ReadOnly), qPrintable(doc.fileName()));
        QStringList documented;
        static const QRegularExpression row(QStringLiteral("^\\| (\\d+) \\| `(\\w+)` \\|"));
        for (const QString& line : QString::fromUtf8(doc.readAll()).split(QLatin1Char('\n'))) {
            const auto m = row.match(line);
            if (m.hasMatch()) documented << m.captured(1) + QLatin1Char(' ') + m.captured(2);
        }
        QStringList listed;
        for (const CommandInfo& c : commandTable())
            listed << QString::number(c.code) + QLatin1Char(' ') + QLatin1String(c.name);
        QCOMPARE(documented, listed);
    }

    void sizeTableFollowsTheRecordTypes() {
        // A few spot checks of what the size table derives from the record list.
        QCOMPARE(recordSize(Direction::ClientToServer, skLog), int(sizeof(TCBLog)));
        QCOMPARE(recordSize(Direction::ServerToClient, skLog), int(sizeof(TCBLogSub)));
        QVERIFY(sizeof(TCBLog) != sizeof(TCBLogSub));
        QCOMPARE(recordSize(Direction::ServerToClient, skOnlineCheck), 0);
        QCOMPARE(recordSize(Direction::ClientToServer, skDeptPlan), 0);
        QCOMPARE(recordSize(Direction::ClientToServer, skMsg), NotCarried);
        QCOMPARE(QString::fromLatin1(commandName(skQueryWork)), QStringLiteral("skQueryWork"));
    }

    void routerHandsEachRecordToItsHandlersInOrder() {
        Router router;
        QStringList calls;
        TCBMsg got{};
        router.on<skMsg>([&](const TCBMsg& m) {
            got = m;
            calls << QStringLiteral("first");
        });
        router.on<skMsg>([&](const TCBMsg&) { calls << QStringLiteral("second"); });
        int deleted = 0;
        router.on<skDelPlan>([&](const TCBPlan& p) { deleted = p.id; });

        TCBMsg msg = patterned<TCBMsg>(3);
        QVERIFY(router.route(skMsg, encodeRecord(msg)));
        QCOMPARE(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(std::memcmp(&got, &msg, sizeof msg), 0);

        TCBPlan plan{};
        plan.id = 4711;
        QVERIFY(router.route(skDelPlan, encodeRecord(plan)));
        QCOMPARE(deleted, 4711);

        // Nobody listens for skWork: nothing runs.
        QVERIFY(!router.handles(skWork));
        QVERIFY(!router.route(skWork, encodeRecord(TCBWorkSub{})));
        QCOMPARE(calls.size(), 2);
    }

    void routerTakesMembersOfTheRecordType() {
        struct Area {
            int plans = 0;
            void plan(const TCBPlan& p) { plans += p.id; }
        } area;
        Router router;
        router.on<skSendPlan>(&area, &Area::plan);
        router.on<skUpdatePlan>(&area, &Area::plan);
        TCBPlan p{};
        p.id = 5;
        router.route(skSendPlan, encodeRecord(p));
        router.route(skUpdatePlan, encodeRecord(p));
        QCOMPARE(area.plans, 10);
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
