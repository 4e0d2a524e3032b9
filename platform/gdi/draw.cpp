/*
 * Turns rectangles, ellipses, polygons and lines into regions of device pixels and paints them in
 * solid colours on the selected bitmap. The drawing calls first check that the bitmap is
 * paintable, then shift logical coordinates by the viewport origin, have the raster functions
 * build regions clipped to the bitmap, and hand these to paintDevice. Pen, brush, origin and
 * bitmap all come from the context; nothing is kept between calls.
 */
#include "platform/gdi/draw.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/raster.h"

#include <algorithm>
#include <vector>

namespace zp::gdi {

namespace {

using raster::Box;
using raster::Point2;

// Coordinates are kept far inside int64_t before the origin is added.
constexpr int64_t kFar = int64_t(1) << 40;

bool paintable(const QImage* image) {
    return image && !image->isNull() && (isMonochrome(*image) || isColorBitmap(*image));
}

Box bitmapBox(const DeviceContext& dc) {
    return {0, 0, dc.bitmap()->width(), dc.bitmap()->height()};
}

Point2 toDevice(const DeviceContext& dc, int64_t x, int64_t y) {
    return {std::clamp(x, -kFar, kFar) + dc.viewportOrigin().x(),
            std::clamp(y, -kFar, kFar) + dc.viewportOrigin().y()};
}

Box deviceBox(const DeviceContext& dc, int64_t l, int64_t t, int64_t r, int64_t b) {
    const Point2 a = toDevice(dc, l, t), c = toDevice(dc, r, b);
    return Box::normalized(a.x, a.y, c.x, c.y);
}

// Paints a region of device pixels.
void paintDevice(const DeviceContext& dc, const QRegion& region, ColorRef color) {
    // fillRgn shifts a region by its context's viewport origin, and this region already includes
    // dc's, so painting through dc would apply the origin twice.
    DeviceContext device(dc.bitmap());
    fillRgn(device, region, Brush::solid(color));
}

int64_t penWidth(const Pen& pen) {
    return pen.width <= 0 ? 1 : pen.width;
}

// A large by makes the edges cross: 0..4 shrunk by 3 gives 3..1, which empty() reports as true.
Box shrunk(const Box& b, int64_t by) {
    return {b.left + by, b.top + by, b.right - by, b.bottom - by};
}

// The box that an outline of the pen is drawn inside.
Box outlineBox(Box b, const Pen& pen) {
    const int64_t w = penWidth(pen);
    // Width 4 on a box spanning 10..20 gives 8..21; the bands then cover pixels 8..11 and 17..20,
    // around the edge pixels 10 and 19.
    if (pen.style != PS_INSIDEFRAME && w > 1) {
        b.left -= w / 2;
        b.top -= w / 2;
        b.right += (w - 1) / 2;
        b.bottom += (w - 1) / 2;
    }
    return b;
}

QRegion lineRegion(Point2 from, Point2 to, const Pen& pen, const Box& clip) {
    const int64_t w = penWidth(pen);
    if (w <= 1) return raster::thinLineRegion(from, to, clip);
    // The radius is halved as a double, so width 3 keeps its 1.5 instead of dropping to 1.
    return raster::capsuleRegion(from, to, double(w) / 2, clip);
}

// A figure with an outline band: the brush fills the inside, the pen the band.
template <class Figure> bool drawFigure(DeviceContext& dc, Box box, Figure figure) {
    if (!paintable(dc.bitmap())) return false;
    const Box clip = bitmapBox(dc);
    const Pen& pen = dc.pen();
    const Brush& brush = dc.brush();
    if (pen.style == PS_NULL) {
        box.right -= 1;
        box.bottom -= 1;
        if (brush.style != BS_NULL) paintDevice(dc, figure(box, clip), brush.color);
        return true;
    }
    const Box outer = outlineBox(box, pen);
    const Box inner = shrunk(outer, penWidth(pen));
    // When the band is at least as thick as the box allows, nothing is left inside and the pen
    // colours the whole figure.
    const QRegion inside = inner.empty() ? QRegion() : figure(inner, clip);
    if (brush.style != BS_NULL) paintDevice(dc, inside, brush.color);
    // Taking the inside out keeps the pen off the brushed pixels, and with a null brush leaves the
    // bitmap's own pixels showing there.
    paintDevice(dc, figure(outer, clip).subtracted(inside), pen.color);
    return true;
}

} // namespace

bool rectangle(DeviceContext& dc, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (!paintable(dc.bitmap())) return false;
    return drawFigure(dc, deviceBox(dc, left, top, right, bottom),
                      [](const Box& b, const Box& clip) { return raster::rectRegion(b, clip); });
}

bool ellipse(DeviceContext& dc, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (!paintable(dc.bitmap())) return false;
    return drawFigure(dc, deviceBox(dc, left, top, right, bottom),
                      [](const Box& b, const Box& clip) { return raster::ellipseRegion(b, clip); });
}

bool polygon(DeviceContext& dc, const QPoint* points, size_t n, int fillMode) {
    if (!paintable(dc.bitmap())) return false;
    const Box clip = bitmapBox(dc);
    std::vector<Point2> pts(n);
    for (size_t i = 0; i < n; ++i)
        pts[i] = toDevice(dc, points[i].x(), points[i].y());
    if (dc.brush().style != BS_NULL)
        paintDevice(dc, raster::polygonRegion(pts.data(), n, fillMode == WINDING, clip), dc.brush().color);
    // The outline goes over the fill, so shared pixels end in the pen's colour. The modulo closes
    // the figure, and a thin edge's omitted last pixel is supplied as the start of the next edge.
    if (dc.pen().style != PS_NULL && n >= 2) {
        QRegion outline;
        for (size_t i = 0; i < n; ++i)
            outline |= lineRegion(pts[i], pts[(i + 1) % n], dc.pen(), clip);
        paintDevice(dc, outline, dc.pen().color);
    }
    return true;
}

bool drawLine(DeviceContext& dc, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (!paintable(dc.bitmap())) return false;
    if (dc.pen().style == PS_NULL) return true;
    paintDevice(dc, lineRegion(toDevice(dc, x0, y0), toDevice(dc, x1, y1), dc.pen(), bitmapBox(dc)),
                dc.pen().color);
    return true;
}

QRect logicalBounds(const DeviceContext& dc) {
    if (!dc.bitmap() || dc.bitmap()->isNull()) return QRect();
    // Device pixel 0 has the logical coordinate minus the origin: with origin x 10, a bitmap 100
    // wide spans -10..90. Widening before the negation keeps the smallest int from overflowing.
    const int64_t l = -int64_t(dc.viewportOrigin().x()), t = -int64_t(dc.viewportOrigin().y());
    const Box b = Box{l, t, l + dc.bitmap()->width(), t + dc.bitmap()->height()}.intersected(
        Box::of(defaultRegionWindow()));
    if (b.empty()) return QRect();
    return QRect(int(b.left), int(b.top), int(b.right - b.left), int(b.bottom - b.top));
}

} // namespace zp::gdi
