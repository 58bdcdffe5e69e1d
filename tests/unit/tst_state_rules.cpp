// One rule table for both programs, swept over every role and state: what an editor offers and
// builds is exactly what the server's judgement of the stored item accepts. For plans every
// record the editor can build is accepted, and every request the server accepts (from a grid of
// kinds and values far wider than the editor's) leaves a row the editor could have produced. For
// reports, diary entries and notices the window's facts (built from the record as the windows
// build them) and the server's facts (built from the stored row) give the same answers.

#include "common/DateTime.h"
#include "common/Values.h"
#include "common/rules/DiaryStateRules.h"
#include "common/rules/NoticeStateRules.h"
#include "common/rules/PlanStateRules.h"
#include "common/rules/ReportStateRules.h"

#include <QSet>
#include <QTest>

namespace {

// Me is 1; the other parties are 2 and 3.
struct Role {
    const char* name;
    int fromId;
    int toId;
};
const Role kRoles[] = {{"publisher", 1, 2}, {"assignee", 2, 1}, {"self", 1, 1}, {"other", 2, 3}};

TCBPlan storedPlan(const Role& role, int status, int quality) {
    TCBPlan p{};
    p.id = 9;
    p.FromID = role.fromId;
    p.ToID = role.toId;
    p.Status = status;
    p.Quality = quality;
    p.MyQuality = 3;
    p.Process = 5;
    p.TheDay = 7;
    p.PlanText.assign(QStringLiteral("原计划"));
    p.DoText.assign(QStringLiteral("原实施"));
    p.CheckText.assign(QStringLiteral("原检查"));
    p.ActionText.assign(QStringLiteral("原改进"));
    p.ReText.assign(QStringLiteral("原意见"));
    p.TrueFileName.assign(QStringLiteral("old.txt"));
    return p;
}

const QString kNew = QStringLiteral("新");

// The columns an update writes, as one comparable text.
QString rowKey(const TCBPlan& r) {
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11")
        .arg(r.TypeID)
        .arg(r.Status)
        .arg(r.Quality)
        .arg(r.MyQuality)
        .arg(r.Process)
        .arg(r.PlanText.toString(), r.DoText.toString(), r.CheckText.toString(), r.ActionText.toString(),
             r.ReText.toString(), r.TrueFileName.toString());
}

} // namespace

class TstStateRules : public QObject {
    Q_OBJECT
private slots:
    void planEditorAndServerAgree();
    void reportWindowAndServerAgree();
    void diaryWindowAndServerAgree();
    void noticeWindowAndServerAgree();
};

void TstStateRules::planEditorAndServerAgree() {
    const QDate today(2026, 12, 13);
    int offered = 0, accepted = 0;
    for (const Role& role : kRoles)
        for (int level = 0; level <= 3; ++level)
            for (int status = 0; status <= 3; ++status)
                for (int quality = 0; quality <= 6; ++quality) {
                    const TCBPlan stored = storedPlan(role, status, quality);
                    const QString where = QStringLiteral("%1 L%2 s%3 q%4")
                                              .arg(QLatin1String(role.name))
                                              .arg(level)
                                              .arg(status)
                                              .arg(quality);
                    // Everything the editor can send, as PlanEditor::sendPlan builds it.
                    QSet<QString> clientRows;
                    for (int chosen = 0; chosen < PlanStatusCount; ++chosen)
                        for (int grade = 0; grade < QualityCount; ++grade)
                            for (int self = 0; self < QualityCount; ++self) {
                                plans::EditorSituation s = plans::situationOf(stored, 1, level);
                                const plans::EditorControls c = plans::editorControls(s);
                                if (!c.ok) continue;
                                // A disabled status list keeps showing the plan's status.
                                s.chosenStatus = c.statusList ? chosen : status;
                                // What the user typed where the controls let him; elsewhere the
                                // controls show the plan as loaded.
                                const plans::EditorControls now = plans::editorControls(s);
                                auto typed = [&](bool enabled, const auto& field) {
                                    return enabled ? kNew : field.toString();
                                };
                                plans::EditorInput in;
                                in.status = s.chosenStatus;
                                in.quality = now.qualityList ? grade : quality;
                                in.selfEvaluation = now.selfEvaluation ? self : stored.MyQuality;
                                in.progress = now.progress ? 4 : stored.Process;
                                in.planText = typed(now.planText, stored.PlanText);
                                in.doText = typed(now.doText, stored.DoText);
                                in.checkText = typed(now.checkText, stored.CheckText);
                                in.actionText = typed(now.actionText, stored.ActionText);
                                in.comment = typed(now.comment, stored.ReText);
                                plans::BuiltRecord built = plans::buildUpdate(stored, s, in, today);
                                if (!built.ok()) continue; // told to the user, nothing sent
                                if (now.attach) built.record.TrueFileName.assign(QStringLiteral("new.txt"));
                                ++offered;
                                const plans::UpdateJudgement j =
                                    plans::judgeUpdate(stored, 1, level, built.record);
                                QVERIFY2(j.accepted(), qPrintable(where + QStringLiteral(": ") + j.refusal));
                                clientRows.insert(rowKey(j.row));
                            }
                    // Whatever the server accepts, the editor could have sent.
                    for (int type = 0; type <= 5; ++type)
                        for (int st = -2; st <= 4; ++st)
                            for (int q = -1; q <= 7; ++q)
                                for (int self : {-1, 0, 1, 6, 7})
                                    for (int process : {-1, 4, plans::MaxAllowedDays + 1}) {
                                        TCBPlan request = stored;
                                        request.TypeID = type;
                                        request.Status = st;
                                        request.Quality = q;
                                        request.MyQuality = self;
                                        request.Process = process;
                                        request.PlanText = request.DoText = request.CheckText = kNew;
                                        request.ActionText = request.ReText = kNew;
                                        request.TrueFileName.assign(QStringLiteral("new.txt"));
                                        const plans::UpdateJudgement j =
                                            plans::judgeUpdate(stored, 1, level, request);
                                        if (!j.accepted()) continue;
                                        ++accepted;
                                        QVERIFY2(
                                            clientRows.contains(rowKey(j.row)),
                                            qPrintable(where + QStringLiteral(" accepts ") + rowKey(j.row)));
                                    }
                    // Deletion: the publisher's, while untouched.
                    const bool untouched = status == 0 && quality == 0;
                    QCOMPARE(plans::mayDelete(plans::situationOf(stored, 1, level)),
                             role.fromId == 1 && untouched);
                }
    // The sweep met both sides.
    QVERIFY(offered > 1000);
    QVERIFY(accepted > 1000);
}

void TstStateRules::reportWindowAndServerAgree() {
    const QDate today(2026, 12, 13);
    for (int author : {1, 2})
        for (int score : {-5, 0, 1, 90})
            for (int period = 0; period < ReportPeriodCount; ++period)
                for (int back : {0, 3, 4, 40}) {
                    TCBLog stored{};
                    stored.Logid = 5;
                    stored.UserID = author;
                    stored.ToId = 1; // me named as reviewer, also of my own report
                    stored.Inte = score;
                    stored.TypeID = period;
                    stored.LogDate = toDayCount(QDateTime(today.addDays(-back), QTime(0, 0)));
                    const QString where = QStringLiteral("author %1 score %2 period %3 back %4")
                                              .arg(author)
                                              .arg(score)
                                              .arg(period)
                                              .arg(back);
                    // As ReportEditor builds its facts from the received record.
                    reports::ReportFacts window;
                    window.stored = true;
                    window.isAuthor = author == 1;
                    window.score = stored.Inte;
                    window.period = stored.TypeID;
                    window.reportDate = fromDayCount(stored.LogDate).date();
                    window.today = today;
                    const reports::ReportAccess a = reports::reportAccess(window);
                    const reports::ReportFacts server = reports::factsOf(stored, 1, today);
                    QCOMPARE(reports::mayChange(server), !a.isReview && a.okShown && a.contentEditable);
                    QCOMPARE(reports::mayDelete(server), a.deleteShown);
                    QCOMPARE(reports::mayReview(server), a.isReview && a.okShown);
                    // Nobody reviews his own report, even as its named reviewer.
                    if (author == 1) QVERIFY2(!reports::mayReview(server), qPrintable(where));
                    // A scored report or a daily one more than 3 days old is closed to its author.
                    if (author == 1 && (score > 0 || (period == PeriodDay && back > 3)))
                        QVERIFY2(!reports::mayChange(server) && !reports::mayDelete(server),
                                 qPrintable(where));
                }
    // What a review holds: the window's text and the server's number agree.
    for (const QString& comment : {QString(), QStringLiteral("  "), QStringLiteral("好")})
        for (const QString& text : {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("90"),
                                    QStringLiteral("九十"), QStringLiteral("-2147483648")}) {
            int score = 0;
            const bool number = reports::parseScore(text, &score);
            const bool windowSends = reports::reviewProblem(comment, text).isEmpty();
            QCOMPARE(windowSends, number && reports::reviewProblem(comment, score).isEmpty());
            QCOMPARE(windowSends, !comment.trimmed().isEmpty() && number && score > 0);
        }
}

void TstStateRules::diaryWindowAndServerAgree() {
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    for (int author : {1, 2})
        for (int dateBack : {0, 3, 4, 30})
            for (int createdHoursBack : {1, 20, 34, 60, 24 * 30}) {
                TCBWork stored{};
                stored.Workid = 4;
                stored.UserID = author;
                stored.WorkDate = toDayCount(QDateTime(now.date().addDays(-dateBack), QTime(0, 0)));
                stored.CreateDate = toDayCount(now.addSecs(-3600 * createdHoursBack));
                // As DiaryEditor builds its facts from the received record.
                diary::EntryFacts window;
                window.stored = true;
                window.isAuthor = author == 1;
                window.entryDate = fromDayCount(stored.WorkDate).date();
                window.createdAt = fromDayCount(stored.CreateDate);
                window.now = now;
                const diary::EntryAccess a = diary::entryAccess(window);
                const diary::EntryFacts server = diary::factsOf(stored, 1, now);
                QCOMPARE(diary::mayChange(server), a.editable);
                QCOMPARE(diary::mayDelete(server), a.deleteShown);
                // Old by its date and by its creation: closed, also to its author.
                const bool closed = author != 1 || (dateBack > 3 && createdHoursBack > 34);
                QCOMPARE(diary::mayChange(server), !closed);
            }
}

void TstStateRules::noticeWindowAndServerAgree() {
    for (int publisher : {1, 2})
        for (int board : {0, 1}) {
            TCBBoardMSG stored{};
            stored.id = 3;
            stored.FromID = publisher;
            const notices::NoticeAccess a =
                notices::noticeAccess({true, publisher == 1, notices::mayPublish(board)});
            const notices::NoticeAccess server = notices::noticeAccess(notices::factsOf(stored, 1, board));
            QCOMPARE(server.editable, a.editable);
            QCOMPARE(server.deleteShown, a.deleteShown);
            QCOMPARE(server.editable, publisher == 1 && board > 0);
            QCOMPARE(server.deleteShown, publisher == 1);
        }
    // A new notice needs the right; there is nothing to delete yet.
    QVERIFY(notices::noticeAccess({false, false, true}).editable);
    QVERIFY(!notices::noticeAccess({false, false, false}).editable);
    QVERIFY(!notices::noticeAccess({false, true, true}).deleteShown);
}

QTEST_APPLESS_MAIN(TstStateRules)
#include "tst_state_rules.moc"
