/*
 * Registers Ctrl+Alt+Z and Ctrl+Alt+W as desktop-wide keys on X11 and turns their presses into the
 * trayKeyPressed and windowKeyPressed signals. The constructor grabs the keys and the destructor
 * releases them. The outcome is stored in a file-wide state reported by state() and stateText(),
 * so the object constructed last sets it. On Wayland nothing is tried. Without X11 support built
 * in, or on another platform, the state stays Unsupported. The X server reports grab errors
 * asynchronously, so grab() syncs, catches BadAccess through a temporary error handler and syncs
 * again; any refusal counts as the keys being taken.
 */
#include "client/ui/desktop/GlobalHotKeys.h"

#include <QGuiApplication>

#ifdef VELMORA_HAVE_X11
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#endif

namespace ui {

namespace {

// Stays Unsupported until some object has run grab().
GlobalHotKeys::State s_state = GlobalHotKeys::State::Unsupported;

#ifdef VELMORA_HAVE_X11
// Cleared just before the grabs and set only by noteRefusal while it is installed.
bool s_grabRefused = false;
// Returning 0 swallows every X error in the grab window, so no error during the grabs reaches
// Xlib's default handler, which ends the program.
int noteRefusal(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) s_grabRefused = true;
    return 0;
}

Display* x11Display() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Num Lock and Caps Lock must not stop the keys from working.
const unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Ctrl+Alt is combined with each of the four lock variants, giving four grabs per key and eight in
// all.
const unsigned kModifiers = ControlMask | Mod1Mask;
#endif

} // namespace

GlobalHotKeys::GlobalHotKeys(QObject* parent) : QObject(parent) {
    grab();
}

GlobalHotKeys::~GlobalHotKeys() {
    release();
}

GlobalHotKeys::State GlobalHotKeys::state() {
    return s_state;
}

QString GlobalHotKeys::stateText(State s) {
    switch (s) {
    case State::Active:
        return QStringLiteral("全局快捷键 Ctrl+Alt+Z（查看消息）和 Ctrl+Alt+W（显示主窗口）已启用。");
    case State::Wayland:
        return QStringLiteral("Wayland 桌面不允许程序注册全局快捷键，Ctrl+Alt+Z 和 Ctrl+Alt+W 不可用；"
                              "可以在桌面的键盘设置中为 velmora-client 设置快捷键。");
    case State::Taken:
        return QStringLiteral("全局快捷键 Ctrl+Alt+Z 或 Ctrl+Alt+W 已被其他程序占用，未能启用。");
    case State::Unsupported:
        break;
    }
    return QStringLiteral("此桌面不支持全局快捷键 Ctrl+Alt+Z 和 Ctrl+Alt+W。");
}

void GlobalHotKeys::grab() {
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        s_state = State::Wayland;
        return;
    }
    s_state = State::Unsupported;
#ifdef VELMORA_HAVE_X11
    Display* d = x11Display();
    if (platform != QLatin1String("xcb") || !d) return;
    m_keyZ = XKeysymToKeycode(d, XK_z);
    m_keyW = XKeysymToKeycode(d, XK_w);
    // Keycode 0 means the keyboard has no key for that keysym; the state then stays Unsupported.
    if (!m_keyZ || !m_keyW) return;
    const Window root = DefaultRootWindow(d);
    // This first sync flushes earlier requests, so their errors are not taken for refusals.
    XSync(d, False);
    s_grabRefused = false;
    auto previous = XSetErrorHandler(noteRefusal);
    for (unsigned key : {m_keyZ, m_keyW})
        for (unsigned lock : kLockVariants)
            XGrabKey(d, int(key), kModifiers | lock, root, True, GrabModeAsync, GrabModeAsync);
    // The second sync waits for the server, so any BadAccess has reached noteRefusal before the
    // old handler comes back.
    XSync(d, False);
    XSetErrorHandler(previous);
    // Set before the refusal check so that release() also ungrabs whichever combinations did
    // succeed.
    m_grabbed = true;
    if (s_grabRefused) {
        release();
        s_state = State::Taken;
        return;
    }
    // The event filter is installed only when every grab succeeded.
    qApp->installNativeEventFilter(this);
    s_state = State::Active;
#endif
}

void GlobalHotKeys::release() {
#ifdef VELMORA_HAVE_X11
    // The flag makes a second release (the destructor after a refused grab) return at once.
    if (!m_grabbed) return;
    m_grabbed = false;
    if (qApp) qApp->removeNativeEventFilter(this);
    Display* d = x11Display();
    if (!d) return;
    const Window root = DefaultRootWindow(d);
    for (unsigned key : {m_keyZ, m_keyW})
        for (unsigned lock : kLockVariants)
            XUngrabKey(d, int(key), kModifiers | lock, root);
    // XFlush sends the ungrabs without waiting for the server.
    XFlush(d);
#endif
}

bool GlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
    Q_UNUSED(result);
#ifdef VELMORA_HAVE_X11
    // Only XCB events are looked at; any other event type is passed on untouched.
    if (eventType != "xcb_generic_event_t" || !message) return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    // The high bit marks events delivered through SendEvent; masking it lets those key presses
    // count too.
    if ((ev->response_type & ~0x80) != XCB_KEY_PRESS) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
    // Both Ctrl and Alt must be held; extra bits such as the lock masks are ignored.
    if ((key->state & kModifiers) != kModifiers) return false;
    if (key->detail == m_keyZ) {
        emit trayKeyPressed();
        // Returning true consumes the press, so no Qt widget receives it.
        return true;
    }
    if (key->detail == m_keyW) {
        emit windowKeyPressed();
        return true;
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}

} // namespace ui
