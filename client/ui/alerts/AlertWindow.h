#pragma once

// One alert pop-up ("消息提示"): a new message or work item, told in the corner of the screen.
//
// A small always-on-top window without a taskbar button that rises from below its place, waits
// and sinks again (or stays until clicked). Its movement is a Qt animation on the GUI thread.
// Texts are shown as plain text. AlertStack decides where it goes.

#include "client/core/alerts/AlertQueue.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

namespace ui {

class AlertWindow : public QWidget {
    Q_OBJECT
public:
    enum Phase { Rising = 0, Waiting = 1, Sinking = 2, Finished = -1 };
    static constexpr int WindowWidth = 200;
    static constexpr int WindowHeight = 140;
    static constexpr int StepPixels = 15; // one step of the slide ...
    static constexpr int StepMs = 30;     // ... every this many milliseconds

    // waitSeconds: how long an auto-closing alert stays up once risen ("MsgTime").
    AlertWindow(const Alert& alert, int waitSeconds, QWidget* parent = nullptr);
    ~AlertWindow() override;

    const Alert& alert() const { return m_alert; }
    Phase phase() const { return m_phase; }
    // Starts at `place` (top-left of its final position) from just below `floor` (the bottom
    // of the available area) and rises into it.
    void slideIn(const QPoint& place, int floor);
    // The window itself (or its icon or title) was clicked; the body only counts when
    // `bodyOpens` says so.
    void handleClick();
    void setBodyOpens(bool on) { m_bodyOpens = on; }
    // Milliseconds a slide over `pixels` takes.
    static int slideMs(int pixels);

signals:
    // The user clicked the alert: the stack opens what it stands for.
    void clicked(const Alert& alert);
    // The window closed (clicked, or sunk away); its place is free again.
    void finished(ui::AlertWindow* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startWaiting();
    void sink();
    void finish();

    Alert m_alert;
    int m_waitSeconds;
    int m_floor = 0;
    Phase m_phase = Rising;
    bool m_bodyOpens = false;
    bool m_done = false;
    QLabel* m_icon = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_bodyLabel = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    QTimer* m_wait = nullptr;
};

} // namespace ui
