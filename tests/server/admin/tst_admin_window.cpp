// The administration window offscreen on the real service and a real session server: its four
// pages, the dialogs' checks, department and account changes through the dialogs, deletions
// confirmed with their counts (a logged-in account's session closed), refused drags that keep
// everything in place, the column sort, the jobs page; screenshots with VELMORA_SCREENSHOT_DIR.
#include "common/widgets/TextInputDialog.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerCore.h"
#include "server/core/config/ServerConfig.h"
#include "server/core/org/Organisation.h"
#include "server/core/storage/Database.h"
#include "server/gui/AccountDialog.h"
#include "server/gui/DepartmentDialog.h"
#include "server/gui/OrganisationAdminWindow.h"
#include "server/gui/ServerWindow.h"
#include "tests/support/ProtocolPeer.h"
#include "tests/support/TestServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace {

// Runs fn on the next modal dialog that opens (within 10 s), from the event loop, so a test
// can answer the dialogs a command opens while the command waits for them.
void onModal(std::function<void(QWidget*)> fn, QWidget* notThis = nullptr) {
    // The timer has no parent and frees itself with deleteLater, either once it has handed a
    // dialog to fn or once the 10 s deadline has passed. An unanswered call therefore leaves
    // nothing behind. Polling works because the command under test sits in the dialog's own exec
    // loop, and that loop keeps delivering this timer's timeouts.
    auto* timer = new QTimer;
    timer->setInterval(20);
    const QDeadlineTimer deadline(10000);
    // Held as a QPointer so that, if the skipped dialog is destroyed before a later tick, skip
    // becomes null rather than dangling. Nested calls pass the dialog they are answering, so the
    // inner poll ignores it and waits for the one opened on top of it.
    QPointer<QWidget> skip(notThis);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, deadline, skip] {
        QWidget* w = QApplication::activeModalWidget();
        // activeModalWidget can already name a dialog that is not shown yet. Waiting for isVisible
        // means fn only runs on a dialog that has finished opening.
        if (w && w != skip && w->isVisible()) {
            // Stopped before fn runs. fn may start a nested exec loop, for example a message box
            // opened by a click. A timer still running would fire inside that loop and hand the
            // same dialog over a second time.
            timer->stop();
            timer->deleteLater();
            // fn may close and delete the dialog. Through the QPointer, the reject below sees that
            // and skips an object that no longer exists.
            QPointer<QWidget> open(w);
            fn(w);
            // A failed check returns early: the dialog must not stay open and hang the test.
            if (auto* d = qobject_cast<QDialog*>(open.data()); d && d->isVisible()) d->reject();
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Searches every descendant and clicks the first button whose text matches exactly. With no match,
// QFAIL records the failure and returns from this helper only. The caller's lambda then goes on,
// and onModal rejects the dialog it left open.
void clickButton(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) {
            b->click();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no button %1").arg(text)));
}

// Does nothing unless VELMORA_SCREENSHOT_DIR is set and non-empty. The directory is created when
// needed, and grab renders the widget even on the offscreen platform.
void saveShot(QWidget* w, const char* name) {
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

// Reads only top-level items, in the order the list currently shows them, so the result reflects
// the window's own sorting.
QStringList texts(QTreeWidget* list, int column = 0) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

} // namespace

class TestAdminWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    // Declared after m_server, but cleanup resets it first anyway, because it was built on the
    // server's database and organisation.
    std::unique_ptr<OrganisationAdminWindow> m_window;

    Database& db() { return *m_server->context().db; }
    Organisation* org() { return m_server->context().org; }
    QString lookup(const char* sql) {
        QSqlQuery q = db().exec(QString::fromLatin1(sql));
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    QStringList column(const char* sql) {
        QStringList out;
        QSqlQuery q = db().exec(QString::fromLatin1(sql));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Searches the whole department tree for an exact name and returns the first match. Returns
    // null when no department has that name.
    QTreeWidgetItem* node(const QString& name) {
        const auto found = m_window->departmentTree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

private slots:
    // Every test starts from a fresh server loaded with the standard test organisation. The window
    // shown is built on that server's database and organisation, so no change carries over from
    // one test to the next.
    void init() {
        m_server = std::make_unique<TestServer>();
        QString error;
        QVERIFY2(m_server->start(TestOrg::standard(), &error), qPrintable(error));
        m_window = std::make_unique<OrganisationAdminWindow>(db(), org());
        m_window->show();
    }
    // The window goes before the server because it holds references to the server context's
    // database and organisation.
    void cleanup() {
        m_window.reset();
        m_server.reset();
    }

    // Builds a separate ServerCore from the default ini on a free port, so that a real
    // ServerWindow can be built on it. The server and window made by init are not used here. The
    // organisation is filled through OrgAdmin before bob logs in.
    void mainWindowOpensItAndClientsReloadAfterwards() {
        QTemporaryDir dir;
        QFile ini(dir.filePath("Server.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(defaultServerIni());
        ini.close();
        TServerConfig c;
        QVERIFY(loadServerConfig(ini.fileName(), &c));
        c.ServerPort = TestServer::freePort();
        c.UserInfo.ServerFtp = false;
        ServerCore core(c);
        QVERIFY(core.start());
        // Writes go to the core's own database and organisation, so the running server knows bob
        // before his login.
        OrgAdmin admin(*core.database(), &core.organisation());
        // Parent 0 makes 总部 a top-level department. Its returned id becomes the parent of 技术部.
        const int top = admin.addDepartment(QStringLiteral("总部"), 0).id;
        const int tech = admin.addDepartment(QStringLiteral("技术部"), top).id;
        AccountInput in;
        in.login = QStringLiteral("bob");
        in.name = QStringLiteral("鲍勃");
        in.password = QStringLiteral("bob-pw");
        in.deptId = tech;
        in.sendId = 1;
        const int bob = admin.addAccount(in).id;
        QVERIFY(bob > 0);
        ProtocolPeer peer;
        QVERIFY(peer.connectTo(quint16(c.ServerPort)));
        const auto first = peer.login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(first && first->accepted());
        // The login reply's row for bob carries the department he was created in. That is the
        // baseline the move has to change.
        QCOMPARE(first->row(QStringLiteral("bob"))->BranchID, tech);

        ServerWindow window(core);
        bool opened = false;
        // Registered before openDepartmentAdmin because that call blocks in the dialog's loop. The
        // lambda moves bob and then rejects the dialog, and only that reject lets
        // openDepartmentAdmin return.
        onModal([&](QWidget* w) {
            auto* dept = qobject_cast<OrganisationAdminWindow*>(w);
            QVERIFY(dept);
            opened = true;
            QVERIFY(dept->selectDepartment(tech));
            dept->moveAccount(bob, top); // bob's row dropped on 总部
            // After the move, 技术部's account list no longer holds bob, so selecting him must fail.
            QVERIFY(!dept->selectAccount(QStringLiteral("bob")));
            dept->reject();
        });
        window.openDepartmentAdmin();
        QVERIFY(opened);
        // The move changed the tree: a client that cannot take changed rows is told to load the
        // organisation again (the text it reconnects on at once), while the server keeps listening.
        const auto stopped = peer.waitForRecord<TCBLoginResult>(skLoginResult, 15000);
        QVERIFY(stopped);
        QCOMPARE(stopped->IsLogin, uint8_t(0));
        QCOMPARE(stopped->Result.toString(), QStringLiteral("服务器已停止！"));
        QVERIFY(peer.waitForClosed(10000));
        QVERIFY(core.isListening());
        // A new connection is needed because the server closed the first one. Its login must now
        // report bob under 总部.
        ProtocolPeer again;
        QVERIFY(again.connectTo(quint16(c.ServerPort)));
        const auto second = again.login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QVERIFY(second && second->accepted());
        QCOMPARE(second->row(QStringLiteral("bob"))->BranchID, top);
        core.stop();
    }

    // Replaces the level and sending-right tables with four rows each, ids 0 to 3. The refresh
    // then makes the pages read them back.
    void pagesListsAndMenus() {
        // The level and sending-right names a new installation starts with.
        db().exec(QStringLiteral("DELETE FROM TLevel"));
        db().exec(QStringLiteral("DELETE FROM TSend"));
        const QStringList levels = {"普通员工", "部门主管", "分管领导", "公司领导"};
        const QStringList sends = {"不能发消息", "可发消息", "可发部门消息", "可发全体消息"};
        for (int i = 0; i < 4; ++i) {
            db().exec(QStringLiteral("INSERT INTO TLevel (LevelID,LevelName) VALUES (:i,:n)"),
                      {{"i", i}, {"n", levels[i]}});
            db().exec(QStringLiteral("INSERT INTO TSend (SendID,SendName) VALUES (:i,:n)"),
                      {{"i", i}, {"n", sends[i]}});
        }
        // The rows were written behind the window's back, so nothing shows until the refresh
        // action rereads the database.
        m_window->refreshAction->trigger();
        QTabWidget* pages = m_window->pages;
        QCOMPARE(pages->count(), 4);
        const QStringList captions = {"部门/帐号", "职位", "工作安排权限", "短消息发送"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(pages->tabText(i), captions[i]);
        QTreeWidgetItem* tech = node(QStringLiteral("技术部"));
        QVERIFY(tech && tech->parent() && tech->parent()->text(0) == QStringLiteral("总部"));
        // Making 技术部 current is what fills the account list with its accounts.
        m_window->departmentTree->setCurrentItem(tech);
        // Newest account first.
        QCOMPARE(texts(m_window->accountList), QStringList({"mute", "carol", "bob", "alice"}));
        // alice: job/level/sending right by name.
        QCOMPARE(m_window->accountList->topLevelItem(3)->text(2),
                 lookup("SELECT j.JOBName FROM TUser u JOIN TJob j ON j.JOBID=u.JobID WHERE u.UserID=4") +
                     "/" + lookup("SELECT LevelName FROM TLevel WHERE LevelID=1") + "/" +
                     lookup("SELECT SendName FROM TSend WHERE SendID=1"));
        saveShot(m_window.get(), "server-admin-struct.png");

        // With no current department and the menu state recomputed directly, only creating a
        // top-level department is offered.
        m_window->departmentTree->setCurrentItem(nullptr);
        m_window->updateDepartmentMenu();
        QVERIFY(m_window->newDepartmentAction->isEnabled());
        QVERIFY(!m_window->newAccountAction->isEnabled());
        QVERIFY(!m_window->deleteDepartmentAction->isEnabled());

        // The level and sending-right pages list names in id order, which matches the rows
        // inserted above.
        pages->setCurrentWidget(m_window->levelsPage);
        QCOMPARE(texts(m_window->levelList), column("SELECT LevelName FROM TLevel ORDER BY LevelID"));
        QVERIFY(m_window->levelList->contextMenuPolicy() != Qt::CustomContextMenu); // listed only
        saveShot(m_window.get(), "server-admin-levels.png");
        pages->setCurrentWidget(m_window->sendRightsPage);
        QCOMPARE(texts(m_window->sendRightList), column("SELECT SendName FROM TSend ORDER BY SendID"));
        QVERIFY(m_window->sendRightList->contextMenuPolicy() != Qt::CustomContextMenu);
        saveShot(m_window.get(), "server-admin-send.png");

        // An orphan department shows at top level after a refresh.
        db().exec(QStringLiteral(
            "INSERT INTO TDept (DeptID,PID,DeptName,isDel,OrderNumber) VALUES (9,77,'孤儿',0,9)"));
        // Switches back to the structure page before refreshing. PID 77 names no existing
        // department, so the tree can only place 孤儿 at the top level.
        pages->setCurrentWidget(m_window->structurePage);
        m_window->refreshAction->trigger();
        QVERIFY(node(QStringLiteral("孤儿")) && !node(QStringLiteral("孤儿"))->parent());
    }

    // 技术部 is selected first, so the department made through the dialog becomes its child.
    void newDepartmentAndAccountThroughTheDialogs() {
        m_window->departmentTree->setCurrentItem(node(QStringLiteral("技术部")));
        bool checked = false;
        onModal([&](QWidget* w) {
            auto* form = qobject_cast<DepartmentDialog*>(w);
            QVERIFY(form);
            QCOMPARE(form->windowTitle(), QStringLiteral("新建部门"));
            // OK stays disabled both for an empty name and for a name of blanks only, so the
            // dialog judges the name after trimming.
            QVERIFY(!form->okButton->isEnabled());
            QTest::keyClicks(form->nameEdit, QStringLiteral("   "));
            QVERIFY(!form->okButton->isEnabled());
            // A name with a quote must pass the dialog and be stored as typed.
            form->nameEdit->setText(QStringLiteral("O'Brien 组"));
            QVERIFY(form->okButton->isEnabled());
            checked = true;
            form->okButton->click();
        });
        m_window->newDepartment();
        QVERIFY(checked);
        QTreeWidgetItem* team = node(QStringLiteral("O'Brien 组"));
        // The new department appears under 技术部 and becomes current. Its id is read from the item's
        // UserRole data.
        QVERIFY(team && team->parent() == node(QStringLiteral("技术部")));
        QCOMPARE(m_window->selectedDepartment(), team->data(0, Qt::UserRole).toInt());

        checked = false;
        onModal([&](QWidget* w) {
            auto* form = qobject_cast<AccountDialog*>(w);
            QVERIFY(form);
            QCOMPARE(form->windowTitle(), QStringLiteral("新建帐号"));
            // Each field must carry an accessible name. On failure, the field's objectName is
            // printed to show which one.
            for (QWidget* field : QList<QWidget*>{form->loginEdit, form->nameEdit, form->passwordEdit,
                                                  form->confirmPasswordEdit, form->jobCombo, form->levelCombo,
                                                  form->sendRightCombo, form->noticeRightCombo})
                QVERIFY2(!field->accessibleName().isEmpty(), qPrintable(field->objectName()));
            // What the password still needs is said beside it from the start.
            QVERIFY(form->passwordNote->isVisibleTo(form));
            QCOMPARE(form->passwordNote->text(), QStringLiteral("新帐号必须设置密码"));
            form->loginEdit->setFocus();
            // keyClicks needs the focus on the login edit. Moving the focus away from it
            // afterwards is what fills the name field with the login.
            QTest::keyClicks(form->loginEdit, QStringLiteral("o'neil"));
            form->passwordEdit->setFocus(); // leaving the login copies it into the name
            QCOMPARE(form->nameEdit->text(), QStringLiteral("o'neil"));
            // setCurrentIndex alone does not emit activated, which is only sent for user choices.
            // It is emitted by hand so that the change counts as a click on item 1.
            for (QComboBox* box : {form->jobCombo, form->levelCombo, form->sendRightCombo}) {
                box->setCurrentIndex(1);
                emit box->activated(1);
            }
            // Everything but a password: the server would refuse it, so 确定 waits.
            QVERIFY(!form->okButton->isEnabled());
            QCOMPARE(form->passwordNote->text(), QStringLiteral("新帐号必须设置密码"));
            saveShot(form, "server-admin-employee.png");
            QTest::keyClicks(form->passwordEdit, QStringLiteral("   "));
            QVERIFY(!form->okButton->isEnabled()); // blanks are no password
            // keyClicks appends to the text, so the blanks are cleared before the real password
            // goes in.
            form->passwordEdit->clear();
            QTest::keyClicks(form->passwordEdit, QStringLiteral("pw1"));
            QTest::keyClicks(form->confirmPasswordEdit, QStringLiteral("pw2"));
            QVERIFY(!form->okButton->isEnabled());
            QCOMPARE(form->passwordNote->text(), QStringLiteral("两次输入的密码不一致"));
            form->confirmPasswordEdit->clear();
            // "pw1 " differs from "pw1" only by a trailing blank. OK still becomes enabled and the
            // note hides, so both entries are compared after trimming.
            QTest::keyClicks(form->confirmPasswordEdit, QStringLiteral("pw1 "));
            QVERIFY(form->okButton->isEnabled());
            QVERIFY(!form->passwordNote->isVisibleTo(form));
            checked = true;
            form->okButton->click();
        });
        m_window->newAccount();
        QVERIFY(checked);
        // The new department holds no other account, so the list shows only the new login.
        QCOMPARE(texts(m_window->accountList), QStringList({"o'neil"}));
        ProtocolPeer peer;
        QVERIFY(peer.connectTo(m_server->port()));
        // A fresh login with pw1 succeeds, which shows the account reached the running server's
        // organisation.
        const auto login = peer.login(QStringLiteral("o'neil"), QStringLiteral("pw1"));
        QVERIFY(login && login->accepted()); // the server knows it at once, hashed password and all
    }

    void editShowsNoPasswordAndEmptyKeepsIt() {
        m_window->departmentTree->setCurrentItem(node(QStringLiteral("技术部")));
        // selectAccount makes alice the current row in 技术部's list. editAccount then acts on that
        // row.
        QVERIFY(m_window->selectAccount(QStringLiteral("alice")));
        bool checked = false;
        onModal([&](QWidget* w) {
            auto* form = qobject_cast<AccountDialog*>(w);
            QVERIFY(form);
            QCOMPARE(form->windowTitle(), QStringLiteral("帐号属性"));
            QVERIFY(form->passwordEdit->text().isEmpty());
            QVERIFY(form->confirmPasswordEdit->text().isEmpty());
            QVERIFY(!form->loginEdit->isEnabled());
            QCOMPARE(form->levelCombo->currentText(), lookup("SELECT LevelName FROM TLevel WHERE LevelID=1"));
            QVERIFY(!form->okButton->isEnabled());           // until something changes
            QVERIFY(!form->passwordNote->isVisibleTo(form)); // empty keeps the password
            form->nameEdit->setText(QStringLiteral("爱丽丝·O'Hara"));
            // setText does not emit textEdited, which is only sent for user edits. It is emitted
            // by hand so that the dialog registers a change.
            emit form->nameEdit->textEdited(form->nameEdit->text()); // as typing it
            QVERIFY(form->okButton->isEnabled());
            checked = true;
            form->okButton->click();
        });
        m_window->editAccount();
        QVERIFY(checked);
        // Column 1 of the selected row shows the new display name without a refresh.
        QCOMPARE(m_window->accountList->currentItem()->text(1), QStringLiteral("爱丽丝·O'Hara"));
        // Account 4 is alice; her in-memory record is updated after the save as well.
        QCOMPARE(org()->findById(4)->rec.Name.toString(), QStringLiteral("爱丽丝·O'Hara"));
        ProtocolPeer peer;
        QVERIFY(peer.connectTo(m_server->port()));
        // The edit left the password field empty, so the old password still logs in.
        const auto login = peer.login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
        QVERIFY(login && login->accepted());
    }

    void deletionShowsCountsAndClosesTheSessionsOfItsPeople() {
        ProtocolPeer alice;
        QVERIFY(alice.connectTo(m_server->port()));
        // A live session for alice, who belongs to 技术部, gives the deletion a session to close.
        QVERIFY(alice.login(QStringLiteral("alice"), QStringLiteral("alice-pw"))->accepted());
        // One unread message addressed to UserID 4, alice, so the confirmation has one pending
        // message to count.
        db().exec(QStringLiteral("INSERT INTO TMsg(toObj,fromObj,type,Title,Content,isread,PlanID,LogID) "
                                 "VALUES (4,'boss',-1,'t','c',0,0,0)"));
        m_window->departmentTree->setCurrentItem(node(QStringLiteral("技术部")));
        QString asked;
        // The first confirmation is cancelled. The tree, the 7 accounts and alice's session must
        // then all stay as they were.
        onModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            asked = box->text();
            QCOMPARE(box->windowTitle(), QStringLiteral("请确认"));
            clickButton(box, QStringLiteral("取消"));
        });
        m_window->deleteDepartment();
        QVERIFY2(
            asked.startsWith(QStringLiteral("其下的子部门和帐号也会被一并删除，确定要删除选中的部门吗？")),
            qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral("帐号 4 个")) &&
                     asked.contains(QStringLiteral("待收消息 1 条")),
                 qPrintable(asked));
        QVERIFY(node(QStringLiteral("技术部")));
        QCOMPARE(m_server->countRows(QStringLiteral("TUser")), 7);
        // The session stays open for 200 ms, which shows the cancel also left it alone.
        QVERIFY(!alice.waitForClosed(200));

        // Confirmed this time. The 7 accounts drop to 3: exactly the 4 the question counted are
        // removed.
        onModal([&](QWidget* w) { clickButton(w, QStringLiteral("确定")); });
        m_window->deleteDepartment();
        QVERIFY(!node(QStringLiteral("技术部")));
        QCOMPARE(m_server->countRows(QStringLiteral("TUser")), 3);
        QCOMPARE(m_server->countRows(QStringLiteral("TMsg")), 0);
        QVERIFY(alice.waitForClosed(10000)); // closed at once, not left to the restart
        // Alice's record is gone from the running organisation too.
        QVERIFY(!org()->findById(4));
    }

    void refusedDragKeepsEverythingInPlace() {
        // Department ids are read from the tree items' UserRole data.
        const int top = node(QStringLiteral("总部"))->data(0, Qt::UserRole).toInt();
        const int tech = node(QStringLiteral("技术部"))->data(0, Qt::UserRole).toInt();
        QString told;
        // Records the refusal text, when the dialog is a message box, and dismisses it.
        onModal([&](QWidget* w) {
            told = qobject_cast<QMessageBox*>(w) ? qobject_cast<QMessageBox*>(w)->text() : QString();
            clickButton(w, QStringLiteral("确定"));
        });
        // 技术部 sits below 总部, so moving 总部 under it would make a loop.
        m_window->moveDepartment(top, tech);
        QCOMPARE(told, QStringLiteral("不能把部门移到它自己的下级部门之下"));
        QCOMPARE(node(QStringLiteral("技术部"))->parent(), node(QStringLiteral("总部")));

        // An account dropped on a department moves there.
        m_window->departmentTree->setCurrentItem(node(QStringLiteral("技术部")));
        // Account 5 is bob, the row that leaves 技术部's list. The move shows in both the list and
        // the running organisation.
        m_window->moveAccount(5, top);
        QCOMPARE(texts(m_window->accountList), QStringList({"mute", "carol", "alice"}));
        QCOMPARE(org()->findById(5)->rec.BranchID, top);
    }

    void everyClickFlipsTheSort() {
        m_window->departmentTree->setCurrentItem(node(QStringLiteral("技术部")));
        QHeaderView* header = m_window->accountList->header();
        // The expected order is computed from the display names with a case-insensitive compare,
        // so the window must sort the same way.
        QStringList names = texts(m_window->accountList, 1);
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        emit header->sectionClicked(1); // first click: ascending
        QCOMPARE(texts(m_window->accountList, 1), names);
        emit header->sectionClicked(1); // second: descending
        std::reverse(names.begin(), names.end());
        QCOMPARE(texts(m_window->accountList, 1), names);
        emit header->sectionClicked(0); // another column flips again: ascending
        // Sorts by login in ascending order, even though column 1 was last sorted descending.
        QCOMPARE(texts(m_window->accountList), QStringList({"alice", "bob", "carol", "mute"}));
    }

    void jobsPage() {
        m_window->pages->setCurrentWidget(m_window->jobsPage);
        // The expected list is read from TJob in JOBID order, and the page must show it in that
        // order.
        const QStringList before = column("SELECT JOBName FROM TJob ORDER BY JOBID");
        QCOMPARE(texts(m_window->jobList), before);
        onModal([&](QWidget* w) {
            auto* box = qobject_cast<TextInputDialog*>(w);
            QVERIFY(box);
            // The new job name must be appended at the end of the list.
            box->inputEdit->setText(QStringLiteral("经理"));
            box->okButton->click();
        });
        m_window->newJob();
        QCOMPARE(texts(m_window->jobList), before + QStringList{QStringLiteral("经理")});
        QString told;
        onModal([&](QWidget* w) {
            auto* box = qobject_cast<TextInputDialog*>(w);
            QVERIFY(box);
            // The name is padded with blanks. After trimming it repeats the job just added, so a
            // notice must open on top of the still-open input dialog.
            box->inputEdit->setText(QStringLiteral(" 经理 "));
            // Registered before the OK click, because that click blocks in the notice's loop.
            // Passing box makes this poll skip the input dialog and take the notice.
            onModal(
                [&](QWidget* notice) {
                    auto* m = qobject_cast<QMessageBox*>(notice);
                    told = m ? m->text() : QString();
                    clickButton(notice, QStringLiteral("确定"));
                },
                box);
            box->okButton->click();
        });
        m_window->newJob();
        QCOMPARE(told, QStringLiteral("职位：经理 已存在！"));
        // The refused duplicate added no row.
        QCOMPARE(m_window->jobList->topLevelItemCount(), before.size() + 1);
        // With no job selected, deleting is not offered.
        m_window->jobList->setCurrentItem(nullptr);
        m_window->updateJobMenu();
        QVERIFY(!m_window->deleteJobAction->isEnabled());
        // A job an account uses stays.
        m_window->jobList->setCurrentItem(m_window->jobList->topLevelItem(0));
        m_window->updateJobMenu();
        // The action is enabled for any selected job. A job being in use only shows when the
        // deletion itself fails.
        QVERIFY(m_window->deleteJobAction->isEnabled());
        told.clear();
        // The outer poll confirms the deletion. The inner poll skips that confirmation and catches
        // the failure notice, which opens while the click is still running.
        onModal([&](QWidget* w) {
            onModal(
                [&](QWidget* notice) {
                    auto* m = qobject_cast<QMessageBox*>(notice);
                    told = m ? m->text() : QString();
                    clickButton(notice, QStringLiteral("确定"));
                },
                w);
            clickButton(w, QStringLiteral("确定"));
        });
        m_window->deleteJob();
        QCOMPARE(told, QStringLiteral("删除失败,可能这个已经在使用了"));
        QCOMPARE(m_window->jobList->topLevelItemCount(), before.size() + 1);
        // Index before.size() is the 经理 added above, which no account uses. Deleting it succeeds
        // and brings the list back to its starting rows.
        m_window->jobList->setCurrentItem(m_window->jobList->topLevelItem(before.size()));
        saveShot(m_window.get(), "server-admin-jobs.png");
        onModal([&](QWidget* w) { clickButton(w, QStringLiteral("确定")); });
        m_window->deleteJob();
        QCOMPARE(texts(m_window->jobList), before);
    }
};

// QTEST_MAIN builds a QApplication here, which the windows and dialogs need.
QTEST_MAIN(TestAdminWindow)
#include "tst_admin_window.moc"
