#pragma once
// Regions: sets of pixels, held in QRegion, built from rectangles, ellipses, rounded rectangles and
// polygons, combined, moved, filled and framed.
//
// Which pixels a figure holds: a pixel belongs to a figure when its centre (x + 0.5, y + 0.5) lies
// inside the figure or on its edge. Rectangles, ellipses and rounded rectangles are given by their
// bounding box with right and bottom exclusive (the box (0, 0, 10, 5) holds at most the pixels
// 0..9 x 0..4); a box with left > right or top > bottom is normalised first. An ellipse is the
// one inscribed in its box; a rounded rectangle has corners rounded by an ellipse of the given
// width and height (at most the box's width and height).
//
// Coordinates are taken in 64 bits, but a region only ever holds the pixels of its window: the
// rectangle given as clip, or the default window of +-kRegionLimit. Building a figure costs time in
// proportion to the rows of the window it covers, whatever its coordinates, so a figure from
// unchecked values is always cheap; the pixels outside the window are simply not in the region.
//
// Regions are in logical coordinates: fillRgn and frameRgn paint them through the context's
// viewport origin.
#include "platform/gdi/dc.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <cstddef>
#include <cstdint>

namespace zp::gdi {

// Polygon fill modes.
constexpr int ALTERNATE =
    1;                     // a pixel is inside when a ray from it crosses the outline an odd number of times
constexpr int WINDING = 2; // inside when the outline winds around it a non-zero number of times

// combineRgn modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Region types, as combineRgn and offsetRgn report them.
constexpr int REGION_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// The default window of every region: -kRegionLimit .. kRegionLimit - 1 in both directions.
constexpr int64_t kRegionLimit = int64_t(1) << 15;
QRect defaultRegionWindow();

QRegion createRectRgn(int64_t left, int64_t top, int64_t right, int64_t bottom,
                      const QRect& clip = defaultRegionWindow());
QRegion createEllipticRgn(int64_t left, int64_t top, int64_t right, int64_t bottom,
                          const QRect& clip = defaultRegionWindow());
// Corner ellipse of width x height (their magnitudes; a zero size gives plain corners).
QRegion createRoundRectRgn(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t width,
                           int64_t height, const QRect& clip = defaultRegionWindow());
// The polygon of n points (closed from the last point back to the first) in the fill mode; fewer
// than three points hold no pixel.
QRegion createPolygonRgn(const QPoint* points, size_t n, int fillMode,
                         const QRect& clip = defaultRegionWindow());

// The region type of a region.
int regionType(const QRegion& region);
// dest = a mode b (RGN_COPY: dest = a). Returns the type of dest, or REGION_ERROR for an unknown
// mode (dest unchanged).
int combineRgn(QRegion& dest, const QRegion& a, const QRegion& b, int mode);
// Moves the region; a region that would leave the 32-bit coordinate range becomes empty.
int offsetRgn(QRegion& region, int64_t dx, int64_t dy);

// Paints the region's pixels with the brush (a null brush paints nothing). False when the context
// has no bitmap the drawing layer paints on.
bool fillRgn(DeviceContext& dc, const QRegion& region, const Brush& brush);
// Paints a frame along the inside of the region's outline: every pixel of the region with a pixel
// outside the region at most width pixels to its left or right, or at most height pixels above or
// below it. A width or height below 1 paints nothing.
bool frameRgn(DeviceContext& dc, const QRegion& region, const Brush& brush, int64_t width, int64_t height);
// The pixels frameRgn paints.
QRegion frameRegion(const QRegion& region, int64_t width, int64_t height);

} // namespace zp::gdi
