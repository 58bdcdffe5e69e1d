// Plans through the whole cycle against the real server, with three real clients on their main
// windows: alice (a level-1 manager of 技术部) assigns, bob (an employee) works and completes,
// alice checks and grades, boss (the top level) grades as a covering leader, a follow-up chains
// from a graded plan and is deleted. After each step the three trees are looked at; actions the
// server refuses leave the plan as it was.

#include "ClientFixture.h"
#include "Parts.h"

#include "client/core/alerts/AlertQueue.h"
#include "client/core/plans/PlanNodes.h"
#include "client/ui/common/ItemOpeners.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/organisation/DepartmentTab.h"
#include "client/ui/output/ListExport.h"
#include "client/ui/plans/PlanAssignDialog.h"
#include "client/ui/plans/PlanEditor.h"
#include "client/ui/plans/PlansArea.h"
#include "common/Values.h"
#include "tests/support/TestServer.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

using plans::PlanGroup;
using plans::PlanTree;

namespace {

constexpr int BossId = 1;
constexpr int AliceId = 4;
constexpr int BobId = 5;
constexpr int CarolId = 6;

struct User {
    User(quint16 port, const QString& login, const QString& password)
        : f(true, QStringLiteral("127.0.0.1"), int(port)) {
        w = std::make_unique<MainWindow>(f.settings.get(), &f.org, f.session.get());
        w->show();
        plans = w->findChild<ui::PlansArea*>(QStringLiteral("PlansArea"));
        QSignalSpy in(f.session.get(), &ClientSession::loggedIn);
        f.session->login(login, password);
        online = in.wait(20000);
    }
    ClientFixture f;
    std::unique_ptr<MainWindow> w;
    ui::PlansArea* plans = nullptr;
    bool online = false;

    QTreeWidgetItem* node(PlanTree tree, int id) const { return plans->planNode(tree, id); }
    QTreeWidgetItem* root(PlanTree tree, PlanGroup group) const { return plans->groupRoot(tree, group); }
    // The plan's node is under `group` of `tree` with `image`.
    bool filed(PlanTree tree, int id, PlanGroup group, int image) const {
        QTreeWidgetItem* n = node(tree, id);
        return n && n->parent() == root(tree, group) && n->data(0, ui::ImageRole).toInt() == image;
    }
    ui::PlanEditor* open(int id) {
        plans->requestPlan(id);
        if (!QTest::qWaitFor([&] { return plans->editor(id) != nullptr; }, 10000)) return nullptr;
        return plans->editor(id);
    }
};

// Every message box of every client, answered with `answer`.
struct Boxes {
    Boxes() {
        ui::setMessageHook([this](const ui::ShownMessage& m) {
            shown << m.text;
            return answer;
        });
    }
    ~Boxes() { ui::setMessageHook({}); }
    QStringList shown;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

int storedInt(TestServer& server, int id, const char* column) {
    for (int v = -1; v <= 20; ++v)
        if (server.countRows(QStringLiteral("TPlan"),
                             QStringLiteral("ID=%1 and %2=%3").arg(id).arg(QLatin1String(column)).arg(v)) ==
            1)
            return v;
    return -100;
}

void screenshot(QWidget* w, const QString& name) {
    const QByteArray dir = qgetenv("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    w->raise();
    QTest::qWait(50);
    w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
}

// Every control a person can reach is named for the screen reader.
QStringList unnamedControls(QWidget* window) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
             qobject_cast<QAbstractSlider*>(w)) &&
            !qobject_cast<QScrollBar*>(w) && w->accessibleName().isEmpty() &&
            !w->objectName().startsWith(QLatin1String("qt_")))
            out << w->objectName() + QLatin1Char('/') + QLatin1String(w->metaObject()->className());
    return out;
}

template <class T> T* in(QWidget* w, const char* name) {
    return part<T>(w, name);
}

} // namespace

class TestPlansWithServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::PlanAssignDialog::setPaceMs(0); }
    void wholeCycle();
};

void TestPlansWithServer::wholeCycle() {
    TestServer server;
    QString error;
    QVERIFY2(server.start(TestOrg::standard(), &error), qPrintable(error));
    User alice(server.port(), QStringLiteral("alice"), QStringLiteral("alice-pw"));
    User bob(server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    User boss(server.port(), QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(alice.online && bob.online && boss.online);
    QVERIFY(alice.plans && bob.plans && boss.plans);
    Boxes boxes;
    QSignalSpy bobAlerts(bob.plans, &ui::PlansArea::planAlert);

    // The employee never sees "部门工作"; the leaders do.
    QVERIFY(!bob.w->isTabShown(part<QTreeWidget>(bob.w.get(), "MMySendTV")));
    QVERIFY(alice.w->isTabShown(part<QTreeWidget>(alice.w.get(), "MMySendTV")));

    // An employee's "工作提交" starts with himself as the assignee.
    {
        ui::PlanAssignDialog own(&bob.f.org, bob.f.session.get(), bob.w->files());
        QCOMPARE(own.assignees(), QList<int>{BobId});
        QCOMPARE(in<QLineEdit>(&own, "EdUsers")->text(), QStringLiteral("鲍勃"));
    }

    // ---- assign: no assignee is refused and the dialog stays open with what was typed.
    {
        ui::PlanAssignDialog dialog(&alice.f.org, alice.f.session.get(), alice.w->files());
        QVERIFY(dialog.assignees().isEmpty()); // a leader starts with nobody chosen
        in<QLineEdit>(&dialog, "EdTitle")->setText(QStringLiteral("整理机房"));
        dialog.show();
        dialog.sendPlan();
        QCOMPARE(boxes.shown.value(boxes.shown.size() - 1), QStringLiteral("接收者不能为空!"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(in<QLineEdit>(&dialog, "EdTitle")->text(), QStringLiteral("整理机房"));
        QVERIFY(dialog.sent().isEmpty());
    }
    QCOMPARE(server.countRows(QStringLiteral("TPlan")), 0);

    // ---- assign to two colleagues: one copy each.
    {
        ui::PlanAssignDialog dialog(&alice.f.org, alice.f.session.get(), alice.w->files());
        dialog.setAssignees({BobId, CarolId});
        in<QLineEdit>(&dialog, "EdTitle")->setText(QStringLiteral("整理机房"));
        in<QPlainTextEdit>(&dialog, "MemoPlan")->setPlainText(QStringLiteral("周五前清点设备"));
        in<QComboBox>(&dialog, "CbPriority")->setCurrentIndex(PriorityUrgent);
        dialog.show();
        screenshot(&dialog, QStringLiteral("client-plan-assign.png"));
        QCOMPARE(unnamedControls(&dialog).join(QLatin1Char(' ')), QString());
        QSignalSpy done(&dialog, &QDialog::accepted);
        dialog.sendPlan();
        QVERIFY(done.wait(5000));
        QCOMPARE(dialog.sent().size(), 2);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.countRows(QStringLiteral("TPlan")), 2, 10000);
    QCOMPARE(server.countRows(QStringLiteral("TPlan"), QStringLiteral("ToID=5 and FromID=4 and priority=1")),
             1);
    QCOMPARE(server.countRows(QStringLiteral("TPlan"), QStringLiteral("ToID=6 and FromID=4")), 1);
    const int plan = server.countRows(QStringLiteral("TPlan"), QStringLiteral("ID=1 and ToID=5")) ? 1 : 2;

    // Seen by all three: bob's "待办工作" with a new-work alert, alice's published pending, and
    // under bob in the department trees of alice (his manager) and boss (the top level).
    QTRY_VERIFY_WITH_TIMEOUT(bob.filed(PlanTree::MyWork, plan, PlanGroup::Pending, plans::ImagePending),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(alice.filed(PlanTree::Published, plan, PlanGroup::Pending, plans::ImagePending),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(boss.node(PlanTree::Department, plan) != nullptr, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(alice.node(PlanTree::Department, plan) != nullptr, 10000);
    QCOMPARE(boss.node(PlanTree::Department, plan)->parent(),
             boss.w->findChild<ui::DepartmentTab*>()->accountNode(BobId));
    QVERIFY(bob.node(PlanTree::MyWork, plan)->text(0).startsWith(QStringLiteral("整理机房(")));
    QVERIFY(bob.node(PlanTree::MyWork, plan)->text(0).endsWith(QStringLiteral("未处理")));
    QVERIFY(alice.node(PlanTree::Published, plan)->text(0).startsWith(QStringLiteral("(bob)整理机房(")));
    QTRY_VERIFY_WITH_TIMEOUT(!bobAlerts.isEmpty(), 5000);
    QCOMPARE(bobAlerts.last().at(0).value<plans::PlanAlert>().title, QStringLiteral("你有一个新的工作安排"));
    // ...queued for the alert pop-ups, and a click on it opens the plan.
    {
        bool queued = false;
        for (const Alert& a : bob.w->alerts()->waitingAlerts())
            queued = queued || (a.planId == plan && a.title == QStringLiteral("你有一个新的工作安排"));
        QVERIFY(queued);
    }
    QCOMPARE(alice.node(PlanTree::Published, plan)->foreground(0).color(), QColor(255, 0, 0));

    // ---- refused: bob may not delete or grade alice's plan; nothing changes.
    {
        TCBPlan rec{};
        rec.id = plan;
        QVERIFY(bob.f.session->send<skDelPlan>(rec));
        rec.TypeID = PlanUpdateAssess;
        rec.Status = KeepValue;
        rec.Quality = 6;
        QVERIFY(bob.f.session->send<skUpdatePlan>(rec));
        QTest::qWait(500);
        QCOMPARE(server.countRows(QStringLiteral("TPlan"), QStringLiteral("ID=%1 and Quality=0").arg(plan)),
                 1);
        QVERIFY(bob.node(PlanTree::MyWork, plan));
    }

    // ---- progress: bob opens the plan, types, reports "正在处理".
    ui::PlanEditor* bobEditor = bob.open(plan);
    QVERIFY(bobEditor);
    QVERIFY(in<QComboBox>(bobEditor, "CbStatus")->isEnabled());
    QVERIFY(!in<QComboBox>(bobEditor, "CbQuality")->isEnabled());
    QVERIFY(!in<QPushButton>(bobEditor, "BtnDelete")->isVisible());
    // "Excel" writes the plan to the file picked, read back as a spreadsheet program reads it.
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("任务.xlsx"));
        QString opened;
        ui::setExportPathHook([&](const QString&) { return path; });
        ui::setOpenFileHook([&](const QString& p) { opened = p; });
        QVERIFY(in<QPushButton>(bobEditor, "BtnExcel")->isEnabled());
        QVERIFY(bobEditor->exportToExcel());
        ui::setExportPathHook({});
        ui::setOpenFileHook({});
        QCOMPARE(opened, path);
        QProcess reader;
        reader.start(QStringLiteral("python3"), {qEnvironmentVariable("VELMORA_SOURCE_DIR") +
                                                     QStringLiteral("/tests/support/read_xlsx.py"),
                                                 path});
        QVERIFY(reader.waitForFinished(30000) && reader.exitCode() == 0);
        const QJsonObject cells = QJsonDocument::fromJson(reader.readAllStandardOutput())
                                      .object()[QStringLiteral("cells")]
                                      .toObject();
        const auto cell = [&](const char* at) {
            return cells[QString::fromLatin1(at)].toObject()[QStringLiteral("value")].toString();
        };
        // The rows of the plan's sheet, from row 2 on, with no row of captions above them.
        QCOMPARE(cell("B1"), QStringLiteral("工作任务!"));
        QCOMPARE(cell("A2"), QStringLiteral("发布者"));
        QVERIFY(cells[QStringLiteral("A2")].toObject()[QStringLiteral("bold")].toBool());
        QCOMPARE(cell("A3"), QStringLiteral("任务对像"));
        QCOMPARE(cell("A4"), QStringLiteral("标题"));
        QCOMPARE(cell("B4"), QStringLiteral("整理机房"));
        QCOMPARE(cell("A9"), QStringLiteral("领导意见"));
        QVERIFY2(cell("A10").startsWith(QStringLiteral("开始时间 ")), qPrintable(cell("A10")));
        QVERIFY2(cell("B11").startsWith(QStringLiteral("限办天数 ")), qPrintable(cell("B11")));
        QVERIFY2(cell("A12").startsWith(QStringLiteral("优先级 ")), qPrintable(cell("A12")));
        QVERIFY2(cell("A14").startsWith(QStringLiteral("领导评分 ")), qPrintable(cell("A14")));
        QVERIFY(!cells.contains(QStringLiteral("A15")));
    }
    in<QPlainTextEdit>(bobEditor, "MemoDo")->setPlainText(QStringLiteral("已清点一半"));
    // Typing what was done starts the work.
    QCOMPARE(in<QComboBox>(bobEditor, "CbStatus")->currentIndex(), int(PlanProcessing));

    // Meanwhile alice has the plan open and types a check; bob's report reaches her while it is
    // open: she is told, and her text stays.
    ui::PlanEditor* aliceEditor = alice.open(plan);
    QVERIFY(aliceEditor);
    QCOMPARE(in<QPushButton>(aliceEditor, "BtnOK")->text(), QStringLiteral("检查"));
    QVERIFY(in<QPushButton>(aliceEditor, "BtnDelete")->isVisible());
    in<QPlainTextEdit>(aliceEditor, "MemoCheck")->setPlainText(QStringLiteral("注意安全"));
    screenshot(bobEditor, QStringLiteral("client-plan-editor-assignee.png"));
    QCOMPARE(unnamedControls(bobEditor).join(QLatin1Char(' ')), QString());

    QPointer<ui::PlanEditor> bobGuard(bobEditor);
    bobEditor->sendPlan();
    QTRY_VERIFY_WITH_TIMEOUT(bobGuard.isNull(), 5000); // closed once sent
    QVERIFY(bob.node(PlanTree::MyWork, plan)->text(0).endsWith(QStringLiteral("正处理")));
    QTRY_COMPARE_WITH_TIMEOUT(storedInt(server, plan, "Status"), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        alice.node(PlanTree::Published, plan)->text(0).endsWith(QStringLiteral("正处理")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!aliceEditor->changeBarText().isEmpty(), 10000);
    QCOMPARE(in<QPlainTextEdit>(aliceEditor, "MemoCheck")->toPlainText(), QStringLiteral("注意安全"));
    screenshot(aliceEditor, QStringLiteral("client-plan-editor-publisher.png"));

    // ---- check: alice sends her check (TypeID 4); status and quality stay.
    QPointer<ui::PlanEditor> aliceGuard(aliceEditor);
    aliceEditor->sendPlan();
    QTRY_VERIFY_WITH_TIMEOUT(aliceGuard.isNull(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(
        server.countRows(QStringLiteral("TPlan"), QStringLiteral("ID=%1 and CheckText='注意安全'").arg(plan)),
        1, 10000);
    QCOMPARE(storedInt(server, plan, "Status"), 1);

    // ---- complete: without a self-evaluation refused and kept open; then sent. Opened by id, as
    // an alert or a notification opens it.
    QVERIFY(bob.w->itemOpeners()->open(ui::ItemKind::Plan, plan));
    QTRY_VERIFY_WITH_TIMEOUT(bob.plans->editor(plan) != nullptr, 10000);
    bobEditor = bob.plans->editor(plan);
    QCOMPARE(in<QPlainTextEdit>(bobEditor, "MemoCheck")->toPlainText(), QStringLiteral("注意安全"));
    in<QComboBox>(bobEditor, "CbStatus")->setCurrentIndex(PlanDone);
    QVERIFY(in<QComboBox>(bobEditor, "CbMyQuality")->isEnabled());
    bobEditor->sendPlan();
    QCOMPARE(boxes.shown.last(), QStringLiteral("请自评!!"));
    QVERIFY(bob.plans->editor(plan));
    QCOMPARE(storedInt(server, plan, "Status"), 1);
    in<QComboBox>(bobEditor, "CbMyQuality")->setCurrentIndex(2);
    bobGuard = bobEditor;
    bobEditor->sendPlan();
    QTRY_VERIFY_WITH_TIMEOUT(bobGuard.isNull(), 5000);
    QVERIFY(bob.filed(PlanTree::MyWork, plan, PlanGroup::Done, plans::ImageDone));
    QTRY_COMPARE_WITH_TIMEOUT(storedInt(server, plan, "Status"), 2, 10000);
    QCOMPARE(storedInt(server, plan, "MyQuality"), 2);
    QTRY_VERIFY_WITH_TIMEOUT(alice.filed(PlanTree::Published, plan, PlanGroup::Done, plans::ImageDone),
                             10000);
    QCOMPARE(alice.node(PlanTree::Published, plan)->foreground(0).color(), QColor(Qt::black));
    QCOMPARE(bob.node(PlanTree::MyWork, plan)->foreground(0).color(), QColor(128, 128, 128));

    // ---- grade: alice (publisher, level 1) grades and comments.
    aliceEditor = alice.open(plan);
    QVERIFY(aliceEditor);
    QVERIFY(in<QComboBox>(aliceEditor, "CbQuality")->isEnabled());
    QVERIFY(!in<QPlainTextEdit>(aliceEditor, "MemoReText")->isReadOnly());
    in<QComboBox>(aliceEditor, "CbQuality")->setCurrentIndex(3);
    in<QPlainTextEdit>(aliceEditor, "MemoReText")->setPlainText(QStringLiteral("完成得不错"));
    aliceGuard = aliceEditor;
    aliceEditor->sendPlan();
    QTRY_VERIFY_WITH_TIMEOUT(aliceGuard.isNull(), 5000);
    QVERIFY(alice.filed(PlanTree::Published, plan, PlanGroup::Done, plans::ImageEvaluated));
    QTRY_COMPARE_WITH_TIMEOUT(storedInt(server, plan, "Quality"), 3, 10000);
    QCOMPARE(storedInt(server, plan, "Status"), 2);
    QTRY_VERIFY_WITH_TIMEOUT(bob.node(PlanTree::MyWork, plan) &&
                                 bob.node(PlanTree::MyWork, plan)->text(0).endsWith(QStringLiteral("已完成")),
                             10000);

    // The graded plan is read-only for bob.
    bobEditor = bob.open(plan);
    QVERIFY(bobEditor);
    QVERIFY(!in<QPushButton>(bobEditor, "BtnOK")->isVisible());
    QVERIFY(!in<QComboBox>(bobEditor, "CbStatus")->isEnabled());
    QVERIFY(in<QPlainTextEdit>(bobEditor, "MemoDo")->isReadOnly());
    bobEditor->close();

    // ---- follow-up from the graded plan: preset to bob and the title; the parent links to it.
    aliceEditor = alice.open(plan);
    QVERIFY(aliceEditor);
    QVERIFY(in<QPushButton>(aliceEditor, "sSub")->isVisible());
    {
        ui::PlanAssignDialog follow(&alice.f.org, alice.f.session.get(), alice.w->files(),
                                    aliceEditor->plan());
        QCOMPARE(follow.assignees(), QList<int>{BobId});
        QCOMPARE(in<QLineEdit>(&follow, "EdTitle")->text(), QStringLiteral("整理机房"));
        in<QLineEdit>(&follow, "EdTitle")->setText(QStringLiteral("整理机房（二期）"));
        follow.show();
        QSignalSpy done(&follow, &QDialog::accepted);
        follow.sendPlan();
        QVERIFY(done.wait(5000));
    }
    aliceEditor->close();
    QTRY_COMPARE_WITH_TIMEOUT(server.countRows(QStringLiteral("TPlan")), 3, 10000);
    const int child = 3;
    QCOMPARE(storedInt(server, plan, "SID"), child);
    QCOMPARE(storedInt(server, child, "PID"), plan);
    QTRY_VERIFY_WITH_TIMEOUT(bob.filed(PlanTree::MyWork, child, PlanGroup::Pending, plans::ImagePending),
                             10000);

    // Several editors at once; the parent link opens the parent.
    ui::PlanEditor* childEditor = bob.open(child);
    QVERIFY(childEditor);
    QVERIFY(in<QPushButton>(childEditor, "LnkParent")->isVisible());
    in<QPushButton>(childEditor, "LnkParent")->click();
    QTRY_VERIFY_WITH_TIMEOUT(bob.plans->editor(plan) != nullptr, 10000);
    QVERIFY(bob.plans->editor(child));
    bob.plans->editor(plan)->close();
    childEditor->close();

    // ---- a covering leader: boss grades a plan he did not publish once it is done.
    {
        ui::PlanAssignDialog dialog(&alice.f.org, alice.f.session.get(), alice.w->files());
        dialog.setAssignees({BobId});
        in<QLineEdit>(&dialog, "EdTitle")->setText(QStringLiteral("写周报"));
        QSignalSpy done(&dialog, &QDialog::accepted);
        dialog.sendPlan();
        QVERIFY(done.wait(5000));
    }
    const int weekly = 4;
    QTRY_VERIFY_WITH_TIMEOUT(bob.node(PlanTree::MyWork, weekly) != nullptr, 10000);
    bobEditor = bob.open(weekly);
    QVERIFY(bobEditor);
    in<QComboBox>(bobEditor, "CbStatus")->setCurrentIndex(PlanDone);
    in<QComboBox>(bobEditor, "CbMyQuality")->setCurrentIndex(1);
    bobGuard = bobEditor;
    bobEditor->sendPlan();
    QTRY_VERIFY_WITH_TIMEOUT(bobGuard.isNull(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(storedInt(server, weekly, "Status"), 2, 10000);
    ui::PlanEditor* bossEditor = boss.open(weekly);
    QVERIFY(bossEditor);
    QVERIFY(in<QComboBox>(bossEditor, "CbQuality")->isEnabled());
    QVERIFY(!in<QPushButton>(bossEditor, "BtnDelete")->isVisible());
    screenshot(bossEditor, QStringLiteral("client-plan-editor-leader.png"));
    in<QComboBox>(bossEditor, "CbQuality")->setCurrentIndex(2);
    QPointer<ui::PlanEditor> bossGuard(bossEditor);
    bossEditor->sendPlan();
    QTRY_VERIFY_WITH_TIMEOUT(bossGuard.isNull(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(storedInt(server, weekly, "Quality"), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(bob.node(PlanTree::MyWork, weekly)->text(0).endsWith(QStringLiteral("已完成")),
                             10000);

    // ---- delete the follow-up: asked first; "No" keeps it, "Yes" removes it.
    aliceEditor = alice.open(child);
    QVERIFY(aliceEditor);
    QVERIFY(in<QPushButton>(aliceEditor, "BtnDelete")->isVisible());
    boxes.answer = QMessageBox::No;
    aliceEditor->deletePlan();
    QCOMPARE(boxes.shown.last(), QStringLiteral("真的要删除吗"));
    QVERIFY(alice.plans->editor(child));
    QCOMPARE(server.countRows(QStringLiteral("TPlan"), QStringLiteral("ID=%1").arg(child)), 1);
    // bob has it open while it goes.
    ui::PlanEditor* bobChild = bob.open(child);
    QVERIFY(bobChild);
    boxes.answer = QMessageBox::Yes;
    aliceEditor->deletePlan();
    QTRY_COMPARE_WITH_TIMEOUT(server.countRows(QStringLiteral("TPlan"), QStringLiteral("ID=%1").arg(child)),
                              0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(alice.node(PlanTree::Published, child) == nullptr, 10000);
    // Others learn of it when they next ask: the plan no longer opens, and after the next login
    // it is gone from their trees.
    bob.f.session->logout();
    QSignalSpy again(bob.f.session.get(), &ClientSession::loggedIn);
    bob.f.session->login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
    QVERIFY(again.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(bob.node(PlanTree::MyWork, plan) != nullptr, 10000);
    QVERIFY(bob.node(PlanTree::MyWork, child) == nullptr);
    QVERIFY(bob.filed(PlanTree::MyWork, plan, PlanGroup::Done, plans::ImageDone));

    // ---- "刷新部门工作" rebuilds alice's department tree with the plans under bob.
    alice.plans->refreshDepartmentPlans();
    QTRY_VERIFY_WITH_TIMEOUT(alice.node(PlanTree::Department, plan) != nullptr, 10000);
    QVERIFY(alice.node(PlanTree::Department, weekly) != nullptr);
    QVERIFY(alice.node(PlanTree::Department, child) == nullptr);

    // Screenshots of the trees.
    auto* tabs = part<QTabWidget>(alice.w.get(), "PageControl1");
    tabs->setCurrentIndex(alice.w->tabIndex(part<QTreeWidget>(alice.w.get(), "trOver")));
    alice.w->resize(320, 560);
    screenshot(alice.w.get(), QStringLiteral("client-plan-published-tree.png"));
    tabs->setCurrentIndex(alice.w->tabIndex(part<QTreeWidget>(alice.w.get(), "MMySendTV")));
    alice.w->findChild<ui::DepartmentTab*>()->accountNode(BobId)->parent()->setExpanded(true);
    alice.w->findChild<ui::DepartmentTab*>()->accountNode(BobId)->setExpanded(true);
    screenshot(alice.w.get(), QStringLiteral("client-plan-department-tree.png"));
    auto* bobTabs = part<QTabWidget>(bob.w.get(), "PageControl1");
    bobTabs->setCurrentIndex(0);
    bob.w->resize(320, 560);
    screenshot(bob.w.get(), QStringLiteral("client-plan-my-work-tree.png"));
}

QTEST_MAIN(TestPlansWithServer)
#include "tst_client_plans_with_server.moc"
