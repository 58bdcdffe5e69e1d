// Takes the README's pictures of the client: the main window with the department tree, the
// login dialog, the settings dialog and the one pop-up for many plan alerts. Run it under a
// display (Xvfb is fine).
//
//   client_screenshots --out docs [--host 127.0.0.1 --port 3627 --user zhangwei --password demo123
//                      --colleague login:password:state ...]
//
// Without --host it starts a scripted server on loopback that knows a small organisation.

#include "Parts.h"
#include "ScriptedServer.h"

#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/SecretStore.h"
#include "client/core/alerts/AlertQueue.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/alerts/AlertStack.h"
#include "client/ui/alerts/AlertWindow.h"
#include "client/ui/common/UiMessages.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/session/LoginDialog.h"
#include "client/ui/session/SettingsDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {

// Runs a nested event loop for `ms` milliseconds, so timers, sockets, layouts and paints keep
// working while the program waits. A plain sleep would freeze them.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns true only if `signal` fires before `ms` runs out. An emission that happens before the
// call is missed, so callers must start an action that completes asynchronously and only then wait
// for it.
template <class Sender, class Signal> bool waitFor(Sender* sender, Signal signal, int ms) {
    QEventLoop loop;
    bool fired = false;
    const auto c = QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return fired;
}

// Waits 300 ms so pending layouts and paints land, then renders the widget into a pixmap.
// QPixmap::save picks the image format from the path's suffix. The result is reported as "wrote"
// or "FAILED" followed by the path.
bool save(QWidget* w, const QString& path) {
    settle(300);
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// A client without windows, standing in for a colleague.
struct Colleague {
    QTemporaryDir dir;
    MemorySecretStore secrets{true};
    std::unique_ptr<ClientSettings> settings;
    OrganisationModel org;
    // Declared last so it is destroyed first, before the settings and organisation model it was
    // given.
    std::unique_ptr<ClientSession> session;
};

// Six branches on three levels, with ids 4 and 5 under branch 3, and eleven employees. zhangwei,
// the default --user, starts with `off`, but the scripted server replaces the logging-in account's
// state with the one its login asks for.
void fillScriptedOrganisation(ScriptedServer& s) {
    s.branches = {ScriptedServer::branch(1, 0, QStringLiteral("总部")),
                  ScriptedServer::branch(2, 1, QStringLiteral("行政部")),
                  ScriptedServer::branch(3, 1, QStringLiteral("研发中心")),
                  ScriptedServer::branch(4, 3, QStringLiteral("软件组")),
                  ScriptedServer::branch(5, 3, QStringLiteral("测试组")),
                  ScriptedServer::branch(6, 1, QStringLiteral("销售部"))};
    const QString off = QStringLiteral("断开");
    s.employees = {ScriptedServer::employee(1, 1, QStringLiteral("zhangwei"), QStringLiteral("张伟"), off, 3,
                                            QStringLiteral("总经理/全部/全部")),
                   ScriptedServer::employee(2, 2, QStringLiteral("wangfang"), QStringLiteral("王芳"),
                                            QStringLiteral("联机")),
                   ScriptedServer::employee(3, 2, QStringLiteral("liuyang"), QStringLiteral("刘洋"), off),
                   ScriptedServer::employee(4, 3, QStringLiteral("chenjing"), QStringLiteral("陈静"),
                                            QStringLiteral("参加会议")),
                   ScriptedServer::employee(5, 4, QStringLiteral("yangmin"), QStringLiteral("杨敏"),
                                            QStringLiteral("忙碌")),
                   ScriptedServer::employee(6, 4, QStringLiteral("zhaolei"), QStringLiteral("赵磊"),
                                            QStringLiteral("联机")),
                   ScriptedServer::employee(7, 4, QStringLiteral("huangli"), QStringLiteral("黄丽"), off),
                   ScriptedServer::employee(8, 5, QStringLiteral("zhouqiang"), QStringLiteral("周强"),
                                            QStringLiteral("离开")),
                   ScriptedServer::employee(9, 5, QStringLiteral("wuxia"), QStringLiteral("吴霞"), off),
                   ScriptedServer::employee(10, 6, QStringLiteral("xujun"), QStringLiteral("徐军"),
                                            QStringLiteral("外出就餐")),
                   ScriptedServer::employee(11, 6, QStringLiteral("sunli"), QStringLiteral("孙丽"), off)};
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Keeps the application from quitting when a dialog or pop-up closes while later pictures
    // still need the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("out"), QStringLiteral("folder for the pictures"), QStringLiteral("dir"),
          QStringLiteral("docs")},
         {QStringLiteral("host"), QStringLiteral("server address (loopback)"), QStringLiteral("host")},
         {QStringLiteral("port"), QStringLiteral("server port"), QStringLiteral("port")},
         {QStringLiteral("user"), QStringLiteral("account"), QStringLiteral("user"),
          QStringLiteral("zhangwei")},
         {QStringLiteral("password"), QStringLiteral("password"), QStringLiteral("password"),
          QStringLiteral("demo123")},
         {QStringLiteral("colleague"), QStringLiteral("login:password:state of a colleague to log in"),
          QStringLiteral("login:password:state")},
         {QStringLiteral("width"), QStringLiteral("main window width"), QStringLiteral("px"),
          QStringLiteral("240")}});
    // process() exits by itself on --help or on an unknown option. The main window width defaults
    // to 240 px.
    parser.process(app);
    const QString out = parser.value(QStringLiteral("out"));
    QDir().mkpath(out);

    std::unique_ptr<ScriptedServer> scripted;
    QString host = parser.value(QStringLiteral("host"));
    // A missing or non-numeric --port gives 0, which only matters when --host is given.
    int port = parser.value(QStringLiteral("port")).toInt();
    // Without --host, the scripted server supplies both the address and the port it happened to
    // get.
    if (host.isEmpty()) {
        scripted = std::make_unique<ScriptedServer>();
        fillScriptedOrganisation(*scripted);
        scripted->url = QStringLiteral("http://127.0.0.1/");
        host = QStringLiteral("127.0.0.1");
        port = scripted->port();
    }
    // Only loopback servers are talked to from here.
    if (!host.startsWith(QLatin1String("127.")) && host != QLatin1String("localhost")) {
        std::fprintf(stderr, "loopback addresses only\n");
        return 2;
    }
    // Every message box is printed and answered Ok, so no modal box can block an unattended run.
    ui::setMessageHook([](const ui::ShownMessage& m) {
        std::printf("message: %s %s\n", qPrintable(m.title), qPrintable(m.text));
        return QMessageBox::Ok;
    });

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("client.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Login/HostName"), host);
        s.setValue(QStringLiteral("Login/ServerPort"), QString::number(port));
        s.setValue(QStringLiteral("Login/UserName"), parser.value(QStringLiteral("user")));
        s.setValue(QStringLiteral("FormStore/Width"), parser.value(QStringLiteral("width")));
        s.setValue(QStringLiteral("FormStore/Left"), QStringLiteral("40"));
        s.setValue(QStringLiteral("FormStore/Top"), QStringLiteral("40"));
    }
    // Redirects per-user configuration into the temporary folder before the settings are loaded
    // and the session is created.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    MemorySecretStore secrets(true);
    ClientSettings settings(ini, &secrets);
    settings.load();
    OrganisationModel org;
    ClientSession session(&settings, &org);
    session.setApplicationTitle(QStringLiteral("Velmora"));

    // Login dialog, as a user sees it at start.
    {
        // The fields are filled by hand and the dialog is only shown, never accepted, so no login
        // happens here.
        LoginDialog login(&settings, &session);
        part<QLineEdit>(&login, "EDUserName")->setText(settings.storedLoginName());
        part<QLineEdit>(&login, "EDPassword")->setText(QStringLiteral("demo123"));
        login.show();
        save(&login, out + QStringLiteral("/client-login.png"));
    }
    // The same dialog after the server refused a wrong password: the reason stays in view.
    {
        LoginDialog login(&settings, &session);
        part<QLineEdit>(&login, "EDUserName")->setText(settings.storedLoginName());
        part<QLineEdit>(&login, "EDPassword")->setText(QStringLiteral("demo12"));
        login.show();
        // Shows the wrong-password reason as though the server had refused the login.
        login.showRefusal(ClientTexts::WrongPassword);
        save(&login, out + QStringLiteral("/client-login-refused.png"));
    }
    // Settings dialog, both tabs.
    {
        // setCurrentIndex(1) switches to the second tab. setCurrentIndex does not emit
        // activated(), which Qt sends only for user picks, so activated(3) is emitted by hand so
        // that whatever the dialog connects to it runs as if entry 3 had been chosen.
        SettingsDialog form(&settings, nullptr);
        form.show();
        save(&form, out + QStringLiteral("/client-settings-basic.png"));
        part<QTabWidget>(&form, "PageControl1")->setCurrentIndex(1);
        part<QComboBox>(&form, "CBProxyCategory")->setCurrentIndex(3);
        emit part<QComboBox>(&form, "CBProxyCategory")->activated(3);
        part<QLineEdit>(&form, "EDProxyAddress")->setText(QStringLiteral("127.0.0.1"));
        part<QLineEdit>(&form, "EDProxyUsername")->setText(QStringLiteral("proxyuser"));
        part<QLineEdit>(&form, "EDProxyPassword")->setText(QStringLiteral("secret"));
        save(&form, out + QStringLiteral("/client-settings-server.png"));
    }

    // The main window is shown before logging in so it follows the login as it happens. No
    // loggedIn signal within 20 s ends the run with code 1.
    MainWindow window(&settings, &org, &session);
    window.show();
    session.login(parser.value(QStringLiteral("user")), parser.value(QStringLiteral("password")));
    if (!waitFor(&session, &ClientSession::loggedIn, 20000)) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }

    // Colleagues come online and pick their states.
    std::vector<std::unique_ptr<Colleague>> colleagues;
    // Each --colleague is split on ':' into login, password and an optional state. Fewer than two
    // parts are skipped. A colleague whose login times out is dropped, and its objects are
    // destroyed at `continue`.
    for (const QString& colleague : parser.values(QStringLiteral("colleague"))) {
        const QStringList parts = colleague.split(QLatin1Char(':'));
        if (parts.size() < 2) continue;
        auto c = std::make_unique<Colleague>();
        {
            QSettings s(c->dir.filePath(QStringLiteral("c.ini")), QSettings::IniFormat);
            s.setValue(QStringLiteral("Login/HostName"), host);
            s.setValue(QStringLiteral("Login/ServerPort"), QString::number(port));
            // Each colleague gets its own ini in its own temporary folder, pointed at the same
            // host and port, with DontAutoConnect set to 1.
            s.setValue(QStringLiteral("Login/DontAutoConnect"), QStringLiteral("1"));
        }
        c->settings = std::make_unique<ClientSettings>(c->dir.filePath(QStringLiteral("c.ini")), &c->secrets);
        c->settings->load();
        c->session = std::make_unique<ClientSession>(c->settings.get(), &c->org);
        c->session->login(parts[0], parts[1]);
        if (!waitFor(c->session.get(), &ClientSession::loggedIn, 20000)) {
            std::fprintf(stderr, "colleague %s could not log in\n", qPrintable(parts[0]));
            continue;
        }
        // The state is changed only after loggedIn, and only when a non-empty third part was
        // given.
        if (parts.size() > 2 && !parts[2].isEmpty()) c->session->changeMyState(parts[2]);
        colleagues.push_back(std::move(c));
    }
    // Gives state changes 1.5 s to reach the main window's tree before the picture is taken.
    settle(1500);

    // As the window opens after login: the department tab, the own department opened.
    save(&window, out + QStringLiteral("/client-main-window.png"));

    // Pops the state menu at the bottom-left corner of LblMyState, mapping (0, height) to screen
    // coordinates. It is hidden after the grab so it is not drawn into later pictures.
    part<QMenu>(&window, "PpMenuStates")
        ->popup(part<QLabel>(&window, "LblMyState")
                    ->mapToGlobal(QPoint(0, part<QLabel>(&window, "LblMyState")->height())));
    save(part<QMenu>(&window, "PpMenuStates"), out + QStringLiteral("/client-state-menu.png"));
    part<QMenu>(&window, "PpMenuStates")->hide();

    // A leader's login with 454 open plans: the alert queue makes one pop-up of them, risen into
    // its place at the bottom-right of the screen.
    {
        // Sounds go to a player that only returns true, so nothing is played. The 454 alerts are
        // given plan ids 1..454 and are expected to come out as one pop-up. If they do, the code
        // waits up to 100 × 30 ms = 3 s while it is still Rising, then grabs it. Otherwise it
        // prints how many pop-ups appeared. closeAll keeps the pop-ups out of later pictures.
        ui::AlertStack* stack = window.alertStack();
        stack->setWay(ui::AlertStack::Way::Windows);
        window.alerts()->setSoundPlayer([](const QString&) { return true; });
        window.alerts()->setOn(true, false);
        for (int id = 1; id <= 454; ++id) {
            Alert a;
            a.title = QStringLiteral("未办工作提示");
            a.info = QStringLiteral("待办 %1").arg(id);
            a.planId = id;
            window.alerts()->post(a);
        }
        window.alerts()->showDue();
        const QList<ui::AlertWindow*> shown = stack->shown();
        if (shown.size() == 1) {
            for (int i = 0; i < 100 && shown.first()->phase() == ui::AlertWindow::Rising; ++i)
                settle(30);
            save(shown.first(), out + QStringLiteral("/client-alert-summary.png"));
        } else {
            std::fprintf(stderr, "expected one summary pop-up, got %d\n", int(shown.size()));
        }
        stack->closeAll();
    }

    // The server goes away (only the scripted one can be told to): the status line counts down.
    if (scripted) {
        // Only the scripted server can cut the link. After loggedOut, or after 10 s, the code
        // waits 2.2 s more so the countdown in the status line has visibly moved before the grab.
        scripted->dropClient();
        waitFor(&session, &ClientSession::loggedOut, 10000);
        settle(2200);
        save(&window, out + QStringLiteral("/client-connection-lost.png"));
    }

    // Colleagues log out first, then the main session. The final 300 ms lets the logout traffic
    // leave before the sessions and the scripted server are destroyed.
    for (auto& c : colleagues)
        c->session->logout();
    session.logout();
    settle(300);
    return 0;
}
