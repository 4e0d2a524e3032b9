#include "captions/arrow_caption.h"

#include "captions/caption_records.h"
#include "captions/rect_caption.h"
#include "movie/movie_file.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/region.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace zp {

namespace {

// The screen whose size bounds the stored head points.
QSize screenSize() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->geometry().size();
    return QSize(1024, 768);
}

int32_t truncFloat(float v) {
    return truncToInt32(double(v));
}

} // namespace

ArrowCaption::ArrowCaption() {
    m_lineWidth = 2;
}

ArrowCaption::ArrowCaption(const RectL& rect) : Caption(rect) {
    m_lineWidth = 2;
    m_lineColor = 0;
    m_start = {rect.left, rect.top};
    m_end = {rect.right, rect.bottom};
    m_head = {pointAt(int64_t(rect.right) - 7, int64_t(rect.bottom) - 14),
              pointAt(int64_t(rect.right) + 7, int64_t(rect.bottom) - 14), PointL{rect.right, rect.bottom}};
}

void ArrowCaption::readKindFields(MovieFile& file, bool guardHead) {
    const ArrowRecord r = readRecord<ArrowRecord>(file);
    m_arrowStyle = r.style;
    m_head = r.head;
    m_start = r.start;
    m_end = r.end;
    if (!guardHead) return;
    // The stored head is only a cache of the last drawing and may hold garbage.
    const QSize screen = screenSize();
    for (PointL& p : m_head) {
        if (std::abs(int64_t(p.x)) > screen.width()) p.x = 0;
        if (std::abs(int64_t(p.y)) > screen.height()) p.y = 0;
    }
}

int ArrowCaption::load(MovieFile& file, const uint8_t* record) {
    Caption::load(file, record);
    readKindFields(file, true);
    return 1;
}

int ArrowCaption::loadShort(MovieFile& file, const uint8_t* record) {
    Caption::loadShort(file, record);
    readKindFields(file, false);
    return 1;
}

void ArrowCaption::save(std::vector<uint8_t>& file) {
    m_text.clear();
    Caption::save(file);
    appendFields(file, ArrowRecord{m_arrowStyle, m_head, m_start, m_end});
}

// The images are painted like those of a rectangle caption.
void ArrowCaption::saveImages(std::vector<uint8_t>& file) {
    saveDirectImages(*this, file);
}

PointL ArrowCaption::getHandlePoint(int n) const {
    if (n == 1) return m_start;
    if (n == 2) return m_end;
    return {0, 0};
}

ArrowHead ArrowCaption::computeHead(PointL P, PointL Q, int32_t w, float m, float k, bool vertical) {
    const int64_t W = w;
    int64_t cx, cy;
    ArrowHead head;
    if (vertical) {
        const int64_t L = 2 * W + 10;
        cx = P.x;
        cy = Q.y < P.y ? int64_t(P.y) - L : int64_t(P.y) + L;
        head.points = {pointAt(int64_t(P.x) - W - 5, cy), pointAt(int64_t(P.x) + W + 5, cy), P};
    } else {
        if (m > 1 || m < -1) {
            const double L = double(2 * W + 14);
            const double d = L / std::sqrt(1 + 1 / (double(m) * double(m)));
            cy = Q.y < P.y ? truncToInt32(P.y - d) : truncToInt32(P.y + d);
            cx = truncFloat((float(cy) - k) / m);
        } else {
            const double L = double(2 * W + 10);
            const double d = L / std::sqrt(1 + double(m) * double(m));
            cx = Q.x < P.x ? truncToInt32(P.x - d) : truncToInt32(P.x + d);
            cy = truncFloat(k + m * float(cx));
        }
        // The base corners: the base centre turned about the tip by -30 and +30 degrees.
        const double ddx = double(cx - P.x), ddy = double(cy - P.y);
        head.points = {pointAt(int64_t(P.x) + truncToInt32(0.866 * ddx + 0.5 * ddy),
                               int64_t(P.y) + truncToInt32(0.866 * ddy - 0.5 * ddx)),
                       pointAt(int64_t(P.x) + truncToInt32(0.866 * ddx - 0.5 * ddy),
                               int64_t(P.y) + truncToInt32(0.5 * ddx + 0.866 * ddy)),
                       P};
    }
    // The line ends halfway along the head's axis, so that a thick pen stays inside the head.
    head.axisMid = pointAt((int64_t(P.x) + cx) / 2, (int64_t(P.y) + cy) / 2);
    return head;
}

ArrowGeometry ArrowCaption::computeGeometry() {
    const PointL S = m_start, E = m_end;
    int64_t dx = int64_t(E.x) - S.x;
    if (dx == 0) dx = 1;
    const float m = float(int64_t(E.y) - S.y) / float(dx);
    m_slope = m;
    const float k = float(S.y) - float(S.x) * m;
    const bool vertical = S.x == E.x;
    ArrowGeometry g;
    switch (m_arrowStyle) {
    case 0:
        g.hasLine = true;
        g.lineFrom = S;
        g.lineTo = E;
        break;
    case 1: {
        ArrowHead h = computeHead(E, S, m_lineWidth, m, k, vertical);
        g.hasLine = true;
        g.lineFrom = S;
        g.lineTo = h.axisMid;
        g.heads = {h};
        m_head = h.points;
        break;
    }
    case 2: {
        ArrowHead h1 = computeHead(E, S, m_lineWidth, m, k, vertical);
        ArrowHead h2 = computeHead(S, E, m_lineWidth, m, k, vertical);
        g.hasLine = true;
        g.lineFrom = h1.axisMid;
        g.lineTo = h2.axisMid;
        g.heads = {h1, h2};
        m_head = h2.points;
        break;
    }
    default: break;
    }
    return g;
}

// Direct style: the line with the inside-frame pen, each head filled and framed (1 x 1) with a
// brush of the line colour, in the order of the style: style 1 the line, then the head; style 2
// the end point's head, the line, the start point's head. A zoomed view draws the line only,
// mapped, with a pen of 1 or 2 pixels.
void ArrowCaption::draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    const ArrowGeometry g = computeGeometry();
    if (!dc) return;
    if (destination) {
        const gdi::Pen oldPen =
            dc->selectPen({gdi::PS_INSIDEFRAME, zoomedPenWidth(m_lineWidth), m_lineColor});
        if (g.hasLine) {
            const ZoomScale s = zoomScale(*destination, movieArea());
            auto map = [&](PointL p) {
                return pointAt(int64_t(destination->left) + truncToInt32(s.sx * p.x),
                               int64_t(destination->top) + truncToInt32(s.sy * p.y));
            };
            const PointL a = map(g.lineFrom), b = map(g.lineTo);
            gdi::drawLine(*dc, a.x, a.y, b.x, b.y);
        }
        dc->selectPen(oldPen);
        return;
    }
    const gdi::Pen oldPen = dc->selectPen({gdi::PS_INSIDEFRAME, m_lineWidth, m_lineColor});
    const gdi::Brush brush = gdi::Brush::solid(m_lineColor);
    const gdi::Brush oldBrush = dc->selectBrush(brush);
    const QRect clip = gdi::logicalBounds(*dc);
    auto head = [&](const ArrowHead& h) {
        const QPoint points[3] = {QPoint(h.points[0].x, h.points[0].y), QPoint(h.points[1].x, h.points[1].y),
                                  QPoint(h.points[2].x, h.points[2].y)};
        const QRegion region = gdi::createPolygonRgn(points, 3, gdi::ALTERNATE, clip);
        gdi::fillRgn(*dc, region, brush);
        gdi::frameRgn(*dc, region, brush, 1, 1);
    };
    auto line = [&] {
        if (g.hasLine) gdi::drawLine(*dc, g.lineFrom.x, g.lineFrom.y, g.lineTo.x, g.lineTo.y);
    };
    if (g.heads.size() == 2) {
        head(g.heads[0]);
        line();
        head(g.heads[1]);
    } else {
        line();
        for (const ArrowHead& h : g.heads)
            head(h);
    }
    dc->selectBrush(oldBrush);
    dc->selectPen(oldPen);
}

bool ArrowCaption::hitTestRect(const RectL& rect) {
    const RectL r = normalizedRect(rect);
    if (convexPolygonTouchesRect(m_head.data(), m_head.size(), r)) return true;
    const PointL c = rectCentre(r);
    if (hitTestHandle(c.x, c.y) != 0) return true;
    if (isRectEmpty(r)) return false;
    const PointL S = m_start, E = m_end;
    const float m = m_slope;
    const float k = float(S.y) - float(S.x) * m;
    // The 5 x 5 squares with their top-left corners on the line. Only the steps whose square can
    // reach r are visited: those whose coordinate along the walk lies within r widened by the square,
    // and whose other coordinate (a + s * v) does too, with a margin for the rounding of the steps.
    auto walk = [&](int64_t from, int64_t to, int64_t lo, int64_t hi, double a, double s, int64_t loOther,
                    int64_t hiOther, auto squareAt) {
        if (from == to) return false;
        int64_t first = std::max(from < to ? from : to + 1, lo),
                last = std::min(from < to ? to - 1 : from, hi);
        if (s == 0) {
            if (a < double(loOther) - 2 || a > double(hiOther) + 2) return false;
        } else {
            double v1 = (double(loOther) - 2 - a) / s, v2 = (double(hiOther) + 2 - a) / s;
            if (v1 > v2) std::swap(v1, v2);
            if (!(v2 >= double(first) - 2 && v1 <= double(last) + 2)) return false;
            first = std::max<int64_t>(first, int64_t(std::floor(std::max(v1, double(first)))) - 2);
            last = std::min<int64_t>(last, int64_t(std::ceil(std::min(v2, double(last)))) + 2);
        }
        // However far apart the end points are, the visited steps stay few; a bound all the same.
        last = std::min(last, first + (int64_t(1) << 22));
        for (int64_t v = first; v <= last; ++v)
            if (rectsIntersect(squareAt(v), r)) return true;
        return false;
    };
    if (m > -1 && m < 1) {
        return walk(S.x, E.x, int64_t(r.left) - 4, int64_t(r.right) - 1, double(k), double(m),
                    int64_t(r.top) - 4, int64_t(r.bottom) - 1, [&](int64_t x) {
                        int64_t y = truncFloat(k + m * float(x));
                        return rectAt(x, y, x + 5, y + 5);
                    });
    }
    if (m > 10 || m < -10 || S.x == E.x) {
        RectL box = normalizedRect({S.x, S.y, E.x, E.y});
        if (box.width() < 10) box = inflatedRect(box, 5, 0);
        return rectsIntersect(box, r);
    }
    return walk(S.y, E.y, int64_t(r.top) - 4, int64_t(r.bottom) - 1, -double(k) / double(m), 1 / double(m),
                int64_t(r.left) - 4, int64_t(r.right) - 1, [&](int64_t y) {
                    int64_t x = truncFloat((float(y) - k) / m);
                    return rectAt(x, y, x + 5, y + 5);
                });
}

} // namespace zp
