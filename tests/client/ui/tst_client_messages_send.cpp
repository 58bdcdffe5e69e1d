// The send side of messages with the real server and real clients: the send window from the
// program menu and from the department tree's popup, to a colleague, a department and everyone,
// with an attachment that the colleague then saves; the selection dialog's limit of sixteen; a
// colleague's details; and the own name and password changed and changed back.
//
// With VELMORA_SCREENSHOT_DIR set, the windows are also saved there as pictures.

#include "ClientFixture.h"
#include "Parts.h"
#include "ScriptedServer.h"

#include "client/core/PasswordCipher.h"
#include "client/core/account/NameAndPassword.h"
#include "client/core/attachments/FileService.h"
#include "client/ui/account/AccountDetailsDialog.h"
#include "client/ui/account/NameAndPasswordWindow.h"
#include "client/ui/attachments/AttachmentRow.h"
#include "client/ui/main/MainWindow.h"
#include "client/ui/messages/MessageComposer.h"
#include "client/ui/recipients/RecipientPicker.h"
#include "tests/support/TestFileService.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using testfiles::readFile;
using testfiles::writeFile;

// A colleague's client: settings, session, the messages it received and its attachment service.
struct Colleague {
    Colleague(quint16 port, const QString& login, const QString& password, bool savePassword = false)
        : f(true, QStringLiteral("127.0.0.1"), int(port)), m_login(login) {
        f.settings->DontAutoConnect = true;
        files.attach(f.session.get());
        QObject::connect(f.session.get(), &ClientSession::messageReceived, f.session.get(),
                         [this](const TCBMsg& m) { received << m; });
        online = logIn(password, savePassword);
    }
    bool logIn(const QString& password, bool savePassword = false) {
        QSignalSpy in(f.session.get(), &ClientSession::loggedIn);
        f.session->login(m_login, password, savePassword);
        return in.wait(20000);
    }
    bool logInAgain(const QString& password) {
        f.session->logout();
        return logIn(password);
    }
    // The messages received with this subject.
    QList<TCBMsg> titled(const QString& title) const {
        QList<TCBMsg> out;
        for (const TCBMsg& m : received)
            if (m.Title.toString() == title) out << m;
        return out;
    }
    ClientFixture f;
    attachments::FileService files;
    QList<TCBMsg> received;
    bool online = false;

private:
    QString m_login;
};

ui::MessageComposer* openSendWindow() {
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<ui::MessageComposer*>(t); w && w->isVisible()) return w;
    return nullptr;
}

// The selection dialog answers by checking these nodes (people, or departments in department
// mode) and pressing "确定".
void answerSelection(const QList<int>& ids, QString shot = QString()) {
    ui::RecipientPicker::setTestDriver([ids, shot](ui::RecipientPicker& d) {
        d.tree().check(ids);
        d.preselect({}); // shows the checks
        if (!shot.isEmpty() && qEnvironmentVariableIsSet("VELMORA_SCREENSHOT_DIR")) {
            d.show();
            for (QTreeWidget* t : d.findChildren<QTreeWidget*>())
                t->expandAll();
            QTest::qWait(100);
            d.grab().save(QDir(qEnvironmentVariable("VELMORA_SCREENSHOT_DIR")).filePath(shot));
        }
        d.acceptChoice();
        return d.result();
    });
}

// The text of the last message box, empty when none was shown.
QString lastText(const ClientFixture& f) {
    return f.messages.isEmpty() ? QString() : f.messages.last().text;
}

// Message boxes are caught by one fixture at a time (the last one made); this one takes them.
void catchMessages(ClientFixture& f) {
    ui::setMessageHook([&f](const ui::ShownMessage& m) {
        f.messages.append(m);
        return f.answer;
    });
}

void screenshot(QWidget* w, const QString& name) {
    if (!qEnvironmentVariableIsSet("VELMORA_SCREENSHOT_DIR")) return;
    w->show();
    w->raise();
    QTest::qWait(100);
    w->grab().save(QDir(qEnvironmentVariable("VELMORA_SCREENSHOT_DIR")).filePath(name));
}

} // namespace

class TestMessagesSend : public QObject {
    Q_OBJECT
    TestServer m_server;
    std::unique_ptr<TestFileService> m_ftp;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void toAColleagueADepartmentAndEveryone();
    void withAnAttachment();
    void sendingRightLimitsTheWindow();
    void colleagueDetails();
    void nameAndPasswordBothWays();
    void nameChangeWithoutAnswer();
    void everyControlIsNamedByItsCaption();
};

void TestMessagesSend::initTestCase() {
    TestServer::Options options;
    options.serverFtp = true;
    QString error;
    QVERIFY2(m_server.start(TestOrg::standard(), options, &error), qPrintable(error));
    m_ftp = std::make_unique<TestFileService>(m_server);
    QVERIFY2(m_ftp->start(&error), qPrintable(error));
}

void TestMessagesSend::cleanupTestCase() {
    m_ftp.reset();
    m_server.stop();
}

void TestMessagesSend::cleanup() {
    ui::RecipientPicker::setTestDriver({});
    ui::AccountDetailsDialog::setTestDriver({});
    ui::AttachmentRow::setFileChooser({});
    for (QWidget* t : QApplication::topLevelWidgets())
        if (qobject_cast<ui::MessageComposer*>(t) || qobject_cast<ui::NameAndPasswordWindow*>(t)) t->close();
}

void TestMessagesSend::toAColleagueADepartmentAndEveryone() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), m_server.port());
    f.settings->DontAutoConnect = true;
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    w.show();
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(loggedIn.wait(20000));
    Colleague bob(m_server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    QVERIFY(bob.online);
    catchMessages(f);

    // "消息发送" from the program menu.
    QAction* n7 = part<QAction>(&w, "N7");
    QVERIFY(n7->isEnabled());
    n7->trigger();
    QPointer<ui::MessageComposer> send = openSendWindow();
    QVERIFY(send);
    QVERIFY(part<QRadioButton>(send, "RBPerson")->isChecked());
    QVERIFY(!part<QRadioButton>(send, "RBAll")->isHidden()); // the boss may send to everyone

    // Nothing goes out without a subject or a recipient; the window stays with the text.
    part<QPlainTextEdit>(send, "bsContent")->setPlainText(QStringLiteral("下午三点开会"));
    part<QPushButton>(send, "bsSend")->click();
    QCOMPARE(lastText(f), QStringLiteral("请输入主题!"));
    part<QLineEdit>(send, "bsTitle")->setText(QStringLiteral("开会"));
    part<QPushButton>(send, "bsSend")->click();
    QCOMPARE(lastText(f), QStringLiteral("接收者不能为空!"));
    QVERIFY(send && send->isVisible());

    // A colleague picked in the selection dialog.
    answerSelection({5}, QStringLiteral("client-select-users.png"));
    part<QToolButton>(send, "BtnPick")->click();
    QCOMPARE(part<QLineEdit>(send, "toObj")->text(), QStringLiteral("鲍勃"));
    QCOMPARE(part<QLabel>(send, "LblContentBytes")->text(), QStringLiteral("12/255 字节"));
    screenshot(send, QStringLiteral("client-send-message.png"));
    part<QPushButton>(send, "bsSend")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!send, 10000); // closed once the record was taken
    QTRY_COMPARE_WITH_TIMEOUT(bob.titled(QStringLiteral("开会")).size(), 1, 10000);
    const TCBMsg got = bob.titled(QStringLiteral("开会")).first();
    QCOMPARE(got.FromObj.toString(), QStringLiteral("老板"));
    QCOMPARE(got.Content.toString(), QStringLiteral("下午三点开会"));
    QCOMPARE(m_server.countRows(QStringLiteral("TMsg"), QStringLiteral("Title='开会' AND toObj=5")), 1);

    // A department: every account of 技术部 gets a copy (delivered at their next login).
    n7->trigger();
    send = openSendWindow();
    QVERIFY(send);
    part<QRadioButton>(send, "RBDept")->click();
    answerSelection({2});
    part<QToolButton>(send, "BtnPick")->click();
    QCOMPARE(part<QLineEdit>(send, "toObj")->text(), QStringLiteral("技术部"));
    part<QLineEdit>(send, "bsTitle")->setText(QStringLiteral("部门通知"));
    part<QPushButton>(send, "bsSend")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!send, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.countRows(QStringLiteral("TMsg"), QStringLiteral("Title='部门通知'")),
                              4, 10000);

    // Everyone: one record, whatever was picked before.
    n7->trigger();
    send = openSendWindow();
    QVERIFY(send);
    answerSelection({5, 6});
    part<QToolButton>(send, "BtnPick")->click();
    part<QRadioButton>(send, "RBAll")->click();
    QVERIFY(!part<QToolButton>(send, "BtnPick")->isEnabled());
    QCOMPARE(part<QLineEdit>(send, "toObj")->text(), QString());
    part<QLineEdit>(send, "bsTitle")->setText(QStringLiteral("全体通知"));
    part<QPushButton>(send, "bsSend")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!send, 10000);
    // Everyone but the sender.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.countRows(QStringLiteral("TMsg"), QStringLiteral("Title='全体通知'")),
                              6, 10000);

    // The colleague's next login brings both.
    QVERIFY(bob.logInAgain(QStringLiteral("bob-pw")));
    QTRY_VERIFY_WITH_TIMEOUT(!bob.titled(QStringLiteral("部门通知")).isEmpty() &&
                                 !bob.titled(QStringLiteral("全体通知")).isEmpty(),
                             10000);

    // From the department tree's popup on a colleague: the colleague is already chosen.
    auto* tree = part<QTreeWidget>(&w, "MMySendTV");
    tree->setCurrentItem(w.accountNode(6));
    QAction* n21 = part<QAction>(&w, "N21");
    QVERIFY(n21->isEnabled());
    n21->trigger();
    send = openSendWindow();
    QVERIFY(send);
    QCOMPARE(part<QLineEdit>(send, "toObj")->text(), QStringLiteral("卡罗尔"));
    QCOMPARE(send->recipients(), QList<int>{6});
    send->close();

    // Offline the window keeps what was typed and says why.
    n7->trigger();
    send = openSendWindow();
    answerSelection({5});
    part<QToolButton>(send, "BtnPick")->click();
    part<QLineEdit>(send, "bsTitle")->setText(QStringLiteral("断线"));
    f.session->logout();
    part<QPushButton>(send, "bsSend")->click();
    QVERIFY(send && send->isVisible());
    QCOMPARE(lastText(f), QStringLiteral("没有连接到服务器，消息没有发送。"));
    QCOMPARE(part<QLineEdit>(send, "bsTitle")->text(), QStringLiteral("断线"));
    send->close();
}

void TestMessagesSend::withAnAttachment() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), m_server.port());
    f.settings->DontAutoConnect = true;
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(loggedIn.wait(20000));
    Colleague bob(m_server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    QVERIFY(bob.online);
    catchMessages(f); // both clients' boxes land here

    QTemporaryDir dir;
    const QByteArray data = QByteArray(512 * 1024, 'x') + "end";
    const QString local = dir.filePath(QStringLiteral("会议纪要.txt"));
    QVERIFY(writeFile(local, data));
    ui::AttachmentRow::setFileChooser(
        [&](QWidget*, bool save, const QString&) { return save ? QString() : local; });

    QPointer<ui::MessageComposer> send = ui::MessageComposer::open(&f.org, f.session.get(), w.files(), 5);
    part<QLineEdit>(send, "bsTitle")->setText(QStringLiteral("纪要"));
    auto* row = part<ui::AttachmentRow>(send, "AttachmentRow");
    part<QPushButton>(row, "BtnAttach")->click();
    // While the file is on its way the message waits.
    QVERIFY(w.files()->busy());
    part<QPushButton>(send, "bsSend")->click();
    QCOMPARE(lastText(f), QStringLiteral("正在上传中，请稍后..."));
    QVERIFY(send);
    QTRY_VERIFY_WITH_TIMEOUT(!w.files()->busy(), 30000);
    QCOMPARE(row->trueFileName(), QStringLiteral("会议纪要.txt"));
    QVERIFY(row->fileName().startsWith(QLatin1Char('m')));
    QCOMPARE(part<QLabel>(row, "LblAttachment")->text(), QStringLiteral("会议纪要.txt"));
    part<QPlainTextEdit>(send, "bsContent")->setPlainText(QStringLiteral("附上今天的会议纪要，请查收。"));
    screenshot(send, QStringLiteral("client-send-attachment.png"));
    part<QPushButton>(send, "bsSend")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!send, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(bob.titled(QStringLiteral("纪要")).size(), 1, 10000);
    const TCBMsg got = bob.titled(QStringLiteral("纪要")).first();
    QCOMPARE(got.TrueFileName.toString(), QStringLiteral("会议纪要.txt"));

    // The colleague saves it from a row that shows the record's names.
    ui::AttachmentRow reader(&bob.files, ui::AttachmentRow::Download);
    reader.setNames(got.TrueFileName.toString(), got.FileName.toString());
    QString offered;
    const QString target = dir.filePath(QStringLiteral("saved.txt"));
    ui::AttachmentRow::setFileChooser([&](QWidget*, bool save, const QString& suggested) {
        offered = suggested;
        return save ? target : QString();
    });
    reader.download();
    QCOMPARE(offered, QStringLiteral("会议纪要.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isTransferring(), 30000);
    QCOMPARE(readFile(target), data);

    // Saving again over it asks first; "取消" leaves it, "是" replaces it.
    QVERIFY(writeFile(target, "changed"));
    f.answer = QMessageBox::Cancel;
    reader.download();
    QCOMPARE(lastText(f).section(QLatin1Char('\n'), 0, 0), attachments::texts::ExistsQuestion);
    QVERIFY(!reader.isTransferring());
    QCOMPARE(readFile(target), QByteArray("changed"));
    f.answer = QMessageBox::Yes;
    reader.download();
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isTransferring(), 30000);
    QCOMPARE(readFile(target), data);

    // A record naming something that is not a bare stored name is refused before anything.
    QVERIFY(writeFile(QDir(m_ftp->root()).filePath(QStringLiteral("../Server.copy")), "private"));
    reader.setNames(QStringLiteral("x.txt"), QStringLiteral("../Server.copy"));
    offered.clear();
    const int before = int(f.messages.size());
    reader.download();
    QCOMPARE(f.messages.size(), before + 1);
    QCOMPARE(lastText(f), QStringLiteral("附件名称不合规，拒绝下载：../Server.copy"));
    QVERIFY(offered.isEmpty());
    QVERIFY(!reader.isTransferring());
}

void TestMessagesSend::sendingRightLimitsTheWindow() {
    // A larger department for the limit of sixteen.
    TestOrg org = TestOrg::standard();
    for (int i = 0; i < 18; ++i)
        org.users.push_back({100 + i, 2, QStringLiteral("u%1").arg(i), QStringLiteral("pw"),
                             QStringLiteral("员工%1").arg(i, 2, 10, QLatin1Char('0')), 0, 1, 0});
    TestServer server;
    QString error;
    QVERIFY2(server.start(org, &error), qPrintable(error));

    // alice may send within her own department only, and not to everyone.
    Colleague alice(server.port(), QStringLiteral("alice"), QStringLiteral("alice-pw"));
    QVERIFY(alice.online);
    attachments::FileService files;
    QPointer<ui::MessageComposer> send =
        ui::MessageComposer::open(&alice.f.org, alice.f.session.get(), &files);
    QVERIFY(part<QRadioButton>(send, "RBAll")->isHidden());
    ui::RecipientPicker::setTestDriver([](ui::RecipientPicker& d) -> int {
        // Only 技术部 is there; checking it checks its 22 people.
        const auto& t = d.tree();
        if (t.roots().size() != 1 || t.node(t.roots()[0]).text != QStringLiteral("技术部"))
            return int(QDialog::Rejected);
        d.tree().setChecked(t.roots()[0], true);
        d.preselect({});
        d.acceptChoice();
        return d.result();
    });
    part<QToolButton>(send, "BtnPick")->click();
    // The limit is said once and the first sixteen stay chosen.
    QCOMPARE(alice.f.texts(), QStringList{QStringLiteral("人数最多不能超16人")});
    QCOMPARE(send->recipients().size(), 16);
    QCOMPARE(send->recipients().mid(0, 4), (QList<int>{4, 5, 6, 7}));
    part<QLineEdit>(send, "bsTitle")->setText(QStringLiteral("十六份"));
    part<QPushButton>(send, "bsSend")->click();
    // The copies go out 30 ms apart; closing meanwhile would lose the rest, so it waits.
    QVERIFY(!part<QPushButton>(send, "BtnClose")->isEnabled());
    send->close();
    QVERIFY(send && send->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!send, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(server.countRows(QStringLiteral("TMsg"), QStringLiteral("Title='十六份'")), 16,
                              10000);

    // Without a sending right the window has no send button.
    Colleague mute(server.port(), QStringLiteral("mute"), QStringLiteral("mute-pw"));
    QVERIFY(mute.online);
    ui::MessageComposer quiet(&mute.f.org, mute.f.session.get(), &files);
    QVERIFY(part<QPushButton>(&quiet, "bsSend")->isHidden());
}

void TestMessagesSend::colleagueDetails() {
    // The colleague is online first, so the organisation the boss receives carries the address.
    Colleague bob(m_server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"));
    QVERIFY(bob.online);
    ClientFixture f(true, QStringLiteral("127.0.0.1"), m_server.port());
    f.settings->DontAutoConnect = true;
    MainWindow w(f.settings.get(), &f.org, f.session.get());
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(loggedIn.wait(20000));

    QStringList shown;
    ui::AccountDetailsDialog::setTestDriver([&](ui::AccountDetailsDialog& d) {
        for (const char* name : {"EdLoginName", "EdName", "EdBranch", "EdIP", "EdToolTips"})
            shown << part<QLineEdit>(&d, name)->text();
        screenshot(&d, QStringLiteral("client-user-details.png"));
        return int(QDialog::Accepted);
    });
    part<QTreeWidget>(&w, "MMySendTV")->setCurrentItem(w.accountNode(5));
    QAction* c1 = part<QAction>(&w, "C1");
    QVERIFY(c1->isEnabled());
    c1->trigger();
    QCOMPARE(shown.mid(0, 4), (QStringList{QStringLiteral("bob"), QStringLiteral("鲍勃"),
                                           QStringLiteral("技术部"), QStringLiteral("127.0.0.1")}));
}

void TestMessagesSend::nameAndPasswordBothWays() {
    Colleague bob(m_server.port(), QStringLiteral("bob"), QStringLiteral("bob-pw"), true);
    QVERIFY(bob.online);
    Colleague boss(m_server.port(), QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(boss.online);
    catchMessages(bob.f);
    ClientSettings* s = bob.f.settings.get();
    QVERIFY(s->SavePass);
    QCOMPARE(bob.f.secrets.values().value(QStringLiteral("bob")),
             encryptToHex(QStringLiteral("bob-pw"), s->DESKEY));

    QPointer<ui::NameAndPasswordWindow> form = ui::NameAndPasswordWindow::open(bob.f.session.get());
    // One window at a time.
    QCOMPARE(ui::NameAndPasswordWindow::open(bob.f.session.get()), form.data());
    QCOMPARE(part<QLineEdit>(form, "EdName")->text(), QStringLiteral("鲍勃"));
    QVERIFY(!part<QPushButton>(form, "BtnUpdate")->isEnabled());

    // The old password is checked before anything goes out.
    QTest::keyClicks(part<QLineEdit>(form, "EdOldPassword"), QStringLiteral("guess"));
    QTest::keyClicks(part<QLineEdit>(form, "EdNewPassword"), QStringLiteral("bob-new"));
    QTest::keyClicks(part<QLineEdit>(form, "EdRepeat"), QStringLiteral("bob-new"));
    QVERIFY(part<QPushButton>(form, "BtnUpdate")->isEnabled());
    part<QPushButton>(form, "BtnUpdate")->click();
    QCOMPARE(lastText(bob.f), QStringLiteral("原密码输入错误！"));
    QVERIFY(!form->change()->waiting());
    // A name another account has is refused with the reason.
    part<QLineEdit>(form, "EdName")->setText(QStringLiteral("老板"));
    part<QPushButton>(form, "BtnUpdate")->click();
    QCOMPARE(lastText(bob.f), QStringLiteral("呢称“老板”已被其他用户使用！"));

    part<QLineEdit>(form, "EdName")->setText(QStringLiteral("鲍勃二世"));
    part<QLineEdit>(form, "EdOldPassword")->setText(QStringLiteral("bob-pw"));
    screenshot(form, QStringLiteral("client-change-password.png"));
    const int before = int(bob.f.messages.size());
    part<QPushButton>(form, "BtnUpdate")->click();
    // Waiting: the window says so, and the own record keeps its name until the answer.
    QVERIFY(form->change()->waiting());
    QCOMPARE(part<QPushButton>(form, "BtnUpdate")->text(), QStringLiteral("正在更新..."));
    QCOMPARE(OrganisationModel::employeeName(*bob.f.org.me()), QStringLiteral("鲍勃"));
    QTRY_VERIFY_WITH_TIMEOUT(!form, 10000); // closed after the success
    QCOMPARE(bob.f.messages.size(), before + 1);
    QCOMPARE(lastText(bob.f), QStringLiteral("更改呢称/密码成功！"));
    QCOMPARE(OrganisationModel::employeeName(*bob.f.org.me()), QStringLiteral("鲍勃二世"));
    QTRY_COMPARE_WITH_TIMEOUT(OrganisationModel::employeeName(*boss.f.org.accountById(5)),
                              QStringLiteral("鲍勃二世"), 10000);
    // The session logs in with the new password from now on, and the remembered one follows.
    QCOMPARE(s->Password, QStringLiteral("bob-new"));
    QCOMPARE(bob.f.secrets.values().value(QStringLiteral("bob")),
             encryptToHex(QStringLiteral("bob-new"), s->DESKEY));
    QVERIFY(!bob.logInAgain(QStringLiteral("bob-pw")));
    QVERIFY(bob.logInAgain(QStringLiteral("bob-new")));

    // And back: name and password as they were.
    form = ui::NameAndPasswordWindow::open(bob.f.session.get());
    part<QLineEdit>(form, "EdName")->setText(QStringLiteral("鲍勃"));
    part<QLineEdit>(form, "EdOldPassword")->setText(QStringLiteral("bob-new"));
    part<QLineEdit>(form, "EdNewPassword")->setText(QStringLiteral("bob-pw"));
    part<QLineEdit>(form, "EdRepeat")->setText(QStringLiteral("bob-pw"));
    form->submitChange();
    QTRY_VERIFY_WITH_TIMEOUT(!form, 10000);
    QCOMPARE(lastText(bob.f), QStringLiteral("更改呢称/密码成功！"));
    QVERIFY(bob.logInAgain(QStringLiteral("bob-pw")));
    QCOMPARE(OrganisationModel::employeeName(*bob.f.org.me()), QStringLiteral("鲍勃"));

    // Only the name: the password stays.
    form = ui::NameAndPasswordWindow::open(bob.f.session.get());
    part<QLineEdit>(form, "EdName")->setText(QStringLiteral("小鲍"));
    form->submitChange();
    QTRY_VERIFY_WITH_TIMEOUT(!form, 10000);
    QCOMPARE(s->Password, QStringLiteral("bob-pw"));
    QVERIFY(bob.logInAgain(QStringLiteral("bob-pw")));
    QCOMPARE(OrganisationModel::employeeName(*bob.f.org.me()), QStringLiteral("小鲍"));
}

void TestMessagesSend::nameChangeWithoutAnswer() {
    // A server that never confirms the change.
    ScriptedServer server;
    server.branches = {ScriptedServer::branch(1, 0, QStringLiteral("总公司"))};
    server.employees = {ScriptedServer::employee(1, 1, QStringLiteral("zhang"), QStringLiteral("张三"),
                                                 QStringLiteral("断开"), 3)};
    ClientFixture f(true, QStringLiteral("127.0.0.1"), server.port());
    f.settings->DontAutoConnect = true;
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("zhang"), QStringLiteral("pw"), true);
    QVERIFY(loggedIn.wait(20000));
    const QString remembered = f.secrets.values().value(QStringLiteral("zhang"));

    QPointer<ui::NameAndPasswordWindow> form = ui::NameAndPasswordWindow::open(f.session.get());
    form->change()->setAnswerWaitMs(300);
    part<QLineEdit>(form, "EdName")->setText(QStringLiteral("张三丰"));
    part<QLineEdit>(form, "EdOldPassword")->setText(QStringLiteral("pw"));
    part<QLineEdit>(form, "EdNewPassword")->setText(QStringLiteral("new"));
    part<QLineEdit>(form, "EdRepeat")->setText(QStringLiteral("new"));
    form->submitChange();
    QVERIFY(form->change()->waiting());
    QVERIFY(!part<QPushButton>(form, "BtnClose")->isEnabled());
    // The time-out is said; the window stays for another try; nothing changed here.
    QTRY_VERIFY_WITH_TIMEOUT(!form->change()->waiting(), 5000);
    QCOMPARE(f.messages.last().title, QStringLiteral("错误"));
    QVERIFY(f.messages.last().text.startsWith(QStringLiteral("更改呢称/密码失败（超时）！")));
    QVERIFY(form && form->isVisible());
    QCOMPARE(part<QPushButton>(form, "BtnUpdate")->text(), QStringLiteral("更新"));
    QVERIFY(part<QPushButton>(form, "BtnClose")->isEnabled());
    QCOMPARE(OrganisationModel::employeeName(*f.org.me()), QStringLiteral("张三"));
    QCOMPARE(f.settings->Password, QStringLiteral("pw"));
    QCOMPARE(f.secrets.values().value(QStringLiteral("zhang")), remembered);
    form->close();
}

// Screen readers read a control by its accessible name: buttons by their caption (a caption of
// signs only, such as "...", by what the button does), fields by the caption of their label.
void TestMessagesSend::everyControlIsNamedByItsCaption() {
    ClientFixture f(true, QStringLiteral("127.0.0.1"), m_server.port());
    f.settings->DontAutoConnect = true;
    QSignalSpy loggedIn(f.session.get(), &ClientSession::loggedIn);
    f.session->login(QStringLiteral("boss"), QStringLiteral("boss-pw"));
    QVERIFY(loggedIn.wait(20000));
    attachments::FileService files;
    ui::MessageComposer send(&f.org, f.session.get(), &files);
    ui::RecipientPicker select(&f.org, {});
    ui::AccountDetailsDialog details(&f.org, 5);
    ui::NameAndPasswordWindow password(f.session.get());
    for (QWidget* window : std::initializer_list<QWidget*>{&send, &select, &details, &password}) {
        QHash<QWidget*, QString> captions;
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->buddy()) captions.insert(l->buddy(), l->text());
        QCOMPARE(controlsWithoutTheirNames(window), QStringList());
        for (QWidget* field : window->findChildren<QWidget*>()) {
            if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QPlainTextEdit*>(field)) continue;
            QVERIFY2(captions.contains(field),
                     qPrintable(window->objectName() + QLatin1Char('/') + field->objectName()));
            QCOMPARE(field->accessibleName(), captions.value(field));
        }
    }
}

QTEST_MAIN(TestMessagesSend)
#include "tst_client_messages_send.moc"
