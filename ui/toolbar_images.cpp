/*
 * Paints the toolbar pictures in code, on a magenta background that serves as the transparent key.
 * One helper lays out ten cells side by side, calling a drawing function for each filled cell, and
 * can then turn the result grey for disabled buttons. The pause picture is a separate single-cell
 * image. Drawing functions use coordinates local to their cell.
 */
#include "ui/toolbar_images.h"

#include <QPainter>
#include <QPainterPath>

namespace zp {

namespace {

// Must be the same colour as kMagentaKey, or the greying pass would turn the background grey too.
const QColor kMagenta(255, 0, 255);

void drawOpen(QPainter& p) {
    p.setPen(QColor(120, 90, 20));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(3, 6, 15, 10);
    p.drawRect(3, 4, 6, 2);
    p.setBrush(QColor(250, 225, 130));
    p.drawPolygon(QPolygon({QPoint(5, 16), QPoint(8, 9), QPoint(20, 9), QPoint(17, 16)}));
}

void drawProperties(QPainter& p) {
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(5, 2, 12, 16);
    p.setPen(QColor(40, 90, 180));
    for (int y = 5; y <= 15; y += 3)
        p.drawLine(7, y, 15, y);
}

void drawPlay(QPainter& p) {
    p.setPen(QColor(20, 100, 20));
    p.setBrush(QColor(60, 180, 60));
    p.drawPolygon(QPolygon({QPoint(6, 3), QPoint(17, 10), QPoint(6, 17)}));
}

void drawStop(QPainter& p) {
    p.setPen(QColor(40, 40, 120));
    p.setBrush(QColor(70, 90, 200));
    p.drawRect(6, 5, 10, 10);
}

void drawSettings(QPainter& p) {
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(170, 170, 180));
    QPainterPath gear;
    for (int i = 0; i < 8; ++i) {
        // Restoring after each tooth keeps the turns from adding up: each is rotated by its own
        // multiple of 45 degrees about the centre (11, 10).
        p.save();
        p.translate(11, 10);
        p.rotate(45.0 * i);
        p.drawRect(-1, -8, 2, 3);
        p.restore();
    }
    p.drawEllipse(QPoint(11, 10), 6, 6);
    // The hub is filled with the key colour, so it counts as background and shows as a hole.
    p.setBrush(kMagenta);
    p.drawEllipse(QPoint(11, 10), 2, 2);
}

void drawAbout(QPainter& p) {
    p.setPen(QColor(20, 60, 140));
    p.setBrush(QColor(80, 140, 230));
    p.drawEllipse(QPoint(11, 10), 8, 8);
    p.setPen(QPen(Qt::white, 2));
    p.drawPoint(11, 6);
    p.drawLine(11, 9, 11, 14);
}

void drawHomepage(QPainter& p) {
    p.setPen(QColor(110, 50, 20));
    p.setBrush(QColor(210, 90, 50));
    p.drawPolygon(QPolygon({QPoint(3, 10), QPoint(11, 3), QPoint(19, 10)}));
    p.setBrush(QColor(240, 230, 200));
    p.drawRect(6, 10, 10, 7);
    p.setBrush(QColor(110, 70, 40));
    p.drawRect(10, 13, 3, 4);
}

void drawPause(QPainter& p) {
    p.setPen(QColor(20, 100, 20));
    p.setBrush(QColor(60, 180, 60));
    p.drawRect(6, 4, 3, 12);
    p.drawRect(13, 4, 3, 12);
}

using Drawer = void (*)(QPainter&);

QImage strip(bool disabled) {
    QImage img(10 * kToolbarImageWidth, kToolbarImageHeight, QImage::Format_RGB32);
    img.fill(kMagenta);
    // The position in this table is the image's index in the strip, so reordering it changes which
    // picture an index shows. A null entry leaves its cell plain magenta.
    Drawer drawers[10] = {drawOpen, nullptr,      drawProperties, drawPlay, nullptr,
                          drawStop, drawSettings, drawAbout,      nullptr,  drawHomepage};
    QPainter p(&img);
    for (int i = 0; i < 10; ++i) {
        if (!drawers[i]) continue;
        // Undoes the cell's offset and also the pen and brush, so one picture's settings don't
        // reach the next.
        p.save();
        p.translate(i * kToolbarImageWidth, 0);
        drawers[i](p);
        p.restore();
    }
    // Painting ends before the pixels are changed directly.
    p.end();
    if (disabled) {
        // Grey every picture pixel, keeping the magenta key.
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if ((row[x] & 0xFFFFFF) == kMagentaKey) continue;
                // Maps brightness into a pale band: black becomes 128 and white 128 + 85 = 213.
                // Equal channels can never form the magenta key.
                int g = 128 + qGray(row[x]) / 3;
                row[x] = qRgb(g, g, g);
            }
        }
    }
    return img;
}

} // namespace

QImage toolbarStrip() {
    return strip(false);
}
QImage disabledToolbarStrip() {
    return strip(true);
}

QImage pauseImage() {
    QImage img(kToolbarImageWidth, kToolbarImageHeight, QImage::Format_RGB32);
    img.fill(kMagenta);
    QPainter p(&img);
    drawPause(p);
    return img;
}

} // namespace zp
