/*
 * Turns caption geometry into the rectangles, clips and regions that the drawing calls take. A
 * rectangle is brought into a bounded range before it becomes a QRect, so the conversions to int
 * cannot overflow. Regions take two steps: windowClip gives the clip, then outlineRegion or
 * shapeRegion builds within the clip it is handed, and an empty clip gives an empty region.
 */
#include "captions/caption_drawing.h"

#include "platform/gdi/region.h"
#include "platform/gdi/text.h"

#include <algorithm>

namespace zp {

namespace {

constexpr int64_t kDrawingRange = int64_t(1) << 30;

} // namespace

int32_t DeviceTextMeasure::textHeight(const QByteArray& text, const RectL& rect, uint32_t format) const {
    QRect r = drawingRect(rect);
    return gdi::drawText(m_dc, textBytes(text), r, format | gdi::DT_CALCRECT);
}

QRect drawingRect(const RectL& r) {
    const int64_t left = std::clamp<int64_t>(r.left, -kDrawingRange, kDrawingRange);
    const int64_t top = std::clamp<int64_t>(r.top, -kDrawingRange, kDrawingRange);
    // The difference needs 64 bits: from -2^31 to 2^31 - 1 it is 2^32 - 1, which is then cut to
    // 2^30. It is taken from the unclamped sides, so moving the corner does not change the size.
    const int64_t w = std::clamp<int64_t>(int64_t(r.right) - r.left, -kDrawingRange, kDrawingRange);
    const int64_t h = std::clamp<int64_t>(int64_t(r.bottom) - r.top, -kDrawingRange, kDrawingRange);
    return QRect(int(left), int(top), int(w), int(h));
}

QRect windowClip(const RectL& rIn) {
    const RectL r = normalizedRect(rIn);
    const int64_t l = std::max<int64_t>(r.left, -kCoordinateLimit),
                  t = std::max<int64_t>(r.top, -kCoordinateLimit);
    const int64_t rr = std::min<int64_t>(r.right, kCoordinateLimit),
                  b = std::min<int64_t>(r.bottom, kCoordinateLimit);
    // Also catches a rectangle wholly outside the window: sides 40000 and 50000 give l = 40000 and
    // rr = 32768.
    if (rr <= l || b <= t) return QRect();
    return QRect(int(l), int(t), int(rr - l), int(b - t));
}

QRegion outlineRegion(const CaptionOutline& o, const QRect& clip) {
    if (clip.isEmpty()) return QRegion();
    const RectL& r = o.rect;
    switch (o.kind) {
    case CaptionOutline::Ellipse: return gdi::createEllipticRgn(r.left, r.top, r.right, r.bottom, clip);
    case CaptionOutline::RoundRect:
        return gdi::createRoundRectRgn(r.left, r.top, r.right, r.bottom, o.corner.cx, o.corner.cy, clip);
    case CaptionOutline::Rectangle: break;
    }
    return gdi::createRectRgn(r.left, r.top, r.right, r.bottom, clip);
}

QRegion shapeRegion(const CaptionShape& shape, const QRect& clip) {
    QRegion s = outlineRegion(shape.outline, clip);
    if (shape.hasPointer && !clip.isEmpty()) {
        const QPoint triangle[3] = {QPoint(shape.pointer[0].x, shape.pointer[0].y),
                                    QPoint(shape.pointer[1].x, shape.pointer[1].y),
                                    QPoint(shape.pointer[2].x, shape.pointer[2].y)};
        s |= gdi::createPolygonRgn(triangle, 3, gdi::ALTERNATE, clip);
    }
    return s;
}

} // namespace zp
