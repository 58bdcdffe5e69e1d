#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QTimer;

// Timers and the tick count of the session go through this source so that the
// session's phases can run on a hand-driven clock as well as on the real one.
class SessionTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionTimer() override = default;

    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void start() = 0; // (re)starts with the current interval
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Milliseconds until the next timeout; -1 when the timer is not running.
    virtual int remainingMs() const = 0;
    void setSingleShot(bool on) { m_singleShot = on; }
    bool isSingleShot() const { return m_singleShot; }

signals:
    void timeout();

protected:
    bool m_singleShot = false;
};

class SessionClock {
public:
    virtual ~SessionClock() = default;
    // Milliseconds since an arbitrary start; only differences matter.
    virtual qint64 nowMs() const = 0;
    // The caller owns the timer (or hands it a parent).
    virtual SessionTimer* createTimer(QObject* parent) = 0;
};

// The real clock: QTimer and a monotonic elapsed timer.
class SystemClock : public SessionClock {
public:
    SystemClock();
    qint64 nowMs() const override;
    SessionTimer* createTimer(QObject* parent) override;
    static SystemClock* instance();

private:
    qint64 m_origin;
};

// A clock that moves only when told to. advance() fires every due timer in time order.
class ManualClock : public SessionClock {
public:
    qint64 nowMs() const override { return m_now; }
    SessionTimer* createTimer(QObject* parent) override;
    void advance(qint64 ms);

private:
    friend class ManualTimer;
    qint64 m_now = 0;
    QList<QPointer<class ManualTimer>> m_timers;
};

class ManualTimer : public SessionTimer {
    Q_OBJECT
public:
    ManualTimer(ManualClock* clock, QObject* parent) : SessionTimer(parent), m_clock(clock) {}
    void setInterval(int ms) override { m_interval = ms; }
    int interval() const override { return m_interval; }
    void start() override;
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int remainingMs() const override;
    qint64 dueAt() const { return m_due; }

private:
    friend class ManualClock;
    ManualClock* m_clock;
    int m_interval = 0;
    bool m_active = false;
    qint64 m_due = 0;
};
