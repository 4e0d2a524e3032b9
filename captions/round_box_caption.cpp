/*
 * Computes the outlines, text rectangles and depth faces of boxes with rounded corners and of
 * elliptic boxes. The depth functions walk the visible rim one pixel column at a time and collect
 * shaded four-sided pieces, plus a region joining the two points where the depth direction touches
 * the rim. The rounded box chooses between the rounded and the elliptic functions by comparing its
 * rectangle with its corner size, and makes that choice anew on each call, so outline, moved copy
 * and depth agree as long as neither changes in between. The elliptic box uses the elliptic
 * functions throughout and stores no fields of its own.
 */
#include "captions/round_box_caption.h"

#include "captions/caption_records.h"
#include "movie/movie_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zp {

namespace {

// The corners go round the piece: along the depth from p, along the rim to next, and back. Listing
// p and next side by side at the start and then p's moved copy would make the sides cross.
DepthPiece stepPiece(PointL p, PointL next, int64_t dx, int64_t dy, ColorRef color) {
    return {{p, offsetPoint(p, dx, dy), offsetPoint(next, dx, dy), next}, color};
}

// One quarter arc of the rounded depth, swept from start (relative to centre) toward x == end.
struct Arc {
    // The sweep moves x by one per step, up when grow is set and down otherwise, and derives y
    // from the circle. Because x alone gives two possible heights, upper selects the half above
    // the centre, where y is negative.
    PointL centre;
    PointL start;
    bool grow;
    int64_t end;
    bool upper;
};

struct ArcResult {
    PointL endPoint; // in movie coordinates
    PointL endRel;   // relative to the arc's centre
    ColorRef color;  // of the last step, or of the start when there was none
};

} // namespace

// Equality counts as rounded: a 50 by 50 box with 50 by 50 corners is rounded, one of 49 by 50 is
// an ellipse.
bool isRoundedMode(const RectL& rect, SizeL corner) {
    return rect.width() >= corner.cx && rect.height() >= corner.cy;
}

RectL curvedTextRect(Caption& c, bool rounded, SizeL corner, const TextMeasure& dc) {
    if (c.m_text.isEmpty()) return c.emptyLineIn(c.m_rect, dc, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    const double d = double(std::min(c.m_rect.height(), c.m_rect.width()));
    c.m_rect = normalizedRect(c.m_rect);
    // 0.3535 is half the cosine of 45 degrees, so the inset is where the curve crosses its
    // diagonal and the text rectangle's corners touch the rim. A corner size of 50 gives 25 -
    // 17.675 = 7.325; an ellipse box of 200 by 100 gives 14.65 in both directions.
    const double ix = rounded ? corner.cx * 0.5 - corner.cx * 0.3535 : d * 0.5 - d * 0.3535;
    const double iy = rounded ? corner.cy * 0.5 - corner.cy * 0.3535 : ix;
    const RectL& r = c.m_rect;
    c.m_textRect = {truncToInt32(r.left + ix), truncToInt32(r.top + iy), truncToInt32(r.right - ix),
                    truncToInt32(r.bottom - iy)};
    const RectL t = c.m_textRect;
    const int64_t h = dc.textHeight(c.m_text, t, kCaptionTextFormat | DT_CALCRECT);
    // Text higher than the rectangle sticks out equally above and below: 60 in a height of 40
    // starts 10 pixels above the top.
    const int64_t top = int64_t(t.top) + (int64_t(t.bottom) - (int64_t(t.top) + h)) / 2;
    return normalizedRect(rectAt(t.left, top, t.right, top + h));
}

// The moved copies take the vector the rim is swept with (see Caption::getDepthCopy).
CaptionOutline roundedDepthCopy(const Caption& c, SizeL corner) {
    const PointL v = depthVectorFor(c.m_depthCorner, c.m_depthX, c.m_depthY, false);
    RectL n = normalizedRect(offsetRect(c.m_rect, v.x, v.y));
    return {CaptionOutline::RoundRect, rectAt(int64_t(n.left) + 1, int64_t(n.top) + 1, n.right, n.bottom),
            corner};
}

CaptionOutline ellipseDepthCopy(const Caption& c) {
    const PointL v = depthVectorFor(c.m_depthCorner, c.m_depthX, c.m_depthY, true);
    // Together with the growth below, the net effect is one pixel inwards on each side: 10..50
    // becomes 12..48 and then 11..49. Normalising comes between the two because a very small
    // rectangle is turned inside out by the shrinking.
    RectL n = normalizedRect(inflatedRect(offsetRect(c.m_rect, v.x, v.y), -2, -2));
    return {CaptionOutline::Ellipse, inflatedRect(n, 1, 1), {}};
}

PointL cornerHandlePoint(const Caption& c, SizeL corner) {
    RectL n = normalizedRect(c.m_rect);
    return pointAt(int64_t(n.right) - corner.cx / 2, int64_t(n.bottom) - corner.cy / 2);
}

DepthGeometry ellipticDepth(const Caption& c) {
    DepthGeometry g;
    const int32_t corner = c.m_depthCorner;
    if (corner < 0 || corner > 3) return g;
    const int64_t L = c.m_rect.left, T = c.m_rect.top, R = c.m_rect.right, B = c.m_rect.bottom;
    // The rectangle is used as stored, so b is negative when top and bottom are swapped; the check
    // below therefore takes its absolute value.
    const int64_t a = (R - L) / 2, b = (B - T) / 2;
    const int64_t m = (R - L > B - T) ? (B - T) / 2 : (R - L) / 2;
    // The light point has this value as both x and y, relative to the centre. A 200 by 100 ellipse
    // has m = 50 and l = -25.
    const int64_t l = truncToInt32(-0.5 * double(m));
    const int64_t cx0 = (R + L) / 2, cy0 = (B + T) / 2;
    // The shading reference is a: an ellipse narrower than 2 pixels has none.
    if (a < 1 || a > kCoordinateLimit || std::llabs(b) > kCoordinateLimit) return g;
    // Kept in the corner's quadrant; a component on the wrong side becomes 0.
    const PointL v = depthVectorFor(corner, c.m_depthX, c.m_depthY, true);
    const int64_t dx = v.x, dy = v.y;
    // The tangent point of the depth direction, relative to the centre.
    int64_t x0, y0;
    // A steep direction counts as vertical and touches the ellipse at its left or right end. This
    // also catches dx = 0, so the slope below never divides by zero. The integer division puts dx
    // = 2, dy = 10 here but dx = 2, dy = 9 in the other branch.
    if (std::llabs(dx) <= std::llabs(dy) / 5) {
        x0 = (corner == 0 || corner == 2) ? a : -a;
        y0 = 0;
    } else {
        // The line y = t * x + S has the slope of the depth and just touches the ellipse. With a =
        // 100, b = 50 and dx = dy = 10, S is 111.8 and the truncated contact point is (-89, 22);
        // the opposite point (89, -22) touches as well.
        const double t = double(dy) / double(dx);
        const double S = std::sqrt(t * t * double(a) * double(a) + double(b) * double(b));
        if (!(S > 0)) return g; // a flat ellipse with a horizontal depth vector
        x0 = truncToInt32(-t * double(a) * double(a) / S);
        y0 = truncToInt32(double(x0) * t + S);
    }
    const bool grow = corner == 0 || corner == 1;
    const ColorRef line = c.m_lineColor;
    // Follows one half of the rim, the lower for sign 1 and the upper for -1, to the end at x = a
    // or x = -a. For corner 1 and the contact point (-89, 22), the lower sweep makes 189 pieces
    // and the upper one, from 89 to 100, makes 11. A start already at the end adds none.
    auto sweep = [&](int64_t startX, int64_t startY, int sign) {
        int64_t x = startX;
        PointL p = pointAt(cx0 + startX, cy0 + startY);
        while (grow ? x < a : x > -a) {
            const int64_t xn = grow ? x + 1 : x - 1;
            const double q = double(xn) / double(a);
            const int64_t h = truncToInt32(double(b) * std::sqrt(std::max(0.0, 1 - q * q)));
            const PointL next = pointAt(cx0 + xn, cy0 + sign * h);
            const double ddx = double(xn - l), ddy = double(sign * h - l);
            g.pieces.push_back(
                stepPiece(p, next, dx, dy, shadeColor(std::sqrt(ddx * ddx + ddy * ddy), int32_t(a), line)));
            p = next;
            x = xn;
        }
    };
    sweep(x0, y0, 1);
    sweep(-x0, -y0, -1);
    g.region = {pointAt(cx0 + x0, cy0 + y0), pointAt(cx0 + x0 + dx, cy0 + y0 + dy),
                pointAt(cx0 - x0 + dx, cy0 - y0 + dy), pointAt(cx0 - x0, cy0 - y0)};
    g.hasRegion = true;
    return g;
}

DepthGeometry roundedDepth(const Caption& c, SizeL cornerSize) {
    DepthGeometry g;
    const int32_t corner = c.m_depthCorner;
    if (corner < 0 || corner > 3) return g;
    const int64_t r = cornerSize.cx / 2, ry = cornerSize.cy / 2;
    // The shading reference is r: corners narrower than 2 pixels have none.
    if (r < 1 || r > kCoordinateLimit) return g;
    const int64_t L = c.m_rect.left, T = c.m_rect.top, R = c.m_rect.right, B = c.m_rect.bottom;
    const PointL TL = pointAt(L + r, T + ry), TR = pointAt(R - r, T + r), BR = pointAt(R - r, B - ry),
                 BL = pointAt(L + r, B - r);
    // The light point lies about r from an arc's centre, 60 degrees above the horizontal to the
    // left. For r = 25 it is (-12, -21).
    const int64_t lx = truncToInt32(-0.5 * double(r)), ly = truncToInt32(-0.866 * double(r));
    const PointL v = depthVectorFor(corner, c.m_depthX, c.m_depthY, false);
    const int64_t dx = v.x, dy = v.y;
    // The tangent point on the first arc; the one on the last arc is its opposite.
    const double t = double(dy) / double(dx), n = std::sqrt(t * t + 1);
    // The contact point is the radius at right angles to the depth vector. With r = 25 and dx = dy
    // = 10, both tx and ty are 17, so corner 1 starts at (17, -17) on the top right arc and (-17,
    // 17) on the bottom left one.
    const int32_t tx = truncToInt32(double(r) * t / n), ty = truncToInt32(double(r) / n);
    PointL T1 = (corner == 0 || corner == 1) ? pointAt(tx, -int64_t(ty)) : pointAt(-int64_t(tx), ty);
    // With a shallow depth the first arc starts where it would end, so it adds no pieces, and the
    // last arc covers its whole quarter.
    if (corner == 0 && dy > -5) T1 = pointAt(0, -r);
    if (corner == 2 && dy < 5) T1 = pointAt(0, r);
    const PointL T2 = pointAt(-int64_t(T1.x), -int64_t(T1.y));
    const ColorRef line = c.m_lineColor;
    auto shadeAt = [&](PointL rel) {
        const double ddx = double(int64_t(rel.x) - lx), ddy = double(int64_t(rel.y) - ly);
        return shadeColor(std::sqrt(ddx * ddx + ddy * ddy), int32_t(r), line);
    };
    auto sweep = [&](const Arc& arc, std::vector<DepthPiece>& out) {
        PointL rel = arc.start;
        PointL p = offsetPoint(arc.centre, rel.x, rel.y);
        // The start is shaded before the loop so that an arc without steps still returns a colour
        // for the straight face next to it.
        ColorRef color = shadeAt(rel);
        int64_t x = rel.x;
        while (arc.grow ? x < arc.end : x > arc.end) {
            const int64_t xn = arc.grow ? x + 1 : x - 1;
            const int64_t h = truncToInt32(std::sqrt(double(std::max<int64_t>(0, r * r - xn * xn))));
            const PointL nextRel = pointAt(xn, arc.upper ? -h : h);
            const PointL next = offsetPoint(arc.centre, nextRel.x, nextRel.y);
            color = shadeAt(nextRel);
            out.push_back(stepPiece(p, next, dx, dy, color));
            p = next;
            rel = nextRel;
            x = xn;
        }
        return ArcResult{p, rel, color};
    };
    Arc first{}, middle{}, last{};
    // The first two arcs follow each other round the box, while the last runs the opposite way to
    // meet them across a straight edge. For corner 0 the first ends at the top of its circle, the
    // middle turns from the top to the right side, and the last climbs from the bottom to the
    // right side. Each start and end must lie on the half chosen by upper.
    switch (corner) {
    case 0:
        first = {TL, T1, true, 0, true};
        middle = {TR, pointAt(0, -r), true, r, true};
        last = {BR, T2, true, r, false};
        break;
    case 1:
        first = {TR, T1, true, r, true};
        middle = {BR, pointAt(r, 0), false, 0, false};
        last = {BL, T2, true, 0, false};
        break;
    case 2:
        first = {BR, T1, false, 0, false};
        middle = {BL, pointAt(0, r), false, -r, false};
        last = {TL, T2, false, -r, true};
        break;
    default:
        first = {BL, T1, false, -r, false};
        middle = {TL, pointAt(-r, 0), true, 0, true};
        last = {TR, T2, false, 0, true};
        break;
    }
    const ArcResult e = sweep(first, g.pieces);
    // Face 1: the straight edge from the first arc's end to the same point of the middle arc.
    const PointL F = offsetPoint(middle.centre, e.endRel.x, e.endRel.y);
    g.pieces.push_back(stepPiece(e.endPoint, F, dx, dy, e.color));
    const ArcResult gEnd = sweep(middle, g.pieces);
    // The last arc is swept into its own list because face 2 needs its end point but must come
    // before its pieces.
    std::vector<DepthPiece> lastPieces;
    const ArcResult h = sweep(last, lastPieces);
    // Face 2: the straight edge from the middle arc's end to the last arc's end.
    g.pieces.push_back(stepPiece(gEnd.endPoint, h.endPoint, dx, dy, gEnd.color));
    g.pieces.insert(g.pieces.end(), lastPieces.begin(), lastPieces.end());
    const PointL t1 = offsetPoint(first.centre, T1.x, T1.y), t2 = offsetPoint(last.centre, T2.x, T2.y);
    // The region is the band from one contact point to the other, widened by the depth vector.
    g.region = {t1, offsetPoint(t1, dx, dy), offsetPoint(t2, dx, dy), t2};
    g.hasRegion = true;
    return g;
}

bool RoundBoxCaption::roundedMode() const {
    return isRoundedMode(m_rect, m_cornerSize);
}

RectL RoundBoxCaption::getTextRect(const TextMeasure& dc) {
    // The inset follows the corner size even while the box is in ellipse mode.
    return curvedTextRect(*this, true, m_cornerSize, dc);
}
void RoundBoxCaption::drawDepth(gdi::DeviceContext* dc) {
    paintDepth(dc, getDepthGeometry());
}
bool RoundBoxCaption::hitTestRect(const RectL& rect) {
    return boxHitTestRect(rect, nullptr);
}
int RoundBoxCaption::hitTestHandle(int32_t x, int32_t y) const {
    return boxHitTestHandle(x, y);
}

PointL RoundBoxCaption::getHandlePoint(int n) const {
    return n == 10 ? cornerHandlePoint(*this, m_cornerSize) : boxHandlePoint(n);
}

void RoundBoxCaption::draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    drawRendered(dc, destination);
}

void RoundBoxCaption::save(std::vector<uint8_t>& file) {
    // The corner size follows everything the base writes; the load functions read in the same
    // order.
    Caption::save(file);
    appendFields(file, m_cornerSize);
}

int RoundBoxCaption::load(MovieFile& file, const uint8_t* record) {
    Caption::load(file, record);
    m_cornerSize = readRecord<SizeL>(file);
    return 1;
}

int RoundBoxCaption::loadShort(MovieFile& file, const uint8_t* record) {
    Caption::loadShort(file, record);
    m_cornerSize = readRecord<SizeL>(file);
    return 1;
}

CaptionShape RoundBoxCaption::getShape() const {
    CaptionShape s;
    const RectL& r = m_rect;
    // One is added because the right and bottom edges of a GDI figure are exclusive: 10..60
    // becomes 10..61.
    const RectL outline = rectAt(r.left, r.top, int64_t(r.right) + 1, int64_t(r.bottom) + 1);
    s.outline = roundedMode() ? CaptionOutline{CaptionOutline::RoundRect, outline, m_cornerSize}
                              : CaptionOutline{CaptionOutline::Ellipse, outline, {}};
    return s;
}

CaptionOutline RoundBoxCaption::getDepthCopy() const {
    return roundedMode() ? roundedDepthCopy(*this, m_cornerSize) : ellipseDepthCopy(*this);
}

DepthGeometry RoundBoxCaption::getDepthGeometry() const {
    return roundedMode() ? roundedDepth(*this, m_cornerSize) : ellipticDepth(*this);
}

RectL EllipseBoxCaption::getTextRect(const TextMeasure& dc) {
    return curvedTextRect(*this, false, {}, dc);
}
void EllipseBoxCaption::drawDepth(gdi::DeviceContext* dc) {
    paintDepth(dc, getDepthGeometry());
}
bool EllipseBoxCaption::hitTestRect(const RectL& rect) {
    return boxHitTestRect(rect, nullptr);
}
int EllipseBoxCaption::hitTestHandle(int32_t x, int32_t y) const {
    return boxHitTestHandle(x, y);
}
PointL EllipseBoxCaption::getHandlePoint(int n) const {
    return boxHandlePoint(n);
}

void EllipseBoxCaption::draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    drawRendered(dc, destination);
}

CaptionShape EllipseBoxCaption::getShape() const {
    CaptionShape s;
    const RectL& r = m_rect;
    s.outline = {
        CaptionOutline::Ellipse, rectAt(r.left, r.top, int64_t(r.right) + 1, int64_t(r.bottom) + 1), {}};
    return s;
}

CaptionOutline EllipseBoxCaption::getDepthCopy() const {
    return ellipseDepthCopy(*this);
}
DepthGeometry EllipseBoxCaption::getDepthGeometry() const {
    return ellipticDepth(*this);
}

} // namespace zp
