// Plan trees on the GUI thread: a user with N plans assigned and N published logs in (the login
// lists arrive one record at a time), then single plans are pushed and refiled. Prints the GUI
// time; asserts nothing.
//   bench_plan_trees [--plans N] [--pushes P]

#include "client/core/ClientSettings.h"
#include "client/core/SecretStore.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/organisation/DepartmentTab.h"
#include "client/ui/plans/PlansArea.h"
#include "common/DateTime.h"
#include "common/Values.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Builds plan i with id i + 1, so ids start at 1. Assignee names cycle over forty users and begin
// dates spread over the last 30 days. The plan date is five days after the begin date. Only a
// PlanDone plan gets an EndDate (four days after begin), and only one done plan in three gets
// Quality 2. For example, i = 33 with PlanDone begins 3 days ago, is due in 2 days, ended
// yesterday and has Quality 2.
TCBPlan planNo(int i, int status) {
    TCBPlan p{};
    p.id = i + 1;
    p.FromID = 2;
    p.ToID = 1;
    p.ToName = QStringLiteral("user%1").arg(i % 40);
    p.Title = QStringLiteral("第%1项工作：整理资料并提交汇总").arg(i + 1);
    p.Status = status;
    const QDateTime begin = QDateTime::currentDateTime().addDays(-(i % 30));
    p.BeginDate = toDayCount(begin);
    p.PlanDate = toDayCount(begin.addDays(5));
    p.EndDate = status == PlanDone ? toDayCount(begin.addDays(4)) : 0;
    p.Quality = status == PlanDone && i % 3 == 0 ? 2 : 0;
    return p;
}

// Returns the integer after the first occurrence of name. Falls back when the flag is absent or is
// the last argument; a non-numeric value gives 0 through toInt.
int argValue(const QStringList& args, const QString& name, int fallback) {
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, because the platform is chosen in its constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int n = argValue(args, QStringLiteral("--plans"), 2000);
    const int pushes = argValue(args, QStringLiteral("--pushes"), 200);

    QTemporaryDir dir;
    MemorySecretStore secrets(true);
    ClientSettings settings(dir.filePath(QStringLiteral("client.ini")), &secrets);
    settings.load();
    settings.Hint = false; // alerts are the alert queue's cost, not the trees'
    OrganisationModel org;
    ClientSession session(&settings, &org);
    ui::DepartmentTab departments(&org, &session);
    ui::PlansArea area(&settings, &org, &session, &departments);
    area.myWorkPage()->show();
    area.publishedTree()->show();
    emit session.loggedIn();

    QElapsedTimer t;
    t.start();
    // Assigned plans take ids 1..n and published ones n+1..2n, so the two lists never share an id.
    // Statuses cycle through i % 4.
    for (int i = 0; i < n; ++i)
        emit session.myPlanReceived(planNo(i, i % 4));
    for (int i = 0; i < n; ++i)
        emit session.publishedPlanReceived(planNo(n + i, i % 4));
    // Queued work is drained inside the timed span, so it counts toward the fill time.
    QApplication::processEvents();
    const double fillMs = double(t.nsecsElapsed()) / 1e6;

    t.restart();
    for (int k = 0; k < pushes; ++k) {
        // Refiles plans already on the assigned list: index (k*7) % n stays below n, and the
        // status alternates between PlanProcessing and PlanDone. For example, k = 3 with n = 2000
        // gives index 21 (id 22) as PlanDone.
        TCBPlan p = planNo((k * 7) % n, (k % 2) ? PlanDone : PlanProcessing);
        emit session.planUpdated(p);
    }
    QApplication::processEvents();
    // qMax keeps the mean defined when --pushes is 0.
    const double pushMs = double(t.nsecsElapsed()) / 1e6 / double(qMax(1, pushes));

    std::printf("plan trees, offscreen, one thread\n");
    std::printf("  login: %d assigned + %d published plans filed   %8.1f ms\n", n, n, fillMs);
    std::printf("  one pushed plan refiled (mean of %d)             %8.3f ms\n", pushes, pushMs);
    // Each tree's node count is the children of its Pending root plus those of its Done root.
    std::printf("  nodes: my work %d, published %d\n",
                area.groupRoot(plans::PlanTree::MyWork, plans::PlanGroup::Pending)->childCount() +
                    area.groupRoot(plans::PlanTree::MyWork, plans::PlanGroup::Done)->childCount(),
                area.groupRoot(plans::PlanTree::Published, plans::PlanGroup::Pending)->childCount() +
                    area.groupRoot(plans::PlanTree::Published, plans::PlanGroup::Done)->childCount());
    return 0;
}
