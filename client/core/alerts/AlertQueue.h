#pragma once

// The alert queue: pop-ups waiting to be shown, the timer that shows them, the alert sound and
// the "消息提示" switch. A producer (the plan trees, a query) posts an alert; the first post
// starts the timer, and every alert posted before it fires is shown together, oldest first,
// DelayMs after the first. Showing means: play the alert's sound (unless sounds are off) and
// emit alertDue, which the alert windows (client/ui/alerts) follow. GUI thread only.
//  - A burst still coming in when the timer fires (the last post, or moreMayCome, less than
//    QuietMs ago: a plan list arriving at login) is held until it has been quiet for QuietMs,
//    at most LongestBurstMs after its first post, so one list makes one burst.
//  - "Many" is more plan alerts in one burst than pop-ups fit on the screen at once
//    (SummaryAbove, the alert windows' MaxShown): they become one summary alert
//    "你有 N 项待办工作" (planCount = N) with one sound; a click on it opens the plan tree.
//  - A plan posted again while it waits replaces its earlier alert (one pop-up per plan).
//
//   alerts->post(Alert{QStringLiteral("新的工作"), plan.Title.toString(), QStringLiteral("Type.wav")});

#include "common/WorkRecords.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class ClientSettings;
class SessionClock;
class SessionTimer;

struct Alert {
    QString title; // the window's title line
    QString info;  // its body
    QString sound; // a sound file's bare name ("Type.wav"); empty = silent
    bool autoClose = true;
    int messageId = 0; // the message it stands for (0: none)
    int planId = 0;    // the plan it stands for (0: none); clicking the alert opens it
    int planCount = 0; // a summary of this many plan alerts (0: none); clicking opens the plan tree

    // "你有 N 项待办工作": the one alert that stands for `alerts` (plan alerts of one burst).
    static Alert summary(const QList<Alert>& alerts);

    static Alert fromRecord(const TCBAlertMsg& record);
    TCBAlertMsg toRecord() const;
};

class AlertQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int DelayMs = 5000;
    static constexpr int QuietMs = 1000;
    static constexpr int LongestBurstMs = 120000;
    static constexpr int SummaryAbove = 5;

    // clock: nullptr = the system clock. settings must outlive the queue.
    explicit AlertQueue(ClientSettings* settings, SessionClock* clock = nullptr, QObject* parent = nullptr);
    ~AlertQueue() override;

    // The "消息提示" switch. While it is off nothing is queued (post drops the alert).
    bool isOn() const { return m_on; }
    // remember: store the choice ("hint" in the settings); Esc in the main window switches off
    // for this run only.
    void setOn(bool on, bool remember = true);

    // Queues an alert and starts the timer if it is not running (a running timer is not
    // restarted, so a burst shows together). False when the switch is off.
    bool post(const Alert& alert);
    bool post(const TCBAlertMsg& record) { return post(Alert::fromRecord(record)); }
    // A producer is still receiving what may bring alerts (a plan list): a waiting burst is held
    // for QuietMs more, as if something was posted.
    void moreMayCome();

    int waiting() const { return int(m_waiting.size()); }
    QList<Alert> waitingAlerts() const { return m_waiting; }
    bool timerActive() const;
    // Milliseconds until the waiting alerts are shown; -1 when the timer is not running.
    int remainingMs() const;

    // Shows every waiting alert, oldest first (many plan alerts as one summary), and empties the
    // queue.
    void showDue();
    // At logout: the waiting alerts are dropped (dropped says which) and the timer stopped.
    void clear();

    // The file an alert's sound name stands for: the user's copy in the sound folder, else the
    // one shipped with the program. Only the bare name is used (no folders from anywhere).
    QString soundFile(const QString& soundName) const;
    // What plays a sound file (default: playSoundFile); tests count the plays here.
    void setSoundPlayer(std::function<bool(const QString& file)> player);

signals:
    // One alert to show now.
    void alertDue(const Alert& alert);
    // The switch moved (by the menu, Esc or a setting).
    void switchChanged(bool on);
    void waitingChanged(int count);
    // Alerts taken off the queue unshown (logout): their producers may tell them again.
    void dropped(const QList<Alert>& alerts);

private:
    // The timer's tick: shows the burst unless it is still coming in.
    void onTimer();

    ClientSettings* m_settings;
    SessionClock* m_clock;
    SessionTimer* m_timer;
    qint64 m_firstPostMs = 0;
    qint64 m_lastPostMs = 0;
    QList<Alert> m_waiting;
    std::function<bool(const QString&)> m_play;
    bool m_on = true;
};

Q_DECLARE_METATYPE(Alert)
