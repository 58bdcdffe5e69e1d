#pragma once

// What the author and the reviewer may do to a work report in the state it is in, one table for
// both programs: the report window shows what reportAccess allows, and the server judges every
// change, review and deletion against the report as stored with the same function.

#include "common/WorkRecords.h"

#include <QDate>
#include <QString>

namespace reports {

// What the report window offers for one report.
struct ReportFacts {
    bool stored = false;        // opened from the server (Logid != 0)
    bool isAuthor = false;      // Me.ID == UserID
    bool reviewerKnown = false; // ToId is an account of the organisation
    int score = 0;              // Inte
    int period = 0;             // TypeID: 0 day, 1 week, 2 month, 3 year, 4 quarter
    QDate reportDate;           // LogDate
    QDate today;
};
struct ReportAccess {
    bool contentEditable = true; // period, title, date, content, summary, next step
    bool reviewEditable = false; // comment and score
    bool reviewerChoice = true;  // the two addressee buttons
    bool okShown = true;
    bool deleteShown = false;
    bool isReview = false; // OK sends a review (skUpdateLog) rather than the report (skLog)
};
// A report of one's own can be changed or deleted until it is scored and, for a daily report, while
// its date is at most 3 days back; someone else's report is commented and scored, not changed.
// Nobody reviews his own report, whoever it is addressed to.
ReportAccess reportAccess(const ReportFacts& facts);

// The score box's text as a number; false for anything but a whole number.
bool parseScore(const QString& text, int* score);
// Empty when a review may be sent, otherwise what to tell the reviewer.
QString reviewProblem(const QString& comment, const QString& scoreText);
// The same for a score already read as a number: a comment and a score above 0.
QString reviewProblem(const QString& comment, int score);

// ----- the server's side: a request judged against the stored report -----

// Account meId looking at the report as stored, on `today`.
ReportFacts factsOf(const TCBLog& stored, int meId, const QDate& today);
// The author sends his report again (skLog with its Logid).
bool mayChange(const ReportFacts& facts);
// The author deletes it (skDelLog).
bool mayDelete(const ReportFacts& facts);
// Someone else comments and scores it (skUpdateLog); what the review holds is reviewProblem's.
// Which accounts may review someone's report at all (the reviewer named in it, a leader over the
// author) is the server's own check besides this.
bool mayReview(const ReportFacts& facts);

} // namespace reports
