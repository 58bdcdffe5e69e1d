// Messages to many: a department of --members accounts, all online, and a message to everyone
// (the same members), sent one at a time by one more account; every member acknowledges each
// message at once, as the program does. For each message, the time from sending until the last
// member has it, and every member's receipt time. Checks that every member gets each message
// exactly once, as its own row (the toObj and id of one stored row), and that no row is left once
// all are acknowledged; exits non-zero otherwise.
//
//   velmora-group-delivery [--members 1000] [--rounds 9] [--pace 30] [--workers 4] [--embedded]

#include "bench/load/LoadKit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

using namespace load;

namespace {

constexpr int kSender = 1; // account 1, department 1, sending right 3; the members are 2 ..

TestOrg groupOrg(int members) {
    TestOrg org;
    org.depts.push_back({1, 0, QStringLiteral("总部")});
    org.depts.push_back({2, 1, QStringLiteral("营业部")});
    for (int i = 1; i <= members + 1; ++i)
        org.users.push_back({i, i == kSender ? 1 : 2, login(i), QStringLiteral("load-pw"),
                             QStringLiteral("用户%1").arg(i), 0, i == kSender ? 3 : 1, 0});
    return org;
}

// What one message did: per member, how often it came; the receipt times; the rows seen.
struct Round {
    Clock::time_point start;
    std::vector<int> copies; // by account id
    std::vector<double> receiptMs;
    std::set<int> ids;
    int wrongRows = 0; // addressed to someone else
    std::atomic<int> seen{0};
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCommandLineParser p;
    p.addOption({QStringLiteral("members"), QStringLiteral("online members of the department"),
                 QStringLiteral("n"), QStringLiteral("1000")});
    p.addOption({QStringLiteral("rounds"), QStringLiteral("messages of each kind"), QStringLiteral("n"),
                 QStringLiteral("9")});
    p.addOption({QStringLiteral("pace"), QStringLiteral("the server's PaceMs (30 on a default install)"),
                 QStringLiteral("ms"), QStringLiteral("30")});
    p.addOption({QStringLiteral("workers"), QStringLiteral("request worker threads of the server"),
                 QStringLiteral("n"), QStringLiteral("4")});
    p.addOption({QStringLiteral("embedded"), QStringLiteral("run the session server in this process")});
    p.addHelpOption();
    p.process(app);
    const int members = std::max(1, p.value(QStringLiteral("members")).toInt());
    const int rounds = std::max(1, p.value(QStringLiteral("rounds")).toInt());
    const int pace = p.value(QStringLiteral("pace")).toInt();
    raiseDescriptorLimit(rlim_t(members) * 2 + 1024);
    Checks checks;

    TestServer server;
    TestServer::Options o;
    o.mode = p.isSet(QStringLiteral("embedded")) ? TestServer::Mode::Embedded : TestServer::Mode::Process;
    o.paceMs = pace;
    o.workers = p.value(QStringLiteral("workers")).toInt();
    QString error;
    if (!server.start(groupOrg(members), o, &error)) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(error));
        return 1;
    }
    Bench b;
    b.port = server.port();

    // Sender and members log in, a few at a time.
    std::vector<std::shared_ptr<Client>> clients;
    for (int i = 1; i <= members + 1; ++i)
        clients.push_back(std::make_shared<Client>(b.io, i));
    Admission admission;
    std::vector<std::unique_ptr<Round>> all;
    for (int r = 0; r < 2 * rounds; ++r) {
        all.push_back(std::make_unique<Round>());
        all.back()->copies.assign(size_t(members) + 2, 0);
    }
    std::atomic<int> streamed{0};
    std::atomic<qint64> lastFrameNs{nowNs()};
    for (auto& c : clients) {
        c->onFrame = [&](Client& self, const Frame& f) {
            lastFrameNs = nowNs();
            if (f.code == skLoginResult) {
                // In once accepted: a paced organisation stream goes on meanwhile.
                if (decodeRecord<TCBLoginResult>(f.record).IsLogin)
                    admission.accepted();
                else
                    admission.refused();
            } else if (f.code == skSendEmployee) {
                const auto r = decodeRecord<TCBSendEmployee>(f.record);
                if (r.Current == r.Count) ++streamed;
            } else if (f.code == skMsg) {
                const auto m = decodeRecord<TCBMsg>(f.record);
                TCBDelMsg ack{};
                ack.id = m.id;
                ack.TypeID = 1;
                self.send(encodeMessage(skDelMsg, ack));
                const int r = m.Title.toString().mid(1).toInt();
                if (r < 0 || r >= int(all.size())) return;
                Round& round = *all[size_t(r)];
                if (m.toObj != self.index()) ++round.wrongRows;
                round.ids.insert(m.id);
                if (++round.copies[size_t(self.index())] == 1) {
                    round.receiptMs.push_back(msSince(round.start));
                    ++round.seen;
                }
            }
        };
    }
    const double loginSeconds =
        admitAll(b, clients, admission, 16, 3600, connectAndLogin(b, admission), [](int) { return true; });
    std::printf("%d of %d sessions logged in in %.1f s; Pacing %d, %d workers, %s; load %.2f\n",
                admission.in.load(), members + 1, loginSeconds, pace, o.workers,
                o.mode == TestServer::Mode::Embedded ? "in process" : "velmora-server", loadAverage());
    if (admission.in.load() < members + 1) {
        checks.fail(QStringLiteral("%1 sessions not logged in").arg(members + 1 - admission.in.load()));
        return checks.report("velmora-group-delivery");
    }
    // Every login's lists and every presence announcement are out (paced, tens of seconds):
    // nothing has come for two seconds.
    const auto quietFrom = Clock::now();
    if (!waitUntil(
            [&] { return streamed.load() == members + 1 && nowNs() - lastFrameNs.load() > 2'000'000'000; },
            3600000)) {
        checks.fail(
            QStringLiteral("%1 organisation streams of %2 ended").arg(streamed.load()).arg(members + 1));
        return checks.report("velmora-group-delivery");
    }
    std::printf("organisation streams and presence records all out %.1f s later\n",
                msSince(quietFrom) / 1000.0);

    // One message at a time: department first, then everyone, each after the last one arrived.
    for (int r = 0; r < 2 * rounds; ++r) {
        const bool everyone = r >= rounds;
        b.onIoAndWait([&, r, everyone] {
            TCBMsg m{};
            m.TypeID = everyone ? MsgToEveryone : MsgToDept;
            m.toObj = everyone ? 0 : 2;
            m.Title.assign(QStringLiteral("#%1").arg(r));
            m.Content.assign(QStringLiteral("下午三点在三楼会议室开会，请准时参加。"));
            all[size_t(r)]->start = Clock::now();
            clients.front()->send(encodeMessage(skSendMsg, m));
        });
        if (!waitUntil([&] { return all[size_t(r)]->seen.load() >= members; }, 600000)) {
            checks.fail(QStringLiteral("message %1 reached %2 of %3 members")
                            .arg(r)
                            .arg(all[size_t(r)]->seen.load())
                            .arg(members));
            break;
        }
        QThread::msleep(200);
    }
    // Every row acknowledged and deleted; a late second copy would have come by then.
    if (!waitUntil([&] { return server.countRows(QStringLiteral("TMsg")) == 0; }, 60000))
        checks.fail(QStringLiteral("%1 rows left after every member acknowledged")
                        .arg(server.countRows(QStringLiteral("TMsg"))));
    QThread::msleep(300);

    b.onIoAndWait([&] {
        for (int kind = 0; kind < 2; ++kind) {
            std::vector<double> lastMs, receipts;
            for (int r = kind * rounds; r < (kind + 1) * rounds; ++r) {
                Round& round = *all[size_t(r)];
                if (int(round.receiptMs.size()) < members) continue;
                lastMs.push_back(percentile(round.receiptMs, 1.0));
                receipts.insert(receipts.end(), round.receiptMs.begin(), round.receiptMs.end());
                int twice = 0;
                for (int c : round.copies)
                    twice += c > 1 ? 1 : 0;
                if (twice)
                    checks.fail(QStringLiteral("message %1: %2 members got it twice").arg(r).arg(twice));
                if (round.wrongRows)
                    checks.fail(
                        QStringLiteral("message %1: %2 rows of someone else").arg(r).arg(round.wrongRows));
                if (int(round.ids.size()) != members)
                    checks.fail(QStringLiteral("message %1: %2 row ids for %3 members")
                                    .arg(r)
                                    .arg(round.ids.size())
                                    .arg(members));
            }
            std::printf("%-10s to %d online members, %zu messages: until the last member has it p50 %.1f ms, "
                        "p99 %.1f ms (min %.1f, max %.1f); each member's receipt p50 %.1f ms, p99 %.1f ms\n",
                        kind == 0 ? "department" : "everyone", members, lastMs.size(),
                        percentile(lastMs, 0.5), percentile(lastMs, 0.99), percentile(lastMs, 0.0),
                        percentile(lastMs, 1.0), percentile(receipts, 0.5), percentile(receipts, 0.99));
        }
        int closed = 0;
        for (auto& c : clients)
            closed += c->closed ? 1 : 0;
        if (closed) checks.fail(QStringLiteral("%1 sessions were closed by the server").arg(closed));
    });
    std::printf("load %.2f\n", loadAverage());
    b.onIoAndWait([&] { clients.clear(); });
    return checks.report("velmora-group-delivery");
}
