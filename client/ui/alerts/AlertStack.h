#pragma once

// Shows the alerts the queue hands out. Each alert window takes the first free place in the
// screen's available area, counted upward from the bottom-right corner; at most MaxShown are up
// at once and the others wait for a place. Where windows cannot stay on top of the others
// (Wayland), an alert becomes a desktop notification instead. Clicking an alert that stands for
// a plan opens the plan through the item openers; clicking the summary of many plan alerts
// ("你有 N 项待办工作") opens the plan tree.

#include "client/core/alerts/AlertQueue.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class ClientSettings;

namespace ui {

class ItemOpeners;
class AlertWindow;

class AlertStack : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxShown = 5;
    enum class Way { Windows, DesktopNotifications };

    AlertStack(AlertQueue* queue, ClientSettings* settings, ItemOpeners* openers, QObject* parent = nullptr);
    ~AlertStack() override;

    // The own account's id: a click on the body of the own message alert opens nothing.
    void setOwnId(int id) { m_ownId = id; }
    // What a click on the summary of many plan alerts does (the main window: "我的工作").
    void setPlanTreeOpener(std::function<void()> opener) { m_openPlanTree = std::move(opener); }
    // The screen area the windows are placed in (default: the primary screen's available area).
    void setArea(const QRect& area) { m_area = area; }
    QRect area() const;

    Way way() const { return m_way; }
    void setWay(Way way) { m_way = way; }
    // Windows on top of the others are possible on this desktop.
    static bool windowsStayOnTop();

    // Shows one alert now (in a free place, or when one frees).
    void show(const Alert& alert);
    QList<AlertWindow*> shown() const;
    int waitingForPlace() const { return int(m_waiting.size()); }
    // The place (top-left) of slot `index`, 0 being the bottom-most; invalid when it does not fit.
    QPoint slotPlace(int index) const;
    // Closes every alert window and forgets the waiting ones (logout).
    void closeAll();

    // Notifications sent instead of windows (title, text) are handed here; default: the
    // desktop's notification service, or nothing where there is none.
    void setNotifier(std::function<void(const QString& title, const QString& text)> notifier);

signals:
    void alertShown(ui::AlertWindow* window);

private:
    void place(const Alert& alert, int slot);
    void onFinished(AlertWindow* window);
    int freeSlot() const;
    void notify(const Alert& alert);

    AlertQueue* m_queue;
    ClientSettings* m_settings;
    ItemOpeners* m_openers;
    QRect m_area;
    int m_ownId = 0;
    Way m_way;
    // One entry per slot; null = free.
    QList<QPointer<AlertWindow>> m_slots;
    QList<Alert> m_waiting;
    std::function<void(const QString&, const QString&)> m_notifier;
    std::function<void()> m_openPlanTree;
};

} // namespace ui
