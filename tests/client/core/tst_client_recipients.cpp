// Choosing recipients, and the rules a message and a name change must meet before they go out:
// the check-box tree (cascade up and down, what each level sees, department mode, the limit of
// sixteen), the records a message becomes, and the names attachments get and are saved under.

#include "client/core/account/NameAndPassword.h"
#include "client/core/attachments/FileService.h"
#include "client/core/messages/OutgoingMessage.h"
#include "client/core/recipients/RecipientTree.h"
#include "common/DateTime.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using recipients::Layout;
using recipients::Mode;
using recipients::RecipientTree;

namespace {

// Builds a Branch from value-initialised storage, so every field the tests do not set stays
// zeroed; a ParentID of 0 is what the level-3 tree shows as a top-level department.
Branch branch(int id, int parent, const QString& name) {
    Branch b{};
    b.ID = id;
    b.ParentID = parent;
    b.Name.assign(name);
    return b;
}

// The display Name is always "名" plus the login, which is what choice().joined() is later compared
// against. The state defaults to the value the presence layout puts in its first group.
Employee employee(int id, int branchId, const QString& login, const QString& state = QStringLiteral("联机")) {
    Employee e{};
    e.ID = id;
    e.BranchID = branchId;
    e.LoginName.assign(login);
    e.Name.assign(QStringLiteral("名") + login);
    e.State.assign(state);
    return e;
}

// 1 总部 [ 2 技术部 [ 4 测试组 ], 3 销售部 ]; people: 10 (1), 20 21 (2), 40 (4), 30 (3); Me = 20.
void fillSmallOrg(OrganisationModel& org) {
    // Setting the login to p20 makes employee 20 the current user, so branch 2 is the "own
    // department" that the lower visibility levels and the own-department layout are measured
    // from.
    org.setLoginName(QStringLiteral("p20"));
    org.appendBranch(branch(1, 0, QStringLiteral("总部")));
    org.appendBranch(branch(2, 1, QStringLiteral("技术部")));
    org.appendBranch(branch(3, 1, QStringLiteral("销售部")));
    org.appendBranch(branch(4, 2, QStringLiteral("测试组")));
    org.appendEmployee(employee(10, 1, QStringLiteral("p10")));
    org.appendEmployee(employee(20, 2, QStringLiteral("p20")));
    // Only this person has a state other than the default, so in the presence layout they are the
    // one who lands in the second group.
    org.appendEmployee(employee(21, 2, QStringLiteral("p21"), QStringLiteral("断开")));
    org.appendEmployee(employee(40, 4, QStringLiteral("p40")));
    org.appendEmployee(employee(30, 3, QStringLiteral("p30")));
}

// "B1[E10,B2[E20,E21,B4[E40]],B3[E30]]" with a '*' after each checked node.
QString shape(const RecipientTree& t, const std::vector<int>& nodes) {
    // Walks the given node indices in order and recurses into children, so the string shows both
    // the nesting and the sibling order that the tree built.
    QStringList parts;
    for (int i : nodes) {
        const RecipientTree::Node& n = t.node(i);
        // Group roots print their text rather than an id, because they stand for a heading such as
        // a presence state and not for a department or a person.
        QString s = (n.kind == NodeKind::Department ? QStringLiteral("B")
                     : n.kind == NodeKind::Employee ? QStringLiteral("E")
                                                    : QStringLiteral("G")) +
                    (n.kind == NodeKind::GroupRoot ? n.text : QString::number(n.id));
        if (n.checked) s += QLatin1Char('*');
        if (!n.children.empty()) s += QLatin1Char('[') + shape(t, n.children) + QLatin1Char(']');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}
QString shape(const RecipientTree& t) {
    return shape(t, t.roots());
}

// A linear scan over every node. The first node matching both kind and id wins, and -1 comes back
// when none matches; the tests pass the result straight to setChecked without checking it.
int nodeOf(const RecipientTree& t, NodeKind kind, int id) {
    for (int i = 0; i < t.size(); ++i)
        if (t.node(i).kind == kind && t.node(i).id == id) return i;
    return -1;
}

} // namespace

// A Q_OBJECT class defined in a .cpp file, so the .moc include at the end is needed for QtTest to
// find these private slots.
class TestRecipients : public QObject {
    Q_OBJECT
private slots:
    void visibilityFollowsTheLevel_data();
    void visibilityFollowsTheLevel();
    void checkingCascadesDownAndUp();
    void departmentModeListsDepartmentsOnly();
    void presenceAndOwnDepartmentLayouts();
    void moreThanTheLimitKeepsTheFirstOnes();
    void draftRules_data();
    void draftRules();
    void recordsPerRecipientOrOneForEveryone();
    void storedNames();
    void namesFromTheNetwork_data();
    void namesFromTheNetwork();
    void localSaveNames_data();
    void localSaveNames();
    void recordFileNameKeepsTheExtension();
    void crcMatchesTheUsualOne();
    void nameAndPasswordChecks_data();
    void nameAndPasswordChecks();
};

void TestRecipients::visibilityFollowsTheLevel_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("tree");
    // Starting from Me in branch 2, level 3 shows the whole organisation and level 2 shows branch
    // 2 with its sub-branch 4. Levels 1 and 0 show branch 2 but drop B4 and E40.
    QTest::newRow("3: everything") << 3 << "B1[E10,B2[E20,E21,B4[E40]],B3[E30]]";
    QTest::newRow("2: own department and below") << 2 << "B2[E20,E21,B4[E40]]";
    QTest::newRow("1: own department only") << 1 << "B2[E20,E21]";
    QTest::newRow("0: own department only") << 0 << "B2[E20,E21]";
}

void TestRecipients::visibilityFollowsTheLevel() {
    QFETCH(int, level);
    QFETCH(QString, tree);
    OrganisationModel org;
    fillSmallOrg(org);
    // The brace list is mode, visibility level and the recipient limit of 16, the same triple
    // every tree in this file is built with.
    RecipientTree t(&org, {Mode::People, level, 16});
    QCOMPARE(shape(t), tree);
}

void TestRecipients::checkingCascadesDownAndUp() {
    OrganisationModel org;
    fillSmallOrg(org);
    RecipientTree t(&org, {Mode::People, 3, 16});
    // A department checks everything under it.
    t.setChecked(nodeOf(t, NodeKind::Department, 2), true);
    // Checking B2 cascades only downward here: B1 stays unchecked because E10 and B3 are not
    // checked.
    QCOMPARE(shape(t), QStringLiteral("B1[E10,B2*[E20*,E21*,B4*[E40*]],B3[E30]]"));
    QCOMPARE(t.choice().ids, (QList<int>{20, 21, 40}));
    // Unchecking one person unchecks that department and every one above it.
    t.setChecked(nodeOf(t, NodeKind::Department, 1), true);
    QCOMPARE(shape(t), QStringLiteral("B1*[E10*,B2*[E20*,E21*,B4*[E40*]],B3*[E30*]]"));
    // Unchecking E40 clears B4, B2 and B1 on the path to the root, but leaves siblings such as
    // E20, E21 and the whole of B3 checked.
    t.setChecked(nodeOf(t, NodeKind::Employee, 40), false);
    QCOMPARE(shape(t), QStringLiteral("B1[E10*,B2[E20*,E21*,B4[E40]],B3*[E30*]]"));
    // Checking the last unchecked one checks its department, and the parents whose children are
    // now all checked.
    t.setChecked(nodeOf(t, NodeKind::Employee, 40), true);
    QCOMPARE(shape(t), QStringLiteral("B1*[E10*,B2*[E20*,E21*,B4*[E40*]],B3*[E30*]]"));
    QCOMPARE(t.choice().ids, (QList<int>{10, 20, 21, 40, 30})); // tree order
    // joined() uses the display names, which fillSmallOrg builds as "名" plus the login, joined by
    // commas in the same tree order as ids.
    QCOMPARE(t.choice().joined(), QStringLiteral("名p10,名p20,名p21,名p40,名p30"));
    // A caller's earlier choice comes back checked.
    t.clearChecks();
    // The ids are given as 21, 20, yet the result only depends on the nodes they mark. B2 stays
    // unchecked because E21 and E20 are not all of its children.
    t.check({21, 20});
    QCOMPARE(shape(t), QStringLiteral("B1[E10,B2[E20*,E21*,B4[E40]],B3[E30]]"));
}

void TestRecipients::departmentModeListsDepartmentsOnly() {
    OrganisationModel org;
    fillSmallOrg(org);
    RecipientTree t(&org, {Mode::Departments, 3, 16});
    // Department mode drops every employee node, so departments without sub-departments (B4, B3)
    // print without brackets.
    QCOMPARE(shape(t), QStringLiteral("B1[B2[B4],B3]"));
    // The people layouts are not offered in department mode.
    t.build(Layout::Presence);
    // Asking for the presence layout leaves the tree in the Tree layout, because people layouts
    // are refused in this mode.
    QCOMPARE(t.layout(), Layout::Tree);
    t.setChecked(nodeOf(t, NodeKind::Department, 2), true);
    const recipients::Choice c = t.choice();
    // Checking B2 still cascades down to B4, so both ids come back, in tree order, with their
    // branch names.
    QCOMPARE(c.ids, (QList<int>{2, 4}));
    QCOMPARE(c.names, (QStringList{QStringLiteral("技术部"), QStringLiteral("测试组")}));
    // A department stands for itself: its only sub-department checked does not add it, and
    // unchecking a sub-department leaves a department the user chose.
    t.clearChecks();
    t.setChecked(nodeOf(t, NodeKind::Department, 4), true);
    QCOMPARE(shape(t), QStringLiteral("B1[B2[B4*],B3]"));
    t.setChecked(nodeOf(t, NodeKind::Department, 2), true);
    t.setChecked(nodeOf(t, NodeKind::Department, 4), false);
    QCOMPARE(t.choice().ids, QList<int>{2});
}

void TestRecipients::presenceAndOwnDepartmentLayouts() {
    OrganisationModel org;
    fillSmallOrg(org);
    RecipientTree t(&org, {Mode::People, 2, 16});
    t.build(Layout::Presence);
    // Only people visible at level 2 are grouped: E10 and E30 are outside branch 2's subtree and
    // do not appear. Each person's State picks the group.
    QCOMPARE(shape(t), QStringLiteral("G联机[E20,E40],G没有联机[E21]"));
    // Checking a group root checks every person under it, so the choice is the two people in the
    // first group.
    t.setChecked(t.roots()[0], true);
    QCOMPARE(t.choice().ids, (QList<int>{20, 40}));
    t.build(Layout::OwnDepartment);
    // The own-department layout lists only branch 2's direct members under one group, leaving out
    // E40 from sub-branch 4.
    QCOMPARE(shape(t), QStringLiteral("G本部门[E20,E21]"));
}

void TestRecipients::moreThanTheLimitKeepsTheFirstOnes() {
    OrganisationModel org;
    org.setLoginName(QStringLiteral("u1"));
    org.appendBranch(branch(1, 0, QStringLiteral("总部")));
    // Seventeen people in one branch, one more than the limit of 16 given to both trees below.
    for (int i = 1; i <= 17; ++i)
        org.appendEmployee(employee(i, 1, QStringLiteral("u%1").arg(i)));
    RecipientTree people(&org, {Mode::People, 3, 16});
    people.setChecked(nodeOf(people, NodeKind::Department, 1), true);
    QCOMPARE(people.checkedCount(), 17);
    recipients::Choice c = people.choice();
    // cut is set when more nodes are checked than the limit allows. checkedCount still reports all
    // 17, while choice() keeps the first 16 in tree order, ids 1 to 16.
    QVERIFY(c.cut);
    QCOMPARE(c.ids.size(), 16);
    QCOMPARE(c.ids.first(), 1);
    QCOMPARE(c.ids.last(), 16);
    QCOMPARE(people.limitMessage(), QStringLiteral("人数最多不能超16人"));
    // Exactly sixteen is not cut.
    people.setChecked(nodeOf(people, NodeKind::Employee, 17), false);
    QVERIFY(!people.choice().cut);
    QCOMPARE(people.choice().ids.size(), 16);
    // The limit message depends on the mode: people mode speaks of persons, department mode of
    // departments, both with the same limit of 16.
    RecipientTree depts(&org, {Mode::Departments, 3, 16});
    QCOMPARE(depts.limitMessage(), QStringLiteral("部门最多不能超16个"));
}

void TestRecipients::draftRules_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<QList<int>>("to");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<QString>("problem");
    // A single recipient id is enough for the person and department targets. Rows with an empty
    // list check the "no recipients" rule.
    const QList<int> one{5};
    QTest::newRow("fine") << 1 << one << "主题"
                          << "内容" << false << "";
    // An upload still in progress is reported even though every other field is fine.
    QTest::newRow("upload running") << 1 << one << "主题"
                                    << "内容" << true << "正在上传中，请稍后...";
    // A subject of only blanks counts as missing, so the subject is trimmed before the emptiness
    // check.
    QTest::newRow("no subject") << 1 << one << "  "
                                << "内容" << false << "请输入主题!";
    QTest::newRow("nobody") << 1 << QList<int>() << "主题"
                            << "" << false << "接收者不能为空!";
    QTest::newRow("no department") << 3 << QList<int>() << "主题"
                                   << "" << false << "接收者不能为空!";
    // The everyone target (0 here) needs no recipients and accepts empty content, so no problem is
    // reported.
    QTest::newRow("everyone needs nobody") << 0 << QList<int>() << "主题"
                                           << "" << false << "";
    // 128 Chinese characters are 256 GBK bytes: one over, said instead of cut.
    QTest::newRow("content one byte over")
        << 1 << one << "主题" << QString(128, QChar(0x4E2D)) << false << "内容太长：256 字节，最多 255 字节";
    // 127 Chinese characters are 254 GBK bytes, and "a" adds 1 for exactly 255, the largest
    // content accepted.
    QTest::newRow("content full") << 1 << one << "主题" << QString(127, QChar(0x4E2D)) + "a" << false << "";
    // 51 Chinese characters are 102 GBK bytes, two over the subject limit of 100.
    QTest::newRow("subject over") << 1 << one << QString(51, QChar(0x4E2D)) << "" << false
                                  << "主题太长：102 字节，最多 100 字节";
}

void TestRecipients::draftRules() {
    QFETCH(int, target);
    QFETCH(QList<int>, to);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(bool, transfer);
    QFETCH(QString, problem);
    messages::Draft d;
    // The integer is cast straight to the enum, so the data rows rely on the enum's numbering.
    d.target = messages::Target(target);
    d.recipients = to;
    d.title = title;
    d.content = content;
    QCOMPARE(messages::draftProblem(d, transfer), problem);
}

void TestRecipients::recordsPerRecipientOrOneForEveryone() {
    messages::Draft d;
    d.target = messages::Target::Person;
    d.recipients = {7, 3, 5};
    d.title = QStringLiteral("周会");
    d.content = QStringLiteral("a<b>c");
    d.trueFileName = QStringLiteral("议程.doc");
    // The stored name has the same form that makeStoredName produces: prefix, a 17-digit timestamp
    // and a suffix.
    d.fileName = QStringLiteral("m20240305140709042abc123");
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9, 42));
    // Each record keeps the draft's title, content and both file names unchanged, including the
    // angle brackets in the content.
    const QList<TCBMsg> three = messages::buildRecords(d, QStringLiteral("老板"), now);
    QCOMPARE(three.size(), 3);
    QList<int> to;
    for (const TCBMsg& m : three) {
        to << m.toObj;
        QCOMPARE(m.TypeID, 1);
        QCOMPARE(m.Title.toString(), QStringLiteral("周会"));
        QCOMPARE(m.Content.toString(), QStringLiteral("a<b>c"));
        QCOMPARE(m.TrueFileName.toString(), QStringLiteral("议程.doc"));
        QCOMPARE(m.FileName.toString(), QStringLiteral("m20240305140709042abc123"));
        QCOMPARE(m.id, 0);
        // SendDateTime is stored as a day count, and converting it back gives the exact time down
        // to the millisecond.
        QCOMPARE(fromDayCount(m.SendDateTime), now);
    }
    // One record per recipient, in the draft's order (7, 3, 5), not sorted.
    QCOMPARE(to, (QList<int>{7, 3, 5}));
    // Everyone: one record, toObj 0, whatever was picked before.
    d.target = messages::Target::Everyone;
    const QList<TCBMsg> all = messages::buildRecords(d, QStringLiteral("老板"), now);
    QCOMPARE(all.size(), 1);
    // The everyone target ignores the three recipients still left in the draft and yields a single
    // record addressed to 0 with TypeID 0.
    QCOMPARE(all[0].toObj, 0);
    QCOMPARE(all[0].TypeID, 0);
    // Whether a target may be used depends on the second argument: everyone passes with 3 and
    // fails with 1, and the person target fails with 0.
    QVERIFY(messages::mayUse(messages::Target::Everyone, 3));
    QVERIFY(!messages::mayUse(messages::Target::Everyone, 1));
    QVERIFY(!messages::mayUse(messages::Target::Person, 0));
}

void TestRecipients::storedNames() {
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9, 42));
    // The name is the prefix character, the time as yyyyMMddhhmmsszzz (17 digits), then the given
    // suffix: 1 + 17 + 6 = 24 characters here.
    QCOMPARE(attachments::FileService::makeStoredName(u'p', at, QStringLiteral("a1b2c3")),
             QStringLiteral("p20240305140709042a1b2c3"));
    QCOMPARE(attachments::FileService::makeStoredName(u'm', at, QStringLiteral("zz")),
             QStringLiteral("m20240305140709042zz"));
    // Two names made in the same millisecond differ; each fits the record and passes the check.
    const QString a = attachments::FileService::newStoredName(u'm');
    const QString b = attachments::FileService::newStoredName(u'm');
    QVERIFY(a != b);
    // A new name is the prefix, 17 timestamp digits and 6 lowercase alphanumerics, all ASCII, so
    // its length equals its byte count for the size check.
    QVERIFY(QRegularExpression(QStringLiteral("^m\\d{17}[0-9a-z]{6}$")).match(a).hasMatch());
    QVERIFY(a.size() <= attachments::FileService::StoredNameBytes);
    QVERIFY(attachments::FileService::isStoredName(a));
}

void TestRecipients::namesFromTheNetwork_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    // The older form with no suffix, the prefix plus 17 digits, is still accepted.
    QTest::newRow("old style") << "p20240305140709042" << true;
    QTest::newRow("new style") << "m20240305140709042a1b2c3" << true;
    // Every rejected row contains something that could leave the attachment folder or break a
    // command line: a separator, a leading dot, whitespace, a control character, non-ASCII text,
    // or nothing at all.
    QTest::newRow("parent folder") << "../Server.ini" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("hidden") << ".owners" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("folder") << "attach/p1" << false;
    QTest::newRow("blank") << "p1 2" << false;
    QTest::newRow("control") << "p1\r\nDELE x" << false;
    QTest::newRow("chinese") << "附件" << false;
    QTest::newRow("empty") << "" << false;
    // 26 characters is two more than a full new-style name of 24, and it is refused even though
    // every character is allowed.
    QTest::newRow("too long") << QString(26, 'p') << false;
}

void TestRecipients::namesFromTheNetwork() {
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QCOMPARE(attachments::FileService::isStoredName(name), usable);
}

void TestRecipients::localSaveNames_data() {
    QTest::addColumn<QString>("recordName");
    QTest::addColumn<QString>("saved");
    QTest::newRow("plain") << "报告.doc"
                           << "报告.doc";
    // Backslash folders are stripped as well as slash ones, so only the last path part survives on
    // any platform.
    QTest::newRow("windows path") << "C:\\Users\\x\\报告.doc"
                                  << "报告.doc";
    // After the folders are dropped, the leading dot is removed too, so a climbing name cannot end
    // up as a hidden file.
    QTest::newRow("climbing") << "../../.bashrc"
                              << "bashrc";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "passwd";
    // A drive prefix without a separator is still removed.
    QTest::newRow("drive only") << "C:evil.exe"
                                << "evil.exe";
    // Each reserved character (< > : ?) becomes one underscore, so "a<b>:c?" turns into a_b__c_.
    QTest::newRow("reserved") << "a<b>:c?.txt"
                              << "a_b__c_.txt";
    // Control characters and the right-to-left override are dropped rather than replaced.
    QTest::newRow("control") << QStringLiteral("a\u0001b\u202Ec.txt") << "abc.txt";
    // When nothing usable is left, as with ".." or an empty name, the fixed default name is used.
    QTest::newRow("nothing left") << ".."
                                  << "附件";
    QTest::newRow("empty") << ""
                           << "附件";
}

void TestRecipients::localSaveNames() {
    QFETCH(QString, recordName);
    QFETCH(QString, saved);
    QCOMPARE(attachments::FileService::localSaveName(recordName), saved);
}

void TestRecipients::recordFileNameKeepsTheExtension() {
    // 20 Chinese characters are 40 bytes: the record keeps 30, the extension stays.
    const QString name = QString(20, QChar(0x4E2D)) + QStringLiteral(".docx");
    // Only the file part of the path goes into the record: 40 + 5 = 45 GBK bytes is over 30, so
    // the stem is shortened and ".docx" is kept.
    const QString kept = attachments::FileService::trueFileNameFor(QStringLiteral("/tmp/") + name);
    QVERIFY(kept.endsWith(QStringLiteral(".docx")));
    QVERIFY(gbk::encode(kept).size() <= 30);
    // 12 characters are 24 bytes, plus 5 for ".docx" gives 29. A 13th character would make 31,
    // over the limit.
    QCOMPARE(kept, QString(12, QChar(0x4E2D)) + QStringLiteral(".docx"));
    QCOMPARE(attachments::FileService::trueFileNameFor(QStringLiteral("/tmp/short.txt")),
             QStringLiteral("short.txt"));
}

void TestRecipients::crcMatchesTheUsualOne() {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("x")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("123456789");
    f.close();
    bool ok = false;
    // "123456789" is the standard check input for CRC-32. ok reports that the file could be read.
    QCOMPARE(attachments::FileService::fileCrc32(f.fileName(), -1, &ok),
             0xCBF43926u); // the CRC-32 check value
    QVERIFY(ok);
}

void TestRecipients::nameAndPasswordChecks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oldPw");
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("problem");
    QTest::newRow("name only") << "新名"
                               << ""
                               << ""
                               << ""
                               << "";
    QTest::newRow("blank name") << "  "
                                << ""
                                << ""
                                << ""
                                << "呢称不能为空！";
    QTest::newRow("taken name") << "别人"
                                << ""
                                << ""
                                << ""
                                << "呢称“别人”已被其他用户使用！";
    // 21 Chinese characters are 42 GBK bytes, over the 40-byte limit for the name.
    QTest::newRow("long name") << QString(21, QChar(0x4E2D)) << ""
                               << ""
                               << ""
                               << "呢称不能超过 40 字节！";
    QTest::newRow("control in name") << "a\tb"
                                     << ""
                                     << ""
                                     << ""
                                     << "呢称不能含有控制字符！";
    // A password change is only checked when an old password is given: the "name only" rows leave
    // all three empty and pass.
    QTest::newRow("wrong old") << "新名"
                               << "nope"
                               << "n1"
                               << "n1"
                               << "原密码输入错误！";
    QTest::newRow("empty new") << "新名"
                               << "old-pw"
                               << ""
                               << ""
                               << "密码不能为空！";
    QTest::newRow("differ") << "新名"
                            << "old-pw"
                            << "n1"
                            << "n2"
                            << "两次输入的密码不一致！";
    // Passwords are trimmed before comparing, so " old-pw " matches the stored old-pw and "n1 "
    // matches " n1".
    QTest::newRow("trimmed compare") << "新名"
                                     << " old-pw "
                                     << "n1 "
                                     << " n1"
                                     << "";
    // 21 ASCII characters are 21 bytes, one over the password limit of 20.
    QTest::newRow("long password") << "新名"
                                   << "old-pw" << QString(21, 'x') << QString(21, 'x')
                                   << "密码不能超过 20 字节！";
}

void TestRecipients::nameAndPasswordChecks() {
    QFETCH(QString, name);
    QFETCH(QString, oldPw);
    QFETCH(QString, newPw);
    QFETCH(QString, repeat);
    QFETCH(QString, problem);
    account::ChangeRequest r{name, oldPw, newPw, repeat};
    // The taken-name check is handed in as a callable, so the test decides which names count as
    // taken without any server; only "别人" does here.
    const auto taken = [](const QString& n) { return n == QStringLiteral("别人"); };
    QCOMPARE(account::requestProblem(r, QStringLiteral("old-pw"), taken), problem);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRecipients)
#include "tst_client_recipients.moc"
