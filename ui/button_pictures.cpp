/*
 * Draws the five button pictures in code and hands them out by enumerator. Each draw function
 * starts from canvas(), which fills the image with the key colour, and paints over it; whatever
 * stays unpainted is what a keyed copy leaves out. buttonPicture() runs all five on its first call
 * and afterwards returns references to the same images.
 */
#include "ui/button_pictures.h"

#include <QPainter>
#include <QPolygon>
#include <array>

namespace zp {

namespace {

// RGB32 carries no alpha, so transparency rests on the key colour alone: a background pixel has to
// keep exactly this value.
QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(gdi::toQColor(kPictureKey));
    return image;
}

QImage drawTick() {
    QImage image = canvas(16, 16);
    QPainter p(&image);
    // Smoothing stays off here and in the other pictures: edge pixels blended with the key colour
    // would no longer equal it and would show as a pinkish fringe.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0, 100, 0), 1));
    p.setBrush(QColor(40, 170, 40));
    p.drawPolygon(QPolygon({{1, 8}, {4, 5}, {6, 8}, {12, 1}, {15, 4}, {6, 13}}));
    return image;
}

QImage drawCross() {
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(128, 0, 0), 1));
    p.setBrush(QColor(215, 40, 30));
    p.drawPolygon(QPolygon({{2, 4},
                            {4, 2},
                            {8, 6},
                            {12, 2},
                            {14, 4},
                            {10, 8},
                            {14, 12},
                            {12, 14},
                            {8, 10},
                            {4, 14},
                            {2, 12},
                            {6, 8}}));
    return image;
}

QImage drawPencil() {
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(70, 50, 0), 1));
    p.setBrush(QColor(240, 200, 40));
    p.drawPolygon(QPolygon({{11, 1}, {14, 4}, {5, 13}, {2, 10}}));
    p.setBrush(QColor(230, 190, 150));
    // The tip shares the edge (2, 10) to (5, 13) with the shaft, so no gap opens between them.
    p.drawPolygon(QPolygon({{2, 10}, {5, 13}, {1, 14}}));
    p.setPen(QColor(40, 40, 40));
    p.drawPoint(1, 14);
    p.setPen(QColor(200, 90, 90));
    p.drawLine(12, 2, 13, 3);
    return image;
}

QImage drawHouse() {
    QImage image = canvas(22, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Walls, door and window.
    p.setPen(QColor(90, 60, 30));
    p.setBrush(QColor(250, 240, 210));
    p.drawRect(4, 9, 14, 9);
    p.setBrush(QColor(150, 90, 40));
    p.drawRect(9, 12, 4, 6);
    p.setBrush(QColor(120, 180, 240));
    p.drawRect(14, 11, 3, 3);
    // Roof and chimney.
    p.setPen(QColor(120, 20, 10));
    p.setBrush(QColor(200, 50, 30));
    // The chimney goes before the roof, whose slope then covers its foot: at x = 15 the roof
    // begins at y = 5, while the chimney reaches down to 6.
    p.drawRect(15, 2, 2, 4);
    p.drawPolygon(QPolygon({{1, 10}, {11, 1}, {20, 10}}));
    return image;
}

QImage drawEnvelope() {
    QImage image = canvas(22, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(60, 60, 90));
    p.setBrush(QColor(255, 255, 250));
    // With a one-pixel pen the outline reaches x = 1 + 19 = 20 and y = 4 + 12 = 16, the corners
    // where the fold lines start or end.
    p.drawRect(1, 4, 19, 12);
    p.drawLine(1, 4, 10, 11);
    p.drawLine(11, 11, 20, 4);
    p.setPen(QColor(130, 130, 160));
    p.drawLine(1, 16, 8, 10);
    p.drawLine(20, 16, 13, 10);
    // The stamp.
    p.fillRect(16, 6, 3, 3, QColor(40, 110, 200));
    return image;
}

} // namespace

// The array is indexed by the enumerator's value, so its order must match ButtonPicture, and a new
// enumerator needs both an entry here and a larger array size.
const QImage& buttonPicture(ButtonPicture which) {
    static const std::array<QImage, 5> pictures = {drawTick(), drawCross(), drawPencil(), drawHouse(),
                                                   drawEnvelope()};
    return pictures[size_t(which)];
}

} // namespace zp
