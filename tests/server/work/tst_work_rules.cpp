// Pure rules of plans, reports, diary entries and queries.
#include "server/core/rules/DateRules.h"
#include "server/core/rules/WorkRules.h"

#include <QtTest>

using namespace workrules;

namespace {
// 1 root; 2 and 3 below it; 4 below 3; 5 a separate top department.
const QList<DeptLink> kTree{{1, 0}, {3, 1}, {2, 1}, {4, 3}, {5, 0}};
// The subtree of department 3 in kTree, which is 3 itself and its child 4. Viewers placed in
// department 3 carry it as their scope list, and a level-2 viewer's coverage is judged against it.
const QList<int> kSubtree3{3, 4};
} // namespace

// Data-driven QtTest cases for the pure rule functions of workrules: which employees a viewer
// covers, plan and report rights, diary visibility, ISO weeks, reviewer and superior lookup,
// notification texts and date cutoffs. Each slot ending in _data fills the rows that the slot of
// the same name reads back with QFETCH, once per row.
class WorkRulesTest : public QObject {
    Q_OBJECT
private slots:
    void scopeTable_data();
    void scopeTable();
    void deptPlanScope();
    void planRights_data();
    void planRights();
    void isoWeek_data();
    void isoWeek();
    void reviewerFallbacks_data();
    void reviewerFallbacks();
    void superiors();
    void reportAndDiaryRights();
    void notificationTexts();
    void dateBounds_data();
    void dateBounds();
};

// Each row gives a viewer level, an employee and that employee's department, and whether the
// viewer (id 10 in department 3) covers them. Together the rows spell out the level table: 3
// covers anyone, 2 the subtree, 1 the own department only, and 0 only oneself.
void WorkRulesTest::scopeTable_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("employeeId");
    QTest::addColumn<int>("employeeDept");
    QTest::addColumn<bool>("covered");
    // Viewer: id 10 in department 3 (subtree 3, 4).
    QTest::newRow("level 3 anyone") << 3 << 50 << 5 << true;
    // Department 4 is in kSubtree3, so a level-2 viewer covers it. Department 2 in the next row
    // hangs under 1 beside 3, so it is outside.
    QTest::newRow("level 2 sub-department") << 2 << 50 << 4 << true;
    QTest::newRow("level 2 sibling") << 2 << 50 << 2 << false;
    QTest::newRow("level 1 own department") << 1 << 50 << 3 << true;
    // Level 1 stops at the viewer's own department, even though 4 lies in the subtree the viewer
    // carries.
    QTest::newRow("level 1 sub-department") << 1 << 50 << 4 << false;
    QTest::newRow("level 0 colleague") << 0 << 50 << 3 << false;
    // Employee id 10 equals the viewer's id, which is the only case level 0 covers.
    QTest::newRow("level 0 himself") << 0 << 10 << 3 << true;
    // A level outside 0..3 gets no wider scope: with 7, employee 50 in the viewer's own department
    // is still not covered, exactly as at level 0.
    QTest::newRow("unknown level acts as 0") << 7 << 50 << 3 << false;
}

void WorkRulesTest::scopeTable() {
    QFETCH(int, level);
    QFETCH(int, employeeId);
    QFETCH(int, employeeDept);
    QFETCH(bool, covered);
    // Fields in order: id 10, the row's level, department 3 and the subtree list. Only the level
    // changes between rows.
    const Viewer v{10, level, 3, kSubtree3};
    QCOMPARE(scopeCovers(v, employeeId, employeeDept), covered);
}

void WorkRulesTest::deptPlanScope() {
    // Zero and negative levels give no department plan list. Every positive level other than 2 and
    // 3, such as 5, falls back to Department, the same as 1.
    QCOMPARE(deptPlanScopeOfLevel(0), DeptPlanScope::None);
    QCOMPARE(deptPlanScopeOfLevel(-1), DeptPlanScope::None);
    QCOMPARE(deptPlanScopeOfLevel(1), DeptPlanScope::Department);
    QCOMPARE(deptPlanScopeOfLevel(5), DeptPlanScope::Department);
    QCOMPARE(deptPlanScopeOfLevel(2), DeptPlanScope::Subtree);
    QCOMPARE(deptPlanScopeOfLevel(3), DeptPlanScope::Everything);
}

// Expected outcomes per viewer: read the plan, post a result, grade (which also stands for check)
// and delete.
void WorkRulesTest::planRights_data() {
    QTest::addColumn<int>("viewerId");
    QTest::addColumn<int>("viewerLevel");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("grade");
    QTest::addColumn<bool>("remove");
    // Plan: publisher 1, assignee 2 in department 3. Viewers sit in department 3 unless noted.
    QTest::newRow("publisher") << 1 << 0 << true << false << true << true;
    // The assignee is given level 3, yet he may only read and post a result. Grading and deletion
    // never come to him from his level alone.
    QTest::newRow("assignee") << 2 << 3 << true << true << false << false;
    // Level 1 in department 3, the assignee's department, gives read and grade but not delete.
    // Deletion stays with the publisher in every row.
    QTest::newRow("level-1 leader of the assignee") << 20 << 1 << true << false << true << false;
    QTest::newRow("level-0 colleague") << 21 << 0 << false << false << false << false;
    // Id 30 places this viewer in department 5, so level 1 there covers nothing of the plan.
    QTest::newRow("level-1 of another department") << 30 << 1 << false << false << false << false;
    QTest::newRow("level-3 anywhere") << 31 << 3 << true << false << true << false;
}

void WorkRulesTest::planRights() {
    QFETCH(int, viewerId);
    QFETCH(int, viewerLevel);
    QFETCH(bool, read);
    QFETCH(bool, result);
    QFETCH(bool, grade);
    QFETCH(bool, remove);
    // Ids from 30 up sit in department 5 with scope {5}. All others sit in department 3 with
    // kSubtree3, so the rows only vary id and level.
    const int dept = viewerId >= 30 ? 5 : 3;
    const Viewer v{viewerId, viewerLevel, dept, dept == 3 ? kSubtree3 : QList<int>{5}};
    // The plan's parties, read against the row comment: publisher 1, assignee 2, department 3.
    const PlanParties plan{1, 2, 3};
    QCOMPARE(mayReadPlan(v, plan), read);
    QCOMPARE(mayUpdatePlan(v, UpdateResult, plan), result);
    QCOMPARE(mayUpdatePlan(v, UpdateGrade, plan), grade);
    // A check needs the same right as a grade, so both use the grade column.
    QCOMPARE(mayUpdatePlan(v, UpdateCheck, plan), grade);
    // Update kind 5 is not one of the known kinds, so it is refused for every viewer, the
    // publisher included.
    QCOMPARE(mayUpdatePlan(v, 5, plan), false);
    QCOMPARE(mayDeletePlan(v, plan), remove);
}

// ISO 8601 week numbers, where the first and last days of a calendar year can belong to the
// neighbouring year's weeks. An invalid date yields 0.
void WorkRulesTest::isoWeek_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("week");
    // 2008-12-29 is a Monday whose week holds Thursday 2009-01-01, so it is week 1 of 2009, not
    // week 53 of 2008.
    QTest::newRow("2008-12-29 belongs to week 1 of 2009") << QDate(2008, 12, 29) << 1;
    // 2010-01-03 is a Sunday whose week's Thursday is 2009-12-31, so it counts as week 53 of 2009.
    QTest::newRow("2010-01-03 belongs to week 53 of 2009") << QDate(2010, 1, 3) << 53;
    // 2026 begins on a Thursday, so week 1 starts Monday 2025-12-29. 2026-06-15 lies 168 days (24
    // weeks) later and opens week 25.
    QTest::newRow("2026-06-15") << QDate(2026, 6, 15) << 25;
    QTest::newRow("invalid") << QDate() << 0;
}

void WorkRulesTest::isoWeek() {
    QFETCH(QDate, date);
    QFETCH(int, week);
    QCOMPARE(weekSeq(date), week);
}

// StaffRow reads as id, level, department. The author is level 0 in department 3. The rows walk
// the fallback order: a higher level in the own department, then level 2 in the parent department,
// then any level-3 account, and -1 when none applies.
void WorkRulesTest::reviewerFallbacks_data() {
    QTest::addColumn<QList<StaffRow>>("staff");
    QTest::addColumn<int>("expected");
    // Author: level 0 in department 3 (parent 1).
    QTest::newRow("higher level in own department")
        << QList<StaffRow>{{9, 3, 5}, {7, 2, 1}, {6, 0, 3}, {5, 1, 3}} << 5;
    // No one above level 0 sits in department 3, so the search moves to parent department 1.
    // There, 8 is only level 1 and 7 at level 2 is chosen, even though level-3 account 9 comes
    // first in the list.
    QTest::newRow("level-2 in the parent department")
        << QList<StaffRow>{{9, 3, 5}, {8, 1, 1}, {7, 2, 1}, {6, 0, 3}} << 7;
    // 8 in the parent department is only level 1, so the last fallback picks 9, a level-3 account
    // in unrelated department 5.
    QTest::newRow("any level-3 account") << QList<StaffRow>{{8, 1, 1}, {9, 3, 5}, {6, 0, 3}} << 9;
    // Neither rule matches, so the result is -1, meaning no reviewer.
    QTest::newRow("nobody") << QList<StaffRow>{{8, 1, 1}, {6, 0, 3}} << -1;
}

void WorkRulesTest::reviewerFallbacks() {
    QFETCH(QList<StaffRow>, staff);
    QFETCH(int, expected);
    // Author level 0 in department 3; kTree supplies department 3's parent.
    QCOMPARE(findReviewer(staff, kTree, 0, 3), expected);
}

// The three calls show that the assignee's level decides who counts as his superior.
void WorkRulesTest::superiors() {
    // id, level, department. Department 3's parent is 1.
    const QList<StaffRow> staff{{1, 0, 3}, {2, 1, 3}, {3, 2, 3}, {4, 2, 1}, {5, 1, 1}, {6, 3, 5}, {7, 2, 2}};
    // Level-0 assignee: every positive level of his department and the level-3 account.
    QCOMPARE(planSuperiors(staff, kTree, 0, 3), (QList<int>{2, 3, 6}));
    // Level-2 assignee: himself (3), level 2+ of the parent department (4), level 3 (6).
    QCOMPARE(planSuperiors(staff, kTree, 2, 3), (QList<int>{3, 4, 6}));
    // Level-1 assignee: no parent department leaders.
    QCOMPARE(planSuperiors(staff, kTree, 1, 3), (QList<int>{2, 3, 6}));
}

// Level 0 and 1 viewers are given an empty scope list. Only the level-2 leader carries kSubtree3,
// which covers the report's department 4.
void WorkRulesTest::reportAndDiaryRights() {
    const Viewer author{1, 0, 3, {}};
    const Viewer reviewer{2, 0, 3, {}};
    const Viewer leader{3, 2, 3, kSubtree3};
    const Viewer colleague{4, 0, 3, {}};
    const Viewer outsider{5, 1, 5, {}};
    // Reading the fields as author, department, reviewer: the report of author 1 is filed under
    // department 4. Only the leader's subtree reaches it, and the colleague in department 3 is
    // neither author nor reviewer.
    const ReportParties r{1, 4, 2}; // author 1 now in sub-department 4, reviewer 2
    QVERIFY(mayReadReport(author, r));
    QVERIFY(mayReadReport(reviewer, r));
    QVERIFY(mayReadReport(leader, r));
    QVERIFY(!mayReadReport(colleague, r));
    // The outsider is level 1 in department 5, and that department is not the report's.
    QVERIFY(!mayReadReport(outsider, r));
    QVERIFY(mayReviewReport(reviewer, r));
    QVERIFY(mayReviewReport(leader, r));
    QVERIFY(!mayReviewReport(author, r));
    QVERIFY(!mayReviewReport(outsider, r));
    // A leader's own report goes to his reviewer, not to himself by scope.
    QVERIFY(!mayReviewReport(leader, ReportParties{3, 3, 9}));
    // Naming oneself as reviewer gives no review of one's own report.
    QVERIFY(!mayReviewReport(author, ReportParties{author.id, 3, author.id}));

    // Diary: public to all, private to the author, 2..4 within the scope.
    QVERIFY(mayReadDiary(colleague, 1, 3, DiaryPublic));
    // A private entry stays with its author. The leader, whose scope covers department 3, is
    // refused just as the colleague is.
    QVERIFY(!mayReadDiary(colleague, 1, 3, DiaryPrivate));
    QVERIFY(!mayReadDiary(leader, 1, 3, DiaryPrivate));
    QVERIFY(mayReadDiary(author, 1, 3, DiaryPrivate));
    // Types 2 to 4 follow scope. The level-2 leader covers department 4, the level-0 colleague is
    // not the author, and the outsider's department 5 does not contain department 4.
    for (int type = 2; type <= 4; ++type) {
        QVERIFY(mayReadDiary(leader, 1, 4, type));
        QVERIFY(!mayReadDiary(colleague, 1, 3, type));
        QVERIFY(!mayReadDiary(outsider, 1, 4, type));
    }
    // Type 9 is no known diary type, so even a covering leader is refused.
    QVERIFY(!mayReadDiary(leader, 1, 4, 9));
}

// The sender's name is cut to 20 characters and the title to 100, then joined with ':'. That gives
// 20 + 1 + 100 = 121 characters for the long inputs.
void WorkRulesTest::notificationTexts() {
    const QString longName(30, QChar(u'名'));
    const QString longTitle(200, QChar(u'题'));
    const QString c = reportNotificationContent(longName, longTitle);
    QCOMPARE(c.size(), 121);
    QVERIFY(c.startsWith(QString(20, QChar(u'名')) + QLatin1Char(':')));
    QCOMPARE(reportNotificationContent(QStringLiteral("张三"), QStringLiteral("周报")),
             QStringLiteral("张三:周报"));
    // The review title is the report title followed by a fixed suffix. With a 200-character title
    // the whole text is cut to its first 100 characters, so the suffix is dropped entirely.
    QCOMPARE(reviewNotificationTitle(QStringLiteral("W-200901")),
             QStringLiteral("W-200901：你的这个工作报告已被点评了,请查看!!"));
    QCOMPARE(reviewNotificationTitle(longTitle), QString(100, QChar(u'题')));
}

// Expands to a main() that creates a QCoreApplication and runs every slot of WorkRulesTest.
QTEST_GUILESS_MAIN(WorkRulesTest)
void WorkRulesTest::dateBounds_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDateTime>("dayStart");   // daysBack: midnight, whole days
    QTest::addColumn<QDateTime>("sameMoment"); // recentCutoff: the same time of day
    // 15:30 on 10 March 2026. The two expected columns differ only in whether the time of day is
    // kept.
    const QDateTime afternoon(QDate(2026, 3, 10), QTime(15, 30));
    QTest::newRow("today") << afternoon << 0 << QDateTime(QDate(2026, 3, 10), QTime(0, 0)) << afternoon;
    QTest::newRow("three days") << afternoon << 3 << QDateTime(QDate(2026, 3, 7), QTime(0, 0))
                                << QDateTime(QDate(2026, 3, 7), QTime(15, 30));
    // Three days back from 1 March 2026 crosses into February. 2026 is not a leap year, so the
    // result is 26 February.
    QTest::newRow("across a month") << QDateTime(QDate(2026, 3, 1), QTime(8, 0)) << 3
                                    << QDateTime(QDate(2026, 2, 26), QTime(0, 0))
                                    << QDateTime(QDate(2026, 2, 26), QTime(8, 0));
}

void WorkRulesTest::dateBounds() {
    QFETCH(QDateTime, now);
    QFETCH(int, days);
    QFETCH(QDateTime, dayStart);
    QFETCH(QDateTime, sameMoment);
    QCOMPARE(daysBack(now, days), dayStart);
    QCOMPARE(recentCutoff(now, days), sameMoment);
    // A graded plan drops out of the lists three days after its end, to the minute.
    QCOMPARE(activePlanCutoff(now), now.addDays(-3));
    QCOMPARE(activePlanCutoff(now).time(), now.time());
}

#include "tst_work_rules.moc"
