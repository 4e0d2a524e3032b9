#include "captions/rect_caption.h"

#include "captions/caption_layer.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/draw.h"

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

// The direct style: the figure with an inside-frame pen of the line colour and no fill; a zoomed
// view draws it mapped, with a pen of 1 or 2 pixels.
void drawOutline(CCaption& c, gdi::DeviceContext& dc, const RectL* destination, bool ellipse) {
    const int32_t width = destination ? zoomedPenWidth(c.m_nLineWidth) : c.m_nLineWidth;
    const gdi::Pen oldPen = dc.selectPen({gdi::PS_INSIDEFRAME, width, c.m_crLine});
    const gdi::Brush oldBrush = dc.selectBrush(gdi::Brush::null());
    const RectL f = mappedFigure(c.m_rect, destination, c.MovieArea());
    if (ellipse)
        gdi::ellipse(dc, f.left, f.top, f.right, f.bottom);
    else
        gdi::rectangle(dc, f.left, f.top, f.right, f.bottom);
    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
}

} // namespace

void saveDirectImages(CCaption& c, std::vector<uint8_t>& file) {
    const RectL& B = c.m_rectBounds;
    constexpr int64_t kPlace = int64_t(1) << 30;
    QImage image, mask;
    if (std::abs(int64_t(B.left)) <= kPlace && std::abs(int64_t(B.top)) <= kPlace && B.width() > 0 &&
        B.height() > 0 && B.width() * B.height() <= c.RenderPixelLimit()) {
        image = gdi::createBitmap(int(B.width()), int(B.height()));
        mask = gdi::createBitmap(int(B.width()), int(B.height()));
    }
    if (image.isNull() || mask.isNull()) {
        CCaption::WriteImagesBlock(file, nullptr, nullptr);
        return;
    }
    gdi::DeviceContext imageDC(&image), maskDC(&mask);
    gdi::fillRect(imageDC, image.rect(), gdi::Brush::solid(gdi::RGB(255, 255, 255)));
    gdi::fillRect(maskDC, mask.rect(), gdi::Brush::solid(gdi::RGB(0, 0, 0)));
    imageDC.setViewportOrigin(-B.left, -B.top);
    maskDC.setViewportOrigin(-B.left, -B.top);
    // The mask is the figure in white on black, the image the figure in its colour on white.
    const COLORREF line = c.m_crLine;
    c.m_crLine = 0xFFFFFF;
    c.Draw(&maskDC, nullptr, false, false);
    c.m_crLine = line;
    c.Draw(&imageDC, nullptr, false, false);
    CCaption::WriteImagesBlock(file, &image, &mask);
}

RectL mappedFigure(const RectL& rect, const RectL* d, const RectL& movie) {
    if (!d) return rect;
    ZoomScale s = zoomScale(*d, movie);
    int64_t x0 = int64_t(d->left) + truncToInt32(s.sx * rect.left);
    int64_t y0 = int64_t(d->top) + truncToInt32(s.sy * rect.top);
    return rectAt(x0, y0, x0 + truncToInt32(s.sx * double(rect.width())),
                  y0 + truncToInt32(s.sy * double(rect.height())));
}

OutlineCaption::OutlineCaption(bool ellipse) : m_ellipse(ellipse) {
    m_nLineWidth = 2;
}
OutlineCaption::OutlineCaption(const RectL& rect, bool ellipse) : CCaption(rect), m_ellipse(ellipse) {
    m_nLineWidth = 2;
}

bool OutlineCaption::HitTestRect(const RectL& rect) {
    return outlineHit(*this, rect, m_ellipse);
}
int OutlineCaption::HitTestHandle(int32_t x, int32_t y) const {
    return outlineHandle(*this, x, y, m_ellipse ? 2 : -2);
}
void OutlineCaption::Draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    if (dc) drawOutline(*this, *dc, destination, m_ellipse);
}

void OutlineCaption::Save(std::vector<uint8_t>& file) {
    m_strText.clear();
    CCaption::Save(file);
}

void OutlineCaption::SaveImages(std::vector<uint8_t>& file) {
    saveDirectImages(*this, file);
}

RectL OutlineCaption::FigureRect(const RectL* destination) const {
    return mappedFigure(m_rect, destination, MovieArea());
}

} // namespace zp
