// The alert windows: a burst from the queue comes up together, each in the first free place of
// the screen's available area counted up from the bottom-right corner, at most a handful at once
// with the rest waiting for a place; they rise, wait and sink away by themselves (or stay until
// clicked); a click opens the plan an alert stands for; where windows cannot stay on top the
// alerts go to the desktop's notifications. Texts are shown as plain text.

#include "Parts.h"

#include "client/core/ClientSettings.h"
#include "client/core/alerts/AlertQueue.h"
#include "client/core/session/Clock.h"
#include "client/ui/alerts/AlertStack.h"
#include "client/ui/alerts/AlertWindow.h"
#include "client/ui/common/ItemOpeners.h"
#include "client/ui/common/UiMessages.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QRect kArea(0, 0, 1024, 740); // the available area: a panel below it

Alert alert(const QString& title, int planId = 0, bool autoClose = true) {
    Alert a;
    a.title = title;
    a.info = QStringLiteral("正文 ") + title;
    a.sound = QStringLiteral("Type.wav");
    a.planId = planId;
    a.autoClose = autoClose;
    return a;
}
} // namespace

class TestAlerts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void burstStacksInFreePlaces();
    void risesWaitsAndSinks();
    void clickOpensThePlan();
    void desktopNotificationsWhereNothingStaysOnTop();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ClientSettings> m_settings;
    QList<ui::ShownMessage> m_shown;
};

void TestAlerts::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<ClientSettings>(m_dir->filePath(QStringLiteral("client.ini")));
    m_settings->load();
    m_shown.clear();
    ui::setMessageHook([this](const ui::ShownMessage& m) {
        m_shown.append(m);
        return QMessageBox::Ok;
    });
}

void TestAlerts::cleanup() {
    ui::setMessageHook({});
}

void TestAlerts::burstStacksInFreePlaces() {
    ManualClock clock;
    AlertQueue queue(m_settings.get(), &clock);
    int plays = 0;
    queue.setSoundPlayer([&](const QString&) { return ++plays, true; });
    ui::ItemOpeners openers;
    ui::AlertStack stack(&queue, m_settings.get(), &openers);
    stack.setWay(ui::AlertStack::Way::Windows);
    stack.setArea(kArea);

    for (int i = 1; i <= 7; ++i)
        QVERIFY(queue.post(alert(QStringLiteral("提醒%1").arg(i), 0, false)));
    QVERIFY(stack.shown().isEmpty());
    clock.advance(AlertQueue::DelayMs);
    QCOMPARE(plays, 7);
    // A handful up at once, the rest waiting for a place.
    const QList<ui::AlertWindow*> shown = stack.shown();
    QCOMPARE(int(shown.size()), int(ui::AlertStack::MaxShown));
    QCOMPARE(stack.waitingForPlace(), 2);
    for (int i = 0; i < shown.size(); ++i) {
        ui::AlertWindow* f = shown.at(i);
        QCOMPARE(f->alert().title, QStringLiteral("提醒%1").arg(i + 1));
        QCOMPARE(f->windowTitle(), QStringLiteral("消息提示"));
        QVERIFY(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(f->windowFlags().testFlag(Qt::Tool));
        // Risen into its place: inside the area, above the one before it.
        QTRY_COMPARE_WITH_TIMEOUT(f->pos(), stack.slotPlace(i), 3000);
        QVERIFY(kArea.contains(f->frameGeometry()));
        if (i > 0) QCOMPARE(f->y() + f->height(), shown.at(i - 1)->y());
    }
    QCOMPARE(shown.first()->x() + shown.first()->width(), kArea.right() + 1 - 3);
    QCOMPARE(shown.first()->y() + shown.first()->height(), kArea.bottom() + 1);
    // Texts are plain.
    QCOMPARE(part<QLabel>(shown.first(), "LblTitle")->textFormat(), Qt::PlainText);
    QCOMPARE(part<QLabel>(shown.first(), "LblInfo")->textFormat(), Qt::PlainText);
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shown.first()->grab().save(QDir(dir).filePath(QStringLiteral("client-alert.png"))));

    // The third is clicked away: the next waiting alert takes its place, not the top.
    const QPoint third = shown.at(2)->pos();
    shown.at(2)->handleClick();
    QTRY_COMPARE(stack.waitingForPlace(), 1);
    bool took = false;
    for (ui::AlertWindow* f : stack.shown())
        if (f->alert().title == QStringLiteral("提醒6")) {
            QTRY_COMPARE_WITH_TIMEOUT(f->pos(), third, 3000);
            took = true;
        }
    QVERIFY(took);

    // A small screen holds fewer.
    stack.closeAll();
    QTRY_VERIFY(stack.shown().isEmpty());
    QCOMPARE(stack.waitingForPlace(), 0);
    stack.setArea(QRect(0, 0, 800, ui::AlertWindow::WindowHeight * 2 + 10));
    for (int i = 0; i < 3; ++i)
        stack.show(alert(QStringLiteral("小屏%1").arg(i), 0, false));
    QCOMPARE(stack.shown().size(), 2);
    QCOMPARE(stack.waitingForPlace(), 1);
    stack.closeAll();
}

void TestAlerts::risesWaitsAndSinks() {
    m_settings->MsgTime = 1;
    ui::AlertStack stack(nullptr, m_settings.get(), nullptr);
    stack.setWay(ui::AlertStack::Way::Windows);
    stack.setArea(kArea);
    stack.show(alert(QStringLiteral("自动关闭")));
    stack.show(alert(QStringLiteral("一直显示"), 0, false));
    QList<ui::AlertWindow*> shown = stack.shown();
    QCOMPARE(shown.size(), 2);
    QPointer<ui::AlertWindow> autoClosing = shown.at(0);
    QPointer<ui::AlertWindow> staying = shown.at(1);
    QCOMPARE(autoClosing->phase(), ui::AlertWindow::Rising);
    // Starts below the area and rises in steps of 15 pixels every 30 ms.
    QVERIFY(autoClosing->y() > stack.slotPlace(0).y());
    QTRY_COMPARE_WITH_TIMEOUT(autoClosing->phase(), ui::AlertWindow::Waiting, 2000);
    QCOMPARE(autoClosing->pos(), stack.slotPlace(0));
    // MsgTime seconds later it sinks and closes by itself; the other stays.
    QTRY_COMPARE_WITH_TIMEOUT(autoClosing->phase(), ui::AlertWindow::Sinking, 2500);
    QTRY_VERIFY_WITH_TIMEOUT(autoClosing.isNull(), 3000);
    QTest::qWait(300);
    QVERIFY(!staying.isNull());
    QCOMPARE(staying->phase(), ui::AlertWindow::Waiting);
    QCOMPARE(stack.shown().size(), 1);
    // Its place is free for the next one.
    stack.show(alert(QStringLiteral("下一个"), 0, false));
    QCOMPARE(stack.shown().size(), 2);
    ui::AlertWindow* next = stack.shown().first();
    QCOMPARE(next->alert().title, QStringLiteral("下一个"));
    QTRY_COMPARE_WITH_TIMEOUT(next->pos(), stack.slotPlace(0), 3000);
    stack.closeAll();
}

void TestAlerts::clickOpensThePlan() {
    ui::ItemOpeners openers;
    ui::AlertStack stack(nullptr, m_settings.get(), &openers);
    stack.setWay(ui::AlertStack::Way::Windows);
    stack.setArea(kArea);
    stack.setOwnId(9);

    // No plan window yet: the click closes the alert and says the window is not there.
    stack.show(alert(QStringLiteral("任务"), 42, false));
    QPointer<ui::AlertWindow> first = stack.shown().first();
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(first.isNull());
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.last().text, ui::ItemOpeners::notAvailableText(ui::ItemKind::Plan));

    QList<int> opened;
    openers.setOpener(ui::ItemKind::Plan, [&](int id) { opened << id; });
    // The title opens the plan; so does the body of an alert that stands for something.
    stack.show(alert(QStringLiteral("任务"), 42, false));
    QPointer<ui::AlertWindow> second = stack.shown().first();
    QTest::mouseClick(part<QLabel>(second, "LblTitle"), Qt::LeftButton);
    QTRY_VERIFY(second.isNull());
    QCOMPARE(opened, QList<int>{42});
    stack.show(alert(QStringLiteral("任务"), 43, false));
    QPointer<ui::AlertWindow> third = stack.shown().first();
    QTest::mouseClick(part<QLabel>(third, "LblInfo"), Qt::LeftButton);
    QTRY_VERIFY(third.isNull());
    QCOMPARE(opened, (QList<int>{42, 43}));

    // An alert for no plan just closes; its body does nothing.
    stack.show(alert(QStringLiteral("普通"), 0, false));
    QPointer<ui::AlertWindow> plain = stack.shown().first();
    QTest::mouseClick(part<QLabel>(plain, "LblInfo"), Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(!plain.isNull());
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(plain.isNull());
    QCOMPARE(opened.size(), 2);
    QCOMPARE(m_shown.size(), 1);
}

void TestAlerts::desktopNotificationsWhereNothingStaysOnTop() {
    ManualClock clock;
    AlertQueue queue(m_settings.get(), &clock);
    queue.setSoundPlayer([](const QString&) { return true; });
    ui::AlertStack stack(&queue, m_settings.get(), nullptr);
    stack.setWay(ui::AlertStack::Way::DesktopNotifications);
    QList<QStringList> sent;
    stack.setNotifier([&](const QString& title, const QString& text) { sent << QStringList{title, text}; });
    queue.post(alert(QStringLiteral("<b>一</b>")));
    queue.post(alert(QStringLiteral("二")));
    clock.advance(AlertQueue::DelayMs);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).at(0), QStringLiteral("<b>一</b>"));
    QCOMPARE(sent.at(1).at(1), QStringLiteral("正文 二"));
    QVERIFY(stack.shown().isEmpty());
}

QTEST_MAIN(TestAlerts)
#include "tst_client_alerts.moc"
