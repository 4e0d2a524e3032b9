/*
 * Paints the icon in a 32-unit square scaled to the size asked for, so one set of coordinates
 * serves the four sizes put into the QIcon.
 */
#include "ui/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace zp {

QImage applicationIconImage(int size) {
    QImage pm(size, size, QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    // At size 48 the factor is 1.5, so the outline becomes 2.25 pixels wide.
    qreal s = size / 32.0;
    p.scale(s, s);
    p.setPen(QPen(QColor(20, 40, 70), 1.5));
    p.setBrush(QColor(29, 53, 87));
    p.drawRoundedRect(QRectF(2, 5, 28, 22), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(241, 250, 238));
    // The last hole spans 26 to 28.4, inside the frame's right edge at 30.
    for (int i = 0; i < 6; ++i) {
        p.drawRect(QRectF(4 + i * 4.4, 7, 2.4, 2));
        p.drawRect(QRectF(4 + i * 4.4, 23, 2.4, 2));
    }
    p.setBrush(QColor(230, 57, 70));
    p.drawPolygon(QPolygonF({QPointF(12, 11), QPointF(22, 16), QPointF(12, 21)}));
    p.end();
    return pm;
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(applicationIconImage(size)));
    return icon;
}

} // namespace zp
