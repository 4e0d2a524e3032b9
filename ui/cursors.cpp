/*
 * Draws the cursors as 32 x 32 pixmaps and picks one by resource id. The two arrows share one
 * outline and differ in fill; the hand is drawn separately.
 */
#include "ui/cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zp {

namespace {

// The classic arrow outline, tip at (1, 1).
QPainterPath arrowPath() {
    QPainterPath p;
    p.moveTo(1, 1);
    p.lineTo(1, 17);
    p.lineTo(5, 13);
    p.lineTo(8, 20);
    p.lineTo(11, 19);
    p.lineTo(8, 12);
    p.lineTo(13, 12);
    p.closeSubpath();
    return p;
}

QCursor pointer(QColor fill) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill);
    p.drawPath(arrowPath());
    p.end();
    // The hot spot is the path's starting point, the arrow's tip; moving one means moving the
    // other.
    return QCursor(pm, 1, 1);
}

QCursor link() {
    // A pointing hand: a finger with the palm below it, the tip is the hot spot.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRect(8, 1, 5, 14), 2, 2);
    // Drawn after the finger, so the filled palm covers the finger's lower end.
    p.drawRoundedRect(QRect(5, 10, 17, 12), 3, 3);
    p.drawLine(13, 12, 13, 16);
    p.drawLine(17, 11, 17, 16);
    p.end();
    return QCursor(pm, 10, 1);
}

} // namespace

QCursor applicationCursor(int resourceId) {
    switch (resourceId) {
    case 133: {
        // A function-local static is built on first use, not at program start, because a QPixmap
        // needs the application object to exist.
        static const QCursor c = link();
        return c;
    }
    case 105: {
        static const QCursor c = pointer(QColor(255, 230, 120));
        return c;
    }
    default: {
        static const QCursor c = pointer(Qt::white);
        return c;
    }
    }
}

} // namespace zp
