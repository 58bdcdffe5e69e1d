// The login dialog: its checks and messages, the password length limit, the way to the settings
// dialog when no server is known, and what it says about remembering the password.

#include "ClientFixture.h"
#include "Parts.h"
#include "ScriptedServer.h"

#include "client/core/ClientTexts.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/session/LoginDialog.h"
#include "client/ui/session/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
// The warning each refused key must produce; passwordLengthLimit compares every collected message
// against it, together with the 警告 title and the warning icon.
const QString kTooLong = QStringLiteral("您所输入的密码过长，密码应在20字符以内，请检查您的输入！");

// Sends each character straight to the widget as a press and a release that carry only text (the
// key code is Key_unknown). Each character therefore goes through the field's own key handling,
// where the length limit is applied one key at a time. Text put in with setText does not go
// through that handling.
void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}
} // namespace

// Each slot with a _data twin runs once for every row added there, and reads that row's columns
// with QFETCH.
class TestLoginDialog : public QObject {
    Q_OBJECT
private slots:
    void creationChecksStoredServer_data();
    void creationChecksStoredServer();
    void okButtonChecksFields_data();
    void okButtonChecksFields();
    void missingServerOpensSettings_data();
    void missingServerOpensSettings();
    void passwordLengthLimit_data();
    void passwordLengthLimit();
    void enterInPasswordLogsIn();
    void rememberPasswordNote_data();
    void rememberPasswordNote();
    void stateChoiceIsFixedAndCancelEnds();
    void refusedLoginStaysInDialog_data();
    void refusedLoginStaysInDialog();
};

// Each row gives the host and port stored before the dialog exists, the one message expected when
// the dialog is built (empty means none), and the port expected in the settings and in the store
// afterwards.
void TestLoginDialog::creationChecksStoredServer_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("storedPort");
    // A first start knows no server: the check says so before the dialog is seen.
    QTest::newRow("first start") << QString() << 0 << QStringLiteral("请输入服务器地址！") << 0;
    // Port 0 is shown as 3627 and stored as such.
    QTest::newRow("host without port") << QStringLiteral("srv.local") << 0 << QString() << 3627;
    // A port below 32768 passes without a message and is kept as given.
    QTest::newRow("valid") << QStringLiteral("127.0.0.1") << 5000 << QString() << 5000;
    // Out of range: the message is shown, but 40000 stays stored unchanged.
    QTest::newRow("port too large") << QStringLiteral("127.0.0.1") << 40000
                                    << QStringLiteral("端口号必须为大于0且小于32768的数字！") << 40000;
}

// Only the constructor runs here; nothing is shown or clicked, so any message comes from the check
// made at creation. The in-memory ServerPort and the stored Login/ServerPort must both match, so
// the 3627 for a missing port is written back to the store as well.
void TestLoginDialog::creationChecksStoredServer() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, message);
    QFETCH(int, storedPort);
    ClientFixture f(true, host, port);
    LoginDialog dialog(f.settings.get(), f.session.get());
    if (message.isEmpty()) {
        // On failure, the texts that did appear are printed, joined by '|'.
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.texts().join(QLatin1Char('|'))));
    } else {
        QCOMPARE(f.texts(), QStringList{message});
        QCOMPARE(f.messages.first().title, QStringLiteral("提示"));
        QCOMPARE(f.messages.first().icon, QMessageBox::Information);
    }
    QCOMPARE(f.settings->ServerPort, storedPort);
    QCOMPARE(f.stored(QStringLiteral("Login/ServerPort")).toInt(), storedPort);
}

// A name or password made only of spaces counts as missing. The "both" row has spaces around its
// values, and the accepted dialog returns them trimmed to zhang and pw.
void TestLoginDialog::okButtonChecksFields_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("no user") << QString() << QStringLiteral("pw") << QStringLiteral("请输入用户名！");
    QTest::newRow("blank user") << QStringLiteral("   ") << QStringLiteral("pw")
                                << QStringLiteral("请输入用户名！");
    QTest::newRow("no password") << QStringLiteral("zhang") << QString() << QStringLiteral("请输入密码！");
    QTest::newRow("blank password") << QStringLiteral("zhang") << QStringLiteral("  ")
                                    << QStringLiteral("请输入密码！");
    QTest::newRow("both") << QStringLiteral(" zhang ") << QStringLiteral(" pw ") << QString();
}

void TestLoginDialog::okButtonChecksFields() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // A valid stored server keeps construction silent, so any message can only come from the OK
    // click.
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    LoginDialog dialog(f.settings.get(), f.session.get());
    dialog.show();
    part<QLineEdit>(&dialog, "EDUserName")->setText(user);
    part<QLineEdit>(&dialog, "EDPassword")->setText(password);
    QTest::mouseClick(part<QPushButton>(&dialog, "BTOK"), Qt::LeftButton);
    if (message.isEmpty()) {
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.loginName(), QStringLiteral("zhang"));
        QCOMPARE(dialog.password(), QStringLiteral("pw"));
    } else {
        QCOMPARE(f.texts(), QStringList{message});
        QCOMPARE(f.messages.first().title, QStringLiteral("提示"));
        QVERIFY(dialog.isVisible());
    }
}

void TestLoginDialog::missingServerOpensSettings_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("settings confirmed") << true;
    QTest::newRow("settings cancelled") << false;
}

// The fixture has no server, so construction already asks for one; that message is cleared so that
// only what the OK click produces is counted.
void TestLoginDialog::missingServerOpensSettings() {
    QFETCH(bool, confirm);
    ClientFixture f;
    LoginDialog dialog(f.settings.get(), f.session.get());
    QCOMPARE(f.texts(), QStringList{QStringLiteral("请输入服务器地址！")});
    f.messages.clear();
    dialog.show();
    part<QLineEdit>(&dialog, "EDUserName")->setText(QStringLiteral("zhang"));
    part<QLineEdit>(&dialog, "EDPassword")->setText(QStringLiteral("pw"));

    bool sawSettings = false;
    QTimer poll;
    poll.setInterval(20);
    // The OK click below does not return while the settings dialog is open. The timer keeps firing
    // inside that wait, finds the open instance, and stops itself first so it acts only once. It
    // then either fills in host and port and confirms, or cancels.
    connect(&poll, &QTimer::timeout, [&] {
        SettingsDialog* form = SettingsDialog::openInstance();
        if (!form || !form->isVisible()) return;
        poll.stop();
        sawSettings = true;
        if (confirm) {
            part<QLineEdit>(form, "EDHostName")->setText(QStringLiteral("127.0.0.1"));
            part<QLineEdit>(form, "EDServerPort")->setText(QStringLiteral("3627"));
            QTest::mouseClick(part<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
        } else {
            QTest::mouseClick(part<QPushButton>(form, "bsSkinButton2"), Qt::LeftButton);
        }
    });
    poll.start();
    QTest::mouseClick(part<QPushButton>(&dialog, "BTOK"), Qt::LeftButton);

    QVERIFY(sawSettings);
    // In both outcomes the click first asks for the server IP once. After confirming, login goes
    // on with the new host stored; after cancelling, the dialog stays open and the host stays
    // empty.
    QCOMPARE(f.texts(), QStringList{QStringLiteral("请输入服务器IP地址！")});
    if (confirm) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.settings->HostName, QStringLiteral("127.0.0.1"));
        QCOMPARE(f.stored(QStringLiteral("Login/ServerPort")), QStringLiteral("3627"));
    } else {
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);
        QVERIFY(f.settings->HostName.isEmpty());
    }
}

// The preset goes in directly and the typed text goes in key by key. The limit counts bytes, with
// a double-byte character counting two, and a key is still taken while the field holds at most 20
// bytes. Twenty digits (20 bytes) take a, making 21; b is then refused with one warning. Ten
// Chinese characters (20 bytes) take 甲, making 22; 乙 is refused.
void TestLoginDialog::passwordLengthLimit_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("warnings");
    const QString twenty = QStringLiteral("12345678901234567890");
    // The 21st byte is still taken, the next key is not.
    QTest::newRow("21st byte taken") << twenty << QStringLiteral("a") << twenty + QLatin1Char('a') << 0;
    QTest::newRow("22nd refused") << twenty << QStringLiteral("ab") << twenty + QLatin1Char('a') << 1;
    // Double-byte characters count two: ten of them fill the 20 bytes, the eleventh still goes in.
    const QString tenCn = QStringLiteral("一二三四五六七八九十");
    QTest::newRow("double-byte") << tenCn << QStringLiteral("甲乙") << tenCn + QStringLiteral("甲") << 1;
    // Six bytes stay far below the limit, so no warning.
    QTest::newRow("short") << QStringLiteral("abc") << QStringLiteral("def") << QStringLiteral("abcdef") << 0;
}

void TestLoginDialog::passwordLengthLimit() {
    QFETCH(QString, preset);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, warnings);
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    LoginDialog dialog(f.settings.get(), f.session.get());
    dialog.show();
    part<QLineEdit>(&dialog, "EDPassword")->setFocus();
    part<QLineEdit>(&dialog, "EDPassword")->setText(preset);
    typeText(part<QLineEdit>(&dialog, "EDPassword"), typed);
    QCOMPARE(part<QLineEdit>(&dialog, "EDPassword")->text(), expected);
    QCOMPARE(int(f.messages.size()), warnings);
    for (const auto& m : f.messages) {
        QCOMPARE(m.text, kTooLong);
        QCOMPARE(m.title, QStringLiteral("警告"));
        QCOMPARE(m.icon, QMessageBox::Warning);
    }
    // Past the limit the field can still be shortened.
    QTest::keyClick(part<QLineEdit>(&dialog, "EDPassword"), Qt::Key_Backspace);
    QCOMPARE(part<QLineEdit>(&dialog, "EDPassword")->text(), expected.chopped(1));
    QCOMPARE(int(f.messages.size()), warnings);
    QCOMPARE(part<QLineEdit>(&dialog, "EDPassword")->echoMode(), QLineEdit::Password);
}

// Return in an empty password field neither accepts nor warns, unlike the OK button, which would
// ask for the password. Once text is typed, Return accepts, just as OK does.
void TestLoginDialog::enterInPasswordLogsIn() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    LoginDialog dialog(f.settings.get(), f.session.get());
    dialog.show();
    part<QLineEdit>(&dialog, "EDUserName")->setText(QStringLiteral("zhang"));
    // Enter in an empty field does nothing.
    QTest::keyClick(part<QLineEdit>(&dialog, "EDPassword"), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(f.messages.isEmpty());
    QTest::keyClicks(part<QLineEdit>(&dialog, "EDPassword"), QStringLiteral("secret"));
    QTest::keyClick(part<QLineEdit>(&dialog, "EDPassword"), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.password(), QStringLiteral("secret"));
}

void TestLoginDialog::rememberPasswordNote_data() {
    QTest::addColumn<bool>("secretStore");
    QTest::newRow("secret store") << true;
    QTest::newRow("no secret store") << false;
}

void TestLoginDialog::rememberPasswordNote() {
    QFETCH(bool, secretStore);
    // The fixture's first argument says whether a secret store is there. The checkbox is ticked
    // and enabled only with one, its accessible name equals its caption, and the note label shows
    // only without one.
    ClientFixture f(secretStore, QStringLiteral("127.0.0.1"), 3627);
    LoginDialog dialog(f.settings.get(), f.session.get());
    dialog.show();
    // Ticked where the password can be kept; with no secret store neither ticked nor offered.
    QCOMPARE(part<QCheckBox>(&dialog, "CBSavePass")->isChecked(), secretStore);
    QCOMPARE(part<QCheckBox>(&dialog, "CBSavePass")->isEnabled(), secretStore);
    QCOMPARE(part<QCheckBox>(&dialog, "CBSavePass")->text(), QStringLiteral("保存密码"));
    QCOMPARE(part<QCheckBox>(&dialog, "CBSavePass")->accessibleName(), QStringLiteral("保存密码"));
    QCOMPARE(part<QLabel>(&dialog, "LblNoSecretStore")->isVisible(), !secretStore);
}

void TestLoginDialog::stateChoiceIsFixedAndCancelEnds() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), 3627);
    LoginDialog dialog(f.settings.get(), f.session.get());
    dialog.show();
    // The state choice is hidden and disabled but still holds all eight states; the state sent at
    // login is the first, 联机.
    QVERIFY(!part<QComboBox>(&dialog, "CBState")->isVisible());
    QVERIFY(!part<QComboBox>(&dialog, "CBState")->isEnabled());
    QCOMPARE(part<QComboBox>(&dialog, "CBState")->count(), 8);
    QCOMPARE(part<QComboBox>(&dialog, "CBState")->itemText(0), QStringLiteral("联机"));
    QCOMPARE(part<QComboBox>(&dialog, "CBState")->itemText(7), QStringLiteral("显示为脱机"));
    QCOMPARE(dialog.loginState(), QStringLiteral("联机"));
    // Esc does not slip out of the dialog; "取消" ends the program.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(part<QPushButton>(&dialog, "BTCancel"), Qt::LeftButton);
    QVERIFY(dialog.cancelled());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// Refusal reasons that must appear word for word in the dialog's result label.
void TestLoginDialog::refusedLoginStaysInDialog_data() {
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << QStringLiteral("请检查用户名和密码！");
    QTest::newRow("other version") << QStringLiteral("你的客户端跟服务器版本不一样 下载安装最新版程序！");
}

void TestLoginDialog::refusedLoginStaysInDialog() {
    // The login dialog of the main window: a refusal is said inside it, in the server's words,
    // and the dialog stays for the next try; the next login that succeeds closes it.
    QFETCH(QString, reason);
    // One branch and one employee, zhang, are enough for a login. The refusal text makes the
    // server refuse until it is cleared.
    ScriptedServer server;
    server.branches = {ScriptedServer::branch(1, 0, QStringLiteral("总公司"))};
    server.employees = {ScriptedServer::employee(1, 1, QStringLiteral("zhang"), QStringLiteral("张三"),
                                                 QStringLiteral("断开"), 1)};
    server.refusal = reason;
    ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
    // With auto-connect off, the main window makes no login of its own; the only logins are the
    // two made through the dialog.
    f.settings->DontAutoConnect = true;
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    w.show();

    int step = 0;
    QString shownReason;
    bool visibleAfterRefusal = false;
    bool okOfferedAgain = false;
    bool namedAsShown = false;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer poll;
    poll.setInterval(20);
    // While the login dialog is open, showLoginDialog keeps running, so the timer finds the dialog
    // as the active modal widget. Step 0 fills in the fields and clicks OK. Step 1 waits until the
    // result text is neither empty nor the logging-in text, which means the server's answer has
    // arrived. It then records what is shown, clears the refusal and tries again. After 20 seconds
    // it rejects the dialog so the test cannot hang.
    connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<LoginDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (elapsed.elapsed() > 20000) {
            dialog->reject(); // give up rather than hang
            return;
        }
        if (step == 0) {
            part<QLineEdit>(dialog, "EDUserName")->setText(QStringLiteral("zhang"));
            part<QLineEdit>(dialog, "EDPassword")->setText(QStringLiteral("wrong"));
            QTest::mouseClick(part<QPushButton>(dialog, "BTOK"), Qt::LeftButton);
            step = 1;
        } else if (step == 1 && !dialog->resultText().isEmpty() &&
                   dialog->resultText() != ClientTexts::LoggingIn) {
            shownReason = part<QLabel>(dialog, "LblLoginResult")->text();
            namedAsShown = part<QLabel>(dialog, "LblLoginResult")->accessibleName() == shownReason;
            visibleAfterRefusal = dialog->isVisible() && part<QLabel>(dialog, "LblLoginResult")->isVisible();
            okOfferedAgain = part<QPushButton>(dialog, "BTOK")->isEnabled();
            // With the refusal cleared, the server accepts the second login, and that login closes
            // the dialog.
            server.refusal.clear();
            part<QLineEdit>(dialog, "EDPassword")->setText(QStringLiteral("right"));
            QTest::mouseClick(part<QPushButton>(dialog, "BTOK"), Qt::LeftButton);
            step = 2;
        }
    });
    poll.start();
    w.showLoginDialog(); // returns when the dialog closes

    // The server saw exactly two logins, the last with the new password; the session is online and
    // the refusal did not end the program.
    QCOMPARE(step, 2);
    QCOMPARE(shownReason, reason);
    QVERIFY(visibleAfterRefusal);
    QVERIFY(okOfferedAgain);
    QVERIFY(namedAsShown);
    QVERIFY(f.session->isOnline());
    QCOMPARE(server.logins.size(), qsizetype(2));
    QCOMPARE(server.logins.last().Password.toString(), QStringLiteral("right"));
    QVERIFY(!w.isEnding());
}

QTEST_MAIN(TestLoginDialog)
#include "tst_client_login_dialog.moc"
