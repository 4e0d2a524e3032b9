/*
 * Places the 32 x 32 cursor block and the logo on the composite, and keeps the pixels under the
 * cursor so it can be taken off again. For a frame, the block is saved from the clean canvas
 * before the cursor is drawn. It must be erased before the next bands are written, because the
 * patch goes back into both canvases and would overwrite newer pixels.
 */
#include "playback/overlay.h"

#include "movie/frame_band.h"
#include "platform/cursors.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zp {

namespace {

// A float times an integer, truncated toward zero and kept within int range (NaN gives 0).
int32_t scaled(int32_t v, float factor) {
    double r = double(v) * double(factor);
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    // Out-of-range values have returned by now, as converting them would be undefined. With v -7
    // and factor 0.5, r is -3.5 and the result -3.
    return int32_t(std::trunc(r));
}

// The part of the 32 x 32 block at p that lies on an image of the size, computed without overflow.
QRect patchOn(QPoint p, QSize size) {
    int64_t left = std::max<int64_t>(p.x(), 0), top = std::max<int64_t>(p.y(), 0);
    // Widened before adding 32, so a position near INT32_MAX cannot wrap. At x = -10 on a 640 wide
    // canvas, columns 0 to 21 remain.
    int64_t right = std::min<int64_t>(int64_t(p.x()) + 32, size.width());
    int64_t bottom = std::min<int64_t>(int64_t(p.y()) + 32, size.height());
    if (left >= right || top >= bottom) return QRect();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

} // namespace

QRect cursorBlock(QPoint position, QSize canvas) {
    return patchOn(position, canvas);
}

QPoint cursorPosition(const FrameTrackHeader& h, const CursorSample& s) {
    if (!h.scaleCursor) return QPoint(s.x, s.y);
    return QPoint(scaled(s.x, h.scaleX), scaled(s.y, h.scaleY));
}

void saveCursor(CursorPatch& patch, const QImage& clean, QPoint position) {
    // Stored even when the block misses the canvas, so a later erase does not put older pixels
    // back at an earlier position.
    patch.position = position;
    QRect r = patchOn(position, clean.size());
    if (r.isEmpty()) return;
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(patch.image.scanLine(y - position.y()) + 4 * (r.left() - position.x()),
                    cleanRow(clean, y) + 4 * r.left(), size_t(r.width()) * 4);
}

void eraseCursor(const CursorPatch& patch, QImage& composite, QImage& clean) {
    if (!patch.valid()) return;
    QPoint p = patch.position;
    QRect r = patchOn(p, composite.size().boundedTo(clean.size()));
    if (r.isEmpty()) return;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // At p.x = -10, r.left is 0, so the copy starts 10 pixels, or 40 bytes, into the patch
        // row.
        const uint8_t* src = patch.image.constScanLine(y - p.y()) + 4 * (r.left() - p.x());
        std::memcpy(composite.scanLine(y) + 4 * r.left(), src, size_t(r.width()) * 4);
        std::memcpy(cleanRow(clean, y) + 4 * r.left(), src, size_t(r.width()) * 4);
    }
}

namespace {

void drawStandardCursor(QImage& composite, int index, QPoint at) {
    const StandardCursorImage& c = standardCursorImage(index);
    if (!c.valid) return;
    QPainter p(&composite);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(at + c.offset, c.image);
}

} // namespace

void drawCursor(const FrameTrack& track, QImage& composite, const CursorSample& sample) {
    QPoint at = cursorPosition(track.header(), sample);
    // Far outside the canvas: nothing would show, and the arithmetic below stays in range.
    if (!QRect(-64, -64, composite.width() + 128, composite.height() + 128).contains(at)) return;
    // A non-zero kind makes shape an index into the standard cursors; an index out of range draws
    // nothing.
    if (sample.kind != 0) {
        if (sample.shape >= 0 && sample.shape < kStandardCursorCount)
            drawStandardCursor(composite, sample.shape, at);
        return;
    }
    const CursorShape* shape = track.cursorShape(uint32_t(sample.shape));
    if (!shape || shape->image.isNull() || shape->mask.isNull()) {
        drawStandardCursor(composite, kCursorArrow, at);
        return;
    }
    gdi::DeviceContext dst(&composite);
    QImage image = shape->image, mask = shape->mask;
    gdi::DeviceContext imageDC(&image), maskDC(&mask);
    gdi::bitBlt(dst, at.x(), at.y(), 32, 32, &imageDC, 0, 0, gdi::SRCINVERT);
    gdi::bitBlt(dst, at.x(), at.y(), 32, 32, &maskDC, 0, 0, gdi::SRCAND);
    gdi::bitBlt(dst, at.x(), at.y(), 32, 32, &imageDC, 0, 0, gdi::SRCINVERT);
    gdi::bitBlt(dst, at.x(), at.y(), 32, 32, &imageDC, 0, 0, gdi::SRCAND);
}

QRect logoBlock(const FrameTrack& track, QSize canvas) {
    if (!track.hasLogoImage()) return QRect();
    const QPoint at = track.logoCanvasPoint();
    const QSize size = track.logoImage().size();
    const int64_t left = std::max<int64_t>(at.x(), 0), top = std::max<int64_t>(at.y(), 0);
    // A 100 pixel wide logo at x = 600 on a 640 wide canvas ends at 640, leaving a 40 pixel block.
    const int64_t right = std::min<int64_t>(int64_t(at.x()) + size.width(), canvas.width());
    const int64_t bottom = std::min<int64_t>(int64_t(at.y()) + size.height(), canvas.height());
    if (left >= right || top >= bottom) return QRect();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

void drawLogo(const FrameTrack& track, QImage& composite) {
    if (!track.hasLogoImage()) return;
    const QPoint at = track.logoCanvasPoint();
    QImage logo = track.logoImage();
    gdi::DeviceContext dst(&composite), src(&logo);
    gdi::bitBlt(dst, at.x(), at.y(), logo.width(), logo.height(), &src, 0, 0, gdi::SRCCOPY);
}

} // namespace zp
