#include "client/core/session/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <limits>

namespace {

class QtSessionTimer : public SessionTimer {
public:
    explicit QtSessionTimer(QObject* parent) : SessionTimer(parent), m_timer(this) {
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_singleShot) m_timer.stop();
            emit timeout();
        });
    }
    void setInterval(int ms) override { m_timer.setInterval(ms); }
    int interval() const override { return m_timer.interval(); }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int remainingMs() const override { return m_timer.remainingTime(); }

private:
    QTimer m_timer;
};

qint64 monotonicMs() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

} // namespace

SystemClock::SystemClock() : m_origin(0) {}

qint64 SystemClock::nowMs() const {
    return monotonicMs() - m_origin;
}

SessionTimer* SystemClock::createTimer(QObject* parent) {
    return new QtSessionTimer(parent);
}

SystemClock* SystemClock::instance() {
    static SystemClock clock;
    return &clock;
}

SessionTimer* ManualClock::createTimer(QObject* parent) {
    auto* t = new ManualTimer(this, parent);
    m_timers.append(t);
    return t;
}

void ManualTimer::start() {
    m_active = true;
    m_due = m_clock->m_now + m_interval;
}

int ManualTimer::remainingMs() const {
    return m_active ? int(qMax<qint64>(0, m_due - m_clock->m_now)) : -1;
}

void ManualClock::advance(qint64 ms) {
    const qint64 target = m_now + ms;
    for (;;) {
        ManualTimer* next = nullptr;
        qint64 due = std::numeric_limits<qint64>::max();
        m_timers.removeAll(nullptr);
        for (const auto& t : m_timers)
            if (t && t->m_active && t->m_due <= target && t->m_due < due) {
                next = t;
                due = t->m_due;
            }
        if (!next) break;
        m_now = due;
        if (next->isSingleShot())
            next->m_active = false;
        else
            next->m_due = due + qMax(1, next->m_interval);
        emit next->timeout();
    }
    m_now = target;
}
