// The modal input box, driven offscreen while askForText runs its own loop.

#include "common/widgets/TextInputDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <functional>

namespace {

// keyClicks only knows ASCII; Chinese text arrives as key events carrying the text.
void typeText(QWidget* widget, const QString& text) {
    // Each QChar is sent as a press and a release whose event text the line edit inserts, so a
    // UTF-16 pair outside the basic plane would arrive as two halves; every string used here is
    // one unit per character.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Runs `act` on the input box once it is up; returns a flag telling whether it ran.
std::shared_ptr<bool> whenShown(std::function<void(TextInputDialog*)> act) {
    // The flag is shared because the test reads it after askForText returns, long after this
    // function has ended.
    auto ran = std::make_shared<bool>(false);
    // Polling is needed because askForText blocks in its own loop, so the action can only run from
    // a timer firing inside that loop; the parentless timer removes itself with deleteLater.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, ran] {
        auto* form = qobject_cast<TextInputDialog*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible()) return;
        // Stopping before act matters because act can spin the event loop, for example in
        // qWaitForWindowActive, and a still-running timer would fire act a second time.
        timer->stop();
        timer->deleteLater();
        *ran = true;
        act(form);
    });
    timer->start();
    return ran;
}

} // namespace

class TestInputBox : public QObject {
    Q_OBJECT
private slots:
    void okReturnsEditedText();
    void cancelReturnsEmpty();
    void escapeReturnsEmpty();
    void maxLengthLimitsPresetAndTyping();
};

void TestInputBox::okReturnsEditedText() {
    QString title, hint, preset, ok, cancel;
    bool focused = false, closeButton = true, centred = false, fixedSize = false;
    // The reference captures are filled before askForText returns, while these locals still exist.
    auto ran = whenShown([&](TextInputDialog* form) {
        title = form->windowTitle();
        hint = form->promptLabel->text();
        preset = form->inputEdit->text();
        ok = form->okButton->text();
        cancel = form->cancelButton->text();
        focused = QTest::qWaitForWindowActive(form) && QApplication::focusWidget() == form->inputEdit;
        // closeButton starts true, so if the lambda never ran this check fails as well.
        closeButton = form->windowFlags().testFlag(Qt::WindowCloseButtonHint) ||
                      form->windowFlags().testFlag(Qt::WindowSystemMenuHint);
        const QPoint centre = form->frameGeometry().center();
        const QPoint screenCentre = form->screen()->availableGeometry().center();
        // A 4-pixel Manhattan tolerance absorbs rounding between frame and screen centres.
        centred = (centre - screenCentre).manhattanLength() <= 4;
        fixedSize = form->minimumSize() == form->maximumSize();
        // Selecting the preset first makes the typed text replace "旧名" instead of being added to
        // it.
        form->inputEdit->selectAll();
        typeText(form->inputEdit, QString::fromUtf8("新部门"));
        QTest::mouseClick(form->okButton, Qt::LeftButton);
    });
    const QString result = askForText(QString::fromUtf8("新建"), QString::fromUtf8("请输入名称："),
                                      QString::fromUtf8("旧名"), 60);
    QVERIFY(*ran);
    QCOMPARE(result, QString::fromUtf8("新部门"));
    QCOMPARE(title, QString::fromUtf8("新建"));
    QCOMPARE(hint, QString::fromUtf8("请输入名称："));
    QCOMPARE(preset, QString::fromUtf8("旧名"));
    QCOMPARE(ok, QString::fromUtf8("确定(&D)"));
    QCOMPARE(cancel, QString::fromUtf8("取消(&C)"));
    QVERIFY(focused);
    QVERIFY(!closeButton);
    QVERIFY(centred);
    QVERIFY(fixedSize);
}

void TestInputBox::cancelReturnsEmpty() {
    auto ran = whenShown([](TextInputDialog* form) {
        QTest::keyClicks(form->inputEdit, "typed");
        QTest::mouseClick(form->cancelButton, Qt::LeftButton);
    });
    // Typing before cancelling shows that edits are thrown away: the result is a null QString, not
    // "presettyped".
    QCOMPARE(askForText("t", "h", "preset", 20), QString());
    QVERIFY(*ran);
}

void TestInputBox::escapeReturnsEmpty() {
    auto ran = whenShown([](TextInputDialog* form) { QTest::keyClick(form->inputEdit, Qt::Key_Escape); });
    QCOMPARE(askForText("t", "h", "preset", 20), QString());
    QVERIFY(*ran);
}

void TestInputBox::maxLengthLimitsPresetAndTyping() {
    QString preset;
    auto ran = whenShown([&](TextInputDialog* form) {
        preset = form->inputEdit->text();
        form->inputEdit->clear();
        typeText(form->inputEdit, QString::fromUtf8("忙碌中请勿打扰"));
        QTest::keyClick(form->inputEdit, Qt::Key_Return);
    });
    // A limit of 5 cuts the preset "abcdefgh" to "abcde", and of the 7 typed characters only the
    // first 5 are kept.
    QCOMPARE(askForText("t", "h", "abcdefgh", 5), QString::fromUtf8("忙碌中请勿"));
    QVERIFY(*ran);
    QCOMPARE(preset, QString("abcde"));
}

// QTEST_MAIN builds a full QApplication, which the widgets and modal dialog need.
QTEST_MAIN(TestInputBox)
#include "tst_input_box.moc"
