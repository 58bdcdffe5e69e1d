/*
 * Exercises ClientSettings against a throwaway client.ini that init() places in a fresh temporary
 * folder for every test. load() writes defaults, repairs bad values and reads stored ones. Login
 * and proxy passwords go to a SecretStore (MemorySecretStore, or the platform keychain), or stay
 * in an owner-only file when no store answers. The dialog path is covered too: settingsInputFrom,
 * validateSettingsInput and applySettingsInput. So are window bounds, the close flag, the
 * autostart entry with its Exec quoting, and copying a chosen sound file. The helpers reopen the
 * file through QSettings or read its raw bytes, so every check sees only what was actually
 * persisted.
 */
#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/PasswordCipher.h"
#include "client/core/SecretStore.h"
#include "client/core/SystemSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Lines logged by the settings, caught instead of printed.
QStringList g_settingsLog;
// Lines from any other category are dropped rather than passed to the previous handler, so while
// this handler is installed they are neither printed nor collected.
void catchSettingsLog(QtMsgType, const QMessageLogContext& ctx, const QString& text) {
    if (QLatin1String(ctx.category) == QLatin1String("velmora.client.settings")) g_settingsLog << text;
}

// init() replaces m_dir before each slot, so client.ini is absent at the start of every test and
// the previous folder is removed along with its QTemporaryDir.
class TstClientSettings : public QObject {
    Q_OBJECT
    QByteArray rawFile() const {
        // Reads the bytes on disk instead of going through QSettings, so a password is found in
        // whatever INI form it was written; a missing file gives an empty array, in which nothing
        // is found.
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool privateToOwner() const {
        // True only when no group or other read or write bit is set; owner bits and every execute
        // bit are ignored.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther;
        return (QFileInfo(iniPath()).permissions() & others) == 0;
    }
    QString iniPath() const { return m_dir->filePath(QStringLiteral("client.ini")); }
    // The QSettings is destroyed at the end of this function, which writes the values to disk
    // before any ClientSettings is built; a key given twice keeps the later value.
    void writeValues(const QList<QPair<QString, QVariant>>& values) {
        QSettings st(iniPath(), QSettings::IniFormat);
        for (const auto& v : values)
            st.setValue(v.first, v.second);
    }
    // A new QSettings on each call, so it sees what ClientSettings last wrote; a missing key
    // yields an empty string.
    QString stored(const QString& key) {
        QSettings st(iniPath(), QSettings::IniFormat);
        return st.value(key).toString();
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    // Test mode sends QStandardPaths lookups to test locations, so the run leaves the user's real
    // folders alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // Starting with no file, load() writes the whole default set under Login plus the top-level
    // CLose key, and the members agree with it: no host, port 0, MsgTime 6, interval 180, hints
    // on. canAutoLogin() is false because no password is known.
    void firstStartWritesDefaults() {
        MemorySecretStore secrets;
        ClientSettings s(iniPath(), &secrets);
        s.load();
        QCOMPARE(stored("Login/LoginState"), QStringLiteral("联机"));
        QCOMPARE(stored("Login/ServerPort"), QStringLiteral("0"));
        QCOMPARE(stored("Login/ProxyCategory"), QStringLiteral("0"));
        QCOMPARE(stored("Login/ProxyPort"), QStringLiteral("1080"));
        QCOMPARE(stored("Login/MsgSound"), QStringLiteral("Type.wav"));
        QCOMPARE(stored("Login/MsgTime"), QStringLiteral("6"));
        QCOMPARE(stored("Login/DontPlaySound"), QStringLiteral("0"));
        QCOMPARE(stored("Login/AutoConnectInterval"), QStringLiteral("180"));
        QCOMPARE(stored("Login/DontAutoConnect"), QStringLiteral("0"));
        QCOMPARE(stored("Login/DESKEY"), QStringLiteral("kmwz"));
        QCOMPARE(stored("CLose"), QStringLiteral("0"));
        QVERIFY(s.HostName.isEmpty());
        QCOMPARE(s.ServerPort, 0);
        QCOMPARE(s.MsgTime, 6);
        QCOMPARE(s.AutoConnectInterval, 180);
        QVERIFY(!s.DontAutoConnect);
        QVERIFY(s.Hint);
        QVERIFY(!s.canAutoLogin());
        QVERIFY(s.alertSoundFile().endsWith(QStringLiteral("Sound/Type.wav")));
    }

    // MsgTime values that are zero, not numeric or negative fall back to 6, and 12 is kept; an
    // interval of 0 becomes 180. The repaired MsgTime is written back to the file as well.
    void repairs_data() {
        QTest::addColumn<QString>("msgTime");
        QTest::addColumn<int>("expected");
        QTest::newRow("zero") << QStringLiteral("0") << 6;
        QTest::newRow("not a number") << QStringLiteral("abc") << 6;
        QTest::newRow("negative") << QStringLiteral("-3") << 6;
        QTest::newRow("kept") << QStringLiteral("12") << 12;
    }
    void repairs() {
        QFETCH(QString, msgTime);
        QFETCH(int, expected);
        writeValues({{"Login/MsgTime", msgTime}, {"Login/AutoConnectInterval", "0"}, {"CLose", "1"}});
        // Built without a secret store, unlike the password tests.
        ClientSettings s(iniPath());
        s.load();
        QCOMPARE(s.MsgTime, expected);
        QCOMPARE(stored("Login/MsgTime").toInt(), expected);
        QCOMPARE(s.AutoConnectInterval, 180);
        QCOMPARE(stored("CLose"), QStringLiteral("0")); // reset at every start
    }

    // ProxyCategory is written twice, so the file holds 9, which load() treats as out of range.
    // HostName is already an address, so HostIP and targetHost() both return it unchanged.
    void storedValuesAreRead() {
        writeValues({{"Login/UserName", "zhang"},
                     {"Login/HostName", "127.0.0.1"},
                     {"Login/ServerPort", "3627"},
                     {"Login/ProxyCategory", "3"},
                     {"Login/ProxyAddress", "127.0.0.1"},
                     {"Login/ProxyPort", "1081"},
                     {"Login/ProxyUsername", "u"},
                     {"Login/ProxyPassword", "p"},
                     {"Login/Hint", "0"},
                     {"Login/DontAutoConnect", "1"},
                     {"Login/DontPlaySound", "1"},
                     {"Login/ProxyCategory", "9"}});
        ClientSettings s(iniPath());
        s.load();
        QCOMPARE(s.LoginName, QStringLiteral("zhang"));
        QCOMPARE(s.ServerPort, 3627);
        QCOMPARE(s.HostIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.targetHost(), QStringLiteral("127.0.0.1"));
        QCOMPARE(int(s.ProxyCategory), int(pcNone)); // out of range
        QCOMPARE(s.ProxyPort, 1081);
        QVERIFY(!s.Hint);
        QVERIFY(s.DontAutoConnect);
        QVERIFY(s.DontPlaySound);
    }

    // With the box ticked, the name and password are trimmed, SavePass becomes 1 and the password
    // goes to the store under the user name, never into the file. A second instance reads it back
    // and can auto-login. Unticked, the store entry is removed, SavePass becomes 0, and the state
    // argument does not replace the stored LoginState.
    void rememberedPasswordGoesToSecretStore() {
        MemorySecretStore secrets;
        {
            // s lives only in this inner scope, so the checks below run after it is gone and can
            // only see what reached the file and the store.
            ClientSettings s(iniPath(), &secrets);
            s.load();
            s.HostName = QStringLiteral("127.0.0.1");
            s.saveConnectionSettings();
            QVERIFY(s.storeLoginChoice(QStringLiteral(" li "), QStringLiteral(" pw123456789 "), true,
                                       QStringLiteral("联机")));
        }
        QCOMPARE(stored("Login/UserName"), QStringLiteral("li"));
        QCOMPARE(stored("Login/SavePass"), QStringLiteral("1"));
        QVERIFY(stored("Login/Password").isEmpty()); // the settings hold no password
        QVERIFY(secrets.values().contains(QStringLiteral("li")));
        // The store entry must not contain the plain text, so the password is kept there in an
        // encoded form.
        QVERIFY(!secrets.values().value(QStringLiteral("li")).contains(QStringLiteral("pw123")));
        ClientSettings again(iniPath(), &secrets);
        again.load();
        QCOMPARE(again.Password, QStringLiteral("pw123456789"));
        QVERIFY(again.canAutoLogin());

        // Unticked: nothing remembered, the next start opens the dialog.
        QVERIFY(again.storeLoginChoice(QStringLiteral("li"), QStringLiteral("pw"), false,
                                       QStringLiteral("忙碌")));
        QCOMPARE(stored("Login/SavePass"), QStringLiteral("0"));
        QCOMPARE(stored("Login/LoginState"), QStringLiteral("联机"));
        QVERIFY(secrets.values().isEmpty());
        ClientSettings third(iniPath(), &secrets);
        third.load();
        QVERIFY(third.Password.isEmpty());
        QVERIFY(!third.canAutoLogin());
    }

    // When the store reports itself unavailable, storeLoginChoice returns false even though the
    // user name is still saved. SavePass stays 0 and the password exists only in memory for this
    // session.
    void withoutSecretStoreOnlyTheNameIsRemembered() {
        MemorySecretStore none(false);
        ClientSettings s(iniPath(), &none);
        s.load();
        QVERIFY(!s.canRememberPassword());
        QVERIFY(
            !s.storeLoginChoice(QStringLiteral("li"), QStringLiteral("pw"), true, QStringLiteral("联机")));
        QCOMPARE(stored("Login/UserName"), QStringLiteral("li"));
        QCOMPARE(stored("Login/SavePass"), QStringLiteral("0"));
        QVERIFY(stored("Login/Password").isEmpty());
        QCOMPARE(s.Password, QStringLiteral("pw")); // this session still logs in
    }

    void legacyStoredPassword() {
        // A value from an older client: valid hex is moved into the secret store; invalid hex is
        // dropped and the start goes on.
        MemorySecretStore secrets;
        // The legacy value is encryptToHex output under the same key string that load() writes as
        // the Login/DESKEY default, so load() can decode it and move it to the store.
        writeValues({{"Login/UserName", "wang"},
                     {"Login/SavePass", "1"},
                     {"Login/HostName", "127.0.0.1"},
                     {"Login/Password", encryptToHex(QStringLiteral("秘密"), QStringLiteral("kmwz"))}});
        ClientSettings s(iniPath(), &secrets);
        s.load();
        QCOMPARE(s.Password, QStringLiteral("秘密"));
        QVERIFY(stored("Login/Password").isEmpty());
        QVERIFY(secrets.values().contains(QStringLiteral("wang")));

        // Only the password is rewritten. UserName and SavePass from the first part remain, so
        // load() again tries to decode the value it finds.
        writeValues({{"Login/Password", "zz-not-hex"}});
        ClientSettings bad(iniPath(), &secrets);
        // Must be registered before load() warns; the test fails if this exact text is never
        // logged.
        QTest::ignoreMessage(QtWarningMsg, "stored password is not valid hexadecimal; dropped");
        bad.load();
        QVERIFY(bad.Password.isEmpty());
        QVERIFY(stored("Login/Password").isEmpty());
        QVERIFY(!bad.canAutoLogin());
        QCOMPARE(bad.MsgTime, 6); // the rest of the start went on
    }

    // Crosses store availability with where the password starts out: either set in code and then
    // saved, or left as a plain Login/ProxyPassword value in a file that group and others can
    // read.
    void proxyPassword_data() {
        QTest::addColumn<bool>("storeAvailable");
        QTest::addColumn<bool>("oldPlainValue");
        QTest::newRow("secret store") << true << false;
        QTest::newRow("secret store, old plain value moved") << true << true;
        QTest::newRow("no secret store") << false << false;
        QTest::newRow("no secret store, old plain value") << false << true;
    }
    void proxyPassword() {
        // The proxy password lives in the secret store beside the remembered login password;
        // without a store it stays in the settings file, which only its owner may read.
        QFETCH(bool, storeAvailable);
        QFETCH(bool, oldPlainValue);
        const QString pw = QStringLiteral("Px-秘密-42");
        MemorySecretStore secrets(storeAvailable);
        g_settingsLog.clear();
        // While the ClientSettings below runs, lines from the settings category are collected here
        // instead of printed; the previous handler is restored after the block.
        const auto previousHandler = qInstallMessageHandler(catchSettingsLog);
        {
            if (oldPlainValue) {
                writeValues(
                    {{"Login/UserName", "li"}, {"Login/ProxyUsername", "pu"}, {"Login/ProxyPassword", pw}});
                // Gives group and others read access, so in the no-store rows privateToOwner() at
                // the end passes only if the client narrowed the permissions when it rewrote the
                // file.
                QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadGroup | QFileDevice::ReadOther);
            }
            ClientSettings s(iniPath(), &secrets);
            s.load();
            if (!oldPlainValue) {
                QVERIFY(s.ProxyPassword.isEmpty());
                s.ProxyCategory = pcSocks5;
                s.ProxyAddress = QStringLiteral("127.0.0.1");
                s.ProxyUsername = QStringLiteral("pu");
                s.ProxyPassword = pw;
                s.saveConnectionSettings();
            }
            // Holds in both paths, whether the password was loaded from the old value or set just
            // above.
            QCOMPARE(s.ProxyPassword, pw);
            QCOMPARE(s.proxy().ProxyPassword, pw); // what the connection is given
            // The login password is a separate entry: remembering it leaves the proxy's alone.
            s.storeLoginChoice(QStringLiteral("li"), QStringLiteral("loginpw"), true, QStringLiteral("联机"));
            s.setHint(false); // another rewrite of the file
        }
        qInstallMessageHandler(previousHandler);

        // Counts as present if the UTF-8 bytes appear raw or if QSettings decodes the key to the
        // password, so both plain and escaped INI forms are caught.
        const bool inFile = rawFile().contains(pw.toUtf8()) || stored("Login/ProxyPassword") == pw;
        const QStringList toldInFile =
            g_settingsLog.filter(QStringLiteral("proxy password is kept in the settings file"));
        // With a store, the key is gone from the file, the proxy password sits under
        // ProxySecretAccount beside the login entry, and nothing is logged about file keeping.
        // Without one, the file is owner-only and the notice is logged exactly once, even after
        // several rewrites.
        if (storeAvailable) {
            QVERIFY(!inFile);
            QVERIFY(
                !QSettings(iniPath(), QSettings::IniFormat).contains(QStringLiteral("Login/ProxyPassword")));
            QCOMPARE(secrets.values().value(ClientSettings::ProxySecretAccount), pw);
            QVERIFY(secrets.values().contains(QStringLiteral("li")));
            QVERIFY(toldInFile.isEmpty());
        } else {
            QVERIFY(inFile);
            QVERIFY(privateToOwner());
            QCOMPARE(toldInFile.size(), 1);
        }
        // In every row, no caught line may contain the password itself.
        for (const QString& line : std::as_const(g_settingsLog))
            QVERIFY2(!line.contains(pw), qPrintable(line));

        ClientSettings again(iniPath(), &secrets);
        again.load();
        QCOMPARE(again.ProxyPassword, pw);
        QCOMPARE(again.proxy().ProxyPassword, pw);
        QCOMPARE(again.proxy().ProxyUsername, QStringLiteral("pu"));

        // Cleared in the dialog: gone from wherever it was kept.
        SettingsInput in = settingsInputFrom(again);
        QCOMPARE(in.ProxyPassword, pw);
        in.ProxyPassword.clear();
        applySettingsInput(again, in);
        QVERIFY(!rawFile().contains(pw.toUtf8()));
        QVERIFY(!secrets.values().contains(ClientSettings::ProxySecretAccount));
        ClientSettings third(iniPath(), &secrets);
        third.load();
        QVERIFY(third.ProxyPassword.isEmpty());
    }

    void platformSecretStore() {
        // Whatever this machine offers: a store that answers keeps what it is given; one that
        // does not answer keeps nothing and says so.
        KeychainSecretStore store(QStringLiteral("VelmoraTest"));
        // Including the process id in the account name keeps concurrent runs on one machine from
        // sharing an entry.
        const QString account = QStringLiteral("probe-%1").arg(QCoreApplication::applicationPid());
        if (store.available()) {
            QVERIFY(store.write(account, QStringLiteral("abc123")));
            QCOMPARE(store.read(account).value_or(QString()), QStringLiteral("abc123"));
            store.remove(account);
            QVERIFY(!store.read(account));
        } else {
            QVERIFY(!store.write(account, QStringLiteral("abc123")));
            QVERIFY(!store.read(account));
            ClientSettings s(iniPath(), &store);
            QVERIFY(!s.canRememberPassword());
        }
    }

    // Bounds start unset, with Left as an empty optional. writeWindowBounds then stores left, top,
    // width and height under FormStore. closeEndsProgram() reads CLose from the file at call time,
    // so a value written around s is seen without reloading.
    void formBoundsAndClose() {
        ClientSettings s(iniPath());
        s.load();
        QVERIFY(!s.readWindowBounds().Left);
        s.writeWindowBounds(QRect(10, 20, 216, 500));
        const auto b = s.readWindowBounds();
        QCOMPARE(*b.Left, 10);
        QCOMPARE(*b.Top, 20);
        QCOMPARE(*b.Width, 216);
        QCOMPARE(stored("FormStore/Height"), QStringLiteral("500"));
        QVERIFY(!s.closeEndsProgram());
        writeValues({{"CLose", "1"}});
        QVERIFY(s.closeEndsProgram());
    }

    // Each row is one dialog input and the message validateSettingsInput should return, or a null
    // string when the input is valid. The rows show the checks: blank host after trimming, port
    // not numeric, port outside the accepted range (1 and 32767 pass, 0 and 32768 fail), proxy
    // address, proxy port, then the interval.
    void systemSetValidation_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("proxy");
        QTest::addColumn<QString>("proxyAddress");
        QTest::addColumn<QString>("proxyPort");
        QTest::addColumn<bool>("dontAuto");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("message");
        using namespace ClientTexts;
        // Proxy category 0 means no proxy, so the unusable proxy port "x" is never checked.
        QTest::newRow("ok") << "srv"
                            << "32767" << 0 << ""
                            << "x" << false << "180" << QString();
        QTest::newRow("no host") << "  "
                                 << "1" << 0 << ""
                                 << "" << false << "180" << EnterServerAddress;
        QTest::newRow("port letter") << "srv"
                                     << "36a" << 0 << ""
                                     << "" << false << "180" << PortNotNumber;
        QTest::newRow("port 0") << "srv"
                                << "0" << 0 << ""
                                << "" << false << "180" << PortOutOfRange;
        QTest::newRow("port 32768") << "srv"
                                    << "32768" << 0 << ""
                                    << "" << false << "180" << PortOutOfRange;
        QTest::newRow("proxy no address") << "srv"
                                          << "1" << 3 << " "
                                          << "1080" << false << "180" << EnterProxyAddress;
        QTest::newRow("proxy port letter") << "srv"
                                           << "1" << 4 << "p"
                                           << "80x" << false << "180" << ProxyPortNotNumber;
        QTest::newRow("proxy port 0") << "srv"
                                      << "1" << 1 << "p"
                                      << "0" << false << "180" << ProxyPortOutOfRange;
        QTest::newRow("interval letter") << "srv"
                                         << "1" << 0 << ""
                                         << "" << false << "x" << IntervalNotNumber;
        QTest::newRow("interval 0") << "srv"
                                    << "1" << 0 << ""
                                    << "" << false << "0" << IntervalNotPositive;
        // An empty interval passes because DontAutoConnect is set.
        QTest::newRow("interval ignored") << "srv"
                                          << "1" << 0 << ""
                                          << "" << true << "" << QString();
    }
    void systemSetValidation() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(int, proxy);
        QFETCH(QString, proxyAddress);
        QFETCH(QString, proxyPort);
        QFETCH(bool, dontAuto);
        QFETCH(QString, interval);
        QFETCH(QString, message);
        SettingsInput in;
        in.HostName = host;
        in.ServerPort = port;
        in.ProxyCategory = proxy;
        in.ProxyAddress = proxyAddress;
        in.ProxyPort = proxyPort;
        in.DontAutoConnect = dontAuto;
        in.AutoConnectInterval = interval;
        QCOMPARE(validateSettingsInput(in), message);
    }

    void systemSetApply() {
        ClientSettings s(iniPath());
        s.load();
        s.ProxyPort = 1234;
        SettingsInput in = settingsInputFrom(s);
        // ServerPort loads as 0 from a fresh file, but settingsInputFrom turns it into 3627, which
        // applying then stores.
        QCOMPARE(in.ServerPort, QStringLiteral("3627"));
        in.HostName = QStringLiteral(" 127.0.0.1 ");
        in.ProxyPort = QStringLiteral("999"); // no proxy chosen: not taken
        // Only the file name of the chosen sound is kept in MsgSound; the folder is dropped.
        in.MsgSound = QStringLiteral("/elsewhere/Ring.wav");
        in.DontAutoConnect = true;
        // With DontAutoConnect set, an empty interval is accepted and the 180 from load() stays.
        in.AutoConnectInterval = QString();
        in.AutoRun = false;
        // Returns true here because the trimmed host differs from the empty one that was loaded.
        QVERIFY(applySettingsInput(s, in));
        QCOMPARE(s.HostName, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.ServerPort, 3627);
        QCOMPARE(s.ProxyPort, 1234);
        QCOMPARE(s.MsgSound, QStringLiteral("Ring.wav"));
        QCOMPARE(s.AutoConnectInterval, 180);
        QCOMPARE(stored("Login/HostName"), QStringLiteral("127.0.0.1"));
        QCOMPARE(stored("Login/DontAutoConnect"), QStringLiteral("1"));
        QCOMPARE(s.HostIP, QStringLiteral("127.0.0.1"));
        // Same server again: not a change; a new port is.
        QVERIFY(!applySettingsInput(s, settingsInputFrom(s)));
        in = settingsInputFrom(s);
        in.ServerPort = QStringLiteral("4000");
        in.ProxyCategory = pcHTTP;
        in.ProxyAddress = QStringLiteral("127.0.0.1");
        // proxyPortPreset gives the default port as dialog text: 808 for HTTP and 1080 for SOCKS5.
        in.ProxyPort = proxyPortPreset(pcHTTP);
        QVERIFY(applySettingsInput(s, in));
        QCOMPARE(s.ProxyPort, 808);
        QCOMPARE(proxyPortPreset(pcSocks5), QStringLiteral("1080"));
        // A new server name that does not resolve is reached by that name, not at the old address.
        in = settingsInputFrom(s);
        // The .invalid top-level name is reserved and never resolves, so HostIP is cleared and
        // targetHost() falls back to the name.
        in.HostName = QStringLiteral("velmora-no-such-host.invalid");
        QVERIFY(applySettingsInput(s, in));
        QVERIFY(s.HostIP.isEmpty());
        QCOMPARE(s.targetHost(), QStringLiteral("velmora-no-such-host.invalid"));
    }

    // Both calls take the folder as a parameter, so the entry is written inside the temporary
    // folder and not in the user's autostart location.
    void autoRunEntry() {
        const QString dir = m_dir->filePath(QStringLiteral("autostart"));
        QVERIFY(!autoStartEnabled(dir));
        setAutoStart(true, dir);
        QVERIFY(autoStartEnabled(dir));
        setAutoStart(false, dir);
        QVERIFY(!autoStartEnabled(dir));
    }

    // Expected lines are C++ literals. The path is wrapped in double quotes; $, backtick and
    // double quote are each preceded by two backslashes, a backslash becomes four, and % is
    // doubled. This follows the desktop entry rule of escaping inside quotes and then escaping
    // backslashes once more.
    void autostartExecQuoting_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "/opt/velmora/bin/velmora-client"
                               << "Exec=\"/opt/velmora/bin/velmora-client\"";
        QTest::newRow("blank") << "/home/li ming/velmora-client"
                               << "Exec=\"/home/li ming/velmora-client\"";
        QTest::newRow("dollar and backtick") << "/a$b`c"
                                             << "Exec=\"/a\\\\$b\\\\`c\"";
        QTest::newRow("quote") << "/a\"b"
                               << "Exec=\"/a\\\\\"b\"";
        QTest::newRow("backslash") << "/a\\b"
                                   << "Exec=\"/a\\\\\\\\b\"";
        QTest::newRow("percent") << "/100%/client"
                                 << "Exec=\"/100%%/client\"";
    }
    void autostartExecQuoting() {
        QFETCH(QString, path);
        QFETCH(QString, line);
        QCOMPARE(autostartExecLine(path), line);
    }

    void soundCopiedIntoFolder() {
        const QString src = m_dir->filePath(QStringLiteral("Ring.wav"));
        QFile f(src);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        f.close();
        const QString soundDir = m_dir->filePath(QStringLiteral("Sound"));
        // The Sound folder does not exist yet, so the call must create it; it returns the copy's
        // path, which keeps the source file name.
        const QString copied = copySoundIntoFolder(src, soundDir);
        QCOMPARE(copied, QDir(soundDir).filePath(QStringLiteral("Ring.wav")));
        QVERIFY(QFile::exists(copied));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstClientSettings)
#include "tst_client_settings.moc"
