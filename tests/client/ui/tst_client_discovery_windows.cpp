// The windows of finding the server, the online upgrade, help and about, against the server's own
// UDP responder on loopback and the real server for the session: what the user sees, what is
// kept after confirming, and what is handed over. With VELMORA_SCREENSHOT_DIR set the windows
// are also saved as pictures there.

#include "../core/UdpPeers.h"
#include "ClientFixture.h"
#include "Parts.h"

#include "client/core/discovery/ServerDiscovery.h"
#include "client/core/help/AboutInfo.h"
#include "client/core/update/UpdateDownload.h"
#include "client/ui/discovery/FindServerDialog.h"
#include "client/ui/help/AboutDialog.h"
#include "client/ui/help/HelpMenu.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/update/UpdateDialog.h"
#include "common/CommandTable.h"
#include "common/QueryRecords.h"
#include "common/Wire.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>

namespace {

using testfiles::writeFile;

quint16 freeUdpPort() {
    QUdpSocket s;
    s.bind(QHostAddress::AnyIPv4, 0);
    return s.localPort();
}

// Every window pictured is also checked for screen readers: each field and button named by its caption.
void screenshot(QWidget* w, const char* name) {
    const QStringList unnamed = controlsWithoutTheirNames(w);
    QVERIFY2(unnamed.isEmpty(), qPrintable(QString::fromLatin1(name) + QStringLiteral(": ") +
                                           unnamed.join(QStringLiteral(", "))));
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Stands in for the desktop's handler: the URLs it was asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class TstDiscoveryWindows : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_package;
    Responder m_update;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // What the server hands out: a Debian package by its first bytes.
        m_package = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(6000, 'p');
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("server/update.exe")), m_package));
        QVERIFY(m_update.start(QStringLiteral("127.0.0.1"), 0,
                               m_dir.filePath(QStringLiteral("server/update.exe"))));
    }

    // First start: no server is set; the sweep finds the one at 127.0.0.7 and keeps it, with the
    // port the sweep used, once the user confirms.
    void findServerKeepsTheConfirmedServer() {
        const quint16 port = freeUdpPort();
        Responder server;
        QVERIFY(server.start(QStringLiteral("127.0.0.7"), port, QString()));
        ClientFixture f(true, QString(), port);
        QVERIFY(f.settings->HostName.isEmpty());
        const QByteArray saved = qgetenv("VELMORA_DISCOVERY_RANGE");
        qputenv("VELMORA_DISCOVERY_RANGE", "127.0.0.5-127.0.0.9");
        auto restore = qScopeGuard([&] { qputenv("VELMORA_DISCOVERY_RANGE", saved); });

        FindServerDialog dialog(f.settings.get());
        dialog.discovery()->setAnswerWindowMs(1000);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* list = part<QListWidget>(&dialog, "LBServers");
        auto* ok = part<QPushButton>(&dialog, "BTOK");
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 5000);
        QCOMPARE(list->item(0)->text(), QStringLiteral("127.0.0.7"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.discovery()->isRunning(), 5000);
        QCOMPARE(part<QLabel>(&dialog, "LblState")->text(), QStringLiteral("找到 1 个服务器。"));
        QVERIFY(ok->isEnabled());
        screenshot(&dialog, "client-find-server.png");
        QCOMPARE(f.stored(QStringLiteral("Login/HostName")), QString()); // nothing kept before confirming
        ok->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.stored(QStringLiteral("Login/HostName")), QStringLiteral("127.0.0.7"));
        QCOMPARE(f.stored(QStringLiteral("Login/ServerPort")), QString::number(port));
        QCOMPARE(f.settings->targetHost(), QStringLiteral("127.0.0.7"));
    }

    // The main window's first start without a server: the sweep comes first, and the login
    // dialog that follows goes to the server the user confirmed.
    void firstStartFindsTheServerBeforeLogin() {
        const quint16 port = freeUdpPort();
        Responder server;
        QVERIFY(server.start(QStringLiteral("127.0.0.7"), port, QString()));
        ClientFixture f(true, QString(), port);
        f.settings->DontAutoConnect = true;
        const QByteArray saved = qgetenv("VELMORA_DISCOVERY_RANGE");
        qputenv("VELMORA_DISCOVERY_RANGE", "127.0.0.6-127.0.0.8");
        auto restore = qScopeGuard([&] { qputenv("VELMORA_DISCOVERY_RANGE", saved); });
        MainWindow w(f.settings.get(), &f.org, f.session.get());
        QStringList seen;
        QString hostAtLogin;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget* t : QApplication::topLevelWidgets()) {
                if (!t->isVisible()) continue;
                if (auto* find = qobject_cast<FindServerDialog*>(t)) {
                    if (!seen.contains(QStringLiteral("find"))) seen << QStringLiteral("find");
                    auto* ok = part<QPushButton>(find, "BTOK");
                    if (ok->isEnabled()) ok->click();
                } else if (t->objectName() == QLatin1String("LoginDialog")) {
                    seen << QStringLiteral("login");
                    hostAtLogin = f.settings->targetHost();
                    static_cast<QDialog*>(t)->reject();
                }
            }
        });
        poll.start();
        w.start();
        poll.stop();
        QCOMPARE(seen, (QStringList{QStringLiteral("find"), QStringLiteral("login")}));
        QCOMPARE(hostAtLogin, QStringLiteral("127.0.0.7"));
        QCOMPARE(f.stored(QStringLiteral("Login/HostName")), QStringLiteral("127.0.0.7"));
    }

    // Nothing answers: the window says so and nothing is kept.
    void findServerWithoutServer() {
        ClientFixture f(true, QStringLiteral("127.0.0.3"), freeUdpPort());
        FindServerDialog dialog(f.settings.get());
        dialog.discovery()->setAnswerWindowMs(300);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.discovery()->probesSent() > 0 && !dialog.discovery()->isRunning(),
                                 5000);
        QVERIFY(part<QLabel>(&dialog, "LblState")->text().startsWith(QStringLiteral("没有找到服务器")));
        QVERIFY(!part<QPushButton>(&dialog, "BTOK")->isEnabled());
        part<QPushButton>(&dialog, "BTCancel")->click();
        QCOMPARE(f.stored(QStringLiteral("Login/HostName")), QStringLiteral("127.0.0.3"));
    }

    // The download shows its progress and ends with the package named by what it is; "安装"
    // with an updater that cannot start says so and the window stays; with one that starts it
    // hands the package over and the client is told to make way.
    void updateDownloadAndHandOff() {
        // The link holds back the pieces after the third until the test has seen the progress.
        LossyLink link;
        QVERIFY(link.start(m_update.port()));
        bool hold = true;
        link.requests = [&hold](const QByteArray& r, int) {
            if (!hold || quint8(r.at(0)) != skUpdateFile) return 1;
            return decodeRecord<TCBUpdateFile>(r.constData() + 1, size_t(r.size() - 1)).CurentSize >=
                           3 * UpdateDownload::PieceSize
                       ? 0
                       : 1;
        };
        ClientFixture f(true, QStringLiteral("127.0.0.1"), link.port());
        const QString data = m_dir.filePath(QStringLiteral("clientdata"));
        UpdateDialog dialog(f.settings.get(), nullptr, data);
        UpdateDownload::Tuning t;
        t.retryMs = 250;
        dialog.download()->setTuning(t);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* install = part<QPushButton>(&dialog, "BTInstall");
        QTRY_COMPARE_WITH_TIMEOUT(dialog.download()->receivedBytes(), qint64(3 * UpdateDownload::PieceSize),
                                  20000);
        QVERIFY(!install->isEnabled());
        QCOMPARE(part<QProgressBar>(&dialog, "Gauge1")->value(),
                 int(3 * UpdateDownload::PieceSize * 1000 / m_package.size()));
        screenshot(&dialog, "client-update-progress.png");
        hold = false;
        QTRY_VERIFY_WITH_TIMEOUT(install->isEnabled(), 30000);
        QCOMPARE(part<QProgressBar>(&dialog, "Gauge1")->value(), 1000);
        const QString package = dialog.packageFile();
        QCOMPARE(QFileInfo(package).fileName(), QStringLiteral("velmora-client-update.deb"));
        QCOMPARE(readAll(package), m_package);
        QVERIFY(part<QLabel>(&dialog, "LblDetails")->text().contains(dialog.download()->sha256()));
        screenshot(&dialog, "client-update-done.png");

        qputenv("VELMORA_UPDATER", QFile::encodeName(m_dir.filePath(QStringLiteral("no-such-updater"))));
        install->click();
        qunsetenv("VELMORA_UPDATER");
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages.first().text.contains(QStringLiteral("客户端将继续运行")));
        QVERIFY(dialog.isVisible());

        const QString script = m_dir.filePath(QStringLiteral("updater.sh"));
        const QString marker = m_dir.filePath(QStringLiteral("updater-ran"));
        QVERIFY(
            writeFile(script, QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(marker).toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        f.settings->openStore()->setValue(QStringLiteral("Update/Command"), script + QStringLiteral(" %f"));
        install->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(marker), QFile::encodeName(package), 10000);
    }

    // Without an updater command the desktop's handler gets the package.
    void updateGoesToTheDesktopHandler() {
        ClientFixture f(true, QStringLiteral("127.0.0.1"), m_update.port());
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        UpdateDialog dialog(f.settings.get(), nullptr, m_dir.filePath(QStringLiteral("clientdata2")));
        dialog.show();
        auto* install = part<QPushButton>(&dialog, "BTInstall");
        QTRY_VERIFY_WITH_TIMEOUT(install->isEnabled(), 30000);
        install->click();
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(dialog.packageFile())});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // No server set: the window says what to do and asks nothing of anyone.
    void updateWithoutServer() {
        ClientFixture f(true);
        UpdateDialog dialog(f.settings.get(), nullptr, m_dir.filePath(QStringLiteral("clientdata3")));
        dialog.show();
        QTRY_VERIFY(part<QLabel>(&dialog, "LblState")->text().contains(QStringLiteral("没有设置服务器地址")));
        QCOMPARE(dialog.download()->phase(), UpdateDownload::Phase::Idle);
    }

    void helpOpensTheShippedPage() {
        ClientFixture f(true);
        QWidget window;
        ui::HelpMenu menu(f.settings.get(), f.session.get(), &window);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        const QString app = m_dir.filePath(QStringLiteral("app/bin/"));
        f.settings->ApplicationPath = app;
        // Missing: said, nothing opened.
        menu.openHelp();
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages.first().text.startsWith(QStringLiteral("找不到帮助文件")));
        QVERIFY(catcher.urls.isEmpty());
        // Installed beside an installation's bin folder, then beside the program itself.
        const QString shared = m_dir.filePath(QStringLiteral("app/share/velmora/help/index.html"));
        QVERIFY(writeFile(shared, "<html></html>"));
        menu.openHelp();
        QCOMPARE(catcher.urls.value(0), QUrl::fromLocalFile(QDir::cleanPath(shared)));
        QVERIFY(writeFile(app + QStringLiteral("help/index.html"), "<html></html>"));
        menu.openHelp();
        QCOMPARE(catcher.urls.value(1),
                 QUrl::fromLocalFile(QDir(app).filePath(QStringLiteral("help/index.html"))));
        // The page that goes with the program is there in the build.
        QVERIFY(QFileInfo::exists(qEnvironmentVariable("VELMORA_BINARY_DIR") +
                                  QStringLiteral("/client/help/index.html")));
    }

    // Version, the server of the session (once logged in to the real server) and the licences.
    void aboutShowsVersionServerAndLicences() {
        TestServer server;
        QString error;
        QVERIFY2(server.start(TestOrg::standard(), &error), qPrintable(error));
        ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
        {
            AboutDialog offline(f.settings.get(), f.session.get());
            QCOMPARE(part<QLabel>(&offline, "LblServer")->text(), QStringLiteral("服务器：未连接"));
        }
        QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
        f.session->login(QStringLiteral("boss"), QStringLiteral("boss-pw"));
        QVERIFY(loggedIn.wait(20000));
        AboutDialog about(f.settings.get(), f.session.get());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(part<QLabel>(&about, "LblVersion")->text(), QStringLiteral("版本：") + about::version());
        QVERIFY(!about::version().isEmpty() && about::version() != QLatin1String("0.0.0"));
        QCOMPARE(part<QLabel>(&about, "LblServer")->text(),
                 QStringLiteral("服务器：127.0.0.1:%1").arg(server.port()));
        const QString licences = part<QTextBrowser>(&about, "TBLicences")->toPlainText();
        QVERIFY(licences.contains(QStringLiteral("Qt")) && licences.contains(QStringLiteral("LGPL")));
        QVERIFY(licences.contains(QString::fromLatin1(qVersion())));
        screenshot(&about, "client-about.png");
    }
};

QTEST_MAIN(TstDiscoveryWindows)
#include "tst_client_discovery_windows.moc"
