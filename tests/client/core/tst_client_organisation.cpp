/*
 * Tests OrganisationModel, which takes branch and employee records one at a time and exposes them
 * two ways: as a list of OrgTreeNode (departmentTree) and as a Qt item model. Which part of the
 * tree is shown depends on the branch and level of the account whose login matches setLoginName.
 * The helpers build records with sensitive fields filled in, and flatten either view into a
 * "B1[E10,...]" string so both views can be checked against one expected text. The fixture fill
 * adds five departments and six accounts. Later cases feed it state changes, name changes and a
 * logout, and count the modelReset, dataChanged, accountChanged and meChanged signals that follow.
 */
#include "client/core/organisation/OrganisationModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Node is set to a nonzero value so rowsKeptWithoutPasswordOrNodes can see that the model stores
// it as 0. The {} initialiser leaves every other field zero.
Branch branch(int id, int parent, const QString& name) {
    Branch b{};
    b.ID = id;
    b.ParentID = parent;
    b.Name.assign(name);
    b.Node = 0xdeadbeef;
    return b;
}

// Password, ToolTips and Node are filled so tests can check what the model keeps. seq is id - 1,
// so account 10 gets 9. level defaults to 0, which departmentTreeByLevel shows is treated like
// level 1.
Employee employee(int id, int branchId, const QString& login, const QString& name, const QString& state,
                  int level = 0) {
    Employee e{};
    e.ID = id;
    e.BranchID = branchId;
    e.seq = id - 1;
    e.LoginName.assign(login);
    e.Password.assign(QStringLiteral("secret"));
    e.Name.assign(name);
    e.State.assign(state);
    e.ToolTips.assign(QStringLiteral("经理/一级/全部"));
    e.LevelID = level;
    e.Node = 0x1234;
    return e;
}

// Flattens a tree into "B1[E1,B2[E2]]" form.
QString shape(const QList<OrgTreeNode>& nodes) {
    // Each node gives "B" or "E" plus its id. Children are bracketed only when present, so a
    // department with nothing below it, such as 4, prints bare as "B4".
    QStringList parts;
    for (const OrgTreeNode& n : nodes) {
        QString s = (n.kind == NodeKind::Department ? QStringLiteral("B") : QStringLiteral("E")) +
                    QString::number(n.id);
        if (!n.children.isEmpty()) s += QLatin1Char('[') + shape(n.children) + QLatin1Char(']');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}

// The same form, read through the item model.
QString modelShape(const OrganisationModel& m, const QModelIndex& parent = {}) {
    // Reads kind and id back only through rowCount, index and the custom roles. Matching shape()
    // therefore proves that the item model mirrors departmentTree() row for row.
    QStringList parts;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        const bool dept = i.data(OrganisationModel::KindRole).toInt() == int(NodeKind::Department);
        QString s = (dept ? QStringLiteral("B") : QStringLiteral("E")) +
                    QString::number(i.data(OrganisationModel::IdRole).toInt());
        if (m.rowCount(i) > 0) s += QLatin1Char('[') + modelShape(m, i) + QLatin1Char(']');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}

} // namespace

// Each private slot is a QtTest case. A slot ending in _data supplies named rows that its partner
// slot reads with QFETCH.
class TstClientOrganisation : public QObject {
    Q_OBJECT

    // Departments: 1 top; 2 under 1; 3 under 2; 11 under 1; 4 under an unknown 999.
    void fill(OrganisationModel& m, int meBranch, int meLevel) {
        // meBranch and meLevel place and rank account 50, the one matching login "me", and that
        // decides which departments are shown. Every other account keeps level 0.
        m.setLoginName(QStringLiteral("me"));
        m.appendBranch(branch(1, 0, QStringLiteral("总部")));
        m.appendBranch(branch(2, 1, QStringLiteral("研发部")));
        m.appendBranch(branch(3, 2, QStringLiteral("测试组")));
        m.appendBranch(branch(11, 1, QStringLiteral("销售部")));
        m.appendBranch(branch(4, 999, QStringLiteral("外包")));
        m.appendEmployee(
            employee(10, 1, QStringLiteral("boss"), QStringLiteral("老板"), QStringLiteral("联机")));
        m.appendEmployee(
            employee(20, 2, QStringLiteral("dev"), QStringLiteral("开发"), QStringLiteral("断开")));
        m.appendEmployee(
            employee(30, 3, QStringLiteral("qa"), QStringLiteral("测试"), QStringLiteral("忙碌")));
        m.appendEmployee(
            employee(40, 11, QStringLiteral("sales"), QStringLiteral("销售"), QStringLiteral("离开")));
        m.appendEmployee(employee(50, meBranch, QStringLiteral("me"), QStringLiteral("我自己"),
                                  QStringLiteral("联机"), meLevel));
        m.appendEmployee(
            employee(60, 2, QStringLiteral("dev2"), QStringLiteral("开发二"), QStringLiteral("联机")));
    }

private slots:
    // The model keeps its own copies: Password has length 0 with every data byte zeroed, and Node
    // is 0 for employees and branches alike.
    void rowsKeptWithoutPasswordOrNodes() {
        OrganisationModel m;
        fill(m, 1, 0);
        QCOMPARE(m.employees().size(), 6);
        for (const Employee& e : m.employees()) {
            QCOMPARE(int(e.Password.Len), 0);
            QVERIFY(std::all_of(std::begin(e.Password.Data), std::end(e.Password.Data),
                                [](char c) { return c == 0; }));
            QCOMPARE(e.Node, 0u);
        }
        QCOMPARE(m.branchs().first().Node, 0u);
        QVERIFY(m.me());
        QCOMPARE(m.me()->ID, 50);
        QCOMPARE(m.accountByLogin(QStringLiteral("dev"))->ID, 20);
        QVERIFY(!m.accountByLogin(QStringLiteral("DEV"))); // exact match only
        QVERIFY(!m.accountById(77));
    }

    void meNeedsTheExactLoginName() {
        OrganisationModel m;
        m.setLoginName(QStringLiteral("Me"));
        // The login is "Me" and the account is "me". The lookup compares case-sensitively, so me()
        // stays null.
        m.appendEmployee(employee(1, 1, QStringLiteral("me"), QStringLiteral("x"), QStringLiteral("联机")));
        QVERIFY(!m.me());
    }

    void subtreeList() {
        OrganisationModel m;
        fill(m, 1, 0);
        QString visited;
        // visited is passed by reference and builds up across calls, so it is cleared before each
        // new query. The order is depth first in list order: 2, then its child 3, before sibling
        // 11. Department 4 is not included because its parent is 999.
        QCOMPARE(m.departmentAndBelowIds(1, visited), QStringLiteral("1,2,3,11"));
        visited.clear();
        QCOMPARE(m.departmentAndBelowIds(3, visited), QStringLiteral("3"));
        // A cycle of parents ends at the first department met twice.
        m.appendBranch(branch(5, 6, QStringLiteral("甲")));
        m.appendBranch(branch(6, 5, QStringLiteral("乙")));
        visited.clear();
        QCOMPARE(m.departmentAndBelowIds(5, visited), QStringLiteral("5,6"));
        // Ids are matched as whole comma-separated entries, so "11,2" does not count as containing
        // 1.
        QVERIFY(OrganisationModel::listContainsId(QStringLiteral("1,2"), 1));
        QVERIFY(!OrganisationModel::listContainsId(QStringLiteral("11,2"), 1));
    }

    // Levels 0 and 1 show only the accounts of my own department. Level 2 also shows departments
    // below it, but not its parent. Level 3 shows every root, including 4, whose parent 999 is
    // unknown. E50 sits between E20 and E60 because it was appended between them.
    void departmentTreeByLevel_data() {
        QTest::addColumn<int>("meBranch");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("tree");
        // Accounts first in list order, then sub-departments; 11 is not 1.
        QTest::newRow("level 1") << 1 << 1 << QStringLiteral("B1[E10,E50]");
        QTest::newRow("level 0 as 1") << 2 << 0 << QStringLiteral("B2[E20,E50,E60]");
        QTest::newRow("level 2, parent hidden") << 2 << 2 << QStringLiteral("B2[E20,E50,E60,B3[E30]]");
        QTest::newRow("level 3") << 1 << 3 << QStringLiteral("B1[E10,E50,B2[E20,E60,B3[E30]],B11[E40]],B4");
    }
    void departmentTreeByLevel() {
        QFETCH(int, meBranch);
        QFETCH(int, level);
        QFETCH(QString, tree);
        OrganisationModel m;
        // The tester is attached before fill, so it checks the model's consistency after each of
        // the resets that the appends trigger.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        fill(m, meBranch, level);
        QCOMPARE(shape(m.departmentTree()), tree);
        QCOMPARE(modelShape(m), tree);
    }

    void itemModelNodes() {
        OrganisationModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(m.rowCount(), 0);
        fill(m, 1, 3);
        QCOMPARE(m.rowCount(), 2); // 总部 and 外包 (its parent is unknown)
        QCOMPARE(m.columnCount(), 1);
        const QModelIndex top = m.index(0, 0);
        QCOMPARE(top.data().toString(), QStringLiteral("总部"));
        QCOMPARE(top.data(OrganisationModel::KindRole).toInt(), int(NodeKind::Department));
        QCOMPARE(top.data(OrganisationModel::IdRole).toInt(), 1);
        QVERIFY(!top.parent().isValid());
        QCOMPARE(m.rowCount(top), 4); // 老板, 我自己, 研发部, 销售部

        // An account: text by presence, picture, state and description; no children.
        const QModelIndex qa = m.accountIndex(30);
        // accountIndex finds account 30 even though it is nested three departments deep.
        QVERIFY(qa.isValid());
        // A busy state is appended to the name in full-width parentheses. The presenceRules rows
        // give the text for every state.
        QCOMPARE(qa.data().toString(), QStringLiteral("测试（忙碌）"));
        QCOMPARE(qa.data(OrganisationModel::NameRole).toString(), QStringLiteral("测试"));
        QCOMPARE(qa.data(OrganisationModel::StateRole).toString(), QStringLiteral("忙碌"));
        QCOMPARE(qa.data(OrganisationModel::PresenceImageRole).toInt(), 9);
        QCOMPARE(qa.data(Qt::ToolTipRole).toString(), QStringLiteral("经理/一级/全部"));
        QCOMPARE(qa.data(OrganisationModel::KindRole).toInt(), int(NodeKind::Employee));
        QCOMPARE(m.rowCount(qa), 0);
        // ...under 测试组, under 研发部, under 总部.
        QCOMPARE(qa.parent(), m.departmentIndex(3));
        QCOMPARE(qa.parent().parent(), m.departmentIndex(2));
        QCOMPARE(qa.parent().parent().parent(), top);
        // Rebuilding the index from its row and parent must give back the same index, as
        // QAbstractItemModel requires.
        QCOMPARE(m.index(qa.row(), 0, qa.parent()), qa);
        QCOMPARE(m.accountIndex(20).data().toString(), QStringLiteral("开发")); // "断开": name only

        // Out of range.
        QVERIFY(!m.index(2, 0).isValid());
        QVERIFY(!m.index(0, 1).isValid());
        QVERIFY(!m.index(0, 0, qa).isValid());
        QVERIFY(!m.accountIndex(77).isValid());
    }

    void itemModelFollowsRowsAndPresence() {
        OrganisationModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        fill(m, 1, 1); // level 1: 总部 with 老板 and 我自己 only
        // Five appendBranch calls plus six appendEmployee calls give exactly 11 resets, one per
        // append. setLoginName adds none.
        QCOMPARE(reset.count(), 11);
        QCOMPARE(modelShape(m), QStringLiteral("B1[E10,E50]"));
        m.appendEmployee(
            employee(70, 1, QStringLiteral("new"), QStringLiteral("新人"), QStringLiteral("联机")));
        QCOMPARE(reset.count(), 12);
        QCOMPARE(modelShape(m), QStringLiteral("B1[E10,E50,E70]"));

        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        auto stateChange = [&](int id, const QString& state) {
            TCBStateChanged sc{};
            sc.ID = id;
            sc.State.assign(state);
            return m.applyStateChange(sc);
        };
        // A shown account: one change of its index, the new presence readable there.
        QVERIFY(stateChange(10, QStringLiteral("离开")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].value<QModelIndex>(), m.accountIndex(10));
        QCOMPARE(changed[0][1].value<QModelIndex>(), m.accountIndex(10));
        const auto roles = changed[0][2].value<QList<int>>();
        QVERIFY(roles.contains(Qt::DisplayRole));
        QVERIFY(roles.contains(OrganisationModel::PresenceImageRole));
        QCOMPARE(m.accountIndex(10).data().toString(), QStringLiteral("老板（离开）"));
        // The presence image for this state is 8, the same value presenceRules expects.
        QCOMPARE(m.accountIndex(10).data(OrganisationModel::PresenceImageRole).toInt(), 8);
        // An account outside the shown tree, and an unknown one: nothing in the model moves.
        QVERIFY(stateChange(40, QStringLiteral("忙碌")));
        QVERIFY(!stateChange(77, QStringLiteral("忙碌")));
        QCOMPARE(changed.count(), 1);
        // A new name.
        TCBNameAndPasswordChanged nc{};
        nc.ID = 50;
        nc.Name.assign(QStringLiteral("新名字"));
        // A name change on a shown account emits its own dataChanged, the second one counted so
        // far.
        QVERIFY(m.applyNameAndPasswordChange(nc));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed[1][0].value<QModelIndex>(), m.accountIndex(50));
        QCOMPARE(m.accountIndex(50).data(OrganisationModel::NameRole).toString(), QStringLiteral("新名字"));

        // Logout: every shown account goes "断开", then the tree empties.
        changed.clear();
        reset.clear();
        // dataChanged is emitted once for each of the three shown accounts, then the model resets
        // once to empty.
        m.markAllDisconnectedAndClear();
        QCOMPARE(changed.count(), 3); // 老板, 我自己, 新人
        QCOMPARE(reset.count(), 1);
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(!m.accountIndex(10).isValid());
    }

    void childBeforeParentInList() {
        // A department listed before its parent still ends up below it, siblings in list order.
        OrganisationModel m;
        m.setLoginName(QStringLiteral("me"));
        // Children are listed before their parents here. Department 7 names itself as parent and
        // still ends up as a root instead of disappearing. me is level 3 in branch 1, so the whole
        // tree is shown.
        m.appendBranch(branch(3, 2, QStringLiteral("c")));
        m.appendBranch(branch(2, 1, QStringLiteral("b")));
        m.appendBranch(branch(1, 0, QStringLiteral("a")));
        m.appendBranch(branch(5, 1, QStringLiteral("d")));
        m.appendBranch(branch(7, 7, QStringLiteral("self")));
        m.appendEmployee(
            employee(1, 1, QStringLiteral("me"), QStringLiteral("x"), QStringLiteral("联机"), 3));
        QCOMPARE(shape(m.departmentTree()), QStringLiteral("B1[E1,B2[B3],B5],B7"));
    }

    // Each row gives the presence image, the display text, the tray image and the object name of
    // the checked menu item for one state.
    void presenceRules_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tray");
        QTest::addColumn<QString>("item");
        QTest::newRow("online") << "联机" << 7 << "张三" << 1 << "NS1";
        QTest::newRow("busy") << "忙碌" << 9 << "张三（忙碌）" << 3 << "NS2";
        QTest::newRow("brb") << "马上回来" << 8 << "张三（马上回来）" << 2 << "NS3";
        QTest::newRow("away") << "离开" << 8 << "张三（离开）" << 2 << "NS4";
        QTest::newRow("phone") << "接听电话" << 9 << "张三（接听电话）" << 3 << "NS5";
        QTest::newRow("lunch") << "外出就餐" << 8 << "张三（外出就餐）" << 2 << "NS6";
        QTest::newRow("meeting") << "参加会议" << 9 << "张三（参加会议）" << 3 << "NS7";
        QTest::newRow("appear offline") << "显示为脱机" << 6 << "张三" << 4 << "NS9";
        // Disconnected shares image 6 with appear offline but differs in tray value (0 against 4)
        // and checks no menu item.
        QTest::newRow("disconnected") << "断开" << 6 << "张三" << 0 << "";
        // A state outside the fixed list gets the same image and tray as 离开 but its own menu item,
        // NS8.
        QTest::newRow("free text") << "出差到上海了" << 8 << "张三（出差到上海了）" << 2 << "NS8";
    }
    void presenceRules() {
        QFETCH(QString, state);
        QFETCH(int, image);
        QFETCH(QString, text);
        QFETCH(int, tray);
        QFETCH(QString, item);
        // All four helpers are static and need only the state or the record, not a filled model.
        const Employee e = employee(1, 1, QStringLiteral("z"), QStringLiteral("张三"), state);
        QCOMPARE(OrganisationModel::presenceImage(state), image);
        QCOMPARE(OrganisationModel::nodeText(e), text);
        QCOMPARE(OrganisationModel::trayImage(state), tray);
        QCOMPARE(OrganisationModel::checkedStateItem(state), item);
    }

    void stateMenu() {
        QStringList states;
        // Entries with an empty objectName, and the NS8 entry used for free text, are skipped.
        // Every other caption maps back to a fixed state in menu order.
        for (const StateMenuItem& i : OrganisationModel::stateMenu())
            if (!i.objectName.isEmpty() && i.objectName != QLatin1String("NS8"))
                states << OrganisationModel::stateFromMenuCaption(i.caption);
        QCOMPARE(states, (QStringList{"联机", "忙碌", "马上回来", "离开", "接听电话", "外出就餐", "参加会议",
                                      "显示为脱机"}));
        // Eleven characters go in and the first ten come out.
        QCOMPARE(OrganisationModel::clampState(QStringLiteral("一二三四五六七八九十壹")),
                 QStringLiteral("一二三四五六七八九十"));
    }

    void relayedChanges() {
        OrganisationModel m;
        fill(m, 1, 1);
        // accountChanged and meChanged are the model's own signals, separate from the item-model
        // signals counted in itemModelFollowsRowsAndPresence.
        QSignalSpy changed(&m, &OrganisationModel::accountChanged);
        QSignalSpy meChanged(&m, &OrganisationModel::meChanged);

        TCBStateChanged sc{};
        sc.ID = 77; // unknown: nothing happens
        sc.State.assign(QStringLiteral("忙碌"));
        QVERIFY(!m.applyStateChange(sc));
        QCOMPARE(changed.count(), 0);

        sc.ID = 50;
        sc.State.assign(QStringLiteral("一二三四五六七八九十")); // 20 bytes, shown in full
        sc.IsAutoState = 1;
        QVERIFY(m.applyStateChange(sc));
        QCOMPARE(OrganisationModel::employeeState(*m.me()), QStringLiteral("一二三四五六七八九十"));
        // IsAutoState is a public member copied from the incoming change.
        QVERIFY(m.IsAutoState);
        QCOMPARE(meChanged.count(), 1);
        // A free-text state gives tray value 2, matching the free text row in presenceRules.
        QCOMPARE(m.myTrayImage(), 2);
        // The hint is built as the prefix, " -- ", then my name with my state in full-width
        // parentheses.
        QCOMPARE(m.trayHint(QStringLiteral("V")), QStringLiteral("V -- 我自己（一二三四五六七八九十）"));

        TCBNameAndPasswordChanged nc{};
        nc.ID = 20;
        nc.Name.assign(QStringLiteral("新名字"));
        QVERIFY(m.applyNameAndPasswordChange(nc));
        QCOMPARE(OrganisationModel::employeeName(*m.accountById(20)), QStringLiteral("新名字"));
        nc.ID = 50;
        QVERIFY(m.applyNameAndPasswordChange(nc));
        // Applying a name change to account 50 does not reset IsAutoState.
        QVERIFY(m.IsAutoState); // a name change leaves it
        nc.ID = 12345;
        QVERIFY(!m.applyNameAndPasswordChange(nc));

        changed.clear();
        m.markAllDisconnectedAndClear();
        // accountChanged is emitted for all six accounts, hidden ones included, whereas
        // dataChanged covered only the three shown.
        QCOMPARE(changed.count(), 6);
        QVERIFY(!m.me());
        QVERIFY(m.employees().isEmpty());
        QVERIFY(m.branchs().isEmpty());
        // Once no me() remains, the hint and tray fall back to the logged-out text and value 0.
        QCOMPARE(m.trayHint(QStringLiteral("V")), QStringLiteral("V -- 未登录"));
        QCOMPARE(m.myTrayImage(), 0);
    }

    void myStateLabel() {
        OrganisationModel m;
        // With no matching account, the label is the logged-out text whatever the width test says.
        QCOMPARE(m.myStateLabel([](const QString&) { return true; }), QStringLiteral("未登录"));
        m.setLoginName(QStringLiteral("me"));
        m.appendEmployee(
            employee(1, 1, QStringLiteral("me"), QStringLiteral("欧阳abcdefgh"), QStringLiteral("忙碌")));
        // When the name passes the width test, the label is the name alone, with no state
        // appended.
        QCOMPARE(m.myStateLabel([](const QString& t) { return t.size() <= 10; }),
                 QStringLiteral("欧阳abcdefgh"));
        // Too wide: shortened byte by byte with the state appended, never half a character.
        // 3 bytes would end inside "阳": one more byte goes.
        QCOMPARE(m.myStateLabel([](const QString& t) { return t.size() <= 9; }),
                 QStringLiteral("欧 ...（忙碌）"));
    }
};

// The tests run without creating an application object, so the model and its signals must work
// with none present.
QTEST_APPLESS_MAIN(TstClientOrganisation)
#include "tst_client_organisation.moc"
