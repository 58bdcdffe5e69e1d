// The plan list on the client with a long answer: one logged-in level-3 client on an embedded
// server (Pacing 0) over N seeded plans (default 10,000). For each run:
//   - answer:  from sending skQueryPlan to the record with Current = Count handled by the client;
//   - shown:   from that last record to the result window shown and painted;
//   - sort:    one header click's worth of sorting (model sort and the view's relayout) by a date
//              column, a number column and a text column;
//   - export:  the whole list written to an .xlsx file;
//   - print:   the whole list printed to a PDF file.
//   bench_result_list [--rows N] [--repeat R] [--pace-ms MS]
// Prints one table; nothing is asserted.

#include "client/core/ClientSettings.h"
#include "client/core/SecretStore.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/output/XlsxExport.h"
#include "client/core/queries/PlanQueries.h"
#include "client/core/queries/QueryTables.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/output/ListPrint.h"
#include "client/ui/queries/PlanListWindow.h"
#include "tests/client/ui/PlanSeed.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}
double best(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int rows = 10000;
    int repeat = 5;
    TestServer::Options options; // Pacing 0; --pace-ms 30 is a default install
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toInt();
        if (args[i] == QLatin1String("--repeat")) repeat = args[i + 1].toInt();
        if (args[i] == QLatin1String("--pace-ms")) options.paceMs = args[i + 1].toInt();
    }

    TestServer server;
    QString error;
    if (!server.start(planseed::organisation(), options, &error) ||
        !planseed::seedPlans(server.database(), rows, &error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    {
        QSettings ini(dir.filePath(QStringLiteral("client.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Login/HostName"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Login/ServerPort"), QString::number(server.port()));
    }
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    MemorySecretStore secrets(true);
    ClientSettings settings(dir.filePath(QStringLiteral("client.ini")), &secrets);
    settings.load();
    settings.DontAutoConnect = true;
    OrganisationModel org;
    ClientSession session(&settings, &org);
    bool online = false;
    QObject::connect(&session, &ClientSession::loggedIn, [&] { online = true; });
    session.login(QStringLiteral("boss"), planseed::kPassword);
    if (!waitFor([&] { return online; }, 30000)) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    // The client's own share of the answer: the time spent adding the rows (handlers run in the
    // order they were connected, so these two bracket the collector's).
    QElapsedTimer inHandler;
    qint64 handlingNs = 0;
    QObject::connect(&session, &ClientSession::planQueryRow, [&] { inHandler.start(); });
    PlanQueries queries(&session);
    QObject::connect(&session, &ClientSession::planQueryRow, [&] { handlingNs += inHandler.nsecsElapsed(); });

    std::map<QString, std::vector<double>> ms;
    for (int run = 0; run < repeat; ++run) {
        QElapsedTimer clock;
        bool finished = false;
        qint64 lastRecordNs = 0;
        QObject::connect(queries.plans(), &QueryCollector::finished, &app, [&] {
            lastRecordNs = clock.nsecsElapsed();
            finished = true;
        });
        handlingNs = 0;
        clock.start();
        queries.queryPlans(PlanCriteria{});
        if (!waitFor([&] { return finished; }, 120000)) {
            std::fprintf(stderr, "the answer did not finish\n");
            return 1;
        }
        QObject::disconnect(queries.plans(), nullptr, &app, nullptr);
        ms[QStringLiteral("answer")].push_back(lastRecordNs / 1e6);
        ms[QStringLiteral("rows added (client's share of the answer)")].push_back(handlingNs / 1e6);

        // From the last record to the window on the screen.
        QElapsedTimer shown;
        shown.start();
        auto* window = new PlanListWindow(queries.plans()->takeResult());
        window->showMaximized();
        window->repaint();
        QCoreApplication::processEvents();
        ms[QStringLiteral("shown")].push_back(shown.nsecsElapsed() / 1e6);
        if (window->table()->rowCount() != rows)
            std::fprintf(stderr, "rows: %d\n", window->table()->rowCount());

        auto* view = window->findChild<QTableView*>(QStringLiteral("LVUsers"));
        const std::pair<const char*, int> sorts[] = {{"sort by date (计划时间)", queries::PlanPlanDate},
                                                     {"sort by number (进度)", queries::PlanProcess},
                                                     {"sort by text (标题)", queries::PlanTitle}};
        for (const auto& [name, column] : sorts) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                QElapsedTimer t;
                t.start();
                view->sortByColumn(column, order);
                view->viewport()->repaint();
                ms[QString::fromUtf8(name)].push_back(t.nsecsElapsed() / 1e6);
            }
        }
        {
            QElapsedTimer t;
            t.start();
            const QString err = xlsx::exportModelToXlsx(*window->table(), QStringLiteral("工作报表"),
                                                        dir.filePath(QStringLiteral("list.xlsx")));
            ms[QStringLiteral("export .xlsx")].push_back(t.nsecsElapsed() / 1e6);
            if (!err.isEmpty()) std::fprintf(stderr, "export: %s\n", qPrintable(err));
        }
        if (run == 0) { // printing is slow enough to be measured once
            QElapsedTimer t;
            t.start();
            ui::printModelToPdf(*window->table(), QStringLiteral("工作报表"),
                                dir.filePath(QStringLiteral("list.pdf")));
            ms[QStringLiteral("print to PDF")].push_back(t.nsecsElapsed() / 1e6);
        }
        delete window;
    }

    std::printf("| step | rows | runs | best ms | median ms |\n|---|---|---|---|---|\n");
    for (const char* key :
         {"answer", "rows added (client's share of the answer)", "shown", "sort by date (计划时间)",
          "sort by number (进度)", "sort by text (标题)", "export .xlsx", "print to PDF"}) {
        const auto& v = ms[QString::fromUtf8(key)];
        std::printf("| %s | %d | %zu | %.1f | %.1f |\n", key, rows, v.size(), best(v), median(v));
    }
    session.logout();
    return 0;
}
