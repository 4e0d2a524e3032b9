/*
 * Turns geometric figures into pixel regions, one row at a time. The curved and polygonal figures
 * work out where each row's centre line enters and leaves the figure, turn those positions into
 * pixels with pixelSpan and hand the row to a RowRegion; thin lines step along their longer axis
 * instead and group the pixels by row afterwards. RowRegion clips and merges the spans and stacks
 * equal rows into bands, which needs rows in increasing order, and finish must follow the last row
 * because the open band is held back until then.
 */
#include "platform/gdi/raster.h"

#include <cmath>

namespace zp::gdi::raster {

namespace {

// Thin lines multiply a step number by a coordinate difference, and that product can exceed 64
// bits.
__extension__ typedef __int128 Wide;

// Far beyond every clip box, and still exact in a double and safe in an int64_t.
constexpr double kFar = double(int64_t(1) << 50);

double clampFar(double v) {
    // std::clamp would hand a NaN back unchanged, and converting one to an integer is undefined.
    if (std::isnan(v)) return 0;
    return std::clamp(v, -kFar, kFar);
}

// floor(a / b) for b > 0.
Wide floorDiv(Wide a, Wide b) {
    // Integer division truncates toward zero, so a negative inexact quotient is one too high: -3 /
    // 2 gives -1, corrected to -2.
    Wide q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

// The rows of the box that the clip box holds.
void rowRange(int64_t top, int64_t bottom, const Box& clip, int64_t& first, int64_t& end) {
    first = std::max(top, clip.top);
    end = std::min(bottom, clip.bottom);
}

} // namespace

Span pixelSpan(double lo, double hi) {
    lo = clampFar(lo);
    hi = clampFar(hi);
    // Centres on either edge count: lo 1.5 and hi 3.5 give ceil(1.0) = 1 and floor(3.0) + 1 = 4,
    // the pixels 1 to 3. With no centre between them, as for 1.6 and 2.4, both ends are 2 and the
    // span is empty.
    return {int64_t(std::ceil(lo - 0.5)), int64_t(std::floor(hi - 0.5)) + 1};
}

// Edits the caller's spans in place, so a caller has to refill them for every row. Rows must
// arrive with increasing y; a skipped row simply ends the current band.
void RowRegion::addRow(int64_t y, std::vector<Span>& spans) {
    for (Span& s : spans) {
        s.first = std::max(s.first, m_clip.left);
        s.second = std::min(s.second, m_clip.right);
    }
    std::erase_if(spans, [](const Span& s) { return s.second <= s.first; });
    std::sort(spans.begin(), spans.end());
    // Overlapping and touching spans become one: a region's rectangles never abut in a band.
    size_t out = 0;
    // Compacts in place, with out counting the finished spans: [1, 3), [3, 5), [8, 9) becomes [1,
    // 5), [8, 9). Sorting first means that only the last finished span can meet the next one.
    for (size_t i = 0; i < spans.size(); ++i) {
        if (out > 0 && spans[i].first <= spans[out - 1].second)
            spans[out - 1].second = std::max(spans[out - 1].second, spans[i].second);
        else
            spans[out++] = spans[i];
    }
    spans.resize(out);
    // The band grows only when the row lies directly below it and has identical spans; otherwise
    // the band is written out and this row starts a new one.
    if (!m_band.empty() && y == m_bandBottom && spans == m_band) {
        ++m_bandBottom;
        return;
    }
    flush();
    if (spans.empty()) return;
    m_band = spans;
    m_bandTop = y;
    m_bandBottom = y + 1;
}

void RowRegion::flush() {
    for (const Span& s : m_band)
        m_rects.append(
            QRect(int(s.first), int(m_bandTop), int(s.second - s.first), int(m_bandBottom - m_bandTop)));
    m_band.clear();
}

QRegion RowRegion::finish() {
    flush();
    QRegion region;
    // setRects requires rectangles sorted by row and column, without overlaps and with equal top
    // and height within a band. The merging in addRow and the one flush per band keep that order.
    if (!m_rects.isEmpty()) region.setRects(m_rects.constData(), int(m_rects.size()));
    m_rects.clear();
    return region;
}

QRegion rectRegion(const Box& box, const Box& clip) {
    Box b = box.intersected(clip);
    if (b.empty()) return QRegion();
    return QRegion(int(b.left), int(b.top), int(b.right - b.left), int(b.bottom - b.top));
}

QRegion ellipseRegion(const Box& box, const Box& clip) {
    if (box.empty()) return QRegion();
    const double a = (double(box.right) - double(box.left)) / 2,
                 b = (double(box.bottom) - double(box.top)) / 2;
    const double cx = (double(box.right) + double(box.left)) / 2,
                 cy = (double(box.bottom) + double(box.top)) / 2;
    RowRegion rows(clip);
    int64_t first, end;
    rowRange(box.top, box.bottom, clip, first, end);
    std::vector<Span> spans;
    for (int64_t y = first; y < end; ++y) {
        spans.clear();
        // Solves the ellipse equation at the row's centre. In a 4 by 4 box at the origin, row 0
        // has v = -0.75 and half = 1.32, which leaves pixels 1 and 2; row 1 has half = 1.94 and
        // takes all four.
        const double v = (double(y) + 0.5 - cy) / b;
        const double s = 1 - v * v;
        if (s >= 0) {
            const double half = a * std::sqrt(s);
            Span p = pixelSpan(cx - half, cx + half);
            // Rounding at large coordinates could put an end just outside the box, so the span is
            // held to its columns.
            spans.push_back({std::max(p.first, box.left), std::min(p.second, box.right)});
        }
        rows.addRow(y, spans);
    }
    return rows.finish();
}

QRegion roundRectRegion(const Box& box, int64_t cornerWidth, int64_t cornerHeight, const Box& clip) {
    if (box.empty()) return QRegion();
    // The corner sizes are full diameters of the corner ellipse. Their sign is ignored and they
    // are capped at the box, so oversized corners turn the figure into a plain ellipse.
    const int64_t w = std::min<int64_t>(cornerWidth < 0 ? -cornerWidth : cornerWidth, box.right - box.left);
    const int64_t h =
        std::min<int64_t>(cornerHeight < 0 ? -cornerHeight : cornerHeight, box.bottom - box.top);
    if (w <= 0 || h <= 0) return rectRegion(box, clip);
    const double hw = double(w) / 2, hh = double(h) / 2;
    RowRegion rows(clip);
    int64_t first, end;
    rowRange(box.top, box.bottom, clip, first, end);
    std::vector<Span> spans;
    for (int64_t y = first; y < end; ++y) {
        spans.clear();
        const double yc = double(y) + 0.5;
        double cy = 0;
        bool corner = true;
        // Only rows whose centre lies within hh of the top or bottom are curved: with a box from 0
        // to 10 and h = 4 these are rows 0, 1, 8 and 9, and the others span the full width.
        if (yc < double(box.top) + hh)
            cy = double(box.top) + hh;
        else if (yc > double(box.bottom) - hh)
            cy = double(box.bottom) - hh;
        else
            corner = false;
        if (!corner) {
            spans.push_back({box.left, box.right});
        } else {
            const double v = (yc - cy) / hh;
            const double half = hw * std::sqrt(std::max(0.0, 1 - v * v));
            Span p = pixelSpan(double(box.left) + hw - half, double(box.right) - hw + half);
            spans.push_back({std::max(p.first, box.left), std::min(p.second, box.right)});
        }
        rows.addRow(y, spans);
    }
    return rows.finish();
}

QRegion polygonRegion(const Point2* pts, size_t n, bool winding, const Box& clip) {
    if (n < 3) return QRegion();
    int64_t top = pts[0].y, bottom = pts[0].y;
    for (size_t i = 1; i < n; ++i) {
        top = std::min(top, pts[i].y);
        bottom = std::max(bottom, pts[i].y);
    }
    RowRegion rows(clip);
    int64_t first, end;
    rowRange(top, bottom, clip, first, end);
    std::vector<std::pair<double, int>> crossings;
    std::vector<Span> spans;
    for (int64_t y = first; y < end; ++y) {
        crossings.clear();
        spans.clear();
        // Row centres lie halfway between integers: never on a vertex, never on a level edge.
        const double yc = double(y) + 0.5;
        for (size_t i = 0; i < n; ++i) {
            const Point2 a = pts[i], b = pts[(i + 1) % n];
            // Only edges with their ends on opposite sides of the row centre cross it. This also
            // drops level edges, so the division below never has a zero divisor, and a closed
            // outline gives an even number of crossings.
            if ((double(a.y) < yc) == (double(b.y) < yc)) continue;
            const double x =
                double(a.x) + (yc - double(a.y)) * (double(b.x) - double(a.x)) / (double(b.y) - double(a.y));
            crossings.push_back({x, b.y > a.y ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end());
        if (!winding) {
            for (size_t i = 0; i + 1 < crossings.size(); i += 2)
                spans.push_back(pixelSpan(crossings[i].first, crossings[i + 1].first));
        } else {
            // A span runs from where the winding count leaves zero to where it returns. Crossings
            // at 0 and 2 going down and at 6 and 8 going up give one span 0 to 8, where the
            // alternate rule gives 0 to 2 and 6 to 8.
            int count = 0;
            double start = 0;
            for (const auto& c : crossings) {
                const int before = count;
                count += c.second;
                if (before == 0 && count != 0) start = c.first;
                if (before != 0 && count == 0) spans.push_back(pixelSpan(start, c.first));
            }
        }
        rows.addRow(y, spans);
    }
    return rows.finish();
}

QRegion capsuleRegion(Point2 from, Point2 to, double radius, const Box& clip) {
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!(radius > 0)) return QRegion();
    radius = std::min(radius, kFar);
    const double x0 = double(from.x), y0 = double(from.y), x1 = double(to.x), y1 = double(to.y);
    const double ex = x1 - x0, ey = y1 - y0, length = std::sqrt(ex * ex + ey * ey);
    // The band between the two end circles: the segment moved both ways along its normal.
    double quad[4][2] = {};
    if (length > 0) {
        const double nx = -ey / length * radius, ny = ex / length * radius;
        const double q[4][2] = {
            {x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}};
        std::copy(&q[0][0], &q[0][0] + 8, &quad[0][0]);
    }
    // The spare row at each end allows for rounding; a row that nothing touches keeps lo above hi
    // and adds no span.
    const int64_t top = int64_t(std::floor(clampFar(std::min(y0, y1) - radius))) - 1;
    const int64_t bottom = int64_t(std::ceil(clampFar(std::max(y0, y1) + radius))) + 1;
    RowRegion rows(clip);
    int64_t first, end;
    rowRange(top, bottom, clip, first, end);
    std::vector<Span> spans;
    for (int64_t y = first; y < end; ++y) {
        spans.clear();
        const double yc = double(y) + 0.5;
        // The figure is convex, so one span per row is enough: its ends are the extremes over both
        // end circles and the four edges of the band.
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        auto circle = [&](double cx, double cy) {
            const double d = yc - cy;
            if (std::abs(d) > radius) return;
            const double half = std::sqrt(radius * radius - d * d);
            lo = std::min(lo, cx - half);
            hi = std::max(hi, cx + half);
        };
        circle(x0, y0);
        circle(x1, y1);
        if (length > 0) {
            for (int i = 0; i < 4; ++i) {
                const double* a = quad[i];
                const double* b = quad[(i + 1) % 4];
                if (yc < std::min(a[1], b[1]) || yc > std::max(a[1], b[1])) continue;
                // A level edge on the row centre contributes both its ends, as interpolating along
                // it would divide by zero.
                if (a[1] == b[1]) {
                    lo = std::min({lo, a[0], b[0]});
                    hi = std::max({hi, a[0], b[0]});
                    continue;
                }
                const double x = a[0] + (yc - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        if (lo <= hi) spans.push_back(pixelSpan(lo, hi));
        rows.addRow(y, spans);
    }
    return rows.finish();
}

QRegion thinLineRegion(Point2 from, Point2 to, const Box& clip) {
    const Wide dx = Wide(to.x) - from.x, dy = Wide(to.y) - from.y;
    if (dx == 0 && dy == 0) return QRegion();
    const Wide adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const Wide n = xMajor ? adx : ady;
    // The major coordinate steps by one from the start; the minor one is rounded to the nearest
    // pixel of the exact line. Only the steps whose major coordinate lies in the clip are visited.
    const int64_t major0 = xMajor ? from.x : from.y;
    const int sign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t lo = xMajor ? clip.left : clip.top, hi = (xMajor ? clip.right : clip.bottom) - 1;
    // Stopping at n - 1 leaves out the end point.
    Wide first = 0, last = n - 1;
    if (sign > 0) {
        first = std::max<Wide>(first, Wide(lo) - major0);
        last = std::min<Wide>(last, Wide(hi) - major0);
    } else {
        // Walking backward, the major coordinate is major0 - i, so the clip's high side bounds the
        // first step and its low side the last.
        first = std::max<Wide>(first, Wide(major0) - hi);
        last = std::min<Wide>(last, Wide(major0) - lo);
    }
    std::vector<std::pair<int64_t, int64_t>> pixels; // (y, x)
    const Wide minorDelta = xMajor ? dy : dx;
    const int64_t minor0 = xMajor ? from.y : from.x;
    for (Wide i = first; i <= last; ++i) {
        const int64_t major = int64_t(Wide(major0) + sign * i);
        // Adding n before dividing by 2n rounds to nearest, with halves going up: from (0, 0) to
        // (4, 2) the steps 0 to 3 give y = 0, 1, 1, 2.
        const int64_t minor = int64_t(Wide(minor0) + floorDiv(2 * i * minorDelta + n, 2 * n));
        const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
        if (y < clip.top || y >= clip.bottom || x < clip.left || x >= clip.right) continue;
        pixels.push_back({y, x});
    }
    // A line may run upward, while RowRegion needs its rows in increasing order.
    std::sort(pixels.begin(), pixels.end());
    RowRegion rows(clip);
    std::vector<Span> spans;
    for (size_t i = 0; i < pixels.size();) {
        const int64_t y = pixels[i].first;
        spans.clear();
        for (; i < pixels.size() && pixels[i].first == y; ++i)
            spans.push_back({pixels[i].second, pixels[i].second + 1});
        rows.addRow(y, spans);
    }
    return rows.finish();
}

} // namespace zp::gdi::raster
