// The main window against a scripted server: the department tree a leader sees with presence
// pictures and texts, the own-state menu (the check follows the server's relay), the free-text
// state through the input box, colleagues' presence, logout, and the window's bounds and close.

#include "ClientFixture.h"
#include "Parts.h"
#include "ScriptedServer.h"

#include "client/core/WindowPlacement.h"
#include "client/core/session/Clock.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/common/TreeIcons.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/main/WebPageTab.h"
#include "common/widgets/TextInputDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Presence texts as the scripted server sends them. kOff is fed to 张三 and 王五, and kOnline to 赵六;
// the tests still expect 张三 to show as online once logged in.
const QString kOnline = QStringLiteral("联机");
const QString kOff = QStringLiteral("断开");

// Organisation: 总公司 > 技术部 > 研发一组, and 总公司 > 市场部; 张三 leads 技术部.
void feedOrganisation(ScriptedServer& server, int myLevel) {
    // Each branch is built from (id, parent id, name), with the ids chained as in the comment
    // above. 总公司 is the only branch with parent 0, and 市场部 is listed before 研发一组 but sorts after
    // 技术部 in the level-3 tree.
    server.branches = {ScriptedServer::branch(1, 0, QStringLiteral("总公司")),
                       ScriptedServer::branch(2, 1, QStringLiteral("技术部")),
                       ScriptedServer::branch(11, 1, QStringLiteral("市场部")),
                       ScriptedServer::branch(3, 2, QStringLiteral("研发一组"))};
    // Only 张三 gets the caller's level and a description holding markup, which the tooltip check
    // later expects escaped. His login "zhang" is the name logIn uses, so his id 1 is the own
    // account throughout.
    server.employees = {
        ScriptedServer::employee(1, 2, QStringLiteral("zhang"), QStringLiteral("张三"), kOff, myLevel,
                                 QStringLiteral("经理/部门/<b>全部</b>")),
        ScriptedServer::employee(2, 3, QStringLiteral("li"), QStringLiteral("李四"), QStringLiteral("忙碌")),
        ScriptedServer::employee(3, 2, QStringLiteral("wang"), QStringLiteral("王五"), kOff),
        ScriptedServer::employee(4, 11, QStringLiteral("zhao"), QStringLiteral("赵六"), kOnline)};
}

// Collects the column-0 texts of the direct children only, in their order. It gives an empty list
// for a leaf and never descends into grandchildren.
QStringList childTexts(const QTreeWidgetItem* item) {
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

// Gives the object name of the checked entry in the exclusive state group. With nothing checked it
// gives a null QString, so a comparison fails instead of dereferencing null.
QString checkedItem(const MainWindow& w) {
    QAction* a = part<QActionGroup>(&w, "StateGroup")->checkedAction();
    return a ? a->objectName() : QString();
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void departmentTreeByLevel_data();
    void departmentTreeByLevel();
    void stateMenuFollowsRelay_data();
    void stateMenuFollowsRelay();
    void freeTextState_data();
    void freeTextState();
    void colleaguePresence();
    void onlineWithoutOwnRow();
    void inputEndsAutomaticAway_data();
    void inputEndsAutomaticAway();
    void labelsOpenMenus();
    void logoutEmptiesWindow();
    void connectingPanelCancels();
    void longNameIsShortened();
    void webPageOnlyForWebAddresses_data();
    void webPageOnlyForWebAddresses();
    void menusAndTabsComposed();
    void boundsSavedAndRestored();
    void closeKeepsProgramRunning_data();
    void closeKeepsProgramRunning();
    void connectionLostCountdown();
    void furtherClientOpensBeside();
    void minimumSizeKeepsTabsReachable();
    void webTabSaysWhenNoPageIsSet();

private:
    // Members are destroyed in reverse order, so the window goes first, then the fixture, then the
    // server. The window holds pointers into the fixture's settings, organisation and session, so
    // this order keeps them alive for it.
    struct Online {
        ScriptedServer server;
        std::unique_ptr<ClientFixture> f;
        std::unique_ptr<MainWindow> w;
    };
    static std::unique_ptr<Online> logIn(int level);
};

// Builds the organisation with 张三 at the given level and points the fixture at the server's port.
// It then shows the window and logs in as zhang. It returns nullptr when loggedIn does not arrive
// within 20 s, and every caller guards with QVERIFY(o).
std::unique_ptr<TestMainWindow::Online> TestMainWindow::logIn(int level) {
    auto o = std::make_unique<Online>();
    feedOrganisation(o->server, level);
    o->f = std::make_unique<ClientFixture>(true, QStringLiteral("127.0.0.1"), o->server.port());
    o->w = std::make_unique<MainWindow>(o->f->settings.get(), &o->f->org, o->f->session.get());
    o->w->show();
    // The spy is attached before login() is called, so nothing the call sets off can slip past it.
    QSignalSpy loggedIn(o->f->session.get(), &ClientSession::loggedIn);
    o->f->session->login(QStringLiteral("zhang"), QStringLiteral("pw"));
    if (!loggedIn.wait(20000)) return nullptr;
    return o;
}

// Levels 2, 3 and 0 cover the three tree shapes; level 1 appears only in other tests.
void TestMainWindow::departmentTreeByLevel_data() {
    QTest::addColumn<int>("level");
    QTest::newRow("own department and below") << 2;
    QTest::newRow("everything") << 3;
    QTest::newRow("no department functions") << 0;
}

void TestMainWindow::departmentTreeByLevel() {
    QFETCH(int, level);
    auto o = logIn(level);
    QVERIFY(o);
    MainWindow& w = *o->w;

    // Online: the work trees are there, the login panel is gone, the menus follow the rights.
    QVERIFY(!part<QTreeWidget>(&w, "TrevUserList")->isHidden());
    QVERIFY(!part<QWidget>(&w, "PBLogin")->isVisible());
    // The work tree has exactly two top entries, and the pending-work heading comes first.
    QCOMPARE(part<QTreeWidget>(&w, "TrevUserList")->topLevelItemCount(), 2);
    QCOMPARE(part<QTreeWidget>(&w, "TrevUserList")->topLevelItem(0)->text(0), QStringLiteral("待办工作"));
    QCOMPARE(part<QTreeWidget>(&w, "trOver")->topLevelItem(1)->text(0), QStringLiteral("已办工作"));
    QVERIFY(!part<QAction>(&w, "MConnect")->isEnabled());
    QVERIFY(part<QAction>(&w, "MDisconnect")->isEnabled());
    // N7 is the message-sending entry, and it is expected at every level here, including 0.
    QVERIFY(ui::isPermitted(part<QAction>(&w, "N7")));
    QVERIFY(w.isTabShown(part<QTreeWidget>(&w, "trOver")));
    // The web tab opens the notice page under the test host as soon as login completes.
    QCOMPARE(part<ui::WebPageTab>(&w, "WebBrowser1")->currentUrl(),
             QUrl(QStringLiteral("http://127.0.0.1/notice")));

    QCOMPARE(part<QLabel>(&w, "LblMyState")->text(), QStringLiteral("张三"));
    // Own presence in three places: the online tray picture, NS1 as the checked state entry, and
    // the tray hint with the state in full-width brackets.
    QCOMPARE(w.trayImage(), int(ui::TrayOnline));
    QCOMPARE(checkedItem(w), QStringLiteral("NS1"));
    QCOMPARE(w.trayHint(), QStringLiteral("Velmora -- 张三（联机）"));
    // The own state in words beside the picture.
    QCOMPARE(part<QLabel>(&w, "LblMyStateText")->text(), QStringLiteral("联机"));
    QVERIFY(part<QLabel>(&w, "LblMyStateText")->isVisible());

    // The department tab shows only when the level grants any department view.
    QCOMPARE(w.isTabShown(part<QTreeWidget>(&w, "MMySendTV")), level > 0);
    // The tab that shows people is the one open after login, where there is one.
    QCOMPARE(part<QTabWidget>(&w, "PageControl1")->currentIndex(),
             level > 0 ? w.tabIndex(part<QTreeWidget>(&w, "MMySendTV")) : 0);
    // At level 0 the department tree stays empty, so the shape checks below do not apply.
    if (level == 0) {
        QCOMPARE(part<QTreeWidget>(&w, "MMySendTV")->topLevelItemCount(), 0);
        return;
    }
    QTreeWidgetItem* tech = nullptr;
    if (level == 2) {
        // 技术部's parent is not shown: it stands at the top; its accounts come before 研发一组.
        QCOMPARE(part<QTreeWidget>(&w, "MMySendTV")->topLevelItemCount(), 1);
        tech = part<QTreeWidget>(&w, "MMySendTV")->topLevelItem(0);
    } else {
        QCOMPARE(part<QTreeWidget>(&w, "MMySendTV")->topLevelItemCount(), 1);
        QTreeWidgetItem* top = part<QTreeWidget>(&w, "MMySendTV")->topLevelItem(0);
        QCOMPARE(top->text(0), QStringLiteral("总公司"));
        QCOMPARE(childTexts(top), (QStringList{QStringLiteral("技术部"), QStringLiteral("市场部")}));
        QCOMPARE(childTexts(top->child(1)), QStringList{QStringLiteral("赵六")});
        tech = top->child(0);
    }
    // At either level, 技术部 holds its accounts in feed order (ids 1 then 3), followed by its
    // sub-branch.
    QCOMPARE(tech->text(0), QStringLiteral("技术部"));
    QCOMPARE(childTexts(tech),
             (QStringList{QStringLiteral("张三"), QStringLiteral("王五"), QStringLiteral("研发一组")}));
    // A state other than online is appended in full-width brackets. 张三 and 王五 above show bare
    // names: one online, one off.
    QCOMPARE(childTexts(tech->child(2)), QStringList{QStringLiteral("李四（忙碌）")});

    // Pictures by presence; the own department is opened.
    QCOMPARE(tech->child(0)->data(0, MainWindow::ImageRole).toInt(), int(ui::ImgPersonOnline));
    QCOMPARE(tech->child(1)->data(0, MainWindow::ImageRole).toInt(), int(ui::ImgPersonOffline));
    QCOMPARE(tech->child(2)->child(0)->data(0, MainWindow::ImageRole).toInt(), int(ui::ImgPersonBusy));
    // Only the own department starts expanded, with the open-folder picture. Its sub-branch stays
    // closed, and no row is selected.
    QVERIFY(tech->isExpanded());
    QCOMPARE(tech->data(0, MainWindow::ImageRole).toInt(), int(ui::ImgFolderOpen));
    QVERIFY(!tech->child(2)->isExpanded());
    QCOMPARE(tech->child(2)->data(0, MainWindow::ImageRole).toInt(), int(ui::ImgFolderClosed));
    QVERIFY(part<QTreeWidget>(&w, "MMySendTV")->selectedItems().isEmpty());

    // The hint carries the server's description as text, never as markup.
    const QString tip = tech->child(0)->toolTip(0);
    // The description's angle brackets must arrive as entities. QVERIFY2 prints the actual tip on
    // failure.
    QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;全部&lt;/b&gt;")), qPrintable(tip));

    // "查看详细资料" only for an employee node.
    part<QTreeWidget>(&w, "MMySendTV")->setCurrentItem(tech);
    QVERIFY(!ui::isPermitted(part<QAction>(&w, "C1")));
    part<QTreeWidget>(&w, "MMySendTV")->setCurrentItem(tech->child(1));
    QVERIFY(ui::isPermitted(part<QAction>(&w, "C1")));
}

// Each row gives the menu entry, the text the server must receive, the tray picture after the
// relay, and 张三's node text. "Appear offline" shows the bare name, like online, but has its own
// tray picture.
void TestMainWindow::stateMenuFollowsRelay_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("tray");
    QTest::addColumn<QString>("nodeText");
    QTest::newRow("busy") << "NS2" << QStringLiteral("忙碌") << int(ui::TrayBusy)
                          << QStringLiteral("张三（忙碌）");
    QTest::newRow("be right back") << "NS3" << QStringLiteral("马上回来") << int(ui::TrayAway)
                                   << QStringLiteral("张三（马上回来）");
    QTest::newRow("meeting") << "NS7" << QStringLiteral("参加会议") << int(ui::TrayBusy)
                             << QStringLiteral("张三（参加会议）");
    QTest::newRow("appear offline") << "NS9" << QStringLiteral("显示为脱机") << int(ui::TrayInvisible)
                                    << QStringLiteral("张三");
}

void TestMainWindow::stateMenuFollowsRelay() {
    QFETCH(QString, item);
    QFETCH(QString, state);
    QFETCH(int, tray);
    QFETCH(QString, nodeText);
    auto o = logIn(2);
    QVERIFY(o);
    MainWindow& w = *o->w;
    // With relaying off, the server only records the request. The test sends the confirmation
    // itself, which separates the request from the window's reaction.
    o->server.relayStates = false;
    QSignalSpy received(&o->server, &ScriptedServer::stateReceived);

    // The request carries account id 1 and the state text. IsAutoState is 0 because the entry was
    // chosen by hand.
    w.stateItem(item)->trigger();
    QVERIFY(received.wait(10000));
    QCOMPARE(o->server.receivedStates.last().ID, 1);
    QCOMPARE(o->server.receivedStates.last().State.toString(), state);
    QCOMPARE(int(o->server.receivedStates.last().IsAutoState), 0);
    // Nothing changes before the server relays the change.
    QCOMPARE(checkedItem(w), QStringLiteral("NS1"));
    QCOMPARE(w.trayImage(), int(ui::TrayOnline));

    // Only this relay moves the check, the tray picture and the node text.
    o->server.sendStateChanged(1, state);
    QTRY_COMPARE(checkedItem(w), item);
    QCOMPARE(w.trayImage(), tray);
    QCOMPARE(w.accountNode(1)->text(0), nodeText);
    // The hint always uses the state text; for NS9 it reads 张三（显示为脱机） while the node shows just
    // 张三.
    QCOMPARE(w.trayHint(), QStringLiteral("Velmora -- 张三（%1）").arg(state));
}

// Each row gives the typed text, whether OK or Cancel is pressed, and what the server should
// receive. Surrounding blanks are trimmed: "  出差中 " arrives as 出差中. Blank-only text and Cancel
// both send nothing, shown by a null sent.
void TestMainWindow::freeTextState_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("sent");
    QTest::newRow("text") << QStringLiteral("  出差中 ") << true << QStringLiteral("出差中");
    QTest::newRow("blank") << QStringLiteral("   ") << true << QString();
    QTest::newRow("cancelled") << QStringLiteral("出差中") << false << QString();
}

void TestMainWindow::freeTextState() {
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, sent);
    auto o = logIn(2);
    QVERIFY(o);
    MainWindow& w = *o->w;

    QString title, prompt;
    int maxLength = 0;
    // The title is read right after trigger() returns, so the box is expected to run modally
    // within that call. The 20 ms timer ticks inside the box's own event loop and finds it as the
    // active modal widget. It records title, prompt and length limit, types the row's text, and
    // presses the button. It stops itself first so it acts only once.
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<TextInputDialog*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        title = box->windowTitle();
        prompt = box->promptLabel->text();
        maxLength = box->inputEdit->maxLength();
        box->inputEdit->setText(typed);
        QTest::mouseClick(ok ? box->okButton : box->cancelButton, Qt::LeftButton);
    });
    poll.start();
    QSignalSpy received(&o->server, &ScriptedServer::stateReceived);
    w.stateItem(QStringLiteral("NS8"))->trigger();

    QCOMPARE(title, QStringLiteral("输入"));
    QCOMPARE(prompt, QStringLiteral("您要将当前的状态更改为："));
    QCOMPARE(maxLength, 20);
    // For the no-send rows, 300 ms without a request is taken as proof that none was sent. The
    // check stays on NS1 and the session remains online.
    if (sent.isEmpty()) {
        QVERIFY(!received.wait(300));
        QVERIFY(o->server.receivedStates.isEmpty());
        QCOMPARE(checkedItem(w), QStringLiteral("NS1"));
        QVERIFY(o->f->session->isOnline());
        return;
    }
    // QTRY because the request travels over the socket after trigger() has returned.
    QTRY_COMPARE(o->server.receivedStates.size(), qsizetype(1));
    QCOMPARE(o->server.receivedStates.first().State.toString(), sent);
    // The relay comes back: a state outside the list checks "其它" and shows the away picture.
    QTRY_COMPARE(checkedItem(w), QStringLiteral("NS8"));
    QCOMPARE(w.trayImage(), int(ui::TrayAway));
    QCOMPARE(w.accountNode(1)->text(0), QStringLiteral("张三（出差中）"));
    QCOMPARE(w.accountNode(1)->data(0, MainWindow::ImageRole).toInt(), int(ui::ImgPersonAway));
}

void TestMainWindow::colleaguePresence() {
    auto o = logIn(2);
    QVERIFY(o);
    MainWindow& w = *o->w;
    // Each case gives a relayed state for 王五 (id 3), the picture it should give and the node text.
    // The table holds UTF-8 literals, hence fromUtf8 below.
    const struct {
        const char* state;
        int image;
        const char* text;
    } cases[] = {{"联机", ui::ImgPersonOnline, "王五"},
                 {"接听电话", ui::ImgPersonBusy, "王五（接听电话）"},
                 {"外出就餐", ui::ImgPersonAway, "王五（外出就餐）"},
                 {"培训", ui::ImgPersonAway, "王五（培训）"},
                 {"显示为脱机", ui::ImgPersonOffline, "王五"}};
    for (const auto& c : cases) {
        o->server.sendStateChanged(3, QString::fromUtf8(c.state));
        // Relays arrive asynchronously, so each case is polled. The raw state text labels a
        // failure.
        QTRY_VERIFY2(w.accountNode(3)->text(0) == QString::fromUtf8(c.text) &&
                         w.accountNode(3)->data(0, MainWindow::ImageRole).toInt() == c.image,
                     c.state);
    }
    // An unknown account and a colleague outside the tree change nothing shown.
    o->server.sendStateChanged(99, QStringLiteral("忙碌"));
    o->server.sendStateChanged(4, QStringLiteral("忙碌"));
    o->server.sendStateChanged(3, QStringLiteral("离开"));
    QTRY_COMPARE(w.accountNode(3)->text(0), QStringLiteral("王五（离开）"));
    // accountNode gives null for an account outside the shown tree; 赵六 in 市场部 is outside it at
    // level 2.
    QVERIFY(!w.accountNode(4));
    QCOMPARE(part<QLabel>(&w, "LblMyState")->text(), QStringLiteral("张三"));
    QCOMPARE(checkedItem(w), QStringLiteral("NS1"));
}

void TestMainWindow::onlineWithoutOwnRow() {
    // No account carries the login name: Online with the work trees, but without own presence,
    // department tree, published-work tab or notice items.
    ScriptedServer server;
    feedOrganisation(server, 3);
    ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    w.show();
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    // "Zhang" differs from the account's "zhang" only in case, and no row is matched. The tray and
    // hint then stay on the not-logged-in look although the session is online.
    f.session->login(QStringLiteral("Zhang"), QStringLiteral("pw"));
    QVERIFY(loggedIn.wait(20000));
    QVERIFY(!part<QTreeWidget>(&w, "TrevUserList")->isHidden());
    QCOMPARE(part<QTreeWidget>(&w, "TrevUserList")->topLevelItemCount(), 2);
    QVERIFY(part<QAction>(&w, "MDisconnect")->isEnabled());
    QVERIFY(ui::isPermitted(part<QAction>(&w, "N1")));
    QVERIFY(!ui::isPermitted(part<QAction>(&w, "N11")));
    QVERIFY(!ui::isPermitted(part<QAction>(&w, "N24")));
    QVERIFY(!w.isTabShown(part<QTreeWidget>(&w, "MMySendTV")));
    QVERIFY(!w.isTabShown(part<QTreeWidget>(&w, "trOver")));
    QCOMPARE(part<QTreeWidget>(&w, "MMySendTV")->topLevelItemCount(), 0);
    QCOMPARE(w.trayImage(), int(ui::TrayDisconnected));
    QCOMPARE(w.trayHint(), QStringLiteral("Velmora -- 未登录"));
}

// Each row gives the current state, whether the server marked it automatic, and whether input
// should bring 张三 back. Only an automatic 离开 qualifies.
void TestMainWindow::inputEndsAutomaticAway_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("back");
    QTest::newRow("automatic away") << QStringLiteral("离开") << true << true;
    QTest::newRow("away chosen by hand") << QStringLiteral("离开") << false << false;
    QTest::newRow("automatic, other state") << QStringLiteral("忙碌") << true << false;
}

void TestMainWindow::inputEndsAutomaticAway() {
    QFETCH(QString, state);
    QFETCH(bool, automatic);
    QFETCH(bool, back);
    auto o = logIn(2);
    QVERIFY(o);
    MainWindow& w = *o->w;
    // The third argument marks the relayed state as set automatically.
    o->server.sendStateChanged(1, state, automatic);
    QTRY_COMPARE(w.accountNode(1)->text(0), QStringLiteral("张三（%1）").arg(state));
    // The spy starts only after the state is shown, so it counts just the requests caused by the
    // input below.
    QSignalSpy received(&o->server, &ScriptedServer::stateReceived);

    // Input anywhere in the application: a key press, then a right-button press.
    QTest::keyClick(&w, Qt::Key_Down);
    QTest::mouseClick(part<QTabWidget>(&w, "PageControl1"), Qt::RightButton);
    // For the other rows, 500 ms without a request is taken as proof that input sent none.
    if (!back) {
        QVERIFY(!received.wait(500));
        QVERIFY(o->server.receivedStates.isEmpty());
        return;
    }
    // The way back is an ordinary online request (IsAutoState 0). Once relayed, the bare name and
    // the NS1 check return.
    QVERIFY(received.wait(10000));
    QCOMPARE(o->server.receivedStates.size(), qsizetype(1)); // one request until the relay returns
    QCOMPARE(o->server.receivedStates.first().State.toString(), QStringLiteral("联机"));
    QCOMPARE(int(o->server.receivedStates.first().IsAutoState), 0);
    QTRY_COMPARE(w.accountNode(1)->text(0), QStringLiteral("张三"));
    QCOMPARE(checkedItem(w), QStringLiteral("NS1"));
}

void TestMainWindow::labelsOpenMenus() {
    auto o = logIn(2);
    QVERIFY(o);
    MainWindow& w = *o->w;
    // Each menu is hidden again so that the next visibility check concerns only the menu just
    // opened.
    QTest::mouseClick(part<QLabel>(&w, "LblMyState"), Qt::LeftButton);
    QTRY_VERIFY(part<QMenu>(&w, "PpMenuStates")->isVisible());
    part<QMenu>(&w, "PpMenuStates")->hide();
    QTest::mouseClick(part<QLabel>(&w, "LblFile"), Qt::LeftButton);
    QTRY_VERIFY(part<QMenu>(&w, "PopFile")->isVisible());
    part<QMenu>(&w, "PopFile")->hide();
    // Logged out, the own-state label opens nothing.
    o->f->session->logout();
    QTest::mouseClick(part<QLabel>(&w, "LblMyState"), Qt::LeftButton);
    // The 100 ms gives any popup time to appear, so its absence means the click was ignored.
    QTest::qWait(100);
    QVERIFY(!part<QMenu>(&w, "PpMenuStates")->isVisible());
}

void TestMainWindow::logoutEmptiesWindow() {
    auto o = logIn(2);
    QVERIFY(o);
    MainWindow& w = *o->w;
    QVERIFY(part<QTreeWidget>(&w, "MMySendTV")->topLevelItemCount() > 0);
    // The server goes away: the window falls back to the logged-out look.
    o->server.dropClient();
    QTRY_COMPARE(o->f->session->phase(), SessionPhase::Offline);
    QCOMPARE(part<QLabel>(&w, "LblMyState")->text(), QStringLiteral("未登录"));
    QCOMPARE(w.trayImage(), int(ui::TrayDisconnected));
    QCOMPARE(w.trayHint(), QStringLiteral("Velmora -- 未登录"));
    QCOMPARE(part<QTreeWidget>(&w, "MMySendTV")->topLevelItemCount(), 0);
    QCOMPARE(part<QTreeWidget>(&w, "TrevUserList")->topLevelItemCount(), 0);
    QVERIFY(!part<QTreeWidget>(&w, "TrevUserList")->isVisible());
    QVERIFY(!w.isTabShown(part<QTreeWidget>(&w, "MMySendTV")));
    QVERIFY(part<QAction>(&w, "MConnect")->isEnabled());
    QCOMPARE(part<QAction>(&w, "MConnect")->text(), QStringLiteral("登录(&I)"));
    QVERIFY(!part<QAction>(&w, "MDisconnect")->isEnabled());
    // Every work, message, notice and detail entry must be both disabled and unpermitted. The
    // object name is printed for the one that fails.
    for (QAction* a : {part<QAction>(&w, "N11"), part<QAction>(&w, "N24"), part<QAction>(&w, "N1"),
                       part<QAction>(&w, "N7"), part<QAction>(&w, "N5"), part<QAction>(&w, "N12"),
                       part<QAction>(&w, "N13"), part<QAction>(&w, "N9"), part<QAction>(&w, "N10"),
                       part<QAction>(&w, "N26"), part<QAction>(&w, "N27"), part<QAction>(&w, "C1"),
                       part<QAction>(&w, "MBorad")})
        QVERIFY2(!a->isEnabled() && !ui::isPermitted(a), qPrintable(a->objectName()));
    // Changing the name and password needs the server.
    QVERIFY(!ui::isPermitted(part<QAction>(&w, "N2")));
    // The settings entry stays usable offline.
    QVERIFY(part<QAction>(&w, "MConnectSet")->isEnabled());
    QVERIFY(part<ui::WebPageTab>(&w, "WebBrowser1")->currentUrl().isEmpty());
}

void TestMainWindow::connectingPanelCancels() {
    ScriptedServer server;
    // The server records logins but never answers them, so the session stays in its connecting
    // phase until cancelled.
    server.answerLogins = false;
    ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    w.show();
    QVERIFY(!part<QWidget>(&w, "PBLogin")->isVisible());
    QSignalSpy asked(&server, &ScriptedServer::loginReceived);
    f.session->login(QStringLiteral("zhang"), QStringLiteral("pw"));
    // The login panel appears as soon as login() is called. MConnect switches to its cancel
    // caption and stays enabled.
    QVERIFY(part<QWidget>(&w, "PBLogin")->isVisible());
    QCOMPARE(part<QAction>(&w, "MConnect")->text(), QStringLiteral("取消登录(&I)"));
    QVERIFY(part<QAction>(&w, "MConnect")->isEnabled());
    QVERIFY(asked.wait(10000));
    QTRY_COMPARE(part<QLabel>(&w, "LblMyState")->text(), QStringLiteral("正在登录..."));
    QVERIFY(!part<QTreeWidget>(&w, "TrevUserList")->isVisible());

    // The link "取消登录" ends the attempt.
    QCOMPARE(part<QLabel>(&w, "LblCancelLogin")->text().contains(QStringLiteral("取消登录")), true);
    // Emitting linkActivated stands in for a click on the link. The phase is compared at once,
    // without QTRY, so the cancel takes effect synchronously.
    emit part<QLabel>(&w, "LblCancelLogin")->linkActivated(QStringLiteral("#cancel"));
    QCOMPARE(f.session->phase(), SessionPhase::Offline);
    QVERIFY(!part<QWidget>(&w, "PBLogin")->isVisible());
    QCOMPARE(part<QAction>(&w, "MConnect")->text(), QStringLiteral("登录(&I)"));
    QCOMPARE(part<QLabel>(&w, "LblMyState")->text(), QStringLiteral("未登录"));
}

void TestMainWindow::longNameIsShortened() {
    // o is used only for its server and is declared before f and w, so the server outlives both.
    // The organisation is a single branch with one level-1 account whose name is too long for the
    // label.
    auto o = std::make_unique<Online>();
    const QString name = QStringLiteral("欧阳明日天下第一长名字的部门经理同志");
    o->server.branches = {ScriptedServer::branch(1, 0, QStringLiteral("总部"))};
    o->server.employees = {ScriptedServer::employee(1, 1, QStringLiteral("zhang"), name, kOff, 1)};
    ClientFixture f(true, QStringLiteral("127.0.0.1"), o->server.port());
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    w.show();
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("zhang"), QStringLiteral("pw"));
    QVERIFY(loggedIn.wait(20000));
    const QString shown = part<QLabel>(&w, "LblMyState")->text();
    // Cut to the label's width, whole characters only, followed by the state.
    QVERIFY2(shown.endsWith(QStringLiteral(" ...（联机）")), qPrintable(shown));
    // The kept part is what stays after removing the suffix. It must be a non-empty prefix of the
    // real name, and the whole text must fit the label's width in its own font.
    const QString kept = shown.chopped(QStringLiteral(" ...（联机）").size());
    QVERIFY(!kept.isEmpty());
    QVERIFY(name.startsWith(kept));
    QVERIFY(part<QLabel>(&w, "LblMyState")->fontMetrics().horizontalAdvance(shown) <=
            part<QLabel>(&w, "LblMyState")->width());
    // A wider window shows more of the name.
    w.resize(900, w.height());
    // A resize relayouts the label through events, so the longer text is polled for.
    QTRY_VERIFY(part<QLabel>(&w, "LblMyState")->text().size() > shown.size());
}

// Only http and https addresses should open. The http row carries <b> in its query so the label
// check below has markup to find.
void TestMainWindow::webPageOnlyForWebAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1/notice?a=<b>") << true;
    QTest::newRow("https") << QStringLiteral("https://127.0.0.1/") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestMainWindow::webPageOnlyForWebAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, opened);
    // The tab is tested on its own, without a window or session; an empty currentUrl means the
    // address was refused.
    ui::WebPageTab tab;
    tab.navigate(QUrl(address));
    QCOMPARE(!tab.currentUrl().isEmpty(), opened);
    // Whatever is shown of the address is text, not markup.
    for (QLabel* label : tab.findChildren<QLabel*>()) {
        QVERIFY2(!label->text().contains(QStringLiteral("<b>")), qPrintable(label->text()));
        QVERIFY(!label->openExternalLinks());
    }
}

void TestMainWindow::menusAndTabsComposed() {
    // The work areas' entries and tabs sit where the window always had them.
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    QStringList menu;
    // Separators become "-" and other entries "name=text", so one list comparison checks both
    // order and captions.
    for (QAction* a : part<QMenu>(&w, "PopFile")->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char('=') + a->text());
    QCOMPARE(menu, (QStringList{"MOpen=打开主窗口(&O)",
                                "-",
                                "MConnect=登录(&I)",
                                "MDisconnect=注销(N)",
                                "MConnectSet=系统设置(&C)...",
                                "N18=查找服务器",
                                "N2=更改密码",
                                "C1=查看详细资料(&C)",
                                "-",
                                "NHintCheck=消息提示",
                                "N7=消息发送",
                                "MBorad=信息记录(&B)...",
                                "N11=公告发送",
                                "N24=公告查询",
                                "-",
                                "N1=工作提交",
                                "N5=工作查询",
                                "N12=工作状态统计",
                                "N13=工作质量统计",
                                "-",
                                "N9=工作报告录入",
                                "N10=工作报告查询",
                                "N26=工作日记录入",
                                "N27=工作日记查询",
                                "-",
                                "N14=使用帮助",
                                "N17=在线升级",
                                "N16=关于我们",
                                "-",
                                "MExit=退出(&X)"}));
    auto* tabs = part<QTabWidget>(&w, "PageControl1");
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    QCOMPARE(captions, (QStringList{"我的工作", "我发布的工作", "部门工作", "工作报告", "工作日志", "网签"}));
    // tabIndex still reports the department tab's position while it is hidden offline.
    QCOMPARE(w.tabIndex(part<QTreeWidget>(&w, "MMySendTV")), 2);
    // Offline: the department tab is hidden and its menu entry off.
    QVERIFY(!w.isTabShown(part<QTreeWidget>(&w, "MMySendTV")));
    QVERIFY(!part<QAction>(&w, "C1")->isEnabled());
}

void TestMainWindow::boundsSavedAndRestored() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    {
        MainWindow w(f.settings.get(), &f.org, f.session.get());
        w.show();
        // A window with nothing stored opens 216 pixels wide.
        QCOMPARE(w.width(), 216);
        w.resize(300, 500);
        w.move(40, 60);
        // The window manager may apply the move later, so the position is polled.
        QTRY_COMPARE(w.pos(), QPoint(40, 60));
    }
    QCOMPARE(f.stored(QStringLiteral("FormStore/Left")), QStringLiteral("40"));
    QCOMPARE(f.stored(QStringLiteral("FormStore/Width")), QStringLiteral("300"));
    // A second settings object reads the same ini file afresh. The new window sits at the stored
    // place and width before it is shown.
    ClientSettings again(f.iniPath(), &f.secrets);
    again.load();
    MainWindow w(&again, &f.org, f.session.get());
    QCOMPARE(w.pos(), QPoint(40, 60));
    QCOMPARE(w.width(), 300);
}

void TestMainWindow::closeKeepsProgramRunning_data() {
    QTest::addColumn<QString>("closeValue");
    // Each row gives the CLose value in the ini file; a null value removes the key.
    QTest::newRow("CLose absent") << QString();
    QTest::newRow("CLose 0") << QStringLiteral("0");
    QTest::newRow("CLose 1") << QStringLiteral("1");
}

void TestMainWindow::closeKeepsProgramRunning() {
    QFETCH(QString, closeValue);
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    {
        // The QSettings object lives only in this scope, so the change is written to the file
        // before the window is built.
        QSettings ini(f.iniPath(), QSettings::IniFormat);
        if (closeValue.isNull())
            ini.remove(QStringLiteral("CLose"));
        else
            ini.setValue(QStringLiteral("CLose"), closeValue);
    }
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    w.show();
    w.close();
    if (closeValue == QLatin1String("1")) {
        // "CLose" = "1": closing ends the program.
        QVERIFY(w.isEnding());
        QVERIFY(!w.isVisible());
        return;
    }
    QVERIFY(!w.isEnding());
    // Otherwise the program goes on: into the tray, or minimised where there is none.
    if (w.hasTray()) {
        QVERIFY(!w.isVisible());
        QVERIFY(part<QAction>(&w, "MOpen")->isVisible());
    } else {
        QVERIFY(w.isVisible());
        // Minimising can take effect through later events, hence QTRY.
        QTRY_VERIFY(w.isMinimized());
    }
}

void TestMainWindow::connectionLostCountdown() {
    // On a hand-driven clock: the server goes away, the window says so with the seconds to the
    // next attempt, "立即重连" brings the session back at once with the chosen state, and the
    // department tree opens as it was.
    ManualClock clock;
    ScriptedServer server;
    feedOrganisation(server, 2);
    ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
    // The fixture's session is replaced before the window is built, so the window binds to the
    // clock-driven one.
    f.session = std::make_unique<ClientSession>(f.settings.get(), &f.org, &clock);
    f.session->setApplicationTitle(QStringLiteral("Velmora"));
    f.session->setFirstReconnectDraw([](int period) { return period; }); // no spread here
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    w.show();
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("zhang"), QStringLiteral("pw"));
    QVERIFY(loggedIn.wait(20000));
    QVERIFY(!part<QWidget>(&w, "ConnectionBar")->isVisible());

    // A chosen state, and a department opened by hand.
    w.stateItem(QStringLiteral("NS7"))->trigger();
    QTRY_COMPARE(part<QLabel>(&w, "LblMyStateText")->text(), QStringLiteral("参加会议"));
    // accountNode(2) is 李四; his group 研发一组 starts closed, and the test opens it by hand.
    QTreeWidgetItem* group = w.accountNode(2)->parent();
    QCOMPARE(group->text(0), QStringLiteral("研发一组"));
    QVERIFY(!group->isExpanded());
    group->setExpanded(true);

    server.dropClient();
    QTRY_COMPARE(f.session->phase(), SessionPhase::Offline);
    QVERIFY(part<QWidget>(&w, "ConnectionBar")->isVisible());
    // With the draw returning the period unchanged, the countdown starts at 180. One second later
    // it reads 179, and after a further 60 s it reads 119.
    QCOMPARE(part<QLabel>(&w, "LblConnection")->text(),
             QStringLiteral("与服务器的连接已断开，180 秒后重新连接"));
    auto* now = part<QPushButton>(&w, "BtnReconnectNow");
    QVERIFY(now->isVisible());
    QCOMPARE(now->text(), QStringLiteral("立即重连"));
    QCOMPARE(now->accessibleName(), now->text());
    clock.advance(1000);
    QCOMPARE(part<QLabel>(&w, "LblConnection")->text(),
             QStringLiteral("与服务器的连接已断开，179 秒后重新连接"));
    clock.advance(60000);
    QCOMPARE(part<QLabel>(&w, "LblConnection")->text(),
             QStringLiteral("与服务器的连接已断开，119 秒后重新连接"));
    QCOMPARE(part<QLabel>(&w, "LblMyState")->text(), QStringLiteral("未登录"));

    // The count is taken before the click, so the reconnect's request is the single one after it.
    const int statesBefore = int(server.receivedStates.size());
    // The click reconnects without the clock moving. After login the session sends the previously
    // chosen 参加会议 again, and NS7 is checked once more.
    QTest::mouseClick(now, Qt::LeftButton);
    QVERIFY(loggedIn.wait(20000));
    QVERIFY(!part<QWidget>(&w, "ConnectionBar")->isVisible());
    QTRY_COMPARE(int(server.receivedStates.size()), statesBefore + 1);
    QCOMPARE(server.receivedStates.last().State.toString(), QStringLiteral("参加会议"));
    QTRY_COMPARE(part<QLabel>(&w, "LblMyStateText")->text(), QStringLiteral("参加会议"));
    QCOMPARE(checkedItem(w), QStringLiteral("NS7"));

    // The tree as it was: the own department and the group opened by hand, on the open tab.
    QVERIFY(w.accountNode(2)->parent()->isExpanded());
    QVERIFY(w.accountNode(1)->parent()->isExpanded());
    QCOMPARE(part<QTabWidget>(&w, "PageControl1")->currentIndex(),
             w.tabIndex(part<QTreeWidget>(&w, "MMySendTV")));
}

void TestMainWindow::furtherClientOpensBeside() {
    // The second client on the desktop: without a stored place, or with the first client's
    // default spot stored, it opens one window width to the left; a place of its own is kept.
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    // Slot 1 makes the window place itself as the second client. Its default spot lies 224 pixels
    // left of slot 0's, as checked below.
    MainWindow::setPlacementSlot(1);
    // The slot is static, so the guard resets it to 0 even when a check returns early; otherwise
    // it would leak into later tests.
    auto cleanup = qScopeGuard([] { MainWindow::setPlacementSlot(0); });
    QRect work;
    {
        MainWindow w(f.settings.get(), &f.org, f.session.get());
        work = w.screen()->availableGeometry();
        const QRect second = placement::defaultBounds(work, 1, 216, w.height());
        QCOMPARE(w.pos(), second.topLeft());
        QCOMPARE(placement::defaultBounds(work, 0, 216, w.height()).left() - second.left(), 224);
    }
    // The height passed to defaultBounds, min(660, work height − 40): a 1040-pixel-high work area
    // gives 660, a 600-pixel one 560.
    const int height = qMin(660, work.height() - 40);
    const QRect first = placement::defaultBounds(work, 0, 216, height);
    {
        // Slot 0's default spot is stored. The window is still expected at slot 1's default, since
        // that spot belongs to the first client.
        QSettings ini(f.iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("FormStore/Left"), first.left());
        ini.setValue(QStringLiteral("FormStore/Top"), first.top());
    }
    {
        ClientSettings again(f.iniPath(), &f.secrets);
        again.load();
        MainWindow w(&again, &f.org, f.session.get());
        QCOMPARE(w.pos(), placement::defaultBounds(work, 1, 216, height).topLeft());
    }
    {
        // A place that is neither default counts as this client's own and is kept as stored.
        QSettings ini(f.iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("FormStore/Left"), 30);
        ini.setValue(QStringLiteral("FormStore/Top"), 20);
    }
    ClientSettings own(f.iniPath(), &f.secrets);
    own.load();
    MainWindow w(&own, &f.org, f.session.get());
    QCOMPARE(w.pos(), QPoint(30, 20));
}

void TestMainWindow::minimumSizeKeepsTabsReachable() {
    auto o = logIn(3);
    QVERIFY(o);
    MainWindow& w = *o->w;
    // The greeting's line (no tray here) goes after its seconds; it is not part of the minimum.
    part<QLabel>(&w, "LblBalloon")->hide();
    const QSize minimum = w.minimumSize();
    QVERIFY(minimum.width() > 0 && minimum.height() > 0);
    // resize(1, 1) asks for less than the minimum, so the window settles at exactly minimumSize().
    w.resize(1, 1); // the window manager keeps to the minimum
    QTRY_COMPARE(w.size(), minimum);
    // The short wait lets the layout place the tab buttons before they are measured.
    QTest::qWait(50);
    auto* tabs = part<QTabWidget>(&w, "PageControl1");
    auto* strip = part<QWidget>(&w, "TabStrip1");
    int shown = 0;
    for (QToolButton* b : strip->findChildren<QToolButton*>()) {
        if (!b->isVisible()) continue;
        ++shown;
        // Each button's rectangle is mapped into window coordinates, so containment shows it is
        // fully inside the window.
        const QRect inWindow(b->mapTo(&w, QPoint(0, 0)), b->size());
        QVERIFY2(w.rect().contains(inWindow), qPrintable(b->text()));
        QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text())); // caption whole
        QCOMPARE(b->accessibleName(), b->text());
    }
    // All six tabs must have a visible button at the minimum size.
    QCOMPARE(shown, 6);
    // Below the buttons some of the page is left.
    QVERIFY2(tabs->height() >= 100, qPrintable(QString::number(tabs->height())));
}

void TestMainWindow::webTabSaysWhenNoPageIsSet() {
    ScriptedServer server;
    feedOrganisation(server, 1);
    // With no page address from the server, the tab shows a note instead of a page.
    server.url.clear();
    ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    w.show();
    // isHidden() is used rather than isVisible(), so labels whose own flag is not hidden are
    // collected even while an ancestor is not showing.
    auto notes = [&] {
        QStringList out;
        for (QLabel* l : part<ui::WebPageTab>(&w, "WebBrowser1")->findChildren<QLabel*>())
            if (!l->isHidden()) out << l->text();
        return out;
    };
    // Before login the note says the server's page will appear after login; after login it says
    // the server has no page set.
    QVERIFY(notes().contains(QStringLiteral("登录后在这里显示服务器的网页。")));
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("zhang"), QStringLiteral("pw"));
    QVERIFY(loggedIn.wait(20000));
    QVERIFY2(notes().contains(QStringLiteral("服务器没有设置网页（服务器配置中的 Url 为空）。")),
             qPrintable(notes().join(QLatin1Char('|'))));
}

// QTEST_MAIN builds the application and runs every private slot. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_client_main_window.moc"
