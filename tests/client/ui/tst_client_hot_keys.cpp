// The global hot keys on an X server of the test's own (Xvfb): Ctrl+Alt+W and Ctrl+Alt+Z pressed
// through the XTEST extension reach the client, and keys another program holds are said to be
// taken instead of failing silently.

#include "client/ui/desktop/GlobalHotKeys.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <dlfcn.h>

namespace {

Display* display() {
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

// XTEST from the library itself (its header is not needed for one call).
using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
FakeKey fakeKey() {
    static FakeKey f = [] {
        void* lib = dlopen("libXtst.so.6", RTLD_NOW);
        return lib ? reinterpret_cast<FakeKey>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
    }();
    return f;
}

void press(std::initializer_list<KeySym> keys) {
    Display* d = display();
    for (KeySym k : keys)
        fakeKey()(d, XKeysymToKeycode(d, k), True, 0);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        fakeKey()(d, XKeysymToKeycode(d, *it), False, 0);
    XFlush(d);
}

} // namespace

class TstHotKeys : public QObject {
    Q_OBJECT
private slots:
    void keysReachTheClient() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("no X server for the test");
        if (!fakeKey()) QSKIP("libXtst is not installed");
        ui::GlobalHotKeys keys;
        QCOMPARE(ui::GlobalHotKeys::state(), ui::GlobalHotKeys::State::Active);
        QVERIFY(ui::GlobalHotKeys::stateText().contains(QStringLiteral("已启用")));
        QSignalSpy window(&keys, &ui::GlobalHotKeys::windowKeyPressed);
        QSignalSpy tray(&keys, &ui::GlobalHotKeys::trayKeyPressed);
        press({XK_Control_L, XK_Alt_L, XK_w});
        QTRY_COMPARE(window.count(), 1);
        QCOMPARE(tray.count(), 0);
        press({XK_Control_L, XK_Alt_L, XK_z});
        QTRY_COMPARE(tray.count(), 1);
        // Without Alt the key is the focused window's, not the client's.
        press({XK_Control_L, XK_w});
        QTest::qWait(200);
        QCOMPARE(window.count(), 1);
    }

    void keysHeldByAnotherProgram() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("no X server for the test");
        Display* other = XOpenDisplay(nullptr);
        QVERIFY(other);
        XGrabKey(other, XKeysymToKeycode(other, XK_w), ControlMask | Mod1Mask, DefaultRootWindow(other), True,
                 GrabModeAsync, GrabModeAsync);
        XSync(other, False);
        {
            ui::GlobalHotKeys keys;
            QCOMPARE(ui::GlobalHotKeys::state(), ui::GlobalHotKeys::State::Taken);
            QVERIFY(ui::GlobalHotKeys::stateText().contains(QStringLiteral("占用")));
        }
        XCloseDisplay(other);
    }
};

int main(int argc, char** argv) {
    // An X server of our own; without Xvfb the cases skip.
    QProcess xvfb;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (!program.isEmpty()) {
        const QString display = QStringLiteral(":%1").arg(90 + (QCoreApplication::applicationPid() % 500));
        xvfb.start(program, {display, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                             QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
        if (xvfb.waitForStarted(5000)) {
            for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
                QThread::msleep(50);
            qputenv("DISPLAY", display.toUtf8());
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        TstHotKeys test;
        rc = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return rc;
}

#include "tst_client_hot_keys.moc"
