/*
 * Builds the main window's receiving side of messages: it owns the inbox and turns its waiting
 * queue's count into the "N 条新消息" button and a flashing tray picture. The count reaches
 * updateWaiting both at construction and on every countChanged, and updateWaiting keeps the button
 * and the flash timer in step with it. The message viewer is made on first use and kept, while
 * each history request builds a new history window over a copy of the inbox's history file. The
 * composer given through setComposer reaches the viewer whether the viewer exists yet or not.
 */
#include "client/ui/inbox/InboxArea.h"

#include "client/core/ClientSettings.h"
#include "client/core/inbox/HistoryModel.h"
#include "client/core/inbox/Inbox.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/ClientSession.h"
#include "client/ui/inbox/MessageHistoryWindow.h"
#include "client/ui/inbox/MessageViewer.h"

#include <QPointer>

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace ui {

InboxArea::InboxArea(ClientSettings* settings, OrganisationModel* org, ClientSession* session,
                     ItemOpeners* openers, QObject* parent)
    : QObject(parent), m_settings(settings), m_org(org), m_session(session), m_openers(openers),
      m_inbox(new Inbox(session, settings, org, this)), m_flash(new QTimer(this)) {
    // The button has no parent, so the main window can take it into its own layout; if it never
    // does, the destructor deletes it.
    m_waitingBar = new QPushButton;
    m_waitingBar->setObjectName(QStringLiteral("BtnWaitingMessages"));
    m_waitingBar->setIcon(messageIcon());
    m_waitingBar->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 6px;"));
    m_waitingBar->setToolTip(QStringLiteral("打开消息窗口"));
    m_waitingBar->hide();
    connect(m_waitingBar, &QPushButton::clicked, this, [this] { openViewer(); });

    m_flash->setInterval(FlashMs);
    // Each timeout flips m_flashOn, so the tray alternates: the message picture at 400 ms, the
    // tray's own picture (null icon) at 800 ms, and so on, because m_flashOn starts false.
    connect(m_flash, &QTimer::timeout, this, [this] {
        m_flashOn = !m_flashOn;
        emit trayFrame(m_flashOn ? messageIcon() : QIcon());
    });
    connect(m_inbox->queue(), &MessageQueue::countChanged, this, [this](int n) { updateWaiting(n); });
    // What waited when the program last ended is waiting from the start.
    updateWaiting(m_inbox->queue()->count());
    connect(m_inbox, &Inbox::historyProblem, this,
            [this](const QString& line) { emit warning(QStringLiteral("消息记录"), line); });
}

InboxArea::~InboxArea() {
    // The viewer is made without a parent, so nothing else deletes it; QPointer makes this a no-op
    // if it is already gone.
    delete m_viewer.data();
    delete m_waitingBar.data(); // when the main window did not take it
}

QWidget* InboxArea::waitingBar() const {
    return m_waitingBar.data();
}

int InboxArea::waiting() const {
    return m_inbox->queue()->count();
}

bool InboxArea::isFlashing() const {
    return m_flash->isActive();
}

void InboxArea::updateWaiting(int count) {
    // The button can be gone (deleted by the window that took it), so it is only touched while
    // QPointer still holds it.
    if (m_waitingBar) {
        const QString text = QStringLiteral("%1 条新消息").arg(count);
        m_waitingBar->setText(text);
        m_waitingBar->setAccessibleName(text);
        m_waitingBar->setVisible(count > 0);
    }
    // The timer is started only when idle, so a count going from 2 to 3 does not restart the flash
    // phase; at 0 it stops, m_flashOn resets and a null icon restores the tray's own picture.
    if (count > 0 && !m_flash->isActive()) {
        m_flash->start();
    } else if (count == 0 && m_flash->isActive()) {
        m_flash->stop();
        m_flashOn = false;
        emit trayFrame(QIcon());
    }
}

MessageViewer* InboxArea::viewer() {
    // Made on first call; the composer and file service set before then are passed in here.
    if (!m_viewer) {
        m_viewer = new MessageViewer(m_inbox->queue(), m_org, m_openers, m_files);
        m_viewer->setComposer(m_compose);
        connect(m_viewer, &MessageViewer::historyRequested, this, [this] { openHistory(); });
    }
    return m_viewer;
}

void InboxArea::openViewer() {
    viewer()->showFirst();
}

MessageHistoryWindow* InboxArea::openHistory() {
    HistoryFile* file = m_inbox->history();
    // The own display name from the organisation when known, otherwise the settings' login name;
    // it appears in the window's clearing question.
    const QString name = m_org && m_org->me() ? m_org->me()->Name.toString() : m_settings->LoginName;
    auto* window =
        new MessageHistoryWindow(file ? std::make_unique<HistoryFile>(*file) : nullptr, name, m_files);
    if (m_org)
        window->model()->setSenderText([org = QPointer<OrganisationModel>(m_org)](const QString& from) {
            return org ? org->senderText(from) : from;
        });
    // On false the window has already told the user and scheduled its own close, so the caller
    // just gets null.
    if (!window->showHistory()) return nullptr;
    return window;
}

void InboxArea::setComposer(std::function<void(int)> composer) {
    m_compose = std::move(composer);
    if (m_viewer) m_viewer->setComposer(m_compose);
}

QIcon InboxArea::messageIcon() {
    // Drawn once on the first call and reused: a 32×32 envelope with a yellow body and two lines
    // for the flap.
    static const QIcon icon = [] {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x1e, 0x5a, 0xa8), 2));
        p.setBrush(QColor(0xff, 0xf3, 0xc4));
        const QRectF body(3, 8, 26, 18);
        p.drawRect(body);
        p.drawLine(QPointF(3, 8), QPointF(16, 19));
        p.drawLine(QPointF(29, 8), QPointF(16, 19));
        return QIcon(pm);
    }();
    return icon;
}

} // namespace ui
