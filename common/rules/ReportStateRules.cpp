/*
 * Decides what the report window offers and, through factsOf, what the server accepts: a
 * non-author of a stored report only reviews it, while the author may change or delete it until it
 * is scored or, for a daily report, until it goes stale.
 */
#include "common/rules/ReportStateRules.h"

#include "common/DateTime.h"
#include "common/Values.h"

namespace reports {

ReportAccess reportAccess(const ReportFacts& f) {
    ReportAccess a;
    if (!f.stored) return a; // a new report: everything to write, nothing to delete yet
    a.reviewerChoice = false;
    if (!f.isAuthor) {
        a.contentEditable = false;
        a.reviewEditable = true;
        a.isReview = true;
        return a;
    }
    // Only daily reports age: with a report date of the 1st and today the 5th, daysTo gives 4,
    // above 3, so it is locked; a weekly report never goes stale, and an invalid date never makes
    // it stale.
    const bool stale = f.period == PeriodDay && f.reportDate.isValid() && f.today.isValid() &&
                       f.reportDate.daysTo(f.today) > 3;
    if (f.score > 0 || stale) {
        a.contentEditable = false;
        a.okShown = false;
        return a;
    }
    a.deleteShown = true;
    return a;
}

bool parseScore(const QString& text, int* score) {
    bool ok = false;
    // Surrounding spaces are ignored: " 85 " gives 85, while "8.5" or an empty box give false and
    // leave the score untouched.
    const int n = text.trimmed().toInt(&ok);
    if (ok && score) *score = n;
    return ok;
}

QString reviewProblem(const QString& comment, int score) {
    // A score of 0 asks for both comment and score rather than reporting a negative score.
    if (comment.trimmed().isEmpty() || score == 0) return QStringLiteral("请点评内容和分数!");
    if (score < 0) return QStringLiteral("分数不能为负数!");
    return {};
}

QString reviewProblem(const QString& comment, const QString& scoreText) {
    int score = 0;
    if (!parseScore(scoreText, &score)) return QStringLiteral("请点评内容和分数!");
    return reviewProblem(comment, score);
}

ReportFacts factsOf(const TCBLog& stored, int meId, const QDate& today) {
    ReportFacts f;
    f.stored = true;
    f.isAuthor = stored.UserID == meId;
    f.score = stored.Inte;
    f.period = stored.TypeID;
    f.reportDate = fromDayCount(stored.LogDate).date();
    f.today = today;
    return f;
}

bool mayChange(const ReportFacts& facts) {
    const ReportAccess a = reportAccess(facts);
    return !a.isReview && a.okShown && a.contentEditable;
}

bool mayDelete(const ReportFacts& facts) {
    return reportAccess(facts).deleteShown;
}

bool mayReview(const ReportFacts& facts) {
    const ReportAccess a = reportAccess(facts);
    return a.isReview && a.okShown && a.reviewEditable;
}

} // namespace reports
