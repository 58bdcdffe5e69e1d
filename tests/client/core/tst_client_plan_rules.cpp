// The plan editor's rules as one table over roles, levels, status and quality; the records OK and
// the assignment dialog build; the day counts at month, year and daylight-saving boundaries; the
// tree nodes and plan alerts.

#include "client/core/plans/PlanEditorRules.h"
#include "client/core/plans/PlanNodes.h"
#include "common/DateTime.h"
#include "common/PlanDates.h"
#include "common/Values.h"

#include <QLocale>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace plans;

namespace {

// The controls that are on, by name, in a fixed order.
QString on(const EditorControls& c) {
    // Builds a space-separated list of the names of the controls that are on. The order follows
    // the table below, not the order of the fields. The editorControls test sorts both sides, but
    // linksDatesAndExport compares the exact string, so that test depends on this order.
    QStringList out;
    const std::pair<bool, const char*> flags[] = {
        {c.statusList, "status"},   {c.qualityList, "quality"}, {c.selfEvaluation, "self"},
        {c.planText, "plan"},       {c.doText, "do"},           {c.checkText, "check"},
        {c.actionText, "action"},   {c.comment, "comment"},     {c.progress, "progress"},
        {c.allowedDays, "days"},    {c.attach, "attach"},       {c.ok, "ok"},
        {c.okIsCheck, "okcheck"},   {c.remove, "delete"},       {c.followUp, "followup"},
        {c.parentLink, "parent"},   {c.childLink, "child"},     {c.endDate, "end"},
        {c.exportEnabled, "export"}};
    // Each pair is taken apart with a structured binding. Only the names whose flag is set are
    // kept, so turning a control on in the editor rules adds exactly one word here.
    for (const auto& [set, name] : flags)
        if (set) out << QString::fromLatin1(name);
    // With nothing on, the join gives an empty string. QCOMPARE then finds it equal to QString()
    // in the rows that expect no controls at all.
    return out.join(QLatin1Char(' '));
}

// Me is 1; the other party is 2.
EditorSituation as(const QString& role, int level, int status, int quality) {
    // The role is not stored anywhere. It is only implied by which of fromId and toId equal meId,
    // and the code under test works it out from the ids.
    EditorSituation s;
    s.meId = 1;
    s.meLevel = level;
    s.status = status;
    s.quality = quality;
    if (role == QLatin1String("publisher")) {
        s.fromId = 1;
        s.toId = 2;
    } else if (role == QLatin1String("assignee")) {
        s.fromId = 2;
        s.toId = 1;
    } else if (role == QLatin1String("self")) {
        s.fromId = 1;
        s.toId = 1;
    } else { // someone else: a leader or a colleague
        s.fromId = 2;
        s.toId = 3;
    }
    return s;
}

// The QDateTime is in local time, so with TZ set in main these are Berlin wall-clock times. That
// is why the daylight-saving rows really cross a clock change.
QDateTime at(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Builds a plan due at the given time. It begins five days earlier and carries id 42 and a fixed
// title, which alerts() checks in the alert's planId and body.
TCBPlan planDue(const QDateTime& due, int status, bool isNew = false) {
    TCBPlan p{};
    p.id = 42;
    p.Title = QStringLiteral("季度总结");
    p.Status = status;
    p.isNew = isNew ? 1 : 0;
    // PlanDate and BeginDate are kept as fractional day counts. toDayCount turns a date-time into
    // one, and fromDayCount turns it back.
    p.PlanDate = toDayCount(due);
    p.BeginDate = toDayCount(due.addDays(-5));
    return p;
}

} // namespace

// Registering TCBPlan lets alertKeys_data add a TCBPlan column and lets alertKeys QFETCH it.
// QtTest needs a metatype for every column type.
Q_DECLARE_METATYPE(TCBPlan)

class TstClientPlanRules : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs these slots in the order they are declared. Each slot ending in _data fills the
    // rows for the slot of the same name without that suffix.
    void editorControls_data();
    void editorControls();
    void editorControlsNeverOfferRefusedActions();
    void linksDatesAndExport();

    void updateRecords();
    void textLimitsInBytes();
    void newPlans();

    void roundingAndSentinel();
    void daysAcrossBoundaries_data();
    void daysAcrossBoundaries();
    void daysAcrossDaylightSaving();

    void treeNodes();
    void refileAfterOwnEdit();
    void colours();
    void alerts_data();
    void alerts();
    void alertKeys_data();
    void alertKeys();
};

void TstClientPlanRules::editorControls_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("quality");
    // chosen goes into chosenStatus. The row with 2 shows that picking "已办理" brings up the
    // self-evaluation even while the stored status is still 1; rows with -1 give no other choice.
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("expected");

    // These are the controls the assignee works with. Other rows reuse this string and add to it:
    // "self" for the self-evaluation and "delete" for a plan set for oneself.
    const QString work = QStringLiteral("status plan do check action progress days attach ok");
    // The assignee works on the plan at any status until it is graded; "已办理" asks for the
    // self-evaluation; a graded plan is read-only for him, whatever his level.
    for (int level : {0, 1, 3}) {
        // Statuses 0, 1 and 3 with quality 0 all give the same controls at every level. The plan
        // is not done yet, so no self-evaluation appears.
        for (int status : {0, 1, 3})
            QTest::addRow("assignee L%d status %d", level, status)
                << "assignee" << level << status << 0 << -1 << work;
        QTest::addRow("assignee L%d done", level)
            << "assignee" << level << 2 << 0 << -1
            << QStringLiteral("status self plan do check action progress days attach ok");
        QTest::addRow("assignee L%d chooses done", level)
            << "assignee" << level << 1 << 0 << 2
            << QStringLiteral("status self plan do check action progress days attach ok");
        // Quality 4 on a done plan means it has been graded, so nothing is on. The expected string
        // is empty.
        QTest::addRow("assignee L%d graded", level) << "assignee" << level << 2 << 4 << -1 << QString();
    }
    // The publisher checks an unfinished plan, deletes it while untouched, grades it once done
    // (with a comment from level 1 up) and starts a follow-up once graded.
    for (int level : {0, 1, 3}) {
        QTest::addRow("publisher L%d new", level)
            << "publisher" << level << 0 << 0 << -1 << QStringLiteral("check ok okcheck delete");
        QTest::addRow("publisher L%d in progress", level)
            << "publisher" << level << 1 << 0 << -1 << QStringLiteral("check ok okcheck");
        QTest::addRow("publisher L%d paused", level)
            << "publisher" << level << 3 << 0 << -1 << QStringLiteral("check ok okcheck");
        // Level 0 grades without the comment box; from level 1 up the comment box comes with it.
        // The graded row below appends "followup" to whichever of these applies.
        const QString grade = level > 0 ? QStringLiteral("quality comment ok") : QStringLiteral("quality ok");
        QTest::addRow("publisher L%d done", level) << "publisher" << level << 2 << 0 << -1 << grade;
        QTest::addRow("publisher L%d graded", level)
            << "publisher" << level << 2 << 5 << -1 << grade + QStringLiteral(" followup");
    }
    // Someone who is neither: a leader of the assignee checks and grades; nobody else deletes.
    for (int level : {1, 2, 3}) {
        QTest::addRow("leader L%d new", level)
            << "other" << level << 0 << 0 << -1 << QStringLiteral("check ok okcheck");
        QTest::addRow("leader L%d done", level)
            << "other" << level << 2 << 0 << -1 << QStringLiteral("quality comment ok");
        QTest::addRow("leader L%d graded", level)
            << "other" << level << 2 << 3 << -1 << QStringLiteral("quality comment ok");
    }
    // Level 0 and neither publisher nor assignee: these two rows expect nothing on, whether the
    // plan is done or new.
    QTest::addRow("colleague L0 done") << "other" << 0 << 2 << 0 << -1 << QString();
    QTest::addRow("colleague L0 new") << "other" << 0 << 0 << 0 << -1 << QString();
    // A plan set for oneself: worked on like any assigned plan, deletable while untouched, never
    // graded by its own assignee (the server refuses that), even at the top level.
    QTest::addRow("self new") << "self" << 0 << 0 << 0 << -1 << work + QStringLiteral(" delete");
    QTest::addRow("self in progress") << "self" << 0 << 1 << 0 << -1 << work;
    // Even at level 3, a done plan set for oneself gets no quality control. Its own assignee never
    // grades it.
    QTest::addRow("self done L3") << "self" << 3 << 2 << 0 << -1
                                  << QStringLiteral(
                                         "status self plan do check action progress days attach ok");
}

void TstClientPlanRules::editorControls() {
    QFETCH(QString, role);
    QFETCH(int, level);
    QFETCH(int, status);
    QFETCH(int, quality);
    QFETCH(int, chosen);
    QFETCH(QString, expected);
    EditorSituation s = as(role, level, status, quality);
    s.chosenStatus = chosen;
    // Only the set of controls matters here, so both lists are split and sorted before the
    // comparison. The OK button's caption must be "检查" exactly when okIsCheck is set.
    const EditorControls c = plans::editorControls(s);
    QStringList got = on(c).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList want = expected.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    got.sort();
    want.sort();
    QCOMPARE(got, want);
    QCOMPARE(okCaption(c), c.okIsCheck ? QStringLiteral("检查") : QStringLiteral("确定"));
}

// Over every combination of role, level, status and quality: whatever the editor offers, the
// record it builds is one the server's rules accept from that user.
void TstClientPlanRules::editorControlsNeverOfferRefusedActions() {
    // A fixed date keeps the built records independent of the day the test runs.
    const QDate today(2026, 12, 13);
    // 4 roles × 4 levels × 4 statuses × 7 qualities give 448 situations. where names each one in
    // the failure messages.
    for (const QString role : {"publisher", "assignee", "self", "other"})
        for (int level = 0; level <= 3; ++level)
            for (int status = 0; status <= 3; ++status)
                for (int quality = 0; quality <= 6; ++quality) {
                    const EditorSituation s = as(role, level, status, quality);
                    const EditorControls c = plans::editorControls(s);
                    const QString where =
                        QStringLiteral("%1 L%2 s%3 q%4").arg(role).arg(level).arg(status).arg(quality);
                    // Assignee and publisher are derived from the ids the same way the rules see
                    // them. The "self" role sets both.
                    const bool assignee = s.meId == s.toId;
                    const bool publisher = s.meId == s.fromId;
                    // Delete: only the publisher, only while untouched.
                    QVERIFY2(!c.remove || (publisher && status == 0 && quality == 0), qPrintable(where));
                    // A graded plan is closed for its assignee.
                    if (quality > 0 && assignee) QVERIFY2(!c.ok && !c.statusList, qPrintable(where));
                    // Only situations that offer OK go on to build a record; the rest are judged
                    // by the two checks above alone.
                    if (!c.ok) continue;
                    TCBPlan plan{};
                    plan.id = 9;
                    plan.FromID = s.fromId;
                    plan.ToID = s.toId;
                    plan.Status = status;
                    plan.Quality = quality;
                    EditorInput in;
                    in.status = status;
                    // The input gives a nonzero quality and self-evaluation. A done report or a
                    // grade then has what it needs, and any refusal comes from the rules rather
                    // than from empty fields.
                    in.quality = 2;
                    in.selfEvaluation = 3;
                    const BuiltRecord r = buildUpdate(plan, s, in, today);
                    QVERIFY2(r.ok(), qPrintable(where + r.error));
                    const int type = r.record.TypeID;
                    // A report must come from the assignee, carry a status in 0..3 and leave the
                    // grade as KeepValue. Any other record must come from a publisher or a leader
                    // of level 1 or more.
                    if (type == PlanUpdateReport) {
                        QVERIFY2(assignee, qPrintable(where));
                        QVERIFY2(r.record.Status >= 0 && r.record.Status <= 3, qPrintable(where));
                        QCOMPARE(r.record.Quality, KeepValue);
                    } else {
                        QVERIFY2(type == PlanUpdateAssess || type == PlanUpdateCheck, qPrintable(where));
                        QVERIFY2(!assignee, qPrintable(where));
                        QVERIFY2(publisher || level > 0, qPrintable(where));
                        // A grade keeps the status and is only built for a done plan. A check
                        // copies the plan's own status and quality back unchanged.
                        if (type == PlanUpdateAssess) {
                            QCOMPARE(r.record.Status, KeepValue);
                            QVERIFY2(status == PlanDone, qPrintable(where));
                        } else {
                            QCOMPARE(r.record.Status, status);
                            QCOMPARE(r.record.Quality, quality);
                        }
                    }
                }
}

void TstClientPlanRules::linksDatesAndExport() {
    // A graded plan's assignee has no working controls. Only the link, end-date and export
    // controls then show, each switched on by its own field.
    EditorSituation s = as(QStringLiteral("assignee"), 0, 2, 3);
    QCOMPARE(on(plans::editorControls(s)), QString());
    s.pid = 7;
    s.sid = 9;
    s.endDateSet = true;
    // pid, sid and endDateSet turn on parent, child and end. exportAvailable then adds export at
    // the end, in the fixed order of on().
    QCOMPARE(on(plans::editorControls(s)), QStringLiteral("parent child end"));
    s.exportAvailable = true;
    QCOMPARE(on(plans::editorControls(s)), QStringLiteral("parent child end export"));
}

void TstClientPlanRules::updateRecords() {
    const QDate today(2026, 12, 13);
    TCBPlan plan{};
    plan.id = 5;
    plan.FromID = 2;
    plan.ToID = 1;
    plan.Quality = 0;
    plan.Status = 1;
    // Inte is set to 7 here so that the grading record further down can be shown to carry it
    // through unchanged.
    plan.Inte = 7;
    plan.Title = QStringLiteral("报表");

    // The assignee reports progress: TypeID 2, the chosen status, the grade left alone.
    EditorSituation assignee = as(QStringLiteral("assignee"), 0, 1, 0);
    EditorInput in;
    in.status = 1;
    in.progress = 2.5;
    in.doText = QStringLiteral("已联系客户");
    BuiltRecord r = buildUpdate(plan, assignee, in, today);
    QVERIFY(r.ok());
    QCOMPARE(r.record.TypeID, int(PlanUpdateReport));
    QCOMPARE(r.record.Status, 1);
    QCOMPARE(r.record.Quality, KeepValue);
    QCOMPARE(r.record.Process, 2); // halves to even
    QCOMPARE(r.record.DoText.toString(), QStringLiteral("已联系客户"));
    QCOMPARE(r.record.id, 5);
    QCOMPARE(r.record.Title.toString(), QStringLiteral("报表"));
    // A report that does not finish the plan leaves EndDate unset. Only the done report below
    // stamps it with today.
    QVERIFY(!plandates::isDateSet(r.record.EndDate));

    // Done without a self-evaluation: refused with "请自评!!".
    assignee.chosenStatus = 2;
    in.status = 2;
    in.selfEvaluation = 0;
    r = buildUpdate(plan, assignee, in, today);
    QCOMPARE(r.error, QStringLiteral("请自评!!"));
    in.selfEvaluation = 3;
    r = buildUpdate(plan, assignee, in, today);
    QVERIFY(r.ok());
    QCOMPARE(r.record.Status, 2);
    QCOMPARE(r.record.MyQuality, 3);
    QCOMPARE(fromDayCount(r.record.EndDate).date(), today);

    // The publisher checks an unfinished plan: TypeID 4 with the plan's own status and quality.
    plan.FromID = 1;
    plan.ToID = 2;
    const EditorSituation publisher = as(QStringLiteral("publisher"), 0, 1, 0);
    EditorInput check;
    check.status = 1;
    check.checkText = QStringLiteral("请本周内完成");
    r = buildUpdate(plan, publisher, check, today);
    QVERIFY(r.ok());
    QCOMPARE(r.record.TypeID, int(PlanUpdateCheck));
    QCOMPARE(r.record.Status, 1);
    // A check sends the plan's quality 0 back as it is, not KeepValue as a report does.
    QCOMPARE(r.record.Quality, 0);
    QCOMPARE(r.record.CheckText.toString(), QStringLiteral("请本周内完成"));

    // ...and grades it once done: TypeID 3, Status -1, the chosen quality, the score kept.
    plan.Status = 2;
    // Level 1 is used so the grading situation includes the comment box; its text arrives in
    // ReText.
    const EditorSituation grading = as(QStringLiteral("publisher"), 1, 2, 0);
    EditorInput grade;
    grade.quality = 4;
    grade.comment = QStringLiteral("按时完成");
    r = buildUpdate(plan, grading, grade, today);
    QVERIFY(r.ok());
    QCOMPARE(r.record.TypeID, int(PlanUpdateAssess));
    QCOMPARE(r.record.Status, KeepValue);
    QCOMPARE(r.record.Quality, 4);
    QCOMPARE(r.record.Inte, 7);
    QCOMPARE(r.record.ReText.toString(), QStringLiteral("按时完成"));

    // A graded plan's assignee has nothing to send.
    r = buildUpdate(plan, as(QStringLiteral("assignee"), 3, 2, 4), in, today);
    QVERIFY(!r.ok());
}

void TstClientPlanRules::textLimitsInBytes() {
    // 127 Chinese characters are 254 bytes and fit; 128 are 256 and do not. Nothing is cut.
    const QString fits(127, QChar(0x4E2D));
    const QString over(128, QChar(0x4E2D));
    QCOMPARE(gbkLength(over), 256);
    QVERIFY(tooLongMessage(QStringLiteral("计划(P)"), fits, 255).isEmpty());
    QCOMPARE(tooLongMessage(QStringLiteral("计划(P)"), over, 255),
             QStringLiteral("“计划(P)”不能超过255个字节（一个汉字占两个字节），现有256个字节。"));
    // 255 ASCII letters are exactly 255 bytes. A text at the limit is still accepted.
    QVERIFY(tooLongMessage(QStringLiteral("x"), QString(255, QLatin1Char('a')), 255).isEmpty());

    TCBPlan plan{};
    plan.FromID = 2;
    plan.ToID = 1;
    EditorInput in;
    in.status = 1;
    // Only the action text is too long here. The error names that field by its label "改进(A)", so
    // each field is checked under its own name.
    in.actionText = over;
    const BuiltRecord r = buildUpdate(plan, as(QStringLiteral("assignee"), 0, 1, 0), in, QDate(2026, 1, 1));
    QVERIFY(r.error.contains(QStringLiteral("改进(A)")));
}

void TstClientPlanRules::newPlans() {
    const QDateTime now = at(2026, 12, 13, 9, 30);
    NewPlanInput in;
    in.meId = 1;
    in.begin = now;
    in.due = now.addDays(2);
    // The allowed days arrive as text. "2" becomes TheDay 2 on every record, and "2.5" is refused
    // further down.
    in.allowedDays = QStringLiteral("2");
    in.title = QStringLiteral("年终盘点");
    in.planText = QStringLiteral("清点库存");
    in.priority = PriorityCritical;
    in.parentId = 7;

    // No assignee: said, nothing built.
    BuiltPlans b = buildNewPlans(in, now);
    QCOMPARE(b.error, QStringLiteral("接收者不能为空!"));
    QVERIFY(b.records.isEmpty());

    // Three assignees: three records, identical but for ToID and ToName.
    in.assignees = {4, 5, 6};
    // The first login has a trailing space. ToName holds the trimmed login, as the loop checks.
    in.assigneeLogins = {QStringLiteral("alice "), QStringLiteral("bob"), QStringLiteral("carol")};
    b = buildNewPlans(in, now);
    QVERIFY2(b.ok(), qPrintable(b.error));
    QCOMPARE(b.records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const TCBPlan& p = b.records[i];
        QCOMPARE(p.ToID, in.assignees[i]);
        QCOMPARE(p.ToName.toString(), in.assigneeLogins[i].trimmed());
        QCOMPARE(p.FromID, 1);
        QCOMPARE(p.TheDay, 2u);
        QCOMPARE(p.Process, 2);
        QCOMPARE(p.PID, 7);
        QCOMPARE(p.priority, int(PriorityCritical));
        QCOMPARE(p.Status, 0);
        QCOMPARE(p.Quality, 0);
        QCOMPARE(p.TypeID, 0);
        // Clearing ToID and ToName in a copy of each record and of the first one lets the rest be
        // compared byte for byte. Any other field differing between assignees fails here.
        TCBPlan a = p, c = b.records[0];
        a.ToID = c.ToID = 0;
        a.ToName.clear();
        c.ToName.clear();
        QVERIFY(memcmp(&a, &c, sizeof a) == 0);
    }

    // Limits: 16 assignees, a whole number of days, the title's 100 bytes, dates in order.
    NewPlanInput many = in;
    // These 17 ids come on top of the three already listed, making 20 assignees, over the limit of
    // 16.
    for (int i = 0; i < 17; ++i)
        many.assignees << 100 + i;
    QCOMPARE(buildNewPlans(many, now).error, QStringLiteral("人数最多不能超16人"));
    NewPlanInput days = in;
    days.allowedDays = QStringLiteral("2.5");
    QVERIFY(!buildNewPlans(days, now).ok());
    NewPlanInput title = in;
    // 51 Chinese characters are 102 bytes, over the title's 100. 50 are exactly 100 and accepted.
    title.title = QString(51, QChar(0x4E2D));
    QVERIFY(buildNewPlans(title, now).error.contains(QStringLiteral("标题")));
    title.title = QString(50, QChar(0x4E2D));
    QVERIFY(buildNewPlans(title, now).ok());
    NewPlanInput backwards = in;
    // A due date one day before now puts the dates out of order, which is refused.
    backwards.due = now.addDays(-1);
    QVERIFY(!buildNewPlans(backwards, now).ok());
}

void TstClientPlanRules::roundingAndSentinel() {
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -0.5 gives 0 and -1.5 gives -2.
    // Non-halves round normally, so 1.49 gives 1.
    QCOMPARE(plandates::roundHalfEven(2.5), 2);
    QCOMPARE(plandates::roundHalfEven(3.5), 4);
    QCOMPARE(plandates::roundHalfEven(-0.5), 0);
    QCOMPARE(plandates::roundHalfEven(-1.5), -2);
    QCOMPARE(plandates::roundHalfEven(1.49), 1);
    // A day count counts as set only from FirstSetDay on, the count for 1996-01-01. Zero and
    // anything just below it read as unset.
    QVERIFY(!plandates::isDateSet(0.0));
    QVERIFY(!plandates::isDateSet(35064.99));
    QVERIFY(plandates::isDateSet(35065.0));
    QCOMPARE(toDayCount(at(1996, 1, 1)), plandates::FirstSetDay);
    // Graded plans leave the lists three days after completion.
    const QDateTime now = at(2026, 12, 13, 12);
    // With quality 0 the plan stays active however old its date. With quality 3 the completion
    // time decides: from 13:00 on the 10th to noon on the 13th is 71 hours and stays, while 11:00
    // gives 73 hours and drops.
    QVERIFY(plandates::isActivePlan(0, toDayCount(at(2026, 1, 1)), now));
    QVERIFY(plandates::isActivePlan(3, toDayCount(at(2026, 12, 10, 13)), now));
    QVERIFY(!plandates::isActivePlan(3, toDayCount(at(2026, 12, 10, 11)), now));
}

void TstClientPlanRules::daysAcrossBoundaries_data() {
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<int>("days");
    QTest::newRow("today to the day after tomorrow") << at(2026, 12, 13, 9) << at(2026, 12, 15, 9) << 2;
    QTest::newRow("end of january to march") << at(2026, 1, 31) << at(2026, 3, 1) << 29;
    QTest::newRow("leap february") << at(2024, 2, 28) << at(2024, 3, 1) << 2;
    QTest::newRow("over new year") << at(2026, 12, 31) << at(2027, 1, 2) << 2;
    // 12 hours give 0 and 36 hours give 2. That is 0.5 and 1.5 days rounded half to even, as in
    // roundingAndSentinel.
    QTest::newRow("half a day over new year") << at(2026, 12, 31, 18) << at(2027, 1, 1, 6) << 0;
    QTest::newRow("a day and a half") << at(2026, 6, 30, 0) << at(2026, 7, 1, 12) << 2;
    // Berlin's clocks change in the early hours of 29 March and 25 October 2026. Each of these
    // two-day spans still counts 2 days despite having 47 or 49 hours.
    QTest::newRow("spring forward") << at(2026, 3, 28, 9) << at(2026, 3, 30, 9) << 2;
    QTest::newRow("fall back") << at(2026, 10, 24, 9) << at(2026, 10, 26, 9) << 2;
}

void TstClientPlanRules::daysAcrossBoundaries() {
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, due);
    QFETCH(int, days);
    QCOMPARE(plandates::allowedDays(begin, due), days);
}

// Calendar days, not elapsed hours: on the night clocks go back a day has 25 hours, and a plan
// due at the next midnight is still due in one day.
void TstClientPlanRules::daysAcrossDaylightSaving() {
    // If TZ did not take effect, this day would have 24 hours. The test then fails here instead of
    // passing the daylight-saving checks without crossing a change.
    QCOMPARE(QDateTime(QDate(2026, 10, 25), QTime(0, 0)).secsTo(QDateTime(QDate(2026, 10, 26), QTime(0, 0))),
             qint64(25 * 3600)); // the time zone of this test really changes clocks
    // Midnight of the 26th is one day after the 25th, whose day has 25 hours; midnight of the 30th
    // is one day after the 29th, whose day has 23 hours. Both give exactly 1.0.
    QCOMPARE(plandates::daysLeft(toDayCount(at(2026, 10, 26)), QDate(2026, 10, 25)), 1.0);
    QCOMPARE(plandates::daysLeft(toDayCount(at(2026, 3, 30)), QDate(2026, 3, 29)), 1.0);
    // The same plan due across the change gets the "due" alert with one day left, not the overdue
    // one.
    const auto a = planAlert(planDue(at(2026, 10, 26), PlanProcessing), QDate(2026, 10, 25));
    QVERIFY(a);
    QCOMPARE(a->title, QStringLiteral("到期工作请赶快办理"));
    QCOMPARE(a->days, 1);
    // A follow-up keeps the time of day across the change.
    QCOMPARE(plandates::followUpDue(at(2026, 3, 27, 10), 3), at(2026, 3, 30, 10));
    QCOMPARE(plandates::followUpDue(at(2026, 12, 30, 10), 5), at(2027, 1, 4, 10));
}

void TstClientPlanRules::treeNodes() {
    TCBPlan p{};
    p.id = 3;
    p.Title = QStringLiteral("巡检");
    p.ToName = QStringLiteral("bob ");
    // The begin time has minutes, so begin shows as "2026-08-04 09:30:00" while the due date shows
    // as a date alone.
    p.BeginDate = toDayCount(at(2026, 8, 4, 9, 30));
    p.PlanDate = toDayCount(at(2026, 8, 10));
    p.EndDate = toDayCount(at(2026, 8, 9, 17));
    const QString begin = nodeDateTime(p.BeginDate);
    const QString due = nodeDate(p.PlanDate);
    const QString end = nodeDateTime(p.EndDate);

    // Node dates read the day number as the wire's conversion does, near midnight and before 1899
    // too, and are written the same on every desktop (this test runs with LC_ALL=C.UTF-8, where
    // the desktop's own short date would be "10 Aug 2026").
    QVERIFY(QLocale::system().language() != QLocale::Chinese);
    // The fractions probe the day boundary: 46000.99999999 must still give the same date as
    // fromDayCount. Day -1.25 reads as 29 December 1899 plus a quarter day, which is 06:00, as the
    // next assertions show.
    for (double day : {p.BeginDate, 46000.0, 46000.99999999, 46000.5, -1.25, 35065.0})
        QCOMPARE(nodeDate(day), fromDayCount(day).date().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(due, QStringLiteral("2026-08-10"));
    QCOMPARE(begin, QStringLiteral("2026-08-04 09:30:00"));
    QCOMPARE(nodeDateTime(-1.25), QStringLiteral("1899-12-29 06:00:00"));

    p.Status = PlanProcessing;
    // A plan being processed goes into the Pending group with the pending image. Its text is the
    // title, begin to due, then the status.
    PlanNode n = myWorkNode(p);
    QCOMPARE(n.group, PlanGroup::Pending);
    QCOMPARE(n.image, ImagePending);
    QCOMPARE(n.text,
             QStringLiteral("巡检(") + begin + QStringLiteral("至") + due + QStringLiteral(")正处理"));
    // In the published tree the text starts with the assignee's login in brackets, trimmed from
    // "bob ".
    n = publishedNode(p);
    QCOMPARE(n.text,
             QStringLiteral("(bob)巡检(") + begin + QStringLiteral("至") + due + QStringLiteral(")正处理"));
    // The department node uses the begin date without its time and puts a space before the status.
    // Its first flag is set while the plan is being processed and cleared once it is done.
    n = departmentNode(p);
    QVERIFY(n.first);
    QCOMPARE(n.text, QStringLiteral("巡检(") + nodeDate(p.BeginDate) + QStringLiteral("至") + due +
                         QStringLiteral(") 正处理"));

    p.Status = PlanDone;
    n = myWorkNode(p);
    QCOMPARE(n.group, PlanGroup::Done);
    QCOMPARE(n.image, ImageDone);
    // Once the plan is done, its node shows the end date where the due date stood and moves to the
    // Done group.
    QCOMPARE(n.text,
             QStringLiteral("巡检(") + begin + QStringLiteral("至") + end + QStringLiteral(")已办理"));
    QCOMPARE(publishedNode(p).image, ImageDone);
    QVERIFY(!departmentNode(p).first);
    // A nonzero quality turns the published node into the evaluated image, and its text ends with
    // "已完成".
    p.Quality = 2;
    n = publishedNode(p);
    QCOMPARE(n.image, ImageEvaluated);
    QVERIFY(n.text.endsWith(QStringLiteral("已完成")));

    // Due in three days, due today and two days overdue each get their own text. A done plan
    // (status 2) gets none.
    QCOMPARE(daysLeftText(planDue(at(2026, 12, 16), 1), QDate(2026, 12, 13)), QStringLiteral("剩余3天"));
    QCOMPARE(daysLeftText(planDue(at(2026, 12, 13), 1), QDate(2026, 12, 13)), QStringLiteral("今天到期"));
    QCOMPARE(daysLeftText(planDue(at(2026, 12, 11), 0), QDate(2026, 12, 13)), QStringLiteral("逾期2天"));
    QCOMPARE(daysLeftText(planDue(at(2026, 12, 11), 2), QDate(2026, 12, 13)), QString());
}

void TstClientPlanRules::refileAfterOwnEdit() {
    TCBPlan p = planDue(at(2026, 12, 20), PlanUnprocessed);
    // Pending and still "未处理": stays.
    QVERIFY(!refileMyWork(ImagePending, p));
    p.Status = PlanProcessing;
    auto n = refileMyWork(ImagePending, p);
    QVERIFY(n);
    QCOMPARE(n->group, PlanGroup::Pending);
    QVERIFY(n->text.endsWith(QStringLiteral("正处理")));
    p.Status = PlanDone;
    n = refileMyWork(ImagePending, p);
    QVERIFY(n);
    QCOMPARE(n->group, PlanGroup::Done);
    QCOMPARE(n->image, ImageDone);
    // A done node with a done plan stays. Pausing the plan moves it back to Pending with "暂停".
    QVERIFY(!refileMyWork(ImageDone, p));
    p.Status = PlanPaused;
    n = refileMyWork(ImageDone, p);
    QVERIFY(n);
    QCOMPARE(n->group, PlanGroup::Pending);
    QVERIFY(n->text.endsWith(QStringLiteral("暂停")));

    // Grading in "我发布的工作": a done node becomes evaluated; quality 0 leaves it.
    TCBPlan g = planDue(at(2026, 12, 20), KeepValue);
    g.Quality = 0;
    QVERIFY(!refilePublished(ImageDone, g));
    g.Quality = 3;
    n = refilePublished(ImageDone, g);
    QVERIFY(n);
    QCOMPARE(n->image, ImageEvaluated);
    QVERIFY(n->text.endsWith(QStringLiteral("已完成")));
    // Only a done node is turned into an evaluated one; a pending node is left alone even with a
    // quality.
    QVERIFY(!refilePublished(ImagePending, g));
}

void TstClientPlanRules::colours() {
    using K = NodeKindForColour;
    // Windows colour values ($BBGGRR) turned into 0xRRGGBB.
    QCOMPARE(nodeColour(PlanTree::MyWork, K::Plan, ImagePending, false), 0xFF0000u);
    QCOMPARE(nodeColour(PlanTree::MyWork, K::Plan, ImageDone, false), 0x808080u);
    QCOMPARE(nodeColour(PlanTree::Published, K::Plan, ImageDone, false), 0x000000u);
    QCOMPARE(nodeColour(PlanTree::Published, K::Plan, ImageEvaluated, false), 0x808080u);
    QCOMPARE(nodeColour(PlanTree::Department, K::Plan, ImageEvaluated, false), 0x000000u);
    // Passing true in the last argument gives white, whatever the tree and image would give
    // otherwise.
    QCOMPARE(nodeColour(PlanTree::Department, K::Plan, ImagePending, true), 0xFFFFFFu);
    QCOMPARE(nodeColour(PlanTree::MyWork, K::Root, 4, false), 0x464A93u);
    QCOMPARE(nodeColour(PlanTree::Department, K::Employee, 6, false), 0xFF8000u);
    QCOMPARE(nodeColour(PlanTree::Department, K::Employee, 7, false), 0x008000u);
    // A department node with this image gets no colour, so the result tests false.
    QVERIFY(!nodeColour(PlanTree::Department, K::Department, 2, false));
}

void TstClientPlanRules::alerts_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("days");
    // Status 0 gives "新的工作安排" when it came as new and the login's "未办工作" otherwise. The day count
    // is the same 2 either way.
    QTest::newRow("new") << 0 << true << at(2026, 12, 15) << QStringLiteral("你有一个新的工作安排") << 2;
    QTest::newRow("waiting at login")
        << 0 << false << at(2026, 12, 15) << QStringLiteral("未办工作提示") << 2;
    QTest::newRow("in three days") << 1 << false << at(2026, 12, 16) << QStringLiteral("未完成工作提示") << 3;
    QTest::newRow("tomorrow") << 1 << false << at(2026, 12, 14) << QStringLiteral("到期工作请赶快办理") << 1;
    // Due at noon today counts 0 days left and already takes the "due" title.
    QTest::newRow("today noon") << 1 << false << at(2026, 12, 13, 12) << QStringLiteral("到期工作请赶快办理")
                                << 0;
    QTest::newRow("yesterday") << 1 << false << at(2026, 12, 12) << QStringLiteral("逾期工作请赶快办理") << 1;
    // 13 December to 13 January is 31 days. A plan that far off still gets the "unfinished" alert.
    QTest::newRow("next month") << 1 << false << at(2027, 1, 13) << QStringLiteral("未完成工作提示") << 31;
    QTest::newRow("done") << 2 << false << at(2026, 12, 15) << QString() << 0;
    // A paused plan brings no alert even when it is new.
    QTest::newRow("paused") << 3 << true << at(2026, 12, 15) << QString() << 0;
}

void TstClientPlanRules::alerts() {
    QFETCH(int, status);
    QFETCH(bool, isNew);
    QFETCH(QDateTime, due);
    QFETCH(QString, title);
    QFETCH(int, days);
    const TCBPlan p = planDue(due, status, isNew);
    const auto a = planAlert(p, QDate(2026, 12, 13));
    // An empty title in a row means planAlert must return no alert for that plan.
    if (title.isEmpty()) {
        QVERIFY(!a);
        return;
    }
    QVERIFY(a);
    QCOMPARE(a->title, title);
    QCOMPARE(a->days, days);
    QCOMPARE(a->planId, 42);
    // The body is the title, the due date as nodeDate writes it, and the days left taken from the
    // same alert.
    QCOMPARE(a->body, QStringLiteral("季度总结,要求") + nodeDate(p.PlanDate) + QStringLiteral("完成 剩余") +
                          QString::number(days) + QStringLiteral("天"));
}

// A plan listed again is news only when what its alert says changed.
void TstClientPlanRules::alertKeys_data() {
    QTest::addColumn<TCBPlan>("now");
    QTest::addColumn<bool>("news");
    // told is the plan as first announced, due on the 20th. Every row is compared against its key.
    const TCBPlan told = planDue(at(2026, 12, 20), PlanProcessing);
    QTest::newRow("listed again as it was") << told << false;
    TCBPlan p = told;
    p.Process = 60;
    p.DoText = QStringLiteral("做了一半");
    p.isNew = 1;
    // Progress, the do text and the isNew flag all change here, yet the key stays the same. The
    // assignee's own edits are not news to him.
    QTest::newRow("progress and texts (the assignee's own work)") << p << false;
    p = told;
    p.PlanDate = toDayCount(at(2026, 12, 27));
    QTest::newRow("due date moved") << p << true;
    p = told;
    p.Title = QStringLiteral("年度总结");
    QTest::newRow("title changed") << p << true;
    p = told;
    p.priority = 1;
    QTest::newRow("priority raised") << p << true;
    p = told;
    p.Status = PlanUnprocessed;
    QTest::newRow("sent back to not taken up") << p << true;
    // A plan due tomorrow has a different alert title from one due in a week, so its key differs.
    QTest::newRow("now due") << planDue(at(2026, 12, 14), PlanProcessing) << true;
}

void TstClientPlanRules::alertKeys() {
    QFETCH(TCBPlan, now);
    QFETCH(bool, news);
    const QDate today(2026, 12, 13);
    const QString told = alertKey(planDue(at(2026, 12, 20), PlanProcessing), today);
    QVERIFY(!told.isEmpty());
    QCOMPARE(alertKey(now, today) != told, news);
    // Days passing change nothing until the plan becomes due, then overdue.
    if (!news) QCOMPARE(alertKey(now, today.addDays(4)), alertKey(now, today));
    // Thirty days later a plan still being processed is overdue, so its key must move.
    if (now.Status == PlanProcessing) QVERIFY(alertKey(now, today.addDays(30)) != alertKey(now, today));
    // A new plan is the same news whether it came as a push or in the login's list.
    QCOMPARE(alertKey(planDue(at(2026, 12, 20), PlanUnprocessed, true), today),
             alertKey(planDue(at(2026, 12, 20), PlanUnprocessed, false), today));
    // A done plan brings no alert and has no key.
    QVERIFY(alertKey(planDue(at(2026, 12, 20), PlanDone), today).isEmpty());
}

// The day counts are checked in a zone that changes its clocks.
int main(int argc, char** argv) {
    // TZ is set and tzset is called before the application and any date is built. Local times in
    // every test then follow Berlin's rules, whatever the machine's own zone is.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    QCoreApplication app(argc, argv);
    TstClientPlanRules t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_client_plan_rules.moc"
