#include "captions/rect_caption.h"

#include "captions/caption_layer.h"

namespace zp {

namespace {

bool outlineHit(CCaption& c, const RectL& rect, bool ellipse) {
    const int64_t grow = int64_t(c.m_nLineWidth) + 5;
    const RectL outer = normalizedRect(inflatedRect(c.m_rect, grow, grow));
    const RectL inner = normalizedRect(inflatedRect(c.m_rect, -grow, -grow));
    const RectL r = normalizedRect(rect);
    if (bandTouchesRect(outer, inner, ellipse, r)) return true;
    PointL centre = rectCentre(r);
    return c.HitTestHandle(centre.x, centre.y) != 0;
}

// Handle squares change size on small figures: by -2 (rectangle) or +2 (ellipse) on each side.
int outlineHandle(const CCaption& c, int32_t x, int32_t y, int64_t change) {
    const bool small = c.m_rect.width() < 40 || c.m_rect.height() < 40;
    const int count = c.GetHandleCount();
    for (int n = 1; n <= count; ++n) {
        RectL square = c.GetHandleRect(n);
        if (small) square = inflatedRect(square, change, change);
        if (rectContains(square, x, y)) return n;
    }
    return 0;
}

const RectL& movieOf(const CCaption& c) {
    static const RectL none;
    return c.m_pLayer ? c.m_pLayer->m_rectMovie : none;
}

} // namespace

RectL mappedFigure(const RectL& rect, const RectL* d, const RectL& movie) {
    if (!d) return rect;
    ZoomScale s = zoomScale(*d, movie);
    int64_t x0 = int64_t(d->left) + truncToInt32(s.sx * rect.left);
    int64_t y0 = int64_t(d->top) + truncToInt32(s.sy * rect.top);
    return rectAt(x0, y0, x0 + truncToInt32(s.sx * double(rect.width())),
                  y0 + truncToInt32(s.sy * double(rect.height())));
}

CRectCaption::CRectCaption() {
    m_nLineWidth = 2;
}
CRectCaption::CRectCaption(const RectL& rect) : CCaption(rect) {
    m_nLineWidth = 2;
}

bool CRectCaption::HitTestRect(const RectL& rect) {
    return outlineHit(*this, rect, false);
}
int CRectCaption::HitTestHandle(int32_t x, int32_t y) const {
    return outlineHandle(*this, x, y, -2);
}
void CRectCaption::Draw(gdi::DeviceContext*, const RectL*, bool, bool) {}

void CRectCaption::Save(std::vector<uint8_t>& file) {
    m_strText.clear();
    CCaption::Save(file);
}

// The images of an outline are the figure painted on white (image) and in white on black (mask);
// until the drawing layer paints them this writes what the base writes.
void CRectCaption::SaveImages(std::vector<uint8_t>& file) {
    CCaption::SaveImages(file);
}

RectL CRectCaption::FigureRect(const RectL* destination) const {
    return mappedFigure(m_rect, destination, movieOf(*this));
}

CEllipseCaption::CEllipseCaption() {
    m_nLineWidth = 2;
}
CEllipseCaption::CEllipseCaption(const RectL& rect) : CCaption(rect) {
    m_nLineWidth = 2;
}

bool CEllipseCaption::HitTestRect(const RectL& rect) {
    return outlineHit(*this, rect, true);
}
int CEllipseCaption::HitTestHandle(int32_t x, int32_t y) const {
    return outlineHandle(*this, x, y, 2);
}
void CEllipseCaption::Draw(gdi::DeviceContext*, const RectL*, bool, bool) {}

void CEllipseCaption::Save(std::vector<uint8_t>& file) {
    m_strText.clear();
    CCaption::Save(file);
}

void CEllipseCaption::SaveImages(std::vector<uint8_t>& file) {
    CCaption::SaveImages(file);
}

RectL CEllipseCaption::FigureRect(const RectL* destination) const {
    return mappedFigure(m_rect, destination, movieOf(*this));
}

} // namespace zp
