/*
 * Turns a plan record into the group, picture, text and colour of its tree node, and into the
 * alert and alert key the alert queue uses. Day numbers are split into date and time locally
 * before formatting. The refile functions decide whether the user's own edit moves a node and, if
 * it does, rebuild the node through the same builders used for records from the server. Status and
 * days left choose both the alert's title and its key's stage, with the same thresholds, so the
 * key changes whenever the title's stage does.
 */
#include "client/core/plans/PlanNodes.h"

#include "client/core/DateText.h"
#include "common/DateTime.h"
#include "common/PlanDates.h"
#include "common/Values.h"

#include <QCryptographicHash>

#include <cmath>
#include <utility>

namespace plans {

namespace {

// The span of a plan in node texts: begin "至" completion (done) or due date (otherwise).
QString span(const TCBPlan& p, bool withTimes) {
    // Only a done plan shows its end with a time of day; the due date is always date only, even
    // when withTimes is set.
    const QString begin = withTimes ? nodeDateTime(p.BeginDate) : nodeDate(p.BeginDate);
    QString end;
    if (p.Status == PlanDone)
        end = withTimes ? nodeDateTime(p.EndDate) : nodeDate(p.EndDate);
    else
        end = nodeDate(p.PlanDate);
    return QStringLiteral("(") + begin + QStringLiteral("至") + end + QStringLiteral(")");
}

// Windows colour values are blue in the high byte; these are the same colours as 0xRRGGBB.
constexpr quint32 RootColour = 0x464A93;    // $934A46
constexpr quint32 AwayColour = 0xFF8000;    // $0080FF
constexpr quint32 PersonColour = 0x008000;  // $008000
constexpr quint32 PendingColour = 0xFF0000; // $0000FF
constexpr quint32 GreyColour = 0x808080;    // $808080
constexpr quint32 Black = 0x000000;
constexpr quint32 White = 0xFFFFFF;

} // namespace

namespace {
// The calendar date and the time of day a day number stands for, read as the wire writes them
// (see common/DateTime.h) but without a local-time conversion per node.
std::pair<QDate, QTime> split(double dayCount) {
    // A non-finite or very large day number gives an invalid date and time, before the integer
    // conversions below could overflow.
    if (!std::isfinite(dayCount) || std::fabs(dayCount) > 3.0e6) return {QDate(), QTime()};
    constexpr qint64 MsPerDay = 86400000;
    const double whole = std::trunc(dayCount);
    qint64 days = qint64(whole);
    // For a negative number the fraction still counts forward on the truncated day: -1.25 gives
    // the day before the base at 06:00. A fraction such as 0.9999999999 rounds to 86400000 ms,
    // which the next step carries into the following day at 00:00.
    qint64 ms = std::llround(std::fabs(dayCount - whole) * double(MsPerDay));
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        days += 1;
    }
    return {dayCountBase().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms))};
}
} // namespace

QString nodeDate(double dayCount) {
    return datetext::dateText(split(dayCount).first);
}

QString nodeDateTime(double dayCount) {
    const auto [date, time] = split(dayCount);
    return datetext::dateTimeText(date, time);
}

PlanNode myWorkNode(const TCBPlan& p) {
    PlanNode n;
    // Every status other than done files the node under the pending group.
    n.group = p.Status == PlanDone ? PlanGroup::Done : PlanGroup::Pending;
    n.image = p.Status == PlanDone ? ImageDone : ImagePending;
    n.text = p.Title.toString() + span(p, true) + planTreeStatusText(p.Status, p.Quality);
    return n;
}

PlanNode publishedNode(const TCBPlan& p) {
    PlanNode n;
    if (p.Status == PlanDone) {
        n.group = PlanGroup::Done;
        // A done plan with Quality below 1 shows the done picture, and from 1 up the evaluated
        // one; a plan not done keeps the defaults, the pending group and picture.
        n.image = p.Quality < 1 ? ImageDone : ImageEvaluated;
    }
    n.text = QStringLiteral("(") + p.ToName.toString().trimmed() + QStringLiteral(")") + p.Title.toString() +
             span(p, true) + planTreeStatusText(p.Status, p.Quality);
    return n;
}

PlanNode departmentNode(const TCBPlan& p) {
    PlanNode n;
    n.group = p.Status == PlanDone ? PlanGroup::Done : PlanGroup::Pending;
    n.image = p.Status == PlanDone ? ImageDone : ImagePending;
    // Pending plans are inserted first under their employee, done ones after them.
    n.first = p.Status != PlanDone;
    // This tree uses the date-only span, with a space before the status text.
    n.text = p.Title.toString() + span(p, false) + QLatin1Char(' ') + planTreeStatusText(p.Status, p.Quality);
    return n;
}

std::optional<PlanNode> refileMyWork(int currentImage, const TCBPlan& plan) {
    // No rebuild when the node already shows the state being sent. A pending node getting another
    // status, such as processing, falls through and is rebuilt with its new text.
    if (currentImage == ImagePending && plan.Status == PlanUnprocessed) return std::nullopt;
    if (currentImage == ImageDone && plan.Status == PlanDone) return std::nullopt;
    // Evaluated or unknown pictures are never refiled by this function.
    if (currentImage != ImagePending && currentImage != ImageDone) return std::nullopt;
    return myWorkNode(plan);
}

std::optional<PlanNode> refilePublished(int currentImage, const TCBPlan& plan) {
    // Only a done node receiving a grade of 1 or more is refiled; building it as done makes
    // publishedNode choose the evaluated picture.
    if (currentImage != ImageDone || plan.Quality < 1) return std::nullopt;
    TCBPlan graded = plan;
    graded.Status = PlanDone;
    return publishedNode(graded);
}

std::optional<quint32> nodeColour(PlanTree tree, NodeKindForColour kind, int image, bool selected) {
    // Selection overrides every kind and picture.
    if (selected) return White;
    switch (kind) {
    case NodeKindForColour::Root:
        return RootColour;
    case NodeKindForColour::Department:
        return std::nullopt;
    case NodeKindForColour::Employee:
        return image == 6 || image == 10 ? AwayColour : PersonColour;
    case NodeKindForColour::Plan:
        break;
    }
    const bool published = tree == PlanTree::Published;
    // Done and evaluated plans swap colours between trees: in the published tree a done plan is
    // black and an evaluated one grey, and in the others it is the other way round.
    switch (image) {
    case ImagePending:
        return PendingColour;
    case ImageDone:
        return published ? Black : GreyColour;
    case ImageEvaluated:
        return published ? GreyColour : Black;
    default:
        return std::nullopt;
    }
}

std::optional<PlanAlert> planAlert(const TCBPlan& p, const QDate& today) {
    // d is the fractional number of days left; the title is chosen from d itself, and only the
    // shown count is rounded.
    const double d = plandates::daysLeft(p.PlanDate, today);
    PlanAlert a;
    a.planId = p.id;
    a.days = plandates::roundHalfEven(d);
    if (p.Status == PlanUnprocessed) {
        a.title = p.isNew ? QStringLiteral("你有一个新的工作安排") : QStringLiteral("未办工作提示");
    } else if (p.Status == PlanProcessing) {
        // More than one day left reads as unfinished, more than zero up to one as due, and zero or
        // less as overdue, whose count is then the days past due as a positive number.
        if (d > 1) {
            a.title = QStringLiteral("未完成工作提示");
        } else if (d > 0) {
            a.title = QStringLiteral("到期工作请赶快办理");
        } else {
            a.title = QStringLiteral("逾期工作请赶快办理");
            a.days = plandates::roundHalfEven(-d);
        }
    } else {
        // Any status other than unprocessed or processing brings no alert.
        return std::nullopt;
    }
    a.body = p.Title.toString() + QStringLiteral(",要求") + nodeDate(p.PlanDate) +
             QStringLiteral("完成 剩余") + QString::number(a.days) + QStringLiteral("天");
    return a;
}

QString alertKey(const TCBPlan& p, const QDate& today) {
    QString stage;
    if (p.Status == PlanUnprocessed) {
        stage = QStringLiteral("new"); // "你有一个新的工作安排" or "未办工作提示": the same news
    } else if (p.Status == PlanProcessing) {
        const double d = plandates::daysLeft(p.PlanDate, today);
        stage = d > 1 ? QStringLiteral("open") : d > 0 ? QStringLiteral("due") : QStringLiteral("overdue");
    } else {
        return QString();
    }
    // The title enters the key as the first 16 hex digits of its SHA-1, which keeps the key short
    // while a changed title still changes it.
    const QByteArray title =
        QCryptographicHash::hash(p.Title.bytes(), QCryptographicHash::Sha1).toHex().left(16);
    // PlanDate is written with six decimals, so moving the due date by part of a day also changes
    // the key.
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(stage)
        .arg(p.Status)
        .arg(QString::number(p.PlanDate, 'f', 6))
        .arg(p.priority)
        .arg(QString::fromLatin1(title));
}

QString daysLeftText(const TCBPlan& p, const QDate& today) {
    if (p.Status == PlanDone) return QString();
    // A days-left value that rounds to 0 reads as due today rather than overdue.
    const int d = plandates::roundHalfEven(plandates::daysLeft(p.PlanDate, today));
    if (d > 0) return QStringLiteral("剩余%1天").arg(d);
    if (d == 0) return QStringLiteral("今天到期");
    return QStringLiteral("逾期%1天").arg(-d);
}

} // namespace plans
