/*
 * Makes the two kinds of bitmap the drawing layer uses, with size limits and defined initial
 * pixels, and reports bit depths.
 */
#include "platform/gdi/bitmap.h"

namespace zp::gdi {

namespace {

bool sizeAllowed(int w, int h) {
    // Widened before multiplying, since 65536 x 65536 would overflow int; 8192 x 8192 is exactly
    // 2^26 and still passes.
    return w > 0 && h > 0 && int64_t(w) * h <= kMaxBitmapPixels;
}

} // namespace

QImage createBitmap(int w, int h) {
    if (!sizeAllowed(w, h)) return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    if (!image.isNull()) image.fill(0xFF000000u);
    return image;
}

QImage createMonoBitmap(int w, int h) {
    if (!sizeAllowed(w, h)) return QImage();
    QImage image(w, h, QImage::Format_Mono);
    if (image.isNull()) return image;
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // QImage does not initialise its pixels, so the bits are cleared here.
    image.fill(0);
    return image;
}

int bitmapBitCount(const QImage& bitmap) {
    switch (bitmap.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_RGB555:
    case QImage::Format_RGB16: return 16;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return 24;
    default: return 32;
    }
}

} // namespace zp::gdi
