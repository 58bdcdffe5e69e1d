/*
 * Draws and animates one alert pop-up: a frameless, always-on-top tool window with a caption,
 * icon, title and body that rises into its place, waits and sinks away. slideIn starts the Rising
 * phase; the slide animation's finished signal moves it to startWaiting, the wait timer to sink,
 * and the sink's end to finish and close(). A left click on the window or, through the event
 * filter, on its labels ends all of this early via handleClick. Whichever of closeEvent and the
 * destructor runs first emits finished exactly once, guarded by m_done.
 */
#include "client/ui/alerts/AlertWindow.h"

#include "client/core/inbox/HistoryModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyle>
#include <QTimer>

namespace ui {

namespace {
const QString Caption = QStringLiteral("消息提示");
constexpr int HeaderHeight = 18;
const QColor StartColor(0xFF, 0xFF, 0xFF);
const QColor EndColor(0xD2, 0xD2, 0xD2);
const QColor FrameColor(0x77, 0x77, 0x77);
} // namespace

// Qt::Tool keeps it off the taskbar and WindowDoesNotAcceptFocus with WA_ShowWithoutActivating
// keeps it from taking focus from the user's work.
AlertWindow::AlertWindow(const Alert& alert, int waitSeconds, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_alert(alert), m_waitSeconds(qMax(1, waitSeconds)) {
    setObjectName(QStringLiteral("AlertWindow"));
    setWindowTitle(Caption);
    setAccessibleName(Caption);
    // Closing deletes the window; the stack's QPointer slot then reads null.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(WindowWidth, WindowHeight);
    setCursor(Qt::PointingHandCursor);

    auto* header = new QLabel(Caption, this);
    header->setObjectName(QStringLiteral("LblCaption"));
    header->setGeometry(6, 1, WindowWidth - 12, HeaderHeight);
    header->setStyleSheet(QStringLiteral("color: #1e5aa8; font-weight: bold;"));

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("Image1"));
    m_icon->setGeometry(8, HeaderHeight + 5, 32, 32);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("LblTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setGeometry(48, HeaderHeight + 5, WindowWidth - 56, 32);
    m_titleLabel->setWordWrap(true);
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(13);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setText(alert.title);

    m_bodyLabel = new QLabel(this);
    m_bodyLabel->setObjectName(QStringLiteral("LblInfo"));
    m_bodyLabel->setTextFormat(Qt::PlainText);
    m_bodyLabel->setGeometry(8, HeaderHeight + 42, WindowWidth - 16, WindowHeight - HeaderHeight - 48);
    m_bodyLabel->setWordWrap(true);
    m_bodyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont infoFont = m_bodyLabel->font();
    infoFont.setPixelSize(12);
    infoFont.setUnderline(true);
    m_bodyLabel->setFont(infoFont);
    m_bodyLabel->setText(alert.info);
    setToolTip(HistoryModel::plainToolTip(alert.title));

    // The labels cover most of the window and would swallow clicks, so their presses are routed
    // through eventFilter.
    for (QLabel* l : {header, m_icon, m_titleLabel, m_bodyLabel})
        l->installEventFilter(this);

    m_slide = new QPropertyAnimation(this, "pos", this);
    m_wait = new QTimer(this);
    m_wait->setSingleShot(true);
    connect(m_wait, &QTimer::timeout, this, [this] { sink(); });
}

AlertWindow::~AlertWindow() {
    // Covers deletion without a prior close, so the stack always hears its slot is free.
    if (!m_done) {
        m_done = true;
        emit finished(this);
    }
}

int AlertWindow::slideMs(int pixels) {
    // Rounds up to whole 15-pixel steps of 30 ms with a 30 ms minimum: 145 pixels give (145 + 14)
    // / 15 = 10 steps, 300 ms; 0 pixels give 30 ms.
    return qMax(StepMs, (qMax(0, pixels) + StepPixels - 1) / StepPixels * StepMs);
}

void AlertWindow::slideIn(const QPoint& place, int floor) {
    m_floor = floor;
    m_phase = Rising;
    // The start is at least 10 pixels below the floor: floor 800, place y 660 gives a start at 810
    // and a 150-pixel, 300 ms rise.
    const QPoint from(place.x(), qMax(place.y(), floor + 10));
    move(from);
    show(); // a new window that stays on top comes up above the others
    m_slide->stop();
    m_slide->setStartValue(from);
    m_slide->setEndValue(place);
    m_slide->setDuration(slideMs(from.y() - place.y()));
    // Drops any finished handler from an earlier slide so a previous sink's finish() cannot also
    // fire.
    m_slide->disconnect(this);
    connect(m_slide, &QPropertyAnimation::finished, this, [this] { startWaiting(); });
    m_slide->start();
}

void AlertWindow::startWaiting() {
    m_phase = Waiting;
    // With autoClose off the window stays in Waiting until it is clicked or closed.
    if (!m_alert.autoClose) return; // stays until clicked
    m_wait->start(m_waitSeconds * 1000);
}

void AlertWindow::sink() {
    m_phase = Sinking;
    m_slide->stop();
    m_slide->disconnect(this);
    m_slide->setStartValue(pos());
    // The window sinks to the floor, never upward: from y 660 to 800 is 140 pixels, 10 steps, 300
    // ms.
    const QPoint to(x(), qMax(y(), m_floor));
    m_slide->setEndValue(to);
    m_slide->setDuration(slideMs(to.y() - y()));
    connect(m_slide, &QPropertyAnimation::finished, this, [this] { finish(); });
    m_slide->start();
}

void AlertWindow::finish() {
    m_phase = Finished;
    close();
}

void AlertWindow::handleClick() {
    // Stopping the slide and the timer first keeps a pending startWaiting, sink or finish from
    // running after the click; clicked is emitted before close() so the stack acts while the
    // window still exists.
    m_slide->stop();
    m_wait->stop();
    m_phase = Finished;
    emit clicked(m_alert);
    close();
}

void AlertWindow::closeEvent(QCloseEvent* event) {
    m_slide->stop();
    m_wait->stop();
    m_phase = Finished;
    if (!m_done) {
        m_done = true;
        emit finished(this);
    }
    QWidget::closeEvent(event);
}

void AlertWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, StartColor);
    g.setColorAt(1, EndColor);
    p.fillRect(rect(), g);
    p.setPen(FrameColor);
    // The frame is drawn one pixel inside so its right and bottom edges stay within the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawLine(1, HeaderHeight + 1, width() - 2, HeaderHeight + 1);
}

void AlertWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        handleClick();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool AlertWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A body click that opens nothing is still consumed, so it neither closes the alert nor
        // reaches the label.
        if (watched == m_bodyLabel && !m_bodyOpens) return true; // the body of an alert that opens nothing
        handleClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
