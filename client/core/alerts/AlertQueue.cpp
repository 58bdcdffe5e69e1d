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

AlertQueue::AlertQueue(ClientSettings* settings, SessionClock* clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_play(&playSoundFile), m_on(settings ? settings->Hint : true) {
    qRegisterMetaType<Alert>();
    SessionClock* c = clock ? clock : SystemClock::instance();
    m_timer = c->createTimer(this);
    m_timer->setInterval(DelayMs);
    m_timer->setSingleShot(true);
    connect(m_timer, &SessionTimer::timeout, this, &AlertQueue::showDue);
}

AlertQueue::~AlertQueue() = default;

void AlertQueue::setOn(bool on, bool remember) {
    if (remember && m_settings) m_settings->setHint(on);
    if (m_on == on) return;
    m_on = on;
    emit switchChanged(on);
}

bool AlertQueue::post(const Alert& alert) {
    if (!m_on) return false;
    m_waiting.append(alert);
    if (!m_timer->isActive()) m_timer->start();
    emit waitingChanged(waiting());
    return true;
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
    const QList<Alert> due = std::exchange(m_waiting, {});
    const bool silent = m_settings && m_settings->DontPlaySound;
    for (const Alert& a : due) {
        if (!silent && !a.sound.isEmpty() && m_play) m_play(soundFile(a.sound));
        emit alertDue(a);
    }
    if (!due.isEmpty()) emit waitingChanged(waiting());
}

void AlertQueue::clear() {
    m_timer->stop();
    if (m_waiting.isEmpty()) return;
    m_waiting.clear();
    emit waitingChanged(0);
}

QString AlertQueue::soundFile(const QString& soundName) const {
    const QString name = QFileInfo(soundName).fileName();
    if (name.isEmpty() || !m_settings) return name;
    const QString own = QDir(m_settings->SoundPath).filePath(name);
    if (QFileInfo(own).isFile()) return own;
    for (const QString& folder : ClientSettings::shippedSoundFolders(m_settings->ApplicationPath)) {
        const QString shipped = QDir(folder).filePath(name);
        if (QFileInfo(shipped).isFile()) return shipped;
    }
    return own;
}

void AlertQueue::setSoundPlayer(std::function<bool(const QString&)> player) {
    m_play = std::move(player);
}
