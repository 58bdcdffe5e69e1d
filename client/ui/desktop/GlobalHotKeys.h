#pragma once

// The two global hot keys of the client, Ctrl+Alt+Z (as a double-click on the tray icon) and
// Ctrl+Alt+W (the main window to the front). They are grabbed on the X11 root window through the
// X library; a Wayland desktop lets no program grab keys, which the settings dialog says (the
// user can bind the keys in the desktop's own keyboard settings).

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

namespace ui {

class GlobalHotKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class State { Active, Wayland, Taken, Unsupported };

    explicit GlobalHotKeys(QObject* parent = nullptr);
    ~GlobalHotKeys() override;

    // What the last registration came to, and the sentence the settings dialog shows for it.
    static State state();
    static QString stateText(State s);
    static QString stateText() { return stateText(state()); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void trayKeyPressed();   // Ctrl+Alt+Z
    void windowKeyPressed(); // Ctrl+Alt+W

private:
    void grab();
    void release();

    unsigned m_keyZ = 0;
    unsigned m_keyW = 0;
    bool m_grabbed = false;
};

} // namespace ui
