// Plan alerts against the real server, with a real client on its main window: the open plans
// listed at every login and reconnection are alerted only when they are new or changed since the
// user was told (remembered per login, across restarts of the client), and more than fit on the
// screen at once come as one pop-up "你有 N 项待办工作" that opens "我的工作" when clicked.

#include "PlanSeed.h"

#include "client/core/ClientSettings.h"
#include "client/core/SecretStore.h"
#include "client/core/alerts/AlertQueue.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/alerts/AlertStack.h"
#include "client/ui/alerts/AlertWindow.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/plans/PlansArea.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QSettings>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int kAlice = 4;
constexpr int kBob = 5;
constexpr int kWait = 30000;

// bob's client program: its settings in `folder` (which outlives it, so a restart finds them).
struct Client {
    Client(const QString& folder, quint16 port) : secrets(true) {
        const QString ini = QDir(folder).filePath(QStringLiteral("client.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("Login/HostName"), QStringLiteral("127.0.0.1"));
            s.setValue(QStringLiteral("Login/ServerPort"), QString::number(port));
        }
        settings = std::make_unique<ClientSettings>(ini, &secrets);
        settings->load();
        settings->DontAutoConnect = true;
        session = std::make_unique<ClientSession>(settings.get(), &org);
        window = std::make_unique<MainWindow>(settings.get(), &org, session.get());
        window->show();
        window->alertStack()->setWay(ui::AlertStack::Way::Windows);
        window->alertStack()->setArea(QRect(0, 0, 1024, 740));
        // Sounds are counted, not played.
        window->alerts()->setSoundPlayer([this](const QString&) { return ++sounds, true; });
        shown = std::make_unique<QSignalSpy>(window->alerts(), &AlertQueue::alertDue);
    }
    ~Client() {
        shown.reset();
        window.reset();
        session.reset();
    }
    bool login() {
        QSignalSpy in(session.get(), &ClientSession::loggedIn);
        session->login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        return in.wait(kWait);
    }
    // The connection breaks under the client; it comes back by "立即重连".
    bool reconnect() {
        QSignalSpy away(session.get(), &ClientSession::connectionWentAway);
        auto* socket = session->findChild<QTcpSocket*>();
        if (!socket) return false;
        socket->abort();
        if (away.isEmpty() && !away.wait(kWait)) return false;
        QSignalSpy in(session.get(), &ClientSession::loggedIn);
        session->reconnectNow();
        return in.wait(kWait);
    }
    ui::PlansArea* plans() const { return window->findChild<ui::PlansArea*>(QStringLiteral("PlansArea")); }
    int pendingPlans() const {
        QTreeWidgetItem* root = plans()->groupRoot(plans::PlanTree::MyWork, plans::PlanGroup::Pending);
        return root ? root->childCount() : 0;
    }
    // Every plan of the list filed, and no alert waiting to be shown: what the list brought has
    // been shown (or nothing was posted at all).
    bool settled(int plansListed) const {
        return pendingPlans() == plansListed && window->alerts()->waiting() == 0 &&
               !window->alerts()->timerActive();
    }
    QStringList titlesShown() const {
        QStringList out;
        for (const QList<QVariant>& s : *shown)
            out << s.at(0).value<Alert>().title;
        return out;
    }

    MemorySecretStore secrets;
    std::unique_ptr<ClientSettings> settings;
    OrganisationModel org;
    std::unique_ptr<ClientSession> session;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QSignalSpy> shown;
    int sounds = 0;
};

// The publisher gives the plan another due date, as the plan editor would store it.
bool moveDueDate(TestServer& server, int planId, int days) {
    try {
        Database& db = server.database();
        QSqlQuery q = db.prepare(QStringLiteral("UPDATE TPlan SET PlanDate=:d WHERE ID=:id"));
        q.bindValue(QStringLiteral(":d"), db.sql().dateValue(QDateTime::currentDateTime().addDays(days)));
        q.bindValue(QStringLiteral(":id"), planId);
        Database::exec(q);
        return q.numRowsAffected() == 1;
    } catch (const DbError&) {
        return false;
    }
}

} // namespace

class TestPlanAlerts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void toldOnceAndSummedUp_data();
    void toldOnceAndSummedUp();

private:
    QTemporaryDir m_home;
};

void TestPlanAlerts::initTestCase() {
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    ui::setMessageHook([](const ui::ShownMessage&) { return QMessageBox::Ok; });
}

void TestPlanAlerts::cleanupTestCase() {
    ui::setMessageHook({});
}

enum class Then { Reconnection, Restart, ChangedWhileLoggedOut, ChangedWhileDisconnected };
Q_DECLARE_METATYPE(Then)

void TestPlanAlerts::toldOnceAndSummedUp_data() {
    QTest::addColumn<int>("open");          // open plans bob has when he first logs in
    QTest::addColumn<Then>("then");         // what happens next
    QTest::addColumn<QStringList>("later"); // the pop-ups after it
    const QStringList none;
    QTest::newRow("3 plans, reconnection") << 3 << Then::Reconnection << none;
    QTest::newRow("10 plans, reconnection") << 10 << Then::Reconnection << none;
    QTest::newRow("454 plans, reconnection") << 454 << Then::Reconnection << none;
    QTest::newRow("454 plans, client restarted") << 454 << Then::Restart << none;
    // One plan's due date moved and one new plan: each told on its own.
    QTest::newRow("10 plans, changed while logged out")
        << 10 << Then::ChangedWhileLoggedOut
        << QStringList{QStringLiteral("未办工作提示"), QStringLiteral("未办工作提示")};
    QTest::newRow("454 plans, changed while disconnected")
        << 454 << Then::ChangedWhileDisconnected
        << QStringList{QStringLiteral("未办工作提示"), QStringLiteral("未办工作提示")};
}

void TestPlanAlerts::toldOnceAndSummedUp() {
    QFETCH(int, open);
    QFETCH(Then, then);
    QFETCH(QStringList, later);
    TestServer server;
    QString error;
    QVERIFY2(server.start(TestOrg::standard(), &error), qPrintable(error));
    QVERIFY2(planseed::seedOpenPlans(server.database(), 1, open, kAlice, kBob, QStringLiteral("bob"), &error),
             qPrintable(error));
    QTemporaryDir folder;
    auto bob = std::make_unique<Client>(folder.path(), server.port());

    // First login: everything is new.
    QVERIFY(bob->login());
    QTRY_VERIFY_WITH_TIMEOUT(!bob->shown->isEmpty() && bob->settled(open), kWait);
    if (open > AlertQueue::SummaryAbove) {
        // One pop-up that says how many, with one sound.
        QCOMPARE(bob->titlesShown(), QStringList{QStringLiteral("你有 %1 项待办工作").arg(open)});
        QCOMPARE(bob->sounds, 1);
        const QList<ui::AlertWindow*> windows = bob->window->alertStack()->shown();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.first()->alert().planCount, open);
        // A click on it opens "我的工作".
        auto* tabs = bob->window->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        tabs->setCurrentIndex(tabs->count() - 1);
        QVERIFY(tabs->currentWidget() != bob->plans()->myWorkPage());
        QPointer<ui::AlertWindow> summary = windows.first();
        summary->handleClick();
        QCOMPARE(tabs->currentWidget(), bob->plans()->myWorkPage());
        QTRY_VERIFY(summary.isNull());
    } else {
        QCOMPARE(bob->titlesShown(), QStringList(open, QStringLiteral("未办工作提示")));
    }
    bob->shown->clear();

    int listed = open;
    auto changeWhileAway = [&] {
        // alice moves the due date of plan 2; a new plan for bob comes in.
        QVERIFY(moveDueDate(server, 2, 20));
        QVERIFY2(planseed::seedOpenPlans(server.database(), open + 1, 1, kAlice, kBob, QStringLiteral("bob"),
                                         &error),
                 qPrintable(error));
        listed = open + 1;
    };
    switch (then) {
    case Then::Reconnection:
        QVERIFY(bob->reconnect());
        break;
    case Then::Restart:
        bob.reset();
        bob = std::make_unique<Client>(folder.path(), server.port());
        QVERIFY(bob->login());
        break;
    case Then::ChangedWhileLoggedOut: {
        QSignalSpy out(bob->session.get(), &ClientSession::loggedOut);
        bob->session->logout();
        QVERIFY(!out.isEmpty() || out.wait(kWait));
        changeWhileAway();
        QVERIFY(bob->login());
        break;
    }
    case Then::ChangedWhileDisconnected: {
        QSignalSpy away(bob->session.get(), &ClientSession::connectionWentAway);
        auto* socket = bob->session->findChild<QTcpSocket*>();
        QVERIFY(socket);
        socket->abort();
        QVERIFY(!away.isEmpty() || away.wait(kWait));
        changeWhileAway();
        QSignalSpy in(bob->session.get(), &ClientSession::loggedIn);
        bob->session->reconnectNow();
        QVERIFY(in.wait(kWait));
        break;
    }
    }
    if (later.isEmpty()) {
        // The whole list is in the tree again and nothing was posted for it.
        QTRY_VERIFY_WITH_TIMEOUT(bob->settled(listed), kWait);
        QCOMPARE(bob->titlesShown(), QStringList());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(bob->shown->size() >= later.size() && bob->settled(listed), kWait);
        QCOMPARE(bob->titlesShown(), later);
        QList<int> plansTold;
        for (const QList<QVariant>& s : std::as_const(*bob->shown))
            plansTold << s.at(0).value<Alert>().planId;
        std::sort(plansTold.begin(), plansTold.end());
        QCOMPARE(plansTold, (QList<int>{2, open + 1}));
    }
}

QTEST_MAIN(TestPlanAlerts)
#include "tst_client_plan_alerts_with_server.moc"
