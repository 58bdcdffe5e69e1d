/*
 * Draws every tree and tray picture with QPainter on a transparent 32-pixel square and hands them
 * out as icons. Each public function keeps its own static cache, so a given index is drawn at most
 * once per process. drawTree and drawTray map an index to a painter helper with fixed colours.
 * Views scale the pictures down to their icon size.
 */
#include "client/ui/common/TreeIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui {

namespace {

constexpr int kSize = 32; // drawn large, scaled down by the views

QPixmap blank() {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    return pm;
}

// A head and shoulders in the presence colour, with a small badge for away and busy.
QPixmap person(const QColor& fill, int badge) {
    // Each helper starts from a fresh blank pixmap; the painter is destroyed before the pixmap is
    // returned, which ends painting.
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(160), 1.5));
    p.setBrush(fill);
    // The head is a 12-pixel circle at the top; the body below is a closed curve spanning x 5 to
    // 27 along the bottom edge.
    p.drawEllipse(QRectF(10, 3, 12, 12));
    QPainterPath body;
    body.moveTo(5, 29);
    body.cubicTo(5, 17, 27, 17, 27, 29);
    body.closeSubpath();
    p.drawPath(body);
    // Any badge other than 1 or 2 draws no badge; the offline and online people use 0.
    if (badge == 1) { // away: a clock
        p.setBrush(QColor(255, 255, 255));
        p.setPen(QPen(QColor(150, 110, 0), 1.5));
        p.drawEllipse(QRectF(18, 16, 13, 13));
        // The two clock hands meet at the centre of the 13-pixel badge, at (24.5, 22.5).
        p.drawLine(QPointF(24.5, 22.5), QPointF(24.5, 18.5));
        p.drawLine(QPointF(24.5, 22.5), QPointF(27.5, 22.5));
    } else if (badge == 2) { // busy: a bar
        p.setBrush(QColor(200, 30, 30));
        p.setPen(QPen(Qt::white, 1.2));
        p.drawEllipse(QRectF(18, 16, 13, 13));
        p.fillRect(QRectF(20.5, 21.5, 8, 2.5), Qt::white);
    }
    return pm;
}

QPixmap folder(bool open) {
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 105, 20), 1.5));
    p.setBrush(QColor(240, 190, 70));
    // The small rounded tab at the top left is drawn first, so the folder body overlaps its lower
    // edge.
    p.drawRoundedRect(QRectF(2, 7, 12, 6), 2, 2);
    if (open) {
        // The open folder draws a slightly smaller back, then a slanted, lighter lid polygon in
        // front of it.
        p.drawRect(QRectF(2, 10, 26, 17));
        QPolygonF lid;
        lid << QPointF(6, 15) << QPointF(31, 15) << QPointF(27, 28) << QPointF(2, 28);
        p.setBrush(QColor(252, 215, 110));
        p.drawPolygon(lid);
    } else {
        p.drawRect(QRectF(2, 10, 28, 18));
    }
    return pm;
}

QPixmap groupRoot(bool open) {
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 80, 150), 1.5));
    p.setBrush(QColor(90, 140, 220));
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 4, 4);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(10, 16), QPointF(22, 16));
    // Both states draw the horizontal bar; only the closed root adds the vertical one, so closed
    // shows a plus and open shows a minus.
    if (!open) p.drawLine(QPointF(16, 10), QPointF(16, 22));
    return pm;
}

QPixmap plan(const QColor& colour, bool tick, bool star) {
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 3, 20, 26));
    p.setPen(QPen(colour, 2));
    // Three lines at y = 9, 15 and 21 stand for text on the sheet, drawn in the given colour.
    for (int y = 9; y <= 21; y += 6)
        p.drawLine(QPointF(10, y), QPointF(22, y));
    // The green tick is drawn over the lower text lines; the star is a plain orange dot at the top
    // right corner.
    if (tick) {
        p.setPen(QPen(QColor(20, 140, 40), 3.5));
        p.drawLine(QPointF(12, 21), QPointF(17, 27));
        p.drawLine(QPointF(17, 27), QPointF(29, 13));
    }
    if (star) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 160, 0));
        p.drawEllipse(QRectF(20, 2, 10, 10));
    }
    return pm;
}

// The tray shows the own presence on a round badge.
QPixmap trayBadge(const QColor& fill, bool hollow) {
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(170), 2));
    // A hollow badge is white with a dark letter; a filled one has the presence colour with a
    // white letter.
    p.setBrush(hollow ? QColor(Qt::white) : fill);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(hollow ? fill.darker(170) : QColor(Qt::white), 3));
    p.setFont(QFont(QStringLiteral("sans"), 13, QFont::Bold));
    p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("V"));
    return pm;
}

QPixmap drawTree(int index) {
    switch (index) {
    case ImgFolderClosed:
        return folder(false);
    case ImgFolderOpen:
        return folder(true);
    case ImgRootOpen:
        return groupRoot(true);
    case ImgRootClosed:
        return groupRoot(false);
    case ImgPersonOffline:
        return person(QColor(170, 170, 170), 0);
    case ImgPersonOnline:
        return person(QColor(60, 180, 75), 0);
    case ImgPersonAway:
        return person(QColor(240, 190, 40), 1);
    case ImgPersonBusy:
        return person(QColor(225, 70, 60), 2);
    case ImgPlanPending:
        return plan(QColor(200, 80, 40), false, false);
    case ImgPlanDone:
        return plan(QColor(120, 120, 120), true, false);
    case ImgPlanEvaluated:
        return plan(QColor(120, 120, 120), true, true);
    // Indices outside the enum (0, 1, 10 or any other) give a null pixmap.
    default:
        return QPixmap();
    }
}

QPixmap drawTray(int index) {
    switch (index) {
    case TrayOnline:
        return trayBadge(QColor(60, 180, 75), false);
    case TrayAway:
        return trayBadge(QColor(240, 190, 40), false);
    case TrayBusy:
        return trayBadge(QColor(225, 70, 60), false);
    case TrayInvisible:
        return trayBadge(QColor(130, 130, 130), true);
    default:
        // TrayDisconnected and any unknown index get the same plain grey filled badge, so the tray
        // always has a picture.
        return trayBadge(QColor(160, 160, 160), false);
    }
}

} // namespace

QIcon treeIcon(int index) {
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end()) {
        const QPixmap pm = drawTree(index);
        // A null pixmap is stored as an empty QIcon, so unknown indices are cached too and not
        // drawn again.
        it = cache.insert(index, pm.isNull() ? QIcon() : QIcon(pm));
    }
    return *it;
}

QIcon trayIcon(int index) {
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end()) it = cache.insert(index, QIcon(drawTray(index)));
    return *it;
}

} // namespace ui
