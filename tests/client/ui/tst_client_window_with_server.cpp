// The main window against the real server: a colleague coming online and changing state shows
// in the department tree, the own state goes the whole way round through the server, the
// window falls back to the logged-out look when the server stops, the two hot keys do what
// they say with and without messages waiting, and the selection dialog follows presence, names
// and new accounts while it is open.

#include "ClientFixture.h"
#include "Parts.h"

#include "client/core/account/NameAndPassword.h"
#include "client/ui/common/TreeIcons.h"
#include "client/ui/desktop/GlobalHotKeys.h"
#include "client/ui/inbox/InboxArea.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/recipients/RecipientPicker.h"
#include "server/core/ServerContext.h"
#include "server/core/org/OrgAdmin.h"
#include "tests/support/TestServer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
struct Colleague {
    Colleague(quint16 port, const QString& login, const QString& password)
        : f(true, QStringLiteral("127.0.0.1"), int(port)) {
        QSignalSpy in(f.session.get(), &ClientSession::loggedIn);
        f.session->login(login, password);
        online = in.wait(20000);
    }
    ClientFixture f;
    bool online = false;
};

// The selection dialog's node of a department or an account (the first one shown).
QTreeWidgetItem* pickerNode(ui::RecipientPicker& picker, NodeKind kind, int id) {
    for (QTreeWidgetItemIterator it(part<QTreeWidget>(&picker, "TreeView1")); *it; ++it)
        if ((*it)->data(0, ui::KindRole).toInt() == int(kind) && (*it)->data(0, ui::IdRole).toInt() == id)
            return *it;
    return nullptr;
}

// "鲍勃 under 联机, checked" for an account's node in the selection dialog.
QString pickerShows(ui::RecipientPicker& picker, int id) {
    QTreeWidgetItem* node = pickerNode(picker, NodeKind::Employee, id);
    if (!node) return QStringLiteral("not shown");
    return node->text(0) + QStringLiteral(" under ") +
           (node->parent() ? node->parent()->text(0) : QString()) +
           (node->checkState(0) == Qt::Checked ? QStringLiteral(", checked") : QString());
}

bool nodeShows(const MainWindow& w, int id, const QString& text, int image) {
    const QTreeWidgetItem* node = w.accountNode(id);
    return node && node->text(0) == text && node->data(0, MainWindow::ImageRole).toInt() == image;
}
} // namespace

class TestWithServer : public QObject {
    Q_OBJECT
private slots:
    void colleagueAndOwnPresence();
    void hotKeysWithAndWithoutMessages_data();
    void hotKeysWithAndWithoutMessages();
    void selectionDialogFollowsTheOrganisation();
};

void TestWithServer::colleagueAndOwnPresence() {
    TestServer server;
    QString error;
    QVERIFY2(server.start(TestOrg::standard(), &error), qPrintable(error));

    ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    w.show();
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(loggedIn.wait(20000));
    QCOMPARE(part<QLabel>(&w, "LblMyState")->text(), QStringLiteral("老板"));
    QVERIFY(w.isTabShown(part<QTreeWidget>(&w, "MMySendTV")));
    QCOMPARE(part<QTreeWidget>(&w, "MMySendTV")->topLevelItem(0)->text(0), QStringLiteral("总部"));
    QVERIFY(nodeShows(w, 5, QStringLiteral("鲍勃"), ui::ImgPersonOffline));

    // A colleague comes online, then changes state.
    auto bob = std::make_unique<Colleague>(server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    QVERIFY(bob->online);
    QTRY_VERIFY_WITH_TIMEOUT(nodeShows(w, 5, QStringLiteral("鲍勃"), ui::ImgPersonOnline), 10000);
    QVERIFY(bob->f.session->changeMyState(QStringLiteral("忙碌")));
    QTRY_VERIFY_WITH_TIMEOUT(nodeShows(w, 5, QStringLiteral("鲍勃（忙碌）"), ui::ImgPersonBusy), 10000);

    // The own state goes to the server and comes back.
    w.stateItem(QStringLiteral("NS5"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(part<QActionGroup>(&w, "StateGroup")->checkedAction()->objectName(),
                              QStringLiteral("NS5"), 10000);
    QCOMPARE(w.trayImage(), int(ui::TrayBusy));
    QVERIFY(nodeShows(w, 1, QStringLiteral("老板（接听电话）"), ui::ImgPersonBusy));
    // ...and reaches the colleague.
    QTRY_COMPARE_WITH_TIMEOUT(OrganisationModel::employeeState(*bob->f.org.accountById(1)),
                              QStringLiteral("接听电话"), 10000);

    // The colleague leaves.
    bob->f.session->logout();
    QTRY_VERIFY_WITH_TIMEOUT(nodeShows(w, 5, QStringLiteral("鲍勃"), ui::ImgPersonOffline), 10000);

    // The server stops: the window shows the logged-out state.
    server.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.session->phase(), SessionPhase::Offline, 15000);
    QCOMPARE(part<QLabel>(&w, "LblMyState")->text(), QStringLiteral("未登录"));
    QCOMPARE(w.trayImage(), int(ui::TrayDisconnected));
    QCOMPARE(part<QTreeWidget>(&w, "MMySendTV")->topLevelItemCount(), 0);
    // ...and says the connection is lost, when the next attempt is, and offers to try now.
    QVERIFY(part<QWidget>(&w, "ConnectionBar")->isVisible());
    const QString status = part<QLabel>(&w, "LblConnection")->text();
    QVERIFY2(status.startsWith(QStringLiteral("与服务器的连接已断开，")) &&
                 status.endsWith(QStringLiteral(" 秒后重新连接")),
             qPrintable(status));
    QVERIFY(part<QPushButton>(&w, "BtnReconnectNow")->isVisible());
}

void TestWithServer::hotKeysWithAndWithoutMessages_data() {
    QTest::addColumn<int>("waiting");
    QTest::addColumn<bool>("trayKey"); // Ctrl+Alt+Z, else Ctrl+Alt+W
    QTest::addColumn<bool>("viewerShown");
    QTest::addColumn<bool>("windowShown");
    QTest::newRow("Ctrl+Alt+Z, none waiting") << 0 << true << false << true;
    QTest::newRow("Ctrl+Alt+Z, two waiting") << 2 << true << true << false;
    QTest::newRow("Ctrl+Alt+W, none waiting") << 0 << false << false << true;
    QTest::newRow("Ctrl+Alt+W, two waiting") << 2 << false << false << true;
}

// Ctrl+Alt+Z does what a double-click on the tray icon does: the viewer on the oldest waiting
// message, the window only when none waits. Ctrl+Alt+W always brings the window.
void TestWithServer::hotKeysWithAndWithoutMessages() {
    QFETCH(int, waiting);
    QFETCH(bool, trayKey);
    QFETCH(bool, viewerShown);
    QFETCH(bool, windowShown);
    TestServer server;
    QString error;
    QVERIFY2(server.start(TestOrg::standard(), &error), qPrintable(error));
    ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
    f.settings->DontAutoConnect = true;
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    w.show();
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(loggedIn.wait(20000));

    Colleague bob(server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    QVERIFY(bob.online);
    for (int i = 1; i <= waiting; ++i) {
        TCBMsg m{};
        m.TypeID = 1;
        m.toObj = 1;
        m.Title = QStringLiteral("第%1条").arg(i);
        m.Content = QStringLiteral("内容%1").arg(i);
        QVERIFY(bob.f.session->send<skSendMsg>(m));
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.inboxArea()->waiting(), waiting, 10000);

    auto viewer = [] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("MessageViewer") && t->isVisible()) return t;
        return static_cast<QWidget*>(nullptr);
    };
    QVERIFY(!viewer());
    w.hide();
    auto* keys = w.findChild<ui::GlobalHotKeys*>();
    QVERIFY(keys);
    if (trayKey)
        emit keys->trayKeyPressed();
    else
        emit keys->windowKeyPressed();
    QTest::qWait(100);
    QCOMPARE(viewer() != nullptr, viewerShown);
    QCOMPARE(w.isVisible(), windowShown);
    if (viewerShown) {
        // On the oldest message, which stays waiting until the viewer moves on.
        QCOMPARE(part<QGroupBox>(viewer(), "GroupContent")->title(), QStringLiteral("主题:第1条"));
        QCOMPARE(w.inboxArea()->waiting(), waiting);
        viewer()->close();
    }
}

// "选择用户" opens on the own department and, while open, shows a colleague coming online (under
// the right group), changing state and name, and an account added meanwhile (after a
// reconnection), keeping what was checked.
void TestWithServer::selectionDialogFollowsTheOrganisation() {
    TestServer server;
    QString error;
    QVERIFY2(server.start(TestOrg::standard(), &error), qPrintable(error));
    ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
    f.settings->DontAutoConnect = true;
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    QVERIFY(loggedIn.wait(20000));

    ui::RecipientPicker picker(&f.org, {});
    picker.show();
    // alice's department 技术部 is open, and so is 总部 above it.
    QVERIFY(pickerNode(picker, NodeKind::Department, 1)->isExpanded());
    QVERIFY(pickerNode(picker, NodeKind::Department, 2)->isExpanded());
    part<QPushButton>(&picker, "BtnOnline")->click();
    pickerNode(picker, NodeKind::Employee, 5)->setCheckState(0, Qt::Checked);
    QCOMPARE(pickerShows(picker, 5), QStringLiteral("鲍勃 under 没有联机, checked"));

    Colleague bob(server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    QVERIFY(bob.online);
    QTRY_COMPARE_WITH_TIMEOUT(pickerShows(picker, 5), QStringLiteral("鲍勃 under 联机, checked"), 10000);
    QVERIFY(bob.f.session->changeMyState(QStringLiteral("忙碌")));
    QTRY_COMPARE_WITH_TIMEOUT(pickerShows(picker, 5), QStringLiteral("鲍勃（忙碌） under 联机, checked"),
                              10000);
    account::NameAndPasswordChange rename(bob.f.session.get());
    account::ChangeRequest newName;
    newName.name = QStringLiteral("鲍勃二世");
    QVERIFY2(rename.start(newName, &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(pickerShows(picker, 5), QStringLiteral("鲍勃二世（忙碌） under 联机, checked"),
                              10000);
    QCOMPARE(pickerShows(picker, 6), QStringLiteral("卡罗尔 under 没有联机"));

    // An account added on the server reaches the client with its next login.
    OrgAdmin admin(server.database(), server.context().org);
    AccountInput dave;
    dave.login = QStringLiteral("dave");
    dave.name = QStringLiteral("戴夫");
    dave.password = QStringLiteral("dave-pw");
    dave.deptId = 2;
    dave.levelId = 1;
    dave.sendId = 1;
    const AdminResult added = admin.addAccount(dave);
    QVERIFY2(added.ok, qPrintable(added.error));
    f.session->logout();
    f.session->login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    QVERIFY(loggedIn.wait(20000));
    QTRY_COMPARE_WITH_TIMEOUT(pickerShows(picker, added.id), QStringLiteral("戴夫 under 没有联机"), 10000);
    QCOMPARE(pickerShows(picker, 5), QStringLiteral("鲍勃二世（忙碌） under 联机, checked"));

    part<QPushButton>(&picker, "BTOK")->click();
    QCOMPARE(picker.choice().ids, QList<int>{5});
    QCOMPARE(picker.choice().joined(), QStringLiteral("鲍勃二世"));
}

QTEST_MAIN(TestWithServer)
#include "tst_client_window_with_server.moc"
