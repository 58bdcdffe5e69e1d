// Every menu entry of the main window either does something or says it is not there yet. The walk
// takes every menu the window owns (the program menu, which is also the tray's, the own-state menu
// and any popup menu of a tree), logged out and logged in, triggers each enabled entry on a fresh
// window and looks for what it did: a window or dialog that opened, a message box, a request the
// server received, a change of the session's phase, of the window's visibility, of the entry's
// check, or the program ending. An enabled entry after which none of these is seen fails the walk.

#include "ClientFixture.h"
#include "Parts.h"
#include "ScriptedServer.h"

#include "client/core/ClientTexts.h"
#include "client/ui/common/MenuEntries.h"
#include "client/ui/main/MainWindow.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The organisation: 张三 leads 技术部 (so the department tab and its entries are there).
void feedOrganisation(ScriptedServer& server) {
    server.branches = {ScriptedServer::branch(1, 0, QStringLiteral("总公司")),
                       ScriptedServer::branch(2, 1, QStringLiteral("技术部"))};
    server.employees = {
        ScriptedServer::employee(1, 2, QStringLiteral("zhang"), QStringLiteral("张三"),
                                 QStringLiteral("断开"), 3),
        ScriptedServer::employee(2, 2, QStringLiteral("li"), QStringLiteral("李四"), QStringLiteral("联机"))};
}

struct Window {
    ScriptedServer server;
    std::unique_ptr<ClientFixture> f;
    std::unique_ptr<MainWindow> w;
};

std::unique_ptr<Window> openWindow(bool online) {
    auto o = std::make_unique<Window>();
    feedOrganisation(o->server);
    o->f = std::make_unique<ClientFixture>(true, QStringLiteral("127.0.0.1"), o->server.port());
    o->f->settings->DontAutoConnect = true;
    o->w = std::make_unique<MainWindow>(o->f->settings.get(), &o->f->org, o->f->session.get());
    o->w->show();
    if (!QTest::qWaitForWindowExposed(o->w.get())) return nullptr;
    if (online) {
        QSignalSpy loggedIn(o->f->session.get(), &ClientSession::loggedIn);
        o->f->session->login(QStringLiteral("zhang"), QStringLiteral("pw"));
        if (!loggedIn.wait(20000)) return nullptr;
    }
    return o;
}

// The menus the window owns, by object name, with the entries of each.
QMap<QString, QStringList> menusOf(const MainWindow& w) {
    QMap<QString, QStringList> out;
    for (QMenu* menu : w.findChildren<QMenu*>()) {
        QStringList entries;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->objectName().isEmpty()) entries << a->objectName();
        out.insert(menu->objectName(), entries);
    }
    return out;
}

QAction* entry(const MainWindow& w, const QString& menu, const QString& name) {
    for (QMenu* m : w.findChildren<QMenu*>())
        if (m->objectName() == menu)
            for (QAction* a : m->actions())
                if (a->objectName() == name) return a;
    return nullptr;
}

QSet<QWidget*> shownWindows() {
    QSet<QWidget*> out;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible() && !qobject_cast<QMenu*>(t)) out.insert(t);
    return out;
}

// Triggers `a` and reports what it did; empty when nothing was seen.
QString triggerAndObserve(Window& o, QAction* a) {
    const QSet<QWidget*> before = shownWindows();
    const SessionPhase phase = o.f->session->phase();
    const int states = int(o.server.receivedStates.size());
    const int logins = int(o.server.logins.size());
    const bool checked = a->isChecked();
    const bool visible = o.w->isVisible();
    const int said = int(o.f->messages.size());

    // A dialog that opens (modal ones block the trigger) is noted and closed again.
    QString opened;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* t : shownWindows()) {
            if (before.contains(t)) continue;
            opened = QString::fromLatin1(t->metaObject()->className());
            if (auto* d = qobject_cast<QDialog*>(t))
                d->reject();
            else
                t->close();
        }
    });
    poll.start();
    a->trigger();
    // What answers over the network needs a moment.
    QTest::qWaitFor(
        [&] { return o.server.receivedStates.size() > states || o.server.logins.size() > logins; }, 300);
    poll.stop();

    QStringList seen;
    if (!opened.isEmpty()) seen << QStringLiteral("opened ") + opened;
    if (o.f->session->phase() != phase) seen << QStringLiteral("session phase changed");
    if (o.server.receivedStates.size() > states) seen << QStringLiteral("state sent");
    if (o.server.logins.size() > logins) seen << QStringLiteral("login sent");
    if (a->isCheckable() && a->isChecked() != checked) seen << QStringLiteral("check changed");
    if (o.w->isVisible() != visible) seen << QStringLiteral("window shown or hidden");
    if (o.w->isEnding()) seen << QStringLiteral("program ends");
    if (o.f->messages.size() > said) seen << QStringLiteral("message shown: ") + o.f->messages.last().text;
    return seen.join(QStringLiteral(", "));
}

} // namespace

class TestMenuWalk : public QObject {
    Q_OBJECT
private slots:
    void everyEntryDoesSomethingOrSaysSo_data();
    void everyEntryDoesSomethingOrSaysSo();
    void everyEntryHasItsWindow();
};

void TestMenuWalk::everyEntryDoesSomethingOrSaysSo_data() {
    QTest::addColumn<bool>("online");
    QTest::newRow("logged out") << false;
    QTest::newRow("logged in") << true;
}

void TestMenuWalk::everyEntryDoesSomethingOrSaysSo() {
    QFETCH(bool, online);
    QMap<QString, QStringList> menus;
    {
        auto o = openWindow(online);
        QVERIFY(o);
        menus = menusOf(*o->w);
        // The program menu is the tray's menu as well.
        if (auto* tray = o->w->findChild<QSystemTrayIcon*>())
            QCOMPARE(tray->contextMenu(), part<QMenu>(o->w.get(), "PopFile"));
    }
    QVERIFY(menus.contains(QStringLiteral("PopFile")));
    QVERIFY(menus.contains(QStringLiteral("PpMenuStates")));

    int triggered = 0;
    for (auto m = menus.cbegin(); m != menus.cend(); ++m) {
        for (const QString& name : m.value()) {
            // A fresh window for each entry: logging out or ending must not hide the next one.
            auto o = openWindow(online);
            QVERIFY(o);
            QAction* a = entry(*o->w, m.key(), name);
            QVERIFY2(a, qPrintable(m.key() + QLatin1Char('/') + name));
            if (!a->isVisible()) continue;
            const QString where = m.key() + QLatin1Char('/') + name + QLatin1Char(' ') + a->text();
            if (!a->isEnabled()) {
                // Off: either the session does not permit it now, or it says it is not there yet.
                QVERIFY2(!ui::isPermitted(a) || a->toolTip() == ClientTexts::NotAvailableYet,
                         qPrintable(where));
                continue;
            }
            const QString effect = triggerAndObserve(*o, a);
            QVERIFY2(!effect.isEmpty(),
                     qPrintable(where + QStringLiteral(": enabled, but nothing happened")));
            ++triggered;
        }
    }
    // Logged out: 登录, 系统设置, 消息提示, 退出; logged in also 注销 and the states.
    QVERIFY2(triggered >= (online ? 12 : 4), qPrintable(QString::number(triggered)));
}

void TestMenuWalk::everyEntryHasItsWindow() {
    // Every window of the program menu exists now: no entry is left marked as still to come.
    auto o = openWindow(true);
    QVERIFY(o);
    auto* menu = part<QMenu>(o->w.get(), "PopFile");
    int entries = 0;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->menu()) continue;
        ++entries;
        QVERIFY2(ui::isBuilt(a), qPrintable(a->objectName() + QLatin1Char(' ') + a->text()));
        QVERIFY2(a->toolTip() != ClientTexts::NotAvailableYet, qPrintable(a->objectName()));
    }
    QVERIFY2(entries >= 20, qPrintable(QString::number(entries)));
}

QTEST_MAIN(TestMenuWalk)
#include "tst_client_menu_walk.moc"
