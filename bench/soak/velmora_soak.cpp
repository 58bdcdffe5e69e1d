// Soak run for the session server: an office day compressed. Many sessions log in, send each
// other messages, assign plans and file work reports at office rates sped up --speedup times,
// with a heartbeat every 40 s as real clients do, for --minutes. Every --sample-seconds the
// server's resident memory and CPU, the message latency of that window (p50, p99), the sizes of
// the database, its write-ahead log and the log files go into a CSV, drawn to a PNG at the end
// (memory and p99 over time). The run checks what it receives (every session logged in and
// still connected, no message lost or delivered twice, every plan and report answered) and
// exits non-zero when something is wrong; whether memory, p99 and files stayed flat is printed.
//
//   velmora-soak [--sessions 10000] [--minutes 120] [--speedup 20] [--csv soak.csv] [--png soak.png]
//
// Office rates per person and office hour: 6 one-to-one messages, a plan every 4 hours (2 a
// day), a work report every 8 hours (1 a day).

#include "bench/load/LoadKit.h"

#include "common/DateTime.h"

#include <QCommandLineParser>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <random>

using namespace load;

namespace {

// Office rates per person and office hour, multiplied by --speedup into per-second rates below.
constexpr double kMessagesPerHour = 6;
constexpr double kPlansPerHour = 0.25;
constexpr double kReportsPerHour = 0.125;
constexpr int kHeartbeatSeconds = 40;

// One CSV row. p99 stays -1 for a window with no messages. plans and reports hold running totals,
// not per-window counts.
struct Sample {
    double minutes = 0;
    long rssKb = 0;
    double cpuPercent = 0;
    long messages = 0;
    double p50 = -1, p99 = -1;
    FileSizes files;
    long plans = 0, reports = 0;
    double load = 0;
};

// The median is the 0.5 percentile from LoadKit's percentile.
double median(std::vector<double> v) {
    return percentile(std::move(v), 0.5);
}

// Median of a column over the samples in [from, to) (fractions of the run).
template <class F> double medianOf(const std::vector<Sample>& s, double from, double to, F value) {
    // Indices run from floor(from·size) to floor(to·size). For example, 20 samples with [0.25,
    // 0.5) give indices 5..9. Negative values, the -1 of empty windows, are skipped, and -1 comes
    // back when none are left.
    std::vector<double> v;
    for (size_t i = size_t(from * double(s.size())); i < size_t(to * double(s.size())); ++i)
        if (value(s[i]) >= 0) v.push_back(value(s[i]));
    return v.empty() ? -1 : median(v);
}

// Pipes a gnuplot script through standard input. It returns false when gnuplot is not on the PATH,
// does not start within 5 s, exits non-zero or leaves an empty PNG. The script plots column 2 /
// 1024 as MB on the top panel. The bottom panel shows columns 6 (p99) and 5 (p50), with 12 (load)
// on the right axis. %1 is the PNG, %2 the CSV and %3 the title.
bool drawPlot(const QString& csv, const QString& png, const QString& title) {
    const QString gnuplot = QStandardPaths::findExecutable(QStringLiteral("gnuplot"));
    if (gnuplot.isEmpty()) return false;
    const QString script =
        QStringLiteral(
            "set terminal pngcairo size 1100,700 font 'Noto Sans CJK SC,10'\n"
            "set output '%1'\n"
            "set datafile separator ','\n"
            "set multiplot layout 2,1 title '%3'\n"
            "set xlabel 'minutes'\n"
            "set ylabel 'server resident memory (MB)'\n"
            "set key bottom right\n"
            "set yrange [0:*]\n"
            "plot '%2' using 1:($2/1024) skip 1 with lines lw 2 title 'RSS'\n"
            "set ylabel 'message latency (ms)'\n"
            "set key top left\n"
            "set y2label 'load average of the machine'\n"
            "set y2tics\n"
            "set y2range [0:*]\n"
            "plot '%2' using 1:6 skip 1 with lines lw 2 title 'p99 of each window', "
            "'%2' using 1:5 skip 1 with lines title 'p50', "
            "'%2' using 1:12 skip 1 axes x1y2 with lines dt 2 lc 'gray' title 'load average (right)'\n"
            "unset multiplot\n")
            .arg(png, csv, title);
    QProcess p;
    p.start(gnuplot, {});
    if (!p.waitForStarted(5000)) return false;
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // gnuplot's error output is passed on only when it fails.
    if (p.exitCode() != 0) std::fprintf(stderr, "%s", p.readAllStandardError().constData());
    return p.exitCode() == 0 && QFileInfo(png).size() > 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Line buffering makes each sample line appear at once even when stdout is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCommandLineParser p;
    p.addOption({QStringLiteral("sessions"), QStringLiteral("sessions (and accounts)"), QStringLiteral("n"),
                 QStringLiteral("10000")});
    p.addOption({QStringLiteral("minutes"), QStringLiteral("run length after the logins"),
                 QStringLiteral("m"), QStringLiteral("120")});
    p.addOption({QStringLiteral("seconds"), QStringLiteral("run length in seconds (overrides --minutes)"),
                 QStringLiteral("s"), QStringLiteral("0")});
    p.addOption({QStringLiteral("speedup"), QStringLiteral("how many times faster than an office day"),
                 QStringLiteral("k"), QStringLiteral("20")});
    p.addOption({QStringLiteral("sample-seconds"), QStringLiteral("sampling period"), QStringLiteral("s"),
                 QStringLiteral("10")});
    p.addOption({QStringLiteral("workers"), QStringLiteral("request worker threads of the server"),
                 QStringLiteral("n"), QStringLiteral("4")});
    p.addOption({QStringLiteral("csv"), QStringLiteral("samples file"), QStringLiteral("file"),
                 QStringLiteral("soak.csv")});
    p.addOption({QStringLiteral("png"), QStringLiteral("plot file"), QStringLiteral("file"),
                 QStringLiteral("soak.png")});
    // The value of --plot-only is the plot title, and setting it skips the run entirely.
    p.addOption({QStringLiteral("plot-only"), QStringLiteral("only draw the plot of an existing --csv file"),
                 QStringLiteral("title"), QString()});
    p.addHelpOption();
    p.process(app);
    if (p.isSet(QStringLiteral("plot-only"))) {
        const bool drawn = drawPlot(p.value(QStringLiteral("csv")), p.value(QStringLiteral("png")),
                                    p.value(QStringLiteral("plot-only")));
        std::printf("%s\n", drawn ? "plot drawn" : "plot not drawn");
        return drawn ? 0 : 1;
    }
    // At least two sessions, so a random recipient can always differ from the sender.
    const int sessions = std::max(2, p.value(QStringLiteral("sessions")).toInt());
    // --seconds overrides --minutes only when it is positive.
    const double runSeconds = p.value(QStringLiteral("seconds")).toDouble() > 0
                                  ? p.value(QStringLiteral("seconds")).toDouble()
                                  : 60.0 * p.value(QStringLiteral("minutes")).toDouble();
    const double speedup = std::max(0.01, p.value(QStringLiteral("speedup")).toDouble());
    const int sampleSeconds = std::max(1, p.value(QStringLiteral("sample-seconds")).toInt());
    // For example, 10000 sessions at speedup 20 give 10000·6·20/3600 ≈ 333.3 messages/s, 13.9
    // plans/s and 6.9 reports/s.
    const double msgRate = sessions * kMessagesPerHour * speedup / 3600.0;
    const double planRate = sessions * kPlansPerHour * speedup / 3600.0;
    const double reportRate = sessions * kReportsPerHour * speedup / 3600.0;
    std::printf(
        "velmora-soak: %d sessions for %.0f s, office day sped up %.0f times: per person and office "
        "hour %.0f messages, %.3g plans, %.3g reports -> %.1f messages/s, %.2f plans/s, %.2f reports/s; "
        "heartbeat every %d s\n",
        sessions, runSeconds, speedup, kMessagesPerHour, kPlansPerHour, kReportsPerHour, msgRate, planRate,
        reportRate, kHeartbeatSeconds);
    // One descriptor per session plus 1024 to spare.
    raiseDescriptorLimit(rlim_t(sessions) + 1024);
    Checks checks;

    TestServer server;
    {
        TestServer::Options o;
        o.mode = TestServer::Mode::Process;
        o.workers = p.value(QStringLiteral("workers")).toInt();
        QString error;
        if (!server.start(makeOrg(sessions), o, &error)) {
            std::printf("server did not start: %s\n", qPrintable(error));
            return 1;
        }
    }
    // The server program's pid feeds every procStat reading of memory and CPU.
    const qint64 pid = serverPid(server.port());
    Bench b;
    b.port = server.port();

    // Per-session and run counters, touched on the I/O thread only unless atomic.
    std::vector<std::shared_ptr<Client>> clients;
    Admission admission;
    Ledger ledger;
    // Filled on the I/O thread and emptied by the sampler through a swap run on that thread.
    std::vector<double> window; // latencies of the current sample window
    std::atomic<long> delivered{0};
    std::atomic<long> plansAnswered{0}, reportsAnswered{0};
    for (int i = 0; i < sessions; ++i)
        clients.push_back(std::make_shared<Client>(b.io, i + 1));
    for (auto& c : clients) {
        // Account ids equal the clients' 1-based indices, which the office thread relies on when
        // it writes to + 1.
        c->accountId = c->index();
        c->onFrame = [&](Client& self, const Frame& f) {
            switch (f.code) {
            case skLoginResult:
                // A refused login is counted at once. A session counts as accepted only on the
                // employee record with Current = Count.
                if (!decodeRecord<TCBLoginResult>(f.record).IsLogin) admission.refused();
                break;
            case skSendEmployee: {
                const auto r = decodeRecord<TCBSendEmployee>(f.record);
                if (r.Current == r.Count) admission.accepted();
                break;
            }
            case skMsg: {
                const auto m = decodeRecord<TCBMsg>(f.record);
                // Every incoming message is acknowledged before filtering, including plan and
                // report notices, so none is left waiting on the server.
                TCBDelMsg ack{};
                ack.id = m.id;
                ack.TypeID = 1; // this one message
                self.send(encodeMessage(skDelMsg, ack));
                if (m.Title.toString() != QLatin1String("soak")) return; // a plan's or report's notice
                long seq = -1;
                qint64 ns = 0;
                // An unreadable stamp passes seq -1 to the ledger.
                if (!readStamp(m.Content.toString().toLatin1(), &seq, &ns)) seq = -1;
                // Only a first, known arrival adds a latency and counts as delivered.
                if (ledger.arrive(seq, m.id) != Ledger::Arrival::New) return;
                // The stamp holds the nowNs reading taken on the I/O thread at send time, so the
                // latency runs from send to receipt.
                window.push_back(double(nowNs() - ns) / 1e6);
                ++delivered;
                break;
            }
            case skSendOverPlan:
            case skSendPlan: {
                // The publisher's copy answers the request (the assignee gets one too).
                const auto plan = decodeRecord<TCBPlan>(f.record);
                // Only the publisher's copy with a soak-plan title counts, so each sent plan is
                // counted once even though the assignee also receives one.
                if (plan.FromID == self.accountId && plan.ToID != self.accountId &&
                    plan.Title.toString().startsWith(QLatin1String("soak-plan")))
                    ++plansAnswered;
                break;
            }
            case skLog:
                // Reports are matched by their soak-report title prefix alone.
                if (decodeRecord<TCBLogSub>(f.record).Title.toString().startsWith(
                        QLatin1String("soak-report")))
                    ++reportsAnswered;
                break;
            default:
                break;
            }
        };
    }

    // Log everyone in, a few at a time (each login checks a password hash).
    const long rssBefore = procStat(pid).rssKb;
    const double loginSeconds =
        admitAll(b, clients, admission, 16, 3600, connectAndLogin(b, admission), [](int) { return true; });
    // The number of sessions the Admission counted as logged in after admitAll.
    const int loggedIn = admission.in.load();
    std::printf("%d sessions logged in in %.1f s; server resident %ld KB -> %ld KB; load %.2f\n", loggedIn,
                loginSeconds, rssBefore, procStat(pid).rssKb, loadAverage());
    // Missing logins fail the run but it goes on. It stops only when nobody got in.
    if (loggedIn < sessions)
        checks.fail(QStringLiteral("%1 of %2 sessions refused or not logged in")
                        .arg(sessions - loggedIn)
                        .arg(sessions));
    if (loggedIn == 0) return checks.report("velmora-soak");

    // The office: one thread paces heartbeats, messages, plans and reports; each is handed to
    // the I/O thread. Senders and recipients are picked at random (fixed seed).
    std::atomic<bool> running{true};
    std::atomic<long> messagesSent{0}, plansSent{0}, reportsSent{0};
    std::thread office([&] {
        // A fixed seed makes the sender and recipient picks repeat from run to run.
        std::mt19937 rng(20261213);
        std::uniform_int_distribution<int> pick(0, sessions - 1);
        const auto start = Clock::now();
        long beats = 0, msgs = 0, plans = 0, reports = 0;
        while (running) {
            const double s = msSince(start) / 1000.0;
            bool idle = true;
            // The heartbeat target is s·sessions/40, sent round-robin, so each client beats once
            // per 40 s. For example, 10000 sessions give 250 beats/s.
            if (beats < long(s * sessions / kHeartbeatSeconds)) {
                auto c = clients[size_t(beats++ % sessions)];
                b.onIo([c] { c->send(encodeMessage(skOnlineCheck, TCBOnLineCheck{})); });
                idle = false;
            }
            // Each kind sends at most one item per loop pass. It catches up while the count is
            // behind s·rate; at s = 2 and 333.3/s the target is 666.
            if (msgs < long(s * msgRate)) {
                const int from = pick(rng);
                int to = pick(rng);
                // A self-pick moves to the next session, wrapping at the end.
                if (to == from) to = (to + 1) % sessions;
                const long seq = msgs++;
                auto c = clients[size_t(from)];
                // The stamp is taken inside the I/O task, so time spent waiting in the hand-off is
                // not counted as latency.
                b.onIo([c, to, seq, &messagesSent] {
                    TCBMsg m{};
                    m.TypeID = 1;
                    m.toObj = to + 1;
                    m.Title.assign(QStringLiteral("soak"));
                    m.Content.assign(QString::fromLatin1(stamp(seq, nowNs())));
                    c->send(encodeMessage(skSendMsg, m));
                    ++messagesSent;
                });
                idle = false;
            }
            if (plans < long(s * planRate)) {
                const int from = pick(rng);
                int to = pick(rng);
                if (to == from) to = (to + 1) % sessions;
                TCBPlan plan{};
                plan.ToID = to + 1;
                plan.ToName.assign(login(to + 1));
                plan.Title.assign(QStringLiteral("soak-plan %1").arg(plans++));
                plan.PlanText.assign(QStringLiteral("本周完成的工作"));
                const QDateTime now = QDateTime::currentDateTime();
                plan.BeginDate = toDayCount(now);
                plan.PlanDate = toDayCount(now.addDays(7));
                plan.TheDay = 7;
                plan.Process = 7;
                auto c = clients[size_t(from)];
                // The plan is encoded on the office thread, and only the send runs on the I/O
                // thread.
                b.onIo([c, bytes = encodeMessage(skSendPlan, plan), &plansSent] {
                    c->send(bytes);
                    ++plansSent;
                });
                idle = false;
            }
            if (reports < long(s * reportRate)) {
                TCBLog r{};
                r.Title.assign(QStringLiteral("soak-report %1").arg(reports++));
                setLongText(r.Content, r.Length, QStringLiteral("今天的工作：整理资料，回复同事的消息。"));
                r.LogDate = toDayCount(QDateTime(QDate::currentDate(), QTime(0, 0)));
                r.TypeID = 1;
                auto c = clients[size_t(pick(rng))];
                b.onIo([c, bytes = encodeMessage(skLog, r), &reportsSent] {
                    c->send(bytes);
                    ++reportsSent;
                });
                idle = false;
            }
            // The thread sleeps only when nothing was due this pass.
            if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // Sampling.
    std::vector<Sample> samples;
    QFile csv(p.value(QStringLiteral("csv")));
    // The office thread is stopped and joined before returning, because destroying a joinable
    // std::thread terminates the program.
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        checks.fail(QStringLiteral("cannot write %1").arg(csv.fileName()));
        running = false;
        office.join();
        return checks.report("velmora-soak");
    }
    csv.write(
        "minutes,rss_kb,cpu_percent,messages,p50_ms,p99_ms,database_bytes,wal_bytes,log_bytes,plans,reports,"
        "load\n");
    const auto runStart = Clock::now();
    ProcStat last = procStat(pid);
    auto lastAt = Clock::now();
    for (;;) {
        // Sample k is due at k·sampleSeconds. The loop ends once the next due time passes the run
        // length plus 1 ms; 120 min at 10 s gives 720 samples.
        const double due = sampleSeconds * 1000.0 * double(samples.size() + 1);
        if (due > runSeconds * 1000.0 + 1) break;
        while (msSince(runStart) < due)
            QThread::msleep(20);
        Sample s;
        s.minutes = msSince(runStart) / 60000.0;
        std::vector<double> lat;
        // The swap runs on the I/O thread, so the window is never touched from two threads at
        // once.
        b.onIoAndWait([&] { lat.swap(window); });
        const ProcStat now = procStat(pid);
        const auto nowAt = Clock::now();
        s.rssKb = now.rssKb;
        // CPU is measured over the real time since the previous reading. The first interval starts
        // at the reading taken just before the loop.
        s.cpuPercent = 100.0 * (now.cpuSeconds - last.cpuSeconds) / (msSince(lastAt) / 1000.0);
        last = now;
        lastAt = nowAt;
        s.messages = long(lat.size());
        s.p50 = percentile(lat, 0.5);
        // An empty window writes -1.00 for p99, which medianOf and the flatness checks skip.
        s.p99 = lat.empty() ? -1 : percentile(lat, 0.99);
        // Sizes of the database, its write-ahead log and the log files under the server's data
        // directory.
        s.files = fileSizes(server.dataDir());
        s.plans = plansAnswered.load();
        s.reports = reportsAnswered.load();
        s.load = loadAverage();
        samples.push_back(s);
        const QString line = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12\n")
                                 .arg(s.minutes, 0, 'f', 2)
                                 .arg(s.rssKb)
                                 .arg(s.cpuPercent, 0, 'f', 1)
                                 .arg(s.messages)
                                 .arg(s.p50, 0, 'f', 2)
                                 .arg(s.p99, 0, 'f', 2)
                                 .arg(s.files.database)
                                 .arg(s.files.wal)
                                 .arg(s.files.logs)
                                 .arg(s.plans)
                                 .arg(s.reports)
                                 .arg(s.load, 0, 'f', 2);
        csv.write(line.toUtf8());
        // Each line is flushed, so the CSV is complete up to the last sample even if the run is
        // cut short.
        csv.flush();
        std::printf("%s", qPrintable(line));
    }
    // The office thread stops first, so nothing new is sent while the checks wait.
    running = false;
    office.join();
    csv.close();

    // Let the last messages arrive, then check.
    waitUntil([&] { return delivered.load() >= messagesSent.load(); }, 60000);
    waitUntil(
        [&] {
            return plansAnswered.load() >= plansSent.load() && reportsAnswered.load() >= reportsSent.load();
        },
        30000);
    // A last pause lets late duplicates reach the ledger before it is checked.
    QThread::msleep(500);
    int closed = 0;
    // The ledger and the clients' closed flags are read on the I/O thread, which owns them.
    b.onIoAndWait([&] {
        ledger.checkInto(checks, QStringLiteral("one-to-one messages"), messagesSent.load());
        for (auto& c : clients)
            closed += c->closed ? 1 : 0;
    });
    if (closed) checks.fail(QStringLiteral("%1 sessions were closed by the server").arg(closed));
    if (plansAnswered.load() < plansSent.load())
        checks.fail(QStringLiteral("%1 of %2 plans not answered")
                        .arg(plansSent.load() - plansAnswered.load())
                        .arg(plansSent.load()));
    if (reportsAnswered.load() < reportsSent.load())
        checks.fail(QStringLiteral("%1 of %2 reports not answered")
                        .arg(reportsSent.load() - reportsAnswered.load())
                        .arg(reportsSent.load()));
    // Fails when no window measured any message, since the latency figures would then be empty.
    long timed = 0;
    for (const Sample& s : samples)
        timed += s.messages;
    if (samples.empty() || timed == 0)
        checks.fail(QStringLiteral("no samples with messages: figures missing"));
    std::printf("sent %ld messages (%ld delivered), %ld plans, %ld reports over %.1f min; %zu samples\n",
                messagesSent.load(), delivered.load(), plansSent.load(), reportsSent.load(),
                msSince(runStart) / 60000.0, samples.size());

    // Flat or not: the second quarter against the last one (the first quarter warms up).
    if (samples.size() >= 8) {
        // The second quarter is compared with the last one; the first quarter is left out as
        // warm-up.
        const double rss2 = medianOf(samples, 0.25, 0.5, [](const Sample& s) { return double(s.rssKb); });
        const double rss4 = medianOf(samples, 0.75, 1.0, [](const Sample& s) { return double(s.rssKb); });
        const double p2 = medianOf(samples, 0.25, 0.5, [](const Sample& s) { return s.p99; });
        const double p4 = medianOf(samples, 0.75, 1.0, [](const Sample& s) { return s.p99; });
        long walFirst = 0, walLast = 0;
        // walFirst is the largest write-ahead log size in the first half, and walLast the largest
        // in the second half.
        for (size_t i = 0; i < samples.size(); ++i)
            (i < samples.size() / 2 ? walFirst : walLast) =
                std::max(i < samples.size() / 2 ? walFirst : walLast, long(samples[i].files.wal));
        // The reference points are a at one quarter, m at the half and z at the end.
        const Sample& a = samples[samples.size() / 4];
        const Sample& m = samples[samples.size() / 2];
        const Sample& z = samples.back();
        // The database grows with the plans and reports kept (messages are deleted once
        // acknowledged): bytes per kept item in the second quarter and in the second half.
        auto perItem = [](const Sample& x, const Sample& y) {
            // Database growth per plan or report answered between two samples. It is -1 when none
            // were answered in that span.
            const long items = (y.plans + y.reports) - (x.plans + x.reports);
            return items > 0 ? double(y.files.database - x.files.database) / double(items) : -1.0;
        };
        const double dbEarly = perItem(a, m), dbLate = perItem(m, z);
        // Log-file growth is in bytes per minute. 1e-9 keeps the division defined when two samples
        // share a time.
        const double logEarly = (m.files.logs - a.files.logs) / std::max(1e-9, m.minutes - a.minutes);
        const double logLate = (z.files.logs - m.files.logs) / std::max(1e-9, z.minutes - m.minutes);
        // For example, 200 MB in the second quarter allows up to 225 MB in the last.
        const bool memFlat = rss4 <= rss2 * 1.10 + 5 * 1024;
        // For example, a 10 ms p99 allows up to 16 ms.
        const bool p99Flat = p4 <= p2 * 1.5 + 1.0;
        // The second half may reach twice the first half's peak, or 64 MiB if that is larger.
        const bool walBounded = walLast <= std::max(2 * walFirst, 64L << 20);
        // An unknown per-item figure (-1) counts as bounded.
        const bool dbBounded = dbLate < 0 || dbEarly < 0 || dbLate <= dbEarly * 1.5 + 512;
        const bool logBounded = logLate <= logEarly * 1.5 + 4096;
        // These verdicts are only printed; they never fail the checks.
        std::printf("memory: median RSS %.1f MB in the second quarter, %.1f MB in the last: %s (flat: last ≤ "
                    "second × 1.10 + 5 MB)\n",
                    rss2 / 1024, rss4 / 1024, memFlat ? "flat" : "GROWING");
        std::printf(
            "p99: median of the windows' p99 %.2f ms in the second quarter, %.2f ms in the last: %s (flat: "
            "last ≤ second × 1.5 + 1 ms)\n",
            p2, p4, p99Flat ? "flat" : "GROWING");
        std::printf("write-ahead log: at most %.1f MB in the first half, %.1f MB in the second: %s\n",
                    walFirst / 1048576.0, walLast / 1048576.0, walBounded ? "bounded" : "GROWING");
        std::printf("database: %.1f MB at the end, %.0f bytes per kept plan or report early, %.0f late: %s\n",
                    z.files.database / 1048576.0, dbEarly, dbLate, dbBounded ? "bounded" : "GROWING faster");
        std::printf("log files: %.1f MB at the end, %.0f bytes a minute early, %.0f late: %s\n",
                    z.files.logs / 1048576.0, logEarly, logLate, logBounded ? "bounded" : "GROWING faster");
    } else {
        std::printf("run too short to judge flatness (%zu samples, 8 needed)\n", samples.size());
    }

    const QString png = p.value(QStringLiteral("png"));
    // A plot that is not drawn fails the checks even when every other check passed.
    if (drawPlot(csv.fileName(), png,
                 QStringLiteral("velmora-soak: %1 sessions, office day × %2, %3 min")
                     .arg(sessions)
                     .arg(speedup)
                     .arg(msSince(runStart) / 60000.0, 0, 'f', 1)))
        std::printf("plot: %s\n", qPrintable(png));
    else
        checks.fail(QStringLiteral("the plot %1 was not drawn (gnuplot missing or failed)").arg(png));
    // The exit code comes from the checks collected over the whole run.
    return checks.report("velmora-soak");
}
