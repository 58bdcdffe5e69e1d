// Receiving messages against the real server, with two real clients: one sends with its session,
// the other runs the main window. A burst arrives once each in the viewer and the history, a
// message is acknowledged only once it is in the history, the history survives a restart of the
// client, hostile text keeps the file well-formed and is shown as plain text, an unreadable
// history is set aside, and the viewer's buttons open what a notification stands for.

#include "Parts.h"

#include "client/core/ClientSettings.h"
#include "client/core/SecretStore.h"
#include "client/core/alerts/AlertQueue.h"
#include "client/core/attachments/FileService.h"
#include "client/core/inbox/HistoryModel.h"
#include "client/core/inbox/Inbox.h"
#include "client/core/inbox/WaitingQueueFile.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/plans/PlanEditorRules.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/common/ItemOpeners.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/inbox/InboxArea.h"
#include "client/ui/inbox/MessageHistoryWindow.h"
#include "client/ui/inbox/MessageViewer.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/messages/MessageComposer.h"
#include "common/ShortString.h"
#include "server/core/storage/stores/AttachmentStore.h"
#include "tests/support/TestFileService.h"
#include "tests/support/TestServer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeView>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

constexpr int kBob = 5;
constexpr int kWait = 15000;

// One client program: its settings in `folder` (which outlives it, so a restart finds them),
// its session and, when asked, its main window.
struct Client {
    Client(const QString& folder, quint16 port, bool withWindow) : secrets(true) {
        QSettings ini(QDir(folder).filePath(QStringLiteral("client.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Login/HostName"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Login/ServerPort"), QString::number(port));
        ini.sync();
        settings =
            std::make_unique<ClientSettings>(QDir(folder).filePath(QStringLiteral("client.ini")), &secrets);
        settings->load();
        settings->DontAutoConnect = true;
        session = std::make_unique<ClientSession>(settings.get(), &org);
        if (withWindow) {
            window = std::make_unique<MainWindow>(settings.get(), &org, session.get());
            window->show();
        }
    }
    ~Client() {
        window.reset();
        session.reset();
    }
    bool login(const QString& name, const QString& password) {
        QSignalSpy in(session.get(), &ClientSession::loggedIn);
        session->login(name, password);
        return in.wait(20000);
    }
    ui::InboxArea* area() const { return window->inboxArea(); }
    Inbox* inbox() const { return area()->inbox(); }
    MessageQueue* queue() const { return inbox()->queue(); }
    QString historyPath() const { return QDir(settings->MsgPath).filePath(QStringLiteral("bob.xml")); }

    MemorySecretStore secrets;
    std::unique_ptr<ClientSettings> settings;
    OrganisationModel org;
    std::unique_ptr<ClientSession> session;
    std::unique_ptr<MainWindow> window;
};

bool sendTo(Client& from, int typeId, int to, const QString& title, const QString& content) {
    TCBMsg m{};
    m.TypeID = typeId;
    m.toObj = to;
    m.Title = title;
    m.Content = content;
    return from.session->send<skSendMsg>(m);
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool wellFormed(const QByteArray& bytes, QString* error) {
    QXmlStreamReader r(gbk::decode(bytes));
    while (!r.atEnd())
        r.readNext();
    if (r.hasError()) *error = r.errorString();
    return !r.hasError();
}

QList<HistoryEntry> historyOf(const Client& c) {
    HistoryFile file(c.settings->MsgPath, QStringLiteral("bob"), kBob);
    return file.read().entries;
}

void saveScreenshot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QTest::qWait(200);
    QVERIFY(w->grab().save(QDir(dir).filePath(name)));
}

} // namespace

class TestMessagesReceive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void burstArrivesOnceInViewerAndHistory();
    void acknowledgedOnlyWhenInHistory();
    void historyAfterRestart();
    void waitingQueueIsTheUsers_data();
    void waitingQueueIsTheUsers();
    void damagedQueueFileLosesNothingElse();
    void hostileTextStaysPlain();
    void unreadableHistorySetAside();
    void viewerButtons();

private:
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<TestFileService> m_ftp;
    QList<ui::ShownMessage> m_shown;
    QTemporaryDir m_home;
};

void TestMessagesReceive::initTestCase() {
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    ui::setMessageHook([this](const ui::ShownMessage& m) {
        m_shown.append(m);
        return QMessageBox::Ok;
    });
}

void TestMessagesReceive::init() {
    m_shown.clear();
    m_server = std::make_unique<TestServer>();
    QString error;
    QVERIFY2(m_server->start(TestOrg::standard(), &error), qPrintable(error));
}

void TestMessagesReceive::cleanup() {
    ui::AttachmentRow::setFileChooser({});
    m_ftp.reset();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MessageHistoryWindow") ||
            w->objectName() == QLatin1String("MessageViewer"))
            w->close();
    m_server.reset();
}

void TestMessagesReceive::burstArrivesOnceInViewerAndHistory() {
    QTemporaryDir bossDir, bobDir;
    Client boss(bossDir.path(), m_server->port(), false);
    Client bob(bobDir.path(), m_server->port(), true);
    QVERIFY(boss.login(QStringLiteral("boss"), QStringLiteral("boss-pw")));
    QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    QSignalSpy delivered(bob.session.get(), &ClientSession::messageReceived);
    // Alerts switched off (Esc) change nothing for messages.
    bob.window->alerts()->setOn(false, false);

    // Three messages sent at once.
    for (int i = 1; i <= 3; ++i)
        QVERIFY(sendTo(boss, 1, kBob, QStringLiteral("第%1条").arg(i), QStringLiteral("内容%1").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(bob.queue()->count(), 3, kWait);
    // Every one acknowledged: the server keeps none of them.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 5")), 0,
                              kWait);
    QTest::qWait(300);
    QCOMPARE(bob.queue()->count(), 3);
    QCOMPARE(bob.inbox()->acknowledged(), 3);

    const QList<HistoryEntry> history = historyOf(bob);
    QCOMPARE(history.size(), 3);
    QSet<int> ids;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(history.at(i).title, QStringLiteral("第%1条").arg(i + 1));
        QCOMPARE(history.at(i).from, QStringLiteral("老板"));
        QCOMPARE(history.at(i).id, bob.queue()->messages().at(i).id);
        ids.insert(history.at(i).id);
    }
    QCOMPARE(ids.size(), 3);

    // The main window says how many wait (no tray here), and the tray would flash.
    auto* waiting = part<QPushButton>(bob.window.get(), "BtnWaitingMessages");
    QVERIFY(waiting->isVisible());
    QCOMPARE(waiting->text(), QStringLiteral("3 条新消息"));
    QCOMPARE(waiting->accessibleName(), waiting->text());
    QVERIFY(bob.area()->isFlashing());

    // The count opens the viewer on the oldest; ">" walks on; closing ends the waiting.
    waiting->click();
    ui::MessageViewer* viewer = bob.area()->viewer();
    QVERIFY(viewer->isVisible());
    QCOMPARE(part<QGroupBox>(viewer, "GroupContent")->title(), QStringLiteral("主题:第1条"));
    QCOMPARE(part<QGroupBox>(viewer, "GroupTop")->title(), QStringLiteral("共有新的公告3条"));
    // Who sent it, unmistakably: the account's login name beside the display name.
    QCOMPARE(part<QLineEdit>(viewer, "bsSkinEdit1")->text(), QStringLiteral("boss"));
    QCOMPARE(part<QLineEdit>(viewer, "bsSkinEdit2")->text(), QStringLiteral("老板"));
    QCOMPARE(part<QPlainTextEdit>(viewer, "MsgContent")->toPlainText(), QStringLiteral("内容1"));
    saveScreenshot(viewer, QStringLiteral("client-message-viewer.png"));
    part<QPushButton>(viewer, "btnNext")->click();
    QCOMPARE(part<QGroupBox>(viewer, "GroupContent")->title(), QStringLiteral("主题:第2条"));
    QCOMPARE(part<QGroupBox>(viewer, "GroupTop")->title(), QStringLiteral("共有新的公告2条"));
    part<QPushButton>(viewer, "btnNext")->click();
    QCOMPARE(part<QGroupBox>(viewer, "GroupContent")->title(), QStringLiteral("主题:第3条"));
    part<QPushButton>(viewer, "btnClose")->click();
    QVERIFY(!viewer->isVisible());
    QCOMPARE(bob.queue()->count(), 0);
    QVERIFY(!waiting->isVisible());
    QVERIFY(!bob.area()->isFlashing());
    QCOMPARE(delivered.size(), 3);
}

void TestMessagesReceive::acknowledgedOnlyWhenInHistory() {
    QTemporaryDir bossDir, bobDir;
    Client boss(bossDir.path(), m_server->port(), false);
    Client bob(bobDir.path(), m_server->port(), true);
    QVERIFY(boss.login(QStringLiteral("boss"), QStringLiteral("boss-pw")));
    QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    QSignalSpy delivered(bob.session.get(), &ClientSession::messageReceived);

    // The history cannot be written: its folder's place is taken by a file.
    const QString writable = bob.settings->MsgPath;
    const QString blocked = bobDir.filePath(QStringLiteral("blocked"));
    {
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    bob.settings->MsgPath = blocked;
    QVERIFY(sendTo(boss, 1, kBob, QStringLiteral("未能保存"), QStringLiteral("正文")));
    // Shown all the same, with one line saying the history was not saved; not acknowledged.
    QTRY_COMPARE_WITH_TIMEOUT(bob.queue()->count(), 1, kWait);
    QVERIFY2(bob.window->lastBalloonText().contains(QStringLiteral("消息未能保存到消息记录")),
             qPrintable(bob.window->lastBalloonText()));
    QCOMPARE(bob.inbox()->acknowledged(), 0);
    QTest::qWait(500);
    QCOMPARE(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 5")), 1);

    // The history works again; the server brings the message again on a later heartbeat and
    // this time it is saved and acknowledged, but not queued or shown a second time.
    bob.settings->MsgPath = writable;
    TCBOnLineCheck check{};
    check.Seq = bob.org.me()->seq;
    for (int i = 0; i < 60 && delivered.size() < 2; ++i) {
        QVERIFY(bob.session->send<skOnlineCheck>(check));
        QTest::qWait(50);
    }
    QVERIFY2(delivered.size() >= 2, "the server did not deliver the message again");
    QTRY_COMPARE_WITH_TIMEOUT(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 5")), 0,
                              kWait);
    QCOMPARE(bob.inbox()->acknowledged(), 1);
    QCOMPARE(bob.queue()->count(), 1);
    const QList<HistoryEntry> history = historyOf(bob);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.at(0).title, QStringLiteral("未能保存"));
}

void TestMessagesReceive::historyAfterRestart() {
    QTemporaryDir bossDir, bobDir;
    Client boss(bossDir.path(), m_server->port(), false);
    QVERIFY(boss.login(QStringLiteral("boss"), QStringLiteral("boss-pw")));
    {
        Client bob(bobDir.path(), m_server->port(), true);
        QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
        QVERIFY(sendTo(boss, 1, kBob, QStringLiteral("重启前一"), QStringLiteral("一")));
        QVERIFY(sendTo(boss, 1, kBob, QStringLiteral("重启前二"), QStringLiteral("二")));
        QTRY_COMPARE_WITH_TIMEOUT(bob.queue()->count(), 2, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 5")), 0,
                                  kWait);
    }
    // While bob's client is not running, a message to his department waits on the server.
    QVERIFY(sendTo(boss, 3, 2, QStringLiteral("部门通知"), QStringLiteral("给技术部")));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 5")) == 1,
                             kWait);

    Client bob(bobDir.path(), m_server->port(), true);
    QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    // The two never opened still wait, the new one behind them.
    QTRY_COMPARE_WITH_TIMEOUT(bob.queue()->count(), 3, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 5")), 0,
                              kWait);
    QCOMPARE(bob.queue()->messages().at(2).Title.toString(), QStringLiteral("部门通知"));

    // "信息记录(&B)..." shows the two from before the restart and the one after it.
    QAction* records = part<QAction>(bob.window.get(), "MBorad");
    QVERIFY(records->isEnabled());
    records->trigger();
    auto* history = qobject_cast<ui::MessageHistoryWindow*>([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("MessageHistoryWindow") && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    }());
    QVERIFY(history);
    QCOMPARE(history->windowTitle(), QStringLiteral("消息管理"));
    QTRY_VERIFY(history->isLoaded());
    HistoryModel* model = history->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->entry(0)->title, QStringLiteral("重启前一"));
    QCOMPARE(model->entry(1)->title, QStringLiteral("重启前二"));
    QCOMPARE(model->entry(2)->title, QStringLiteral("部门通知"));
    // The newest is chosen and its text shown below the list.
    QCOMPARE(history->currentRow(), 2);
    QVERIFY(part<QTextBrowser>(history, "WebBrowser1")->toPlainText().contains(QStringLiteral("给技术部")));
    saveScreenshot(history, QStringLiteral("client-message-history.png"));

    // Find, copy.
    history->showFindBar();
    part<QLineEdit>(history, "EdFind")->setText(QStringLiteral("重启前二"));
    part<QPushButton>(history, "TBFind")->click();
    QCOMPARE(history->currentRow(), 1);
    history->copySelection();
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("主题：重启前二")));
    QVERIFY(!QApplication::clipboard()->text().contains(QStringLiteral("部门通知")));
    // Print (here to a PDF file instead of the print dialog's printer).
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(bobDir.filePath(QStringLiteral("history.pdf")));
    history->printTo(&printer);
    QVERIFY(QFileInfo(bobDir.filePath(QStringLiteral("history.pdf"))).size() > 1000);

    // Clearing asks first; Cancel keeps the file, OK deletes it and says so.
    ui::setMessageHook([this](const ui::ShownMessage& m) {
        m_shown.append(m);
        return m.title == QStringLiteral("确认删除") ? QMessageBox::Cancel : QMessageBox::Ok;
    });
    history->clearHistory();
    QCOMPARE(m_shown.last().text, QStringLiteral("确定要删除与 鲍勃 的对话公告记录吗？"));
    QVERIFY(QFileInfo::exists(bob.historyPath()));
    ui::setMessageHook([this](const ui::ShownMessage& m) {
        m_shown.append(m);
        return QMessageBox::Ok;
    });
    QPointer<ui::MessageHistoryWindow> watch(history);
    history->clearHistory();
    QCOMPARE(m_shown.last().text, QStringLiteral("公告记录已被删除！"));
    QVERIFY(!QFileInfo::exists(bob.historyPath()));
    QTRY_VERIFY(watch.isNull());
    // With no history, the window says so and does not stay.
    records->trigger();
    QCOMPARE(m_shown.last().text, QStringLiteral("没有找到任何公告记录！"));
}

namespace {
enum class Then { LogoutLogin, LostConnection, Restart, OtherLoginBetween };

QStringList titlesOf(const MessageQueue* q) {
    QStringList out;
    for (const TCBMsg& m : q->messages())
        out << m.Title.toString();
    return out;
}
} // namespace
Q_DECLARE_METATYPE(Then)

void TestMessagesReceive::waitingQueueIsTheUsers_data() {
    QTest::addColumn<Then>("then");
    QTest::newRow("logout and login") << Then::LogoutLogin;
    QTest::newRow("lost connection") << Then::LostConnection;
    QTest::newRow("client restarted") << Then::Restart;
    QTest::newRow("another login in between") << Then::OtherLoginBetween;
}

void TestMessagesReceive::waitingQueueIsTheUsers() {
    QFETCH(Then, then);
    QTemporaryDir bossDir, bobDir;
    Client boss(bossDir.path(), m_server->port(), false);
    auto bob = std::make_unique<Client>(bobDir.path(), m_server->port(), true);
    QVERIFY(boss.login(QStringLiteral("boss"), QStringLiteral("boss-pw")));
    QVERIFY(bob->login(QStringLiteral("bob"), QStringLiteral("bob-pw")));

    // Three messages and a plan, whose notification waits with them.
    for (const QString& t : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")})
        QVERIFY(sendTo(boss, 1, kBob, t, QStringLiteral("内容") + t));
    QTRY_COMPARE_WITH_TIMEOUT(bob->queue()->count(), 3, kWait);
    plans::NewPlanInput plan;
    plan.meId = 1;
    plan.assignees = {kBob};
    plan.assigneeLogins = {QStringLiteral("bob")};
    plan.begin = QDateTime::currentDateTime();
    plan.due = plan.begin.addDays(3);
    plan.allowedDays = QStringLiteral("3");
    plan.title = QStringLiteral("整理机房");
    const plans::BuiltPlans built = plans::buildNewPlans(plan, plan.begin);
    QVERIFY2(built.ok(), qPrintable(built.error));
    QVERIFY(boss.session->send<skSendPlan>(built.records.first()));
    QTRY_COMPARE_WITH_TIMEOUT(bob->queue()->count(), 4, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 5")), 0,
                              kWait);
    QVERIFY(bob->queue()->messages().at(3).Planid > 0);

    // The first one is read: the viewer showed it and was closed.
    bob->area()->openViewer();
    QCOMPARE(part<QGroupBox>(bob->area()->viewer(), "GroupContent")->title(), QStringLiteral("主题:一"));
    bob->area()->viewer()->close();
    const QStringList waiting = titlesOf(bob->queue());
    QCOMPARE(waiting.size(), 3);
    QCOMPARE(waiting.first(), QStringLiteral("二"));
    const int planId = bob->queue()->messages().at(2).Planid;

    switch (then) {
    case Then::LogoutLogin:
        bob->session->logout();
        QCOMPARE(titlesOf(bob->queue()), waiting);
        QVERIFY(bob->login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
        break;
    case Then::LostConnection: {
        QSignalSpy away(bob->session.get(), &ClientSession::connectionWentAway);
        auto* socket = bob->session->findChild<QTcpSocket*>();
        QVERIFY(socket);
        socket->abort();
        QVERIFY(!away.isEmpty() || away.wait(kWait));
        QCOMPARE(titlesOf(bob->queue()), waiting);
        QSignalSpy in(bob->session.get(), &ClientSession::loggedIn);
        bob->session->reconnectNow();
        QVERIFY(in.wait(kWait));
        break;
    }
    case Then::Restart:
        bob.reset();
        bob = std::make_unique<Client>(bobDir.path(), m_server->port(), true);
        // Waiting from the start, before any login.
        QCOMPARE(titlesOf(bob->queue()), waiting);
        QCOMPARE(part<QPushButton>(bob->window.get(), "BtnWaitingMessages")->text(),
                 QStringLiteral("3 条新消息"));
        QVERIFY(bob->area()->isFlashing());
        QVERIFY(bob->login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
        break;
    case Then::OtherLoginBetween: {
        bob->session->logout();
        QVERIFY(sendTo(boss, 1, 6, QStringLiteral("给卡罗尔"), QStringLiteral("只给她")));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 6")), 1,
                                  kWait);
        // carol on the same client sees her own queue, not bob's.
        QVERIFY(bob->login(QStringLiteral("carol"), QStringLiteral("carol-pw")));
        QTRY_COMPARE_WITH_TIMEOUT(titlesOf(bob->queue()), QStringList{QStringLiteral("给卡罗尔")}, kWait);
        QCOMPARE(part<QPushButton>(bob->window.get(), "BtnWaitingMessages")->text(),
                 QStringLiteral("1 条新消息"));
        bob->session->logout();
        QVERIFY(bob->login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
        break;
    }
    }

    // Unchanged: the count, the viewer's list, the notification's plan; nothing twice.
    QCOMPARE(titlesOf(bob->queue()), waiting);
    auto* bar = part<QPushButton>(bob->window.get(), "BtnWaitingMessages");
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("3 条新消息"));
    QCOMPARE(bob->queue()->messages().at(2).Planid, planId);
    QCOMPARE(historyOf(*bob).size(), 4);
    bar->click();
    ui::MessageViewer* viewer = bob->area()->viewer();
    QCOMPARE(part<QGroupBox>(viewer, "GroupTop")->title(), QStringLiteral("共有新的公告3条"));
    QCOMPARE(part<QGroupBox>(viewer, "GroupContent")->title(), QStringLiteral("主题:二"));
    QCOMPARE(part<QPlainTextEdit>(viewer, "MsgContent")->toPlainText(), QStringLiteral("内容二"));
    part<QPushButton>(viewer, "btnNext")->click();
    part<QPushButton>(viewer, "btnNext")->click();
    QVERIFY(part<QPushButton>(viewer, "bsSkinButton2")->isVisible()); // "查看任务" of the notification
    viewer->close();
    // Seen, all of them: gone for good, also for the next run.
    QCOMPARE(bob->queue()->count(), 0);
    QVERIFY(!bar->isVisible());
    bob.reset();
    Client again(bobDir.path(), m_server->port(), true);
    QCOMPARE(again.queue()->count(), 0);
}

void TestMessagesReceive::damagedQueueFileLosesNothingElse() {
    QTemporaryDir bossDir, bobDir;
    Client boss(bossDir.path(), m_server->port(), false);
    QVERIFY(boss.login(QStringLiteral("boss"), QStringLiteral("boss-pw")));
    {
        Client bob(bobDir.path(), m_server->port(), true);
        QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
        QVERIFY(sendTo(boss, 1, kBob, QStringLiteral("留着"), QStringLiteral("一")));
        QTRY_COMPARE_WITH_TIMEOUT(bob.queue()->count(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 5")), 0,
                                  kWait);
    }
    // An entry that is no message is added to the queue's file while the program is not running.
    const QString msgPath = QDir(bobDir.path()).filePath(QStringLiteral("Msg"));
    const QString queuePath = QDir(msgPath).filePath(QStringLiteral("bob.queue.json"));
    QByteArray bytes = fileBytes(queuePath);
    const qsizetype end = bytes.lastIndexOf(']');
    QVERIFY(bytes.contains("\"record\"") && end > 0);
    bytes.insert(end, ", {\"id\": 9, \"record\": \"AAAA\"}");
    {
        QFile f(queuePath);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    const QByteArray history = fileBytes(QDir(msgPath).filePath(QStringLiteral("bob.xml")));

    m_shown.clear();
    Client bob(bobDir.path(), m_server->port(), true);
    // The message that could be read waits; said in the program's words; the damaged file kept
    // aside as it was and written anew without the bad entry; the history untouched.
    QCOMPARE(titlesOf(bob.queue()), QStringList{QStringLiteral("留着")});
    QCOMPARE(WaitingQueueFile(msgPath, QStringLiteral("bob")).read().messages.size(), 1);
    QTRY_VERIFY2(bob.window->lastBalloonText().contains(QStringLiteral("待读消息文件已损坏")),
                 qPrintable(bob.window->lastBalloonText()));
    const QStringList aside =
        QDir(msgPath).entryList({QStringLiteral("bob.queue.unreadable-*.json")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(fileBytes(QDir(msgPath).filePath(aside.first())), bytes);
    QCOMPARE(fileBytes(bob.historyPath()), history);
    // The queue goes on: a new message waits and is kept.
    QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    QVERIFY(sendTo(boss, 1, kBob, QStringLiteral("之后"), QStringLiteral("二")));
    QTRY_COMPARE_WITH_TIMEOUT(bob.queue()->count(), 2, kWait);
    QCOMPARE(WaitingQueueFile(msgPath, QStringLiteral("bob")).read().messages.size(), 2);
    QCOMPARE(historyOf(bob).size(), 2);
}

void TestMessagesReceive::hostileTextStaysPlain() {
    QTemporaryDir bossDir, bobDir;
    Client boss(bossDir.path(), m_server->port(), false);
    Client bob(bobDir.path(), m_server->port(), true);
    QVERIFY(boss.login(QStringLiteral("boss"), QStringLiteral("boss-pw")));
    QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pw")));

    const QString title = QStringLiteral("<b>\"重要\"</b> & 'x'");
    const QString content =
        QStringLiteral("<a href=\"http://127.0.0.1:1/\">点我</a>\x01\x1b &amp; ]]></Log>\r\n第二行");
    QVERIFY(sendTo(boss, 1, kBob, title, content));
    QVERIFY(sendTo(boss, 1, kBob, QStringLiteral("之后"), QStringLiteral("普通")));
    QTRY_COMPARE_WITH_TIMEOUT(bob.queue()->count(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 5")), 0,
                              kWait);
    const TCBMsg arrived = bob.queue()->messages().at(0);

    QString error;
    QVERIFY2(wellFormed(fileBytes(bob.historyPath()), &error), qPrintable(error));
    const QList<HistoryEntry> history = historyOf(bob);
    QCOMPARE(history.size(), 2);
    QCOMPARE(history.at(0).title, title);
    QCOMPARE(history.at(0).content, HistoryFile::xmlSafe(arrived.Content.toString()));
    QCOMPARE(history.at(1).title, QStringLiteral("之后"));

    // The viewer shows the text as it is, markup and all.
    bob.area()->openViewer();
    ui::MessageViewer* viewer = bob.area()->viewer();
    QCOMPARE(part<QGroupBox>(viewer, "GroupContent")->title(), QStringLiteral("主题:") + title);
    // (the text box keeps line ends as paragraphs: CR LF reads back as LF)
    QCOMPARE(part<QPlainTextEdit>(viewer, "MsgContent")->toPlainText(),
             arrived.Content.toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    viewer->close();
    // So does the history.
    ui::MessageHistoryWindow* window = bob.area()->openHistory();
    QVERIFY(window);
    QTRY_VERIFY(window->isLoaded());
    window->selectRow(0);
    const QString shown = part<QTextBrowser>(window, "WebBrowser1")->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("<a href=\"http://127.0.0.1:1/\">点我</a>")), qPrintable(shown));
    QVERIFY(shown.contains(title));
    // The sender with his login name, in the list and in the text.
    const QModelIndex from = window->model()->index(0, HistoryModel::ColFrom);
    QCOMPARE(from.data().toString(), QStringLiteral("老板（boss）"));
    QVERIFY(shown.startsWith(QStringLiteral("老板（boss）")));
    window->close();
}

void TestMessagesReceive::unreadableHistorySetAside() {
    QTemporaryDir bossDir, bobDir;
    Client boss(bossDir.path(), m_server->port(), false);
    Client bob(bobDir.path(), m_server->port(), true);
    const QByteArray broken("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<Log FirstSessionID=\"5\" "
                            "LastSessionID=\"1\">\r\n<Message><From><User FriendlyName=\"A&B\"/></From>");
    QVERIFY(QDir().mkpath(bob.settings->MsgPath));
    {
        QFile f(bob.historyPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    QVERIFY(boss.login(QStringLiteral("boss"), QStringLiteral("boss-pw")));
    QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    QVERIFY(sendTo(boss, 1, kBob, QStringLiteral("新记录"), QStringLiteral("从头开始")));
    QTRY_COMPARE_WITH_TIMEOUT(bob.queue()->count(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->countRows(QStringLiteral("TMsg"), QStringLiteral("toObj = 5")), 0,
                              kWait);

    const QStringList aside =
        QDir(bob.settings->MsgPath).entryList({QStringLiteral("bob.unreadable-*.xml")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(fileBytes(QDir(bob.settings->MsgPath).filePath(aside.first())), broken);
    const QList<HistoryEntry> history = historyOf(bob);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.at(0).content, QStringLiteral("从头开始"));

    // The history window meeting a broken file says where it went and closes.
    {
        QFile f(bob.historyPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(broken);
    }
    QPointer<ui::MessageHistoryWindow> window = bob.area()->openHistory();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), kWait);
    QVERIFY2(m_shown.last().text.contains(QStringLiteral("已改名保存为")), qPrintable(m_shown.last().text));
    QCOMPARE(
        QDir(bob.settings->MsgPath).entryList({QStringLiteral("bob.unreadable-*.xml")}, QDir::Files).size(),
        2);
    QVERIFY(!QFileInfo::exists(bob.historyPath()));
}

void TestMessagesReceive::viewerButtons() {
    // This one with the server's file service, for the attachment.
    m_server = std::make_unique<TestServer>();
    TestServer::Options options;
    options.serverFtp = true;
    QString error;
    QVERIFY2(m_server->start(TestOrg::standard(), options, &error), qPrintable(error));
    m_ftp = std::make_unique<TestFileService>(*m_server);
    QVERIFY2(m_ftp->start(&error), qPrintable(error));
    const QByteArray stored = QByteArray("报告正文 ").repeated(2000);
    {
        QFile f(QDir(m_ftp->root()).filePath(QStringLiteral("m20260305140709042")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(stored);
    }
    // The server knows a message to bob carried it (as one stored before links were kept), so
    // bob may fetch it.
    AttachmentStore(m_server->database())
        .link(QStringLiteral("m20260305140709042"), AttachmentStore::Message, 0, kBob,
              AttachmentStore::kBackfilled);

    QTemporaryDir bobDir;
    Client bob(bobDir.path(), m_server->port(), true);
    QVERIFY(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    // Notifications about a plan and a report, and a message from someone nobody knows.
    auto notification = [](int id, const QString& from, int planId, int logId) {
        TCBMsg m{};
        m.id = id;
        m.FromObj = from;
        m.Title = QStringLiteral("通知%1").arg(id);
        m.Planid = planId;
        m.Logid = logId;
        m.TrueFileName = QStringLiteral("报告.doc");
        m.FileName = QStringLiteral("m20260305140709042");
        return m;
    };
    bob.queue()->append(notification(101, QStringLiteral("老板"), 3, 0));
    bob.queue()->append(notification(102, QStringLiteral("alice"), 0, 5));
    bob.queue()->append(notification(103, QStringLiteral("陌生人"), 0, 0));
    bob.area()->openViewer();
    ui::MessageViewer* viewer = bob.area()->viewer();
    auto* plan = part<QPushButton>(viewer, "bsSkinButton2");
    auto* report = part<QPushButton>(viewer, "bsSkinButton3");
    auto* reply = part<QPushButton>(viewer, "bsSkinButton4");
    QVERIFY(plan->isVisible());
    QVERIFY(!report->isVisible());
    QCOMPARE(part<QLabel>(viewer, "LblAttachment")->text(), QStringLiteral("报告.doc"));

    // The main window's plans area opens plans by id; without an opener the user is told the
    // window is not there.
    QVERIFY(bob.window->itemOpeners()->canOpen(ui::ItemKind::Plan));
    bob.window->itemOpeners()->setOpener(ui::ItemKind::Plan, {});
    plan->click();
    QCOMPARE(m_shown.last().text, ui::ItemOpeners::notAvailableText(ui::ItemKind::Plan));
    QList<int> opened;
    bob.window->itemOpeners()->setOpener(ui::ItemKind::Plan, [&](int id) { opened << id; });
    plan->click();
    QCOMPARE(opened, QList<int>{3});

    // Reply: the sender by display name ("老板" is boss, id 1).
    // The main window answers with the send window, addressed to the sender.
    reply->click();
    ui::MessageComposer* answer = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<ui::MessageComposer*>(w); s && s->isVisible()) answer = s;
    QVERIFY(answer);
    QCOMPARE(answer->recipients(), QList<int>{1});
    answer->close();
    QList<int> composed;
    bob.area()->setComposer([&](int to) { composed << to; });
    reply->click();
    QCOMPARE(composed, QList<int>{1});

    // A report notification from "alice": by login name when no display name matches.
    part<QPushButton>(viewer, "btnNext")->click();
    QVERIFY(!plan->isVisible());
    QVERIFY(report->isVisible());
    // The report area opens it (here: the id it is asked for).
    QList<int> reports;
    bob.window->itemOpeners()->setOpener(ui::ItemKind::Report, [&](int id) { reports << id; });
    report->click();
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports.first() > 0);
    reply->click();
    QCOMPARE(composed, (QList<int>{1, 4}));

    // Nobody by that name: said, nothing opened.
    part<QPushButton>(viewer, "btnNext")->click();
    const int before = int(composed.size());
    reply->click();
    QCOMPARE(m_shown.last().text, QStringLiteral("找不到发送人“陌生人”，无法回复。"));
    QCOMPARE(int(composed.size()), before);

    // The attachment: a click on its name asks where to save it (offering its own name) and
    // fetches it from the file service.
    QString offered;
    const QString target = bobDir.filePath(QStringLiteral("saved.doc"));
    ui::AttachmentRow::setFileChooser([&](QWidget*, bool save, const QString& suggested) {
        offered = suggested;
        return save ? target : QString();
    });
    QTest::mouseClick(part<QLabel>(viewer, "LblAttachment"), Qt::LeftButton);
    QCOMPARE(offered, QStringLiteral("报告.doc"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(target), stored, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!bob.window->files()->busy(), kWait);

    // The history's links: a stored name that is not a bare name is refused before anything;
    // a good one downloads the same way.
    HistoryFile file(bob.settings->MsgPath, QStringLiteral("bob"), kBob);
    QVERIFY(file.append(notification(104, QStringLiteral("老板"), 0, 0)));
    ui::MessageHistoryWindow* history = bob.area()->openHistory();
    QVERIFY(history);
    QTRY_VERIFY(history->isLoaded());
    const int shownBefore = int(m_shown.size());
    history->openLink(QStringLiteral("attachment:?lid=../Server.inifid=a.doc"));
    QCOMPARE(int(m_shown.size()), shownBefore + 1);
    QCOMPARE(m_shown.last().text, QStringLiteral("附件链接无效，无法下载。"));
    const QString second = bobDir.filePath(QStringLiteral("second.doc"));
    ui::AttachmentRow::setFileChooser([&](QWidget*, bool save, const QString& suggested) {
        offered = suggested;
        return save ? second : QString();
    });
    history->openLink(QStringLiteral("attachment:?lid=m20260305140709042fid=报告.doc"));
    QCOMPARE(offered, QStringLiteral("报告.doc"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(second), stored, kWait);
    history->close();

    // Every button is named by its caption as it reads (without the mnemonic's '&'), ">" by what it does.
    QCOMPARE(controlsWithoutTheirNames(viewer), QStringList());
    QCOMPARE(part<QPushButton>(viewer, "btnNext")->accessibleName(), QStringLiteral("下一条"));
    viewer->close();
    QCOMPARE(bob.queue()->count(), 0);
}

QTEST_MAIN(TestMessagesReceive)
#include "tst_client_messages_receive.moc"
