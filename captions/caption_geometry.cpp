/*
 * Does the arithmetic behind the placement, pixel tests, regions and shading of captions.
 * Rectangles and points that are moved or resized are computed in 64 bits and pass through
 * saturate32 by way of rectAt and pointAt. The polygon tests double all coordinates, so that pixel
 * centres become odd integers and vertices even ones, and are exact. The row-based code,
 * bandTouchesRect and convexPolygonRegion, instead finds for each row the span of pixels whose
 * centres are covered. No state is kept between calls.
 */
#include "captions/caption_geometry.h"

#include <QList>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zp {

namespace {

__extension__ typedef __int128 Wide;

constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

// The sign of the cross product (b - a) x (p - a).
int crossSign(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
    // Doubled 32-bit coordinates differ by up to about 2^33, so one product can reach 2^66, too
    // much for 64 bits.
    Wide v = Wide(bx - ax) * Wide(py - ay) - Wide(by - ay) * Wide(px - ax);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The row of pixel centres [first, last] that a figure covers in row y; false when none.
bool figureRow(const RectL& f, bool ellipse, int64_t y, int64_t& first, int64_t& last) {
    // Past this test the height is at least 1, so the division by b below is never by zero.
    if (isRectEmpty(f) || y < f.top || y >= f.bottom) return false;
    if (!ellipse) {
        first = f.left;
        last = int64_t(f.right) - 1;
        return true;
    }
    // For an ellipse in 0..4 by 0..4, row 0 has v = (0.5 - 2) / 2 = -0.75 and half = 2 *
    // sqrt(0.4375), about 1.32. The span 0.68 to 3.32 holds the centres 1.5 and 2.5, so first = 1
    // and last = 2.
    double a = (double(f.right) - f.left) / 2, b = (double(f.bottom) - f.top) / 2;
    double cx = (double(f.right) + f.left) / 2, cy = (double(f.bottom) + f.top) / 2;
    double v = (double(y) + 0.5 - cy) / b;
    double s = 1 - v * v;
    if (s < 0) return false;
    double half = a * std::sqrt(s);
    first = int64_t(std::ceil(cx - half - 0.5));
    last = int64_t(std::floor(cx + half - 0.5));
    return first <= last;
}

} // namespace

int32_t saturate32(int64_t v) {
    return int32_t(std::clamp(v, kMin32, kMax32));
}

int32_t truncToInt32(double v) {
    // Must come first: NaN fails both comparisons below, and converting it to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    if (v <= double(kMin32)) return int32_t(kMin32);
    if (v >= double(kMax32)) return int32_t(kMax32);
    return int32_t(v);
}

RectL normalizedRect(const RectL& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

RectL inflatedRect(const RectL& r, int64_t dx, int64_t dy) {
    return rectAt(int64_t(r.left) - dx, int64_t(r.top) - dy, int64_t(r.right) + dx, int64_t(r.bottom) + dy);
}

RectL offsetRect(const RectL& r, int64_t dx, int64_t dy) {
    return rectAt(int64_t(r.left) + dx, int64_t(r.top) + dy, int64_t(r.right) + dx, int64_t(r.bottom) + dy);
}

bool rectsIntersect(const RectL& a, const RectL& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

PointL rectCentre(const RectL& r) {
    // The division truncates toward zero: sides -3 and 0 give -1, sides 0 and 3 give 1.
    return pointAt((int64_t(r.left) + r.right) / 2, (int64_t(r.top) + r.bottom) / 2);
}

bool polygonContainsPixel(const PointL* pts, size_t n, int64_t x, int64_t y, bool winding) {
    if (n < 3) return false;
    // Doubled coordinates keep the pixel centre on the integer grid.
    const int64_t px = 2 * x + 1, py = 2 * y + 1;
    // wn adds 1 for an edge crossing the ray with y rising and takes 1 off for one with y falling,
    // while crossings counts both. Where a polygon winds twice around the centre, wn = 2 means
    // inside, but crossings = 2 means outside under the alternate rule.
    int wn = 0, crossings = 0;
    for (size_t i = 0; i < n; ++i) {
        int64_t ax = 2 * int64_t(pts[i].x), ay = 2 * int64_t(pts[i].y);
        int64_t bx = 2 * int64_t(pts[(i + 1) % n].x), by = 2 * int64_t(pts[(i + 1) % n].y);
        int side = crossSign(ax, ay, bx, by, px, py);
        // On an edge: inside.
        if (side == 0 && px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) &&
            py <= std::max(ay, by))
            return true;
        // Edges that cross the ray from the pixel centre toward +x.
        if (ay <= py) {
            // py is odd and the ends of the edges are even, so no vertex lies on the ray and no
            // crossing is counted twice.
            if (by > py && side > 0) {
                ++wn;
                ++crossings;
            }
        } else if (by <= py && side < 0) {
            --wn;
            ++crossings;
        }
    }
    return winding ? wn != 0 : (crossings % 2) == 1;
}

bool convexPolygonTouchesRect(const PointL* pts, size_t n, const RectL& r) {
    if (n == 0 || isRectEmpty(r)) return false;
    // The box of the rectangle's pixel centres, in doubled coordinates.
    const int64_t bx0 = 2 * int64_t(r.left) + 1, bx1 = 2 * int64_t(r.right) - 1;
    const int64_t by0 = 2 * int64_t(r.top) + 1, by1 = 2 * int64_t(r.bottom) - 1;
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (size_t i = 0; i < n; ++i) {
        minX = std::min<int64_t>(minX, 2 * int64_t(pts[i].x));
        maxX = std::max<int64_t>(maxX, 2 * int64_t(pts[i].x));
        minY = std::min<int64_t>(minY, 2 * int64_t(pts[i].y));
        maxY = std::max<int64_t>(maxY, 2 * int64_t(pts[i].y));
    }
    // Comparing the bounding boxes covers the two axes of the rectangle; the loop below tries only
    // those of the polygon.
    if (maxX < bx0 || minX > bx1 || maxY < by0 || minY > by1) return false;
    // Separating axes: the normals of the polygon's edges.
    const int64_t corners[4][2] = {{bx0, by0}, {bx1, by0}, {bx1, by1}, {bx0, by1}};
    for (size_t i = 0; i < n; ++i) {
        int64_t ax = 2 * int64_t(pts[i].x), ay = 2 * int64_t(pts[i].y);
        int64_t ex = 2 * int64_t(pts[(i + 1) % n].x) - ax, ey = 2 * int64_t(pts[(i + 1) % n].y) - ay;
        // A repeated point gives an edge without a direction, which can separate nothing.
        if (ex == 0 && ey == 0) continue;
        // Projections onto the normal (-ey, ex).
        Wide polyMin = 0, polyMax = 0;
        for (size_t j = 0; j < n; ++j) {
            Wide v =
                Wide(-ey) * Wide(2 * int64_t(pts[j].x) - ax) + Wide(ex) * Wide(2 * int64_t(pts[j].y) - ay);
            if (j == 0 || v < polyMin) polyMin = v;
            if (j == 0 || v > polyMax) polyMax = v;
        }
        Wide boxMin = 0, boxMax = 0;
        for (int k = 0; k < 4; ++k) {
            Wide v = Wide(-ey) * Wide(corners[k][0] - ax) + Wide(ex) * Wide(corners[k][1] - ay);
            if (k == 0 || v < boxMin) boxMin = v;
            if (k == 0 || v > boxMax) boxMax = v;
        }
        // One axis with a gap proves that there is no contact. Equal ends are no gap, because the
        // polygon's edge counts as inside. Finding no gap proves contact only for a convex
        // polygon.
        if (boxMax < polyMin || boxMin > polyMax) return false;
    }
    return true;
}

bool bandTouchesRect(const RectL& outerIn, const RectL& innerIn, bool ellipses, const RectL& rIn) {
    RectL outer = normalizedRect(outerIn), r = normalizedRect(rIn);
    // inner stays as given: if it is inverted, figureRow finds no row of it and all of outer
    // counts as band.
    const RectL& inner = innerIn;
    // The window limits the loop to 65536 rows, however large the rectangles are.
    int64_t top = std::max({int64_t(outer.top), int64_t(r.top), -kCoordinateLimit});
    int64_t bottom = std::min({int64_t(outer.bottom), int64_t(r.bottom), kCoordinateLimit});
    int64_t left = std::max(int64_t(outer.left), int64_t(r.left));
    int64_t right = std::min(int64_t(outer.right), int64_t(r.right)) - 1;
    if (left > right) return false;
    for (int64_t y = top; y < bottom; ++y) {
        int64_t o0, o1;
        if (!figureRow(outer, ellipses, y, o0, o1)) continue;
        o0 = std::max(o0, left);
        o1 = std::min(o1, right);
        if (o0 > o1) continue;
        int64_t i0, i1;
        // A row without inner pixels is all band. Otherwise, with an inner span of 2..7, a clipped
        // outer span of 3..4 holds no band pixel, while 1..4 holds one at 1.
        if (!figureRow(inner, ellipses, y, i0, i1)) return true;
        // Pixels of [o0, o1] outside [i0, i1].
        if (o0 < i0 || o1 > i1) return true;
    }
    return false;
}

QRegion convexPolygonRegion(const PointL* pts, size_t n) {
    if (n < 3) return QRegion();
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (size_t i = 0; i < n; ++i) {
        top = std::min<int64_t>(top, pts[i].y);
        bottom = std::max<int64_t>(bottom, pts[i].y);
    }
    top = std::max(top, -kCoordinateLimit);
    bottom = std::min(bottom, kCoordinateLimit);
    // One span of pixel centres per row, rows of equal spans joined: already in the banded order
    // that a region keeps, so it is built in one pass.
    QList<QRect> rects;
    auto flush = [&](int64_t y0, int64_t y1, int64_t x0, int64_t x1) {
        if (y1 > y0 && x1 > x0) rects.append(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)));
    };
    int64_t runTop = top, runLeft = 0, runRight = 0;
    for (int64_t y = top; y < bottom; ++y) {
        const double yc = double(y) + 0.5;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (size_t i = 0; i < n; ++i) {
            const PointL a = pts[i], b = pts[(i + 1) % n];
            // Only edges with the row's centre line between their ends go on. Horizontal edges
            // drop out here, which keeps the divisor below from being zero. As the polygon is
            // convex, the lowest and highest crossing bound a single span.
            if ((yc < a.y) == (yc < b.y)) continue;
            const double x = a.x + (yc - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        int64_t left = 0, right = 0;
        if (lo <= hi) {
            // Crossings at 1.2 and 4.7 give left = 1 and right = 5, the pixels 1 to 4 with centres
            // 1.5 to 4.5.
            left = std::max<int64_t>(int64_t(std::ceil(std::max(lo, double(-kCoordinateLimit)) - 0.5)),
                                     -kCoordinateLimit);
            right = std::min<int64_t>(int64_t(std::floor(std::min(hi, double(kCoordinateLimit)) - 0.5)) + 1,
                                      kCoordinateLimit);
            // Happens when the span lies outside the window; as 0, 0 the row joins a run of other
            // empty rows.
            if (right < left) left = right = 0;
        }
        if (left != runLeft || right != runRight) {
            flush(runTop, y, runLeft, runRight);
            runTop = y;
            runLeft = left;
            runRight = right;
        }
    }
    // A run is written out when a row differs from it, so the last one is still pending here.
    flush(runTop, bottom, runLeft, runRight);
    QRegion region;
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}

ZoomScale zoomScale(const RectL& d, const RectL& movie) {
    double w = std::max<double>(1, double(movie.width())), h = std::max<double>(1, double(movie.height()));
    return {double(d.width()) / w, double(d.height()) / h};
}

PointL depthVectorFor(int32_t corner, int32_t dx, int32_t dy, bool zeroAllowed) {
    if (corner < 0 || corner > 3) return {dx, dy};
    const bool right = corner == 0 || corner == 1, down = corner == 1 || corner == 2;
    // For corner 0, top-right, the vector (-5, 3) is wrong in both components and becomes (1, -1),
    // or (0, 0) with zeroAllowed.
    const int32_t least = zeroAllowed ? 0 : 1;
    if (right)
        dx = dx >= least ? dx : least;
    else
        dx = dx <= -least ? dx : -least;
    if (down)
        dy = dy >= least ? dy : least;
    else
        dy = dy <= -least ? dy : -least;
    return {dx, dy};
}

ColorRef shadeColor(double c, int32_t reference, ColorRef color) {
    if (reference < 1 || std::isnan(c)) return color;
    const double k = reference;
    ColorRef out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int x = int((color >> shift) & 0xFF);
        // With x = 100 and reference 10, c = 5 gives 100 + 5 * 155 / 10 = 177.5, stored as 177,
        // and c = 15 gives 100 - 5 * 10 = 50. A channel below the reference has the quotient 0, so
        // it does not darken.
        double v;
        if (c <= k)
            v = x + (k - c) * (255 - x) / k;
        else
            v = x + (k - c) * double(x / reference);
        v = std::clamp(v, 0.0, 255.0);
        out |= ColorRef(int(v)) << shift;
    }
    return out;
}

} // namespace zp
