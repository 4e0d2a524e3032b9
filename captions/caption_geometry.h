#pragma once
// Geometry of the captions in movie coordinates: points, sizes and rectangles, the shapes that the
// rendered kinds are made of, the depth faces, and the tests and regions built from them.
//
// Coordinates come from the movie unchecked, so every sum or product here is formed in 64 bits or
// in floating point and saturated to the 32-bit range (never wrapped, never undefined), and no
// region or loop is ever built over more than the coordinate window of ±kCoordinateLimit, which
// holds every pixel that a screen, a frame or a caption bitmap can have.
#include "platform/gdi/color.h"
#include "platform/geometry.h"

#include <QRegion>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp {

using gdi::ColorRef;

constexpr int64_t kCoordinateLimit = int64_t(1) << 15;

int32_t saturate32(int64_t v);
// Truncates toward zero and saturates; NaN gives 0.
int32_t truncToInt32(double v);
inline PointL pointAt(int64_t x, int64_t y) {
    return {saturate32(x), saturate32(y)};
}
inline RectL rectAt(int64_t l, int64_t t, int64_t r, int64_t b) {
    return {saturate32(l), saturate32(t), saturate32(r), saturate32(b)};
}
inline PointL offsetPoint(PointL p, int64_t dx, int64_t dy) {
    return pointAt(int64_t(p.x) + dx, int64_t(p.y) + dy);
}

// Left not above right and top not above bottom.
RectL normalizedRect(const RectL& r);
// Each side moved outward by (dx, dy); negative values shrink.
RectL inflatedRect(const RectL& r, int64_t dx, int64_t dy);
RectL offsetRect(const RectL& r, int64_t dx, int64_t dy);
// Empty: no pixel, i.e. right <= left or bottom <= top.
inline bool isRectEmpty(const RectL& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
// Whether the rectangles, as they are, share at least one pixel.
bool rectsIntersect(const RectL& a, const RectL& b);
// Left and top inclusive, right and bottom exclusive.
inline bool rectContains(const RectL& r, int64_t x, int64_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
// ((left + right) / 2, (top + bottom) / 2), integer halves.
PointL rectCentre(const RectL& r);

// Pixels belong to a figure when their centre (x + 0.5, y + 0.5) lies inside it (on the edge
// counts as inside).
bool polygonContainsPixel(const PointL* points, size_t n, int64_t x, int64_t y, bool winding);
// Whether a convex polygon holds a pixel of the rectangle (the pixel centres of the rectangle
// against the closed polygon).
bool convexPolygonTouchesRect(const PointL* points, size_t n, const RectL& r);
// Whether r holds a pixel of outer that is not in inner; both figures are rectangles, or the
// ellipses inscribed in them. inner may be empty.
bool bandTouchesRect(const RectL& outer, const RectL& inner, bool ellipses, const RectL& r);
// The region of a convex polygon's pixels, within the coordinate window; built row by row, so
// its cost grows with its height only.
QRegion convexPolygonRegion(const PointL* points, size_t n);

// The mapping of a zoomed view: the whole movie area stretched into a destination rectangle D,
// sx = width of D / W and sy = height of D / H with W and H the movie area's sides (at least 1).
struct ZoomScale {
    double sx = 1, sy = 1;
};
ZoomScale zoomScale(const RectL& destination, const RectL& movie);
// The pen of an outline drawn in a zoomed view: 1 pixel up to a line width of 6, else 2.
inline int32_t zoomedPenWidth(int32_t lineWidth) {
    return lineWidth <= 6 ? 1 : 2;
}

// One figure of a caption's outline, as the region calls take it: right and bottom exclusive.
struct CaptionOutline {
    enum Kind { Rectangle, RoundRect, Ellipse };
    Kind kind = Rectangle;
    RectL rect;
    SizeL corner; // the corner ellipse of a rounded rectangle
    bool operator==(const CaptionOutline&) const = default;
};

// The shape S0 of a rendered caption: filled with m_fillColor and framed with m_lineColor. Pointer kinds
// unite the outline with a triangle (alternate fill), given here as it is made into the region.
struct CaptionShape {
    CaptionOutline outline;
    bool hasPointer = false;
    std::array<PointL, 3> pointer{}; // tip, first base corner, second base corner
};

// A piece of the depth effect: a four-point polygon filled with a solid colour, no outline.
struct DepthPiece {
    std::array<PointL, 4> points{};
    ColorRef color = 0;
};

// What a drawDepth paints, in painting order, and the polygon that becomes m_depthRegion (winding
// fill). hasRegion is false when nothing is painted and m_depthRegion keeps its value.
struct DepthGeometry {
    std::vector<DepthPiece> pieces;
    bool hasRegion = false;
    std::array<PointL, 4> region{};
};

// The depth vector as the depth faces use it: kept in the quadrant of the corner (0 top-right,
// 1 bottom-right, 2 bottom-left, 3 top-left), a component on the wrong side becoming +1 or -1 (the
// rectangular and rounded depth; zero counts as the wrong side) or 0 (zeroAllowed: the elliptic
// depth). A corner outside 0..3 leaves the vector as it is.
PointL depthVectorFor(int32_t corner, int32_t dx, int32_t dy, bool zeroAllowed);

// The shading of the depth faces: each of red, green and blue x moves toward white when
// c <= reference (x + (reference - c) * (255 - x) / reference) and toward black otherwise
// (x + (reference - c) * (x / reference), the quotient an integer one); clamped to 0..255 and
// truncated. A reference below 1 leaves the colour as it is (callers paint nothing then).
ColorRef shadeColor(double c, int32_t reference, ColorRef color);

} // namespace zp
