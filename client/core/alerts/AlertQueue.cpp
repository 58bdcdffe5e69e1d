/*
 * Implements the alert queue: conversion between Alert and the TCBAlertMsg record, the summary
 * alert, and the burst timer. post appends to m_waiting and starts the single-shot timer only when
 * it is idle, recording the first and last post times. onTimer rearms the timer while the burst is
 * still arriving and otherwise calls showDue. showDue separates the plan alerts, replaces more
 * than SummaryAbove of them with one summary, plays each remaining alert's sound and emits
 * alertDue for it. clear drops the waiting alerts at logout, and soundFile resolves a sound's bare
 * name to a file.
 */
#include "client/core/alerts/AlertQueue.h"

#include "client/core/ClientHelpers.h"
#include "client/core/ClientSettings.h"
#include "client/core/session/Clock.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

Alert Alert::fromRecord(const TCBAlertMsg& record) {
    Alert a;
    a.title = record.Title.toString();
    a.info = record.Info.toString();
    a.sound = record.Sound.toString();
    a.autoClose = record.needAutoClose != 0;
    a.messageId = record.theid;
    a.planId = record.PlanID;
    return a;
}

TCBAlertMsg Alert::toRecord() const {
    TCBAlertMsg r{};
    r.Title = title;
    r.Info = info;
    r.Sound = sound;
    r.needAutoClose = autoClose ? 1 : 0;
    r.theid = messageId;
    r.PlanID = planId;
    return r;
}

Alert Alert::summary(const QList<Alert>& alerts) {
    Alert a;
    a.planCount = int(alerts.size());
    a.title = QStringLiteral("你有 %1 项待办工作").arg(a.planCount);
    a.info = QStringLiteral("单击查看“我的工作”");
    for (const Alert& each : alerts)
        if (a.sound.isEmpty()) a.sound = each.sound;
    return a;
}

AlertQueue::AlertQueue(ClientSettings* settings, SessionClock* clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_clock(clock ? clock : SystemClock::instance()),
      m_play(&playSoundFile), m_on(settings ? settings->Hint : true) {
    qRegisterMetaType<Alert>();
    m_timer = m_clock->createTimer(this);
    m_timer->setInterval(DelayMs);
    m_timer->setSingleShot(true);
    connect(m_timer, &SessionTimer::timeout, this, &AlertQueue::onTimer);
}

AlertQueue::~AlertQueue() = default;

void AlertQueue::setOn(bool on, bool remember) {
    // The choice is stored even when the switch is already in that position; switchChanged fires
    // only on a real change.
    if (remember && m_settings) m_settings->setHint(on);
    if (m_on == on) return;
    m_on = on;
    emit switchChanged(on);
}

bool AlertQueue::post(const Alert& alert) {
    if (!m_on) return false;
    // Only an unsummarised alert for the same plan is replaced; summaries (planCount > 0) and
    // alerts without a plan are never removed here.
    if (alert.planId > 0)
        m_waiting.removeIf([&](const Alert& a) { return a.planId == alert.planId && a.planCount == 0; });
    m_waiting.append(alert);
    m_lastPostMs = m_clock->nowMs();
    // The first post of a burst sets m_firstPostMs and restores the full interval, which onTimer
    // may have shortened during an earlier burst.
    if (!m_timer->isActive()) {
        m_firstPostMs = m_lastPostMs;
        m_timer->setInterval(DelayMs);
        m_timer->start();
    }
    emit waitingChanged(waiting());
    return true;
}

void AlertQueue::moreMayCome() {
    // Only a burst that is already waiting is extended; with the timer idle there is nothing to
    // hold.
    if (m_timer->isActive()) m_lastPostMs = m_clock->nowMs();
}

void AlertQueue::onTimer() {
    const qint64 now = m_clock->nowMs();
    const qint64 quietFor = now - m_lastPostMs;
    const qint64 heldFor = now - m_firstPostMs;
    // Example: first post at 0, last post at 4500, tick at 5000. Quiet for 500 < 1000 and held for
    // 5000 < 120000, so the timer rearms for min(500, 115000) = 500 ms and shows the burst at 5500
    // if nothing else arrives.
    if (quietFor < QuietMs && heldFor < LongestBurstMs) {
        m_timer->setInterval(int(qMin(QuietMs - quietFor, LongestBurstMs - heldFor)));
        m_timer->start();
        return;
    }
    showDue();
}

bool AlertQueue::timerActive() const {
    return m_timer->isActive();
}

int AlertQueue::remainingMs() const {
    return m_timer->remainingMs();
}

void AlertQueue::showDue() {
    m_timer->stop();
    // Taken out first: a handler of alertDue may post again, which then waits for the next tick.
    QList<Alert> due = std::exchange(m_waiting, {});
    QList<Alert> planAlerts;
    QList<Alert> others;
    qsizetype summaryAt = -1; // the summary goes where the first plan alert was
    for (const Alert& a : std::as_const(due)) {
        if (a.planId > 0 && a.planCount == 0) {
            // others.size() at this point is the number of non-plan alerts before the first plan
            // alert, which is the index the summary takes.
            if (summaryAt < 0) summaryAt = others.size();
            planAlerts.append(a);
        } else {
            others.append(a);
        }
    }
    // With SummaryAbove at 5, six plan alerts become one summary; with five or fewer, due keeps
    // every alert in its original order.
    if (planAlerts.size() > SummaryAbove) {
        others.insert(summaryAt, Alert::summary(planAlerts));
        due = others;
    }
    const bool silent = m_settings && m_settings->DontPlaySound;
    for (const Alert& a : std::as_const(due)) {
        if (!silent && !a.sound.isEmpty() && m_play) m_play(soundFile(a.sound));
        emit alertDue(a);
    }
    if (!due.isEmpty()) emit waitingChanged(waiting());
}

void AlertQueue::clear() {
    m_timer->stop();
    if (m_waiting.isEmpty()) return;
    // The queue is emptied before the signals, so a slot reacting to dropped already sees an empty
    // queue.
    const QList<Alert> gone = std::exchange(m_waiting, {});
    emit waitingChanged(0);
    emit dropped(gone);
}

QString AlertQueue::soundFile(const QString& soundName) const {
    // Any folder part of the name is stripped, so the lookup stays inside the sound folders.
    const QString name = QFileInfo(soundName).fileName();
    if (name.isEmpty() || !m_settings) return name;
    const QString own = QDir(m_settings->SoundPath).filePath(name);
    if (QFileInfo(own).isFile()) return own;
    for (const QString& folder : ClientSettings::shippedSoundFolders(m_settings->ApplicationPath)) {
        const QString shipped = QDir(folder).filePath(name);
        if (QFileInfo(shipped).isFile()) return shipped;
    }
    // When no copy is found anywhere, the path in the user's folder is returned even though no
    // file exists there.
    return own;
}

void AlertQueue::setSoundPlayer(std::function<bool(const QString&)> player) {
    m_play = std::move(player);
}
