/*
 * Shows each alert the queue hands out either as an AlertWindow in a corner slot or as a desktop
 * notification, depending on m_way. Alerts arrive through show(); with no free slot they wait in
 * m_waiting, and each AlertWindow::finished frees its slot in onFinished, which then places
 * waiting alerts oldest first. m_slots holds one QPointer per slot, so a window deleted elsewhere
 * reads as a free slot. Clicks come back through AlertWindow::clicked and are routed to the plan
 * tree opener or the item openers.
 */
#include "client/ui/alerts/AlertStack.h"

#include "client/core/ClientHelpers.h"
#include "client/core/ClientSettings.h"
#include "client/ui/alerts/AlertWindow.h"
#include "client/ui/common/ItemOpeners.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

#ifdef VELMORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

Q_LOGGING_CATEGORY(lcAlerts, "velmora.client.alerts")

// "Many" for the alert queue is what does not fit on the screen at once.
static_assert(AlertQueue::SummaryAbove == ui::AlertStack::MaxShown);

namespace ui {

namespace {
void desktopNotification(const QString& title, const QString& text) {
#ifdef VELMORA_HAVE_DBUS
    // A Notify call on the desktop notification service: app name, replaces-id 0 (a new
    // notification), no icon, summary, body, no actions, no hints, and timeout -1 (the server's
    // default). It is sent without waiting for a reply.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The body may be read as markup by the notification service: plain forms of < > &.
    call << QStringLiteral("Velmora") << quint32(0) << QString() << trayPlainText(title)
         << trayPlainText(text) << QStringList() << QVariantMap() << qint32(-1);
    // send() only reports whether the message could be queued on the session bus, not whether it
    // was shown.
    if (!QDBusConnection::sessionBus().send(call))
        qCWarning(lcAlerts) << "the desktop's notification service cannot be reached";
#else
    Q_UNUSED(title);
    Q_UNUSED(text);
    qCWarning(lcAlerts) << "no desktop notifications in this build; alert not shown";
#endif
}
} // namespace

bool AlertStack::windowsStayOnTop() {
    // Any platform whose name starts with "wayland" counts as unable to keep windows on top, so
    // the constructor picks desktop notifications there.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

AlertStack::AlertStack(AlertQueue* queue, ClientSettings* settings, ItemOpeners* openers, QObject* parent)
    : QObject(parent), m_queue(queue), m_settings(settings), m_openers(openers),
      m_way(windowsStayOnTop() ? Way::Windows : Way::DesktopNotifications), m_notifier(&desktopNotification) {
    if (m_queue) connect(m_queue, &AlertQueue::alertDue, this, &AlertStack::show);
}

AlertStack::~AlertStack() {
    // The windows belong to the desktop, not to a parent: they go with the stack.
    for (const QPointer<AlertWindow>& f : std::as_const(m_slots))
        if (f) {
            // Disconnecting first keeps the finished signal that ~AlertWindow emits from reaching
            // onFinished while the stack is being destroyed, which would otherwise place waiting
            // alerts into new windows.
            f->disconnect(this);
            delete f.data();
        }
}

QRect AlertStack::area() const {
    if (m_area.isValid()) return m_area;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a fixed 1280x800 area is assumed.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

QPoint AlertStack::slotPlace(int index) const {
    const QRect a = area();
    // Windows stand 3 pixels in from the right edge. With the fallback area 0,0,1280x800: right()
    // is 1279, so left = 1280 - 200 - 3 = 1077; slot 0 has top 800 - 140 = 660 and slot 4 has top
    // 800 - 700 = 100.
    const int left = a.right() + 1 - AlertWindow::WindowWidth - 3;
    const int top = a.bottom() + 1 - (index + 1) * AlertWindow::WindowHeight;
    // In an area 400 high, slot 2 gives top 400 - 420 = -20, above the area, so it returns (-1,
    // -1) and freeSlot stops there.
    if (index < 0 || index >= MaxShown || top < a.top() || left < a.left()) return QPoint(-1, -1);
    return QPoint(left, top);
}

int AlertStack::freeSlot() const {
    for (int i = 0; i < MaxShown; ++i) {
        if (slotPlace(i) == QPoint(-1, -1)) return -1; // the area holds no more
        // Indexes past the end of m_slots have never been used and count as free.
        if (i >= m_slots.size() || !m_slots.at(i)) return i;
    }
    return -1;
}

void AlertStack::show(const Alert& alert) {
    if (m_way == Way::DesktopNotifications) {
        notify(alert);
        return;
    }
    const int slot = freeSlot();
    if (slot < 0) {
        m_waiting.append(alert);
        return;
    }
    place(alert, slot);
}

void AlertStack::place(const Alert& alert, int slot) {
    // Without settings an alert stays 6 seconds.
    auto* window = new AlertWindow(alert, m_settings ? m_settings->MsgTime : 6);
    // The body is clickable for a plan summary, or for any alert naming a message or plan, except
    // one whose messageId equals the own id and has no plan: with m_ownId 7, messageId 7 and
    // planId 0 give false.
    window->setBodyOpens(alert.planCount > 0 || ((alert.messageId != 0 || alert.planId != 0) &&
                                                 !(alert.messageId == m_ownId && alert.planId == 0)));
    // m_slots grows with null entries up to the chosen slot so the index is valid.
    while (m_slots.size() <= slot)
        m_slots.append(nullptr);
    m_slots[slot] = window;
    connect(window, &AlertWindow::finished, this, &AlertStack::onFinished);
    connect(window, &AlertWindow::clicked, this, [this](const Alert& a) {
        if (a.planCount > 0) {
            if (m_openPlanTree) m_openPlanTree();
        } else if (a.planId > 0 && m_openers) {
            m_openers->open(ItemKind::Plan, a.planId);
        }
    });
    // The floor passed is the first row below the area, so the window rises from below its bottom
    // edge.
    window->slideIn(slotPlace(slot), area().bottom() + 1);
    emit alertShown(window);
}

void AlertStack::onFinished(AlertWindow* window) {
    for (int i = 0; i < m_slots.size(); ++i)
        if (m_slots.at(i) == window) m_slots[i] = nullptr;
    // The freed place goes to the alert that waited longest.
    while (!m_waiting.isEmpty()) {
        const int slot = freeSlot();
        if (slot < 0) break;
        place(m_waiting.takeFirst(), slot);
    }
}

QList<AlertWindow*> AlertStack::shown() const {
    QList<AlertWindow*> out;
    for (const QPointer<AlertWindow>& f : m_slots)
        if (f) out.append(f.data());
    return out;
}

void AlertStack::closeAll() {
    // The waiting list is cleared first, so the onFinished calls that closing triggers find
    // nothing to place into the freed slots.
    m_waiting.clear();
    // Iterates over a copy because each close() runs onFinished, which writes into m_slots.
    for (const QPointer<AlertWindow>& f : QList<QPointer<AlertWindow>>(m_slots))
        if (f) f->close();
}

void AlertStack::setNotifier(std::function<void(const QString&, const QString&)> notifier) {
    m_notifier = std::move(notifier);
}

void AlertStack::notify(const Alert& alert) {
    if (m_notifier) m_notifier(alert.title, alert.info);
}

} // namespace ui
