// The settings dialog: validation in order with nothing stored on a failure, the proxy and
// sound controls, the alert duration, start with the system, one instance at a time, and a
// changed server during a session.

#include "ClientFixture.h"
#include "Parts.h"
#include "ScriptedServer.h"

#include "client/core/SystemSettings.h"
#include "client/ui/session/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>

// Qt Test case for the settings dialog. QTEST_MAIN runs its private slots in the order they are
// declared, and each slot ending in _data supplies the rows for the slot of the same name without
// that suffix.
class TestSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void validation_data();
    void validation();
    void storesWhatWasConfirmed();
    void proxyPasswordKeeping_data();
    void proxyPasswordKeeping();
    void proxyKindPresetsPort();
    void dependentControls();
    void soundTestLeavesNothingBehind();
    void alertDurationTakesNoTyping();
    void autoRunEntry();
    void oneInstanceAtATime();
    void serverChangedWhileOnline_data();
    void serverChangedWhileOnline();
};

// Every row fills all the dialog fields that the checks read. "message" is the single notice
// expected after confirming, or empty when the input must be accepted. Each failing row breaks
// exactly one rule, so the message shows which check fired first.
void TestSettingsDialog::validation_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("proxy");
    QTest::addColumn<QString>("proxyAddress");
    QTest::addColumn<QString>("proxyPort");
    QTest::addColumn<bool>("dontAutoConnect");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("message");
    const QString h = QStringLiteral("10.0.0.9");
    QTest::newRow("no host") << QStringLiteral("  ") << "3627" << 0 << ""
                             << "" << false << "180" << QStringLiteral("请输入服务器地址！");
    QTest::newRow("port letter") << h << "36a7" << 0 << ""
                                 << "" << false << "180" << QStringLiteral("端口号必须为数字！");
    // Together with the next two rows this pins the server port range at 1..32767: 0 and 32768
    // fail, and 32767 passes.
    QTest::newRow("port 0") << h << "0" << 0 << ""
                            << "" << false << "180" << QStringLiteral("端口号必须为大于0且小于32768的数字！");
    QTest::newRow("port 32768") << h << "32768" << 0 << ""
                                << "" << false << "180"
                                << QStringLiteral("端口号必须为大于0且小于32768的数字！");
    QTest::newRow("port 32767") << h << "32767" << 0 << ""
                                << "" << false << "180" << QString();
    // Proxy index 3 with an address of one space: a blank proxy address counts as missing, just
    // like the host.
    QTest::newRow("proxy without address")
        << h << "3627" << 3 << " "
        << "1080" << false << "180" << QStringLiteral("请输入代理服务器地址！");
    QTest::newRow("proxy port letter")
        << h << "3627" << 1 << "proxy"
        << "10x" << false << "180" << QStringLiteral("代理服务器端口号必须为数字！");
    // 70000 gives the range message and not the digits message, so the proxy port must be all
    // digits and also lie in the same 1..32767 range as the server port.
    QTest::newRow("proxy port range")
        << h << "3627" << 4 << "proxy"
        << "70000" << false << "180" << QStringLiteral("代理服务器端口号必须为大于0且小于32768的数字！");
    // Without a proxy its fields are not looked at.
    QTest::newRow("no proxy, junk port") << h << "3627" << 0 << ""
                                         << "junk" << false << "180" << QString();
    QTest::newRow("interval letter") << h << "3627" << 0 << ""
                                     << "" << false << "1a" << QStringLiteral("自动连接时间必须为数字！");
    QTest::newRow("interval 0") << h << "3627" << 0 << ""
                                << "" << false << "0" << QStringLiteral("自动连接时间必须为大于0的数字！");
    QTest::newRow("no reconnection, empty interval") << h << "3627" << 0 << ""
                                                     << "" << true << "" << QString();
}

// The fixture starts from host "old.host", port 1234 and a secret store. After the confirm click,
// an empty message demands silence, an accepted dialog and the typed values stored. A message
// demands exactly that one notice, an open dialog and the old values both in memory and in the
// store.
void TestSettingsDialog::validation() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(int, proxy);
    QFETCH(QString, proxyAddress);
    QFETCH(QString, proxyPort);
    QFETCH(bool, dontAutoConnect);
    QFETCH(QString, interval);
    QFETCH(QString, message);
    ClientFixture f(true, QStringLiteral("old.host"), 1234);
    const int oldProxyPort = f.settings->ProxyPort;
    SettingsDialog form(f.settings.get(), f.session.get());
    form.show();
    part<QLineEdit>(&form, "EDHostName")->setText(host);
    part<QLineEdit>(&form, "EDServerPort")->setText(port);
    part<QComboBox>(&form, "CBProxyCategory")->setCurrentIndex(proxy);
    part<QLineEdit>(&form, "EDProxyAddress")->setText(proxyAddress);
    part<QLineEdit>(&form, "EDProxyPort")->setText(proxyPort);
    part<QCheckBox>(&form, "CBDontAutoConnect")->setChecked(dontAutoConnect);
    part<QLineEdit>(&form, "EDAutoConnectInterval")->setText(interval);
    // Clicking BitBtn1 confirms the dialog, which runs the validation.
    QTest::mouseClick(part<QPushButton>(&form, "BitBtn1"), Qt::LeftButton);

    if (message.isEmpty()) {
        // If notices appeared, their texts are joined with '|' into the failure output.
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.texts().join(QLatin1Char('|'))));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(f.settings->HostName, host.trimmed());
        // The port is compared as stored text, e.g. "32767" typed is "32767" in Login/ServerPort.
        QCOMPARE(f.stored(QStringLiteral("Login/ServerPort")), port);
        if (proxy == 0) QCOMPARE(f.settings->ProxyPort, oldProxyPort);
        // The interval stays at 180, because the empty field was skipped rather than stored.
        if (dontAutoConnect) QCOMPARE(f.settings->AutoConnectInterval, 180);
    } else {
        // List equality means exactly one notice, so no later check added a second one.
        QCOMPARE(f.texts(), QStringList{message});
        QCOMPARE(f.messages.first().title, QStringLiteral("提示"));
        // The dialog stays open on a failure, so the user can correct the field.
        QVERIFY(form.isVisible());
        QCOMPARE(f.settings->HostName, QStringLiteral("old.host"));
        QCOMPARE(f.stored(QStringLiteral("Login/HostName")), QStringLiteral("old.host"));
        QCOMPARE(f.stored(QStringLiteral("Login/ServerPort")), QStringLiteral("1234"));
    }
}

// The first dialog lives in an inner scope and is destroyed before a fresh ClientSettings loads
// the same ini file and secret store. The second dialog is then built on the reloaded settings
// with a null session, so the dialog must also open without a session.
void TestSettingsDialog::storesWhatWasConfirmed() {
    ClientFixture f(true, QStringLiteral("old.host"), 1234);
    {
        SettingsDialog form(f.settings.get(), f.session.get());
        form.show();
        QCOMPARE(part<QLineEdit>(&form, "EDHostName")->text(), QStringLiteral("old.host"));
        part<QLineEdit>(&form, "EDHostName")->setText(QStringLiteral(" 127.0.0.1 "));
        part<QLineEdit>(&form, "EDServerPort")->setText(QStringLiteral("4000"));
        part<QComboBox>(&form, "CBProxyCategory")->setCurrentIndex(3);
        part<QLineEdit>(&form, "EDProxyAddress")->setText(QStringLiteral("127.0.0.2"));
        part<QLineEdit>(&form, "EDProxyPort")->setText(QStringLiteral("1081"));
        part<QLineEdit>(&form, "EDProxyUsername")->setText(QStringLiteral("proxyuser"));
        part<QLineEdit>(&form, "EDProxyPassword")->setText(QStringLiteral("proxypw"));
        part<QCheckBox>(&form, "CBDontPlaySound")->setChecked(true);
        part<QLineEdit>(&form, "EDAutoConnectInterval")->setText(QStringLiteral("60"));
        // applySettings is called directly instead of clicking; it returns true once the values
        // pass validation and are written.
        QVERIFY(form.applySettings());
    }
    // A new look at the store sees it all.
    ClientSettings again(f.iniPath(), &f.secrets);
    again.load();
    QCOMPARE(again.HostName, QStringLiteral("127.0.0.1"));
    QCOMPARE(again.ServerPort, 4000);
    QCOMPARE(int(again.ProxyCategory), 3);
    QCOMPARE(again.ProxyAddress, QStringLiteral("127.0.0.2"));
    QCOMPARE(again.ProxyPort, 1081);
    QCOMPARE(again.ProxyUsername, QStringLiteral("proxyuser"));
    QCOMPARE(again.ProxyPassword, QStringLiteral("proxypw"));
    QVERIFY(again.DontPlaySound);
    QCOMPARE(again.AutoConnectInterval, 60);

    // The dialog opens with what is stored, the proxy password masked.
    SettingsDialog form(&again, nullptr);
    form.show();
    QCOMPARE(part<QComboBox>(&form, "CBProxyCategory")->currentIndex(), 3);
    QCOMPARE(part<QLineEdit>(&form, "EDProxyPort")->text(), QStringLiteral("1081"));
    QCOMPARE(part<QLineEdit>(&form, "EDProxyPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(part<QGroupBox>(&form, "GBProxy")->isEnabled());
    QVERIFY(part<QCheckBox>(&form, "CBDontPlaySound")->isChecked());
    // Because sound is turned off in the stored settings, the play button opens disabled.
    QVERIFY(!part<QToolButton>(&form, "SBPlay")->isEnabled());
}

// The first ClientFixture argument chooses whether a secret store is available.
void TestSettingsDialog::proxyPasswordKeeping_data() {
    QTest::addColumn<bool>("secretStore");
    QTest::newRow("secret store") << true;
    QTest::newRow("no secret store") << false;
}

void TestSettingsDialog::proxyPasswordKeeping() {
    // With a secret store the password typed here never reaches the settings file; without one
    // it does, the file is private to its owner, and the dialog says so under the field.
    QFETCH(bool, secretStore);
    ClientFixture f(secretStore, QStringLiteral("127.0.0.1"), 3627);
    const QString pw = QStringLiteral("proxy-pw-7");
    {
        SettingsDialog form(f.settings.get(), f.session.get());
        form.show();
        // The label can only report visible when its page is showing, so page 1 is selected before
        // isVisible is checked.
        part<QTabWidget>(&form, "PageControl1")->setCurrentIndex(1);
        QCOMPARE(part<QLabel>(&form, "LblProxyPasswordInFile")->isVisible(), !secretStore);
        // The label text is checked in both rows, even when the label is hidden.
        QVERIFY(part<QLabel>(&form, "LblProxyPasswordInFile")
                    ->text()
                    .startsWith(QStringLiteral("本机没有可用的密码保管库")));
        part<QComboBox>(&form, "CBProxyCategory")->setCurrentIndex(3);
        part<QLineEdit>(&form, "EDProxyAddress")->setText(QStringLiteral("127.0.0.2"));
        part<QLineEdit>(&form, "EDProxyUsername")->setText(QStringLiteral("proxyuser"));
        part<QLineEdit>(&form, "EDProxyPassword")->setText(pw);
        // ignoreMessage makes the info log line expected: QTest fails the test if it never
        // arrives, and keeps it out of the output when it does.
        if (!secretStore)
            QTest::ignoreMessage(
                QtInfoMsg, QRegularExpression(QStringLiteral("proxy password is kept in the settings file")));
        QVERIFY(form.applySettings());
    }
    QFile ini(f.iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // A raw byte search of the ini file for the UTF-8 password proves where the password went.
    QCOMPARE(ini.readAll().contains(pw.toUtf8()), !secretStore);
    QCOMPARE(f.secrets.values().value(ClientSettings::ProxySecretAccount), secretStore ? pw : QString());
    if (!secretStore) {
        // All group and other read and write bits must be clear; the owner bits are not checked.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther;
        QCOMPARE(QFileInfo(f.iniPath()).permissions() & others, QFileDevice::Permissions());
    }
    // The next start gives the connection the same password, and the dialog shows it again.
    ClientSettings again(f.iniPath(), &f.secrets);
    again.load();
    // proxy() hands the connection the password, whether it was loaded from the secret store or
    // from the file.
    QCOMPARE(again.proxy().ProxyPassword, pw);
    SettingsDialog form(&again, nullptr);
    QCOMPARE(part<QLineEdit>(&form, "EDProxyPassword")->text(), pw);
}

// Index 0 is the "no proxy" entry and index 4 is HTTP. The loop selects each kind in turn and
// checks the preset port and whether the proxy group is enabled.
void TestSettingsDialog::proxyKindPresetsPort() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    SettingsDialog form(f.settings.get(), f.session.get());
    form.show();
    QVERIFY(!part<QGroupBox>(&form, "GBProxy")->isEnabled());
    QCOMPARE(part<QComboBox>(&form, "CBProxyCategory")->itemText(0), QStringLiteral("不使用代理服务器"));
    QCOMPARE(part<QComboBox>(&form, "CBProxyCategory")->itemText(4), QStringLiteral("使用HTTP代理"));
    const struct {
        int index;
        const char* port;
        bool enabled;
    } cases[] = {{4, "808", true}, {1, "1080", true}, {3, "1080", true}, {0, "1080", false}};
    for (const auto& c : cases) {
        part<QComboBox>(&form, "CBProxyCategory")->setCurrentIndex(c.index);
        // setCurrentIndex alone does not emit activated, which QComboBox only emits for user
        // choices, so the test emits it by hand to reach the preset handler.
        emit part<QComboBox>(&form, "CBProxyCategory")->activated(c.index);
        QCOMPARE(part<QLineEdit>(&form, "EDProxyPort")->text(), QString::fromLatin1(c.port));
        QCOMPARE(part<QGroupBox>(&form, "GBProxy")->isEnabled(), c.enabled);
    }
}

void TestSettingsDialog::dependentControls() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    SettingsDialog form(f.settings.get(), f.session.get());
    form.show();
    // A screen reader names every control on every page, "..." and the icon by what they do.
    auto* pages = part<QTabWidget>(&form, "PageControl1");
    // The pages are walked from last to first, so page 0 is showing again for the checks that
    // follow. controlsWithoutTheirNames must return nothing on every page.
    for (int i = pages->count() - 1; i >= 0; --i) {
        pages->setCurrentIndex(i);
        QCOMPARE(controlsWithoutTheirNames(&form), QStringList());
    }
    QVERIFY(part<QLineEdit>(&form, "EDMsgSound")->isEnabled());
    // The sound path can be read and selected but not typed into; it changes only through
    // SBSelFile or code.
    QVERIFY(part<QLineEdit>(&form, "EDMsgSound")->isReadOnly());
    QVERIFY(part<QLineEdit>(&form, "EDMsgSound")->text().endsWith(QStringLiteral("Type.wav")));
    // The click lands 6 pixels from the left at half height, over the indicator. Clicking twice
    // returns the box to unchecked.
    QTest::mouseClick(part<QCheckBox>(&form, "CBDontPlaySound"), Qt::LeftButton, {},
                      QPoint(6, part<QCheckBox>(&form, "CBDontPlaySound")->height() / 2));
    QVERIFY(!part<QLineEdit>(&form, "EDMsgSound")->isEnabled());
    QVERIFY(!part<QToolButton>(&form, "SBSelFile")->isEnabled());
    QVERIFY(!part<QToolButton>(&form, "SBPlay")->isEnabled());
    QTest::mouseClick(part<QCheckBox>(&form, "CBDontPlaySound"), Qt::LeftButton, {},
                      QPoint(6, part<QCheckBox>(&form, "CBDontPlaySound")->height() / 2));
    QVERIFY(part<QToolButton>(&form, "SBPlay")->isEnabled());

    QVERIFY(part<QLineEdit>(&form, "EDAutoConnectInterval")->isEnabled());
    QTest::mouseClick(part<QCheckBox>(&form, "CBDontAutoConnect"), Qt::LeftButton, {},
                      QPoint(6, part<QCheckBox>(&form, "CBDontAutoConnect")->height() / 2));
    QVERIFY(!part<QLineEdit>(&form, "EDAutoConnectInterval")->isEnabled());
    // Five characters is enough for any interval or port up to 32767.
    QCOMPARE(part<QLineEdit>(&form, "EDAutoConnectInterval")->maxLength(), 5);
    QCOMPARE(part<QLineEdit>(&form, "EDServerPort")->maxLength(), 5);
}

// A small valid WAV file is written into the fixture directory so that one play has real audio and
// one has no file at all.
void TestSettingsDialog::soundTestLeavesNothingBehind() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    // A tenth of a second of silence: 8 kHz, mono, 16 bit.
    const QByteArray pcm(1600, '\0');
    QByteArray wav("RIFF");
    const auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    // The RIFF size counts everything after this field: 36 header bytes plus 1600 data bytes gives
    // 1636.
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    // The comma operator keeps the order of the fmt chunk: size 16, PCM format 1, 1 channel, 8000
    // Hz, byte rate 16000 (8000 × 1 × 2), block align 2 and 16 bits.
    u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    wav.append(pcm);
    const QString sound = f.dir.filePath(QStringLiteral("Ring.wav"));
    QFile file(sound);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(wav);
    file.close();

    SettingsDialog form(f.settings.get(), f.session.get());
    form.show();
    // Counts the application's direct children whose class inherits QSoundEffect, matching the
    // class by name.
    const auto players = [] {
        int n = 0;
        for (QObject* o : qApp->findChildren<QObject*>(Qt::FindDirectChildrenOnly))
            n += o->inherits("QSoundEffect") ? 1 : 0;
        return n;
    };
    // A playable file and a missing one: each test play ends and leaves no player behind,
    // also where there is no sound device.
    for (const QString& path : {sound, f.dir.filePath(QStringLiteral("missing.wav"))}) {
        part<QLineEdit>(&form, "EDMsgSound")->setText(path);
        QTest::mouseClick(part<QToolButton>(&form, "SBPlay"), Qt::LeftButton);
        // Polls for up to 20 seconds until no player is left, so a play that ends late still
        // passes.
        QTRY_COMPARE_WITH_TIMEOUT(players(), 0, 20000);
    }
    // The missing one is said, the playable one is not.
    QCOMPARE(f.texts(),
             QStringList{QStringLiteral("找不到声音文件：") + f.dir.filePath(QStringLiteral("missing.wav"))});
    // A missing sound file gets a warning title, unlike the validation notices.
    QCOMPARE(f.messages.first().title, QStringLiteral("警告"));
}

// The spin box starts at 6 and is bounded to 1..100. Typing "9" leaves it at 6, so only the arrows
// change the value.
void TestSettingsDialog::alertDurationTakesNoTyping() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    SettingsDialog form(f.settings.get(), f.session.get());
    form.show();
    QCOMPARE(part<QSpinBox>(&form, "EMsgTime")->value(), 6);
    QCOMPARE(part<QSpinBox>(&form, "EMsgTime")->minimum(), 1);
    QCOMPARE(part<QSpinBox>(&form, "EMsgTime")->maximum(), 100);
    part<QSpinBox>(&form, "EMsgTime")->setFocus();
    QTest::keyClicks(part<QSpinBox>(&form, "EMsgTime"), QStringLiteral("9"));
    QCOMPARE(part<QSpinBox>(&form, "EMsgTime")->value(), 6);
    // The arrows change the duration in memory at once, before "确定".
    QTest::keyClick(part<QSpinBox>(&form, "EMsgTime"), Qt::Key_Up);
    QCOMPARE(part<QSpinBox>(&form, "EMsgTime")->value(), 7);
    // MsgTime in memory already holds 7 before anything is applied.
    QCOMPARE(f.settings->MsgTime, 7);
    QVERIFY(form.applySettings());
    // applySettings then writes the 7 to Login/MsgTime.
    QCOMPARE(f.stored(QStringLiteral("Login/MsgTime")).toInt(), 7);
}

// Checking CBAutoRun and applying creates the autostart entry under the fixture directory, and
// autoStartEnabled reports it. A later dialog opens with the box checked, and unchecking it and
// applying deletes the file.
void TestSettingsDialog::autoRunEntry() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    {
        SettingsDialog form(f.settings.get(), f.session.get());
        form.show();
        QVERIFY(!part<QCheckBox>(&form, "CBAutoRun")->isChecked());
        part<QCheckBox>(&form, "CBAutoRun")->setChecked(true);
        QVERIFY(form.applySettings());
    }
    const QString entry = f.dir.filePath(QStringLiteral("config/autostart/velmora-client.desktop"));
    QVERIFY(QFile::exists(entry));
    QVERIFY(autoStartEnabled());
    {
        SettingsDialog form(f.settings.get(), f.session.get());
        form.show();
        QVERIFY(part<QCheckBox>(&form, "CBAutoRun")->isChecked());
        part<QCheckBox>(&form, "CBAutoRun")->setChecked(false);
        QVERIFY(form.applySettings());
    }
    QVERIFY(!QFile::exists(entry));
}

// showModal blocks in its own event loop, so the 50 ms timer fires while the first dialog is open.
// openInstance returns that dialog, the nested showModal comes back Rejected straight away, and
// reject ends the outer call. Afterwards no instance is left.
void TestSettingsDialog::oneInstanceAtATime() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    int secondResult = -1;
    SettingsDialog* first = nullptr;
    QTimer::singleShot(50, [&] {
        first = SettingsDialog::openInstance();
        // A second opening while one is up does nothing.
        secondResult = SettingsDialog::showModal(f.settings.get(), f.session.get());
        QVERIFY(first);
        first->reject();
    });
    const int firstResult = SettingsDialog::showModal(f.settings.get(), f.session.get());
    QCOMPARE(firstResult, int(QDialog::Rejected));
    QCOMPARE(secondResult, int(QDialog::Rejected));
    QVERIFY(first);
    QVERIFY(!SettingsDialog::openInstance());
}

// "answer" is the button the fixture returns when the reconnect question is asked.
void TestSettingsDialog::serverChangedWhileOnline_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("answer");
    QTest::newRow("port changed, yes") << QStringLiteral("port") << int(QMessageBox::Yes);
    QTest::newRow("port changed, no") << QStringLiteral("port") << int(QMessageBox::No);
    QTest::newRow("sound only") << QStringLiteral("sound") << int(QMessageBox::Yes);
}

// The scripted server supplies one branch and one employee so that the login as "zhang" succeeds
// within 20 seconds. Changing only the sound setting must leave the session alone, while changing
// the port logs the session out and asks a question.
void TestSettingsDialog::serverChangedWhileOnline() {
    QFETCH(QString, change);
    QFETCH(int, answer);
    ScriptedServer server;
    QVERIFY(server.listening());
    server.branches = {ScriptedServer::branch(1, 0, QStringLiteral("总部"))};
    server.employees = {ScriptedServer::employee(1, 1, QStringLiteral("zhang"), QStringLiteral("张三"),
                                                 QStringLiteral("断开"))};
    ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
    f.answer = QMessageBox::StandardButton(answer);
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("zhang"), QStringLiteral("pw"));
    QVERIFY(loggedIn.wait(20000));
    QVERIFY(f.session->isOnline());

    SettingsDialog form(f.settings.get(), f.session.get());
    form.show();
    if (change == QLatin1String("port"))
        part<QLineEdit>(&form, "EDServerPort")
            ->setText(QString::number(server.port() == 32767 ? 32766 : server.port() + 1));
    else
        part<QCheckBox>(&form, "CBDontPlaySound")->setChecked(true);
    QVERIFY(form.applySettings());

    if (change == QLatin1String("sound")) {
        QVERIFY(f.messages.isEmpty());
        QVERIFY(f.session->isOnline());
        return;
    }
    QCOMPARE(f.texts(), QStringList{QStringLiteral(
                            "服务器信息已改动，当前登录已注销，是否使用当前的帐号自动重新登录？")});
    QCOMPARE(f.messages.first().icon, QMessageBox::Question);
    // The logout happens before the answer is used, so it occurs for both Yes and No.
    QVERIFY(!f.session->isOnline());
    if (answer == QMessageBox::Yes) {
        // A new attempt with the same account, towards the new port.
        QVERIFY(!f.session->autoConnectActive());
        QCOMPARE(f.session->phase(), SessionPhase::Connecting);
    } else {
        QCOMPARE(f.session->phase(), SessionPhase::Offline);
        // With No, the session stays offline and the automatic reconnect timer is left to run.
        QVERIFY(f.session->autoConnectActive());
    }
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSettingsDialog)
#include "tst_client_settings_dialog.moc"
