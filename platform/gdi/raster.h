#pragma once
// The scan conversion shared by the regions and the shape drawing of the drawing layer: figures
// turned into rows of pixel spans, and rows into a QRegion, always within a clip box, so that the
// cost follows the rows of the clip box that a figure covers. Not used outside platform/gdi.
//
// The rule of every figure: a pixel belongs to it when its centre (x + 0.5, y + 0.5) lies inside
// the figure or on its edge. Boxes are right- and bottom-exclusive and normalised.
#include <QList>
#include <QRect>
#include <QRegion>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zp::gdi::raster {

// A rectangle of pixels, right and bottom exclusive.
struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    static Box of(const QRect& r) {
        return {r.x(), r.y(), int64_t(r.x()) + r.width(), int64_t(r.y()) + r.height()};
    }
    static Box normalized(int64_t l, int64_t t, int64_t r, int64_t b) {
        return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    }
    Box intersected(const Box& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    }
};

struct Point2 {
    int64_t x = 0, y = 0;
};

using Span = std::pair<int64_t, int64_t>; // pixels [first, second) of a row

// Collects rows of spans in increasing row order (rows of equal spans are joined into one band)
// and makes the region of them. Spans are clipped to the clip box's columns, sorted and merged.
class RowRegion {
public:
    explicit RowRegion(const Box& clip) : m_clip(clip) {}
    void addRow(int64_t y, std::vector<Span>& spans);
    QRegion finish();

private:
    void flush();

    Box m_clip;
    QList<QRect> m_rects;
    std::vector<Span> m_band;
    int64_t m_bandTop = 0, m_bandBottom = 0;
};

// The first and last-plus-one pixel whose centre lies in [lo, hi].
Span pixelSpan(double lo, double hi);

QRegion rectRegion(const Box& box, const Box& clip);
QRegion ellipseRegion(const Box& box, const Box& clip);
QRegion roundRectRegion(const Box& box, int64_t cornerWidth, int64_t cornerHeight, const Box& clip);
// winding: the non-zero rule, else the alternate (even-odd) rule.
QRegion polygonRegion(const Point2* points, size_t n, bool winding, const Box& clip);
// The pixels within radius of the segment (a line of a wide pen, with round ends).
QRegion capsuleRegion(Point2 from, Point2 to, double radius, const Box& clip);
// A one-pixel line from `from` toward `to`, the end point itself excluded.
QRegion thinLineRegion(Point2 from, Point2 to, const Box& clip);

} // namespace zp::gdi::raster
