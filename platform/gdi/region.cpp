/*
 * Creates, combines, moves and paints regions in logical coordinates. The creating functions
 * normalise their box, limit the clip to kCoordinateRange and leave the scan conversion to the
 * raster functions. Painting goes through fillRgn, which shifts each rectangle by the viewport
 * origin and fills it on the context's bitmap; a frame is first cut out as a region of its own and
 * then filled the same way.
 */
#include "platform/gdi/region.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/raster.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace zp::gdi {

namespace {

using raster::Box;

// Regions never hold coordinates beyond this, so that moving them by a region's extent stays
// inside int.
constexpr int64_t kCoordinateRange = int64_t(1) << 29;

Box clipBox(const QRect& clip) {
    Box b = Box::of(clip);
    return b.intersected({-kCoordinateRange, -kCoordinateRange, kCoordinateRange, kCoordinateRange});
}

// Pixels p of the region with [p - reach, p + reach] along one axis inside the region.
QRegion eroded(const QRegion& region, int64_t reach, bool horizontal) {
    const QRect bounds = region.boundingRect();
    const int64_t extent = horizontal ? bounds.width() : bounds.height();
    // A segment of 2 * reach + 1 pixels cannot fit when reach is at least the extent, so nothing
    // survives.
    if (reach >= extent) return QRegion();
    QRegion a = region;
    // Doubling: a holds the pixels whose segment of half-length c lies inside; joining it with its
    // copies moved by up to 2c + 1 either way gives half-length c + m.
    int64_t c = 0;
    while (c < reach && !a.isEmpty()) {
        // A step beyond 2c + 1 would leave untested pixels between the moved segments. For a reach
        // of 4 the steps are 1 and then 3, so two rounds suffice.
        const int m = int(std::min(2 * c + 1, reach - c));
        const QRegion plus = horizontal ? a.translated(m, 0) : a.translated(0, m);
        const QRegion minus = horizontal ? a.translated(-m, 0) : a.translated(0, -m);
        a = a.intersected(plus).intersected(minus);
        c += m;
    }
    return a;
}

} // namespace

QRect defaultRegionWindow() {
    return QRect(int(-kRegionLimit), int(-kRegionLimit), int(2 * kRegionLimit), int(2 * kRegionLimit));
}

QRegion createRectRgn(int64_t left, int64_t top, int64_t right, int64_t bottom, const QRect& clip) {
    return raster::rectRegion(Box::normalized(left, top, right, bottom), clipBox(clip));
}

QRegion createEllipticRgn(int64_t left, int64_t top, int64_t right, int64_t bottom, const QRect& clip) {
    return raster::ellipseRegion(Box::normalized(left, top, right, bottom), clipBox(clip));
}

QRegion createRoundRectRgn(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t width,
                           int64_t height, const QRect& clip) {
    return raster::roundRectRegion(Box::normalized(left, top, right, bottom), width, height, clipBox(clip));
}

QRegion createPolygonRgn(const QPoint* points, size_t n, int fillMode, const QRect& clip) {
    std::vector<raster::Point2> pts(n);
    for (size_t i = 0; i < n; ++i)
        pts[i] = {points[i].x(), points[i].y()};
    return raster::polygonRegion(pts.data(), n, fillMode == WINDING, clipBox(clip));
}

int regionType(const QRegion& region) {
    if (region.isEmpty()) return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int combineRgn(QRegion& dest, const QRegion& a, const QRegion& b, int mode) {
    switch (mode) {
    case RGN_AND: dest = a.intersected(b); break;
    case RGN_OR: dest = a.united(b); break;
    case RGN_XOR: dest = a.xored(b); break;
    case RGN_DIFF: dest = a.subtracted(b); break;
    case RGN_COPY: dest = a; break;
    // An unknown mode leaves dest as it was.
    default: return REGION_ERROR;
    }
    return regionType(dest);
}

int offsetRgn(QRegion& region, int64_t dx, int64_t dy) {
    if (region.isEmpty()) return NULLREGION;
    const QRect b = region.boundingRect();
    const int64_t left = int64_t(b.x()) + dx, top = int64_t(b.y()) + dy;
    const int64_t right = left + b.width(), bottom = top + b.height();
    // The moved bounds are checked in 64 bits before dx and dy are narrowed to int. A move out of
    // range empties the region instead of shifting it.
    if (left < -kCoordinateRange || top < -kCoordinateRange || right > kCoordinateRange ||
        bottom > kCoordinateRange) {
        region = QRegion();
        return NULLREGION;
    }
    region.translate(int(dx), int(dy));
    return regionType(region);
}

bool fillRgn(DeviceContext& dc, const QRegion& region, const Brush& brush) {
    QImage* image = dc.bitmap();
    if (!image || image->isNull() || !(isMonochrome(*image) || isColorBitmap(*image))) return false;
    // Having nothing to paint counts as success, but only after the bitmap's format has been
    // accepted.
    if (brush.style == BS_NULL || region.isEmpty()) return true;
    // Each rectangle in device coordinates, clipped to the bitmap before it is filled.
    DeviceContext device(image);
    const int64_t ox = dc.viewportOrigin().x(), oy = dc.viewportOrigin().y();
    const Box bitmap{0, 0, image->width(), image->height()};
    for (const QRect& r : region) {
        // With an origin of 10, a rectangle at x = -15 and 20 wide covers -5 to 15 on the bitmap
        // and is cut to 0 to 15.
        Box d =
            Box{r.x() + ox, r.y() + oy, r.x() + ox + r.width(), r.y() + oy + r.height()}.intersected(bitmap);
        if (d.empty()) continue;
        fillRect(device, QRect(int(d.left), int(d.top), int(d.right - d.left), int(d.bottom - d.top)), brush);
    }
    return true;
}

QRegion frameRegion(const QRegion& region, int64_t width, int64_t height) {
    if (width < 1 || height < 1 || region.isEmpty()) return QRegion();
    // The doubling in eroded moves copies by less than the region's extent, so this limit keeps
    // their coordinates inside int.
    const QRegion within = region.intersected(QRect(int(-kCoordinateRange), int(-kCoordinateRange),
                                                    int(2 * kCoordinateRange), int(2 * kCoordinateRange)));
    // A pixel is inside only if it passes both tests. For a 10 by 10 square with width 2 and
    // height 1, columns 2 to 7 and rows 1 to 8 are removed, leaving sides of 2 pixels and a top
    // and bottom of 1. A region too thin to have an inside is all frame.
    const QRegion inside = eroded(within, width, true).intersected(eroded(within, height, false));
    return within.subtracted(inside);
}

bool frameRgn(DeviceContext& dc, const QRegion& region, const Brush& brush, int64_t width, int64_t height) {
    return fillRgn(dc, frameRegion(region, width, height), brush);
}

} // namespace zp::gdi
