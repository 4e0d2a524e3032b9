/*
 * Draws, hit-tests and stores hollow rectangles and ellipses. One set of helpers serves both
 * figures, told apart by a flag fixed at construction. Drawing maps the figure into the
 * destination, if there is one, and strokes it straight onto the context; storing runs the same
 * draw call twice into fresh bitmaps to obtain a mask and an image.
 */
#include "captions/rect_caption.h"

#include "captions/caption_layer.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/draw.h"

namespace zp {

namespace {

// With line width 2 the band reaches 7 pixels to each side: a figure spanning 0 to 100 hits
// between -7 and 7 and between 93 and 107. A figure 10 wide shrinks to 7..3, which normalising
// turns into 3..7. If the band is missed, the centre of the tested rectangle may still hit a
// handle.
bool outlineHit(Caption& c, const RectL& rect, bool ellipse) {
    const int64_t grow = int64_t(c.m_lineWidth) + 5;
    const RectL outer = normalizedRect(inflatedRect(c.m_rect, grow, grow));
    const RectL inner = normalizedRect(inflatedRect(c.m_rect, -grow, -grow));
    const RectL r = normalizedRect(rect);
    if (bandTouchesRect(outer, inner, ellipse, r)) return true;
    PointL centre = rectCentre(r);
    return c.hitTestHandle(centre.x, centre.y) != 0;
}

// Handle squares change size on small figures: by -2 (rectangle) or +2 (ellipse) on each side.
int outlineHandle(const Caption& c, int32_t x, int32_t y, int64_t change) {
    const bool small = c.m_rect.width() < 40 || c.m_rect.height() < 40;
    const int count = c.getHandleCount();
    for (int n = 1; n <= count; ++n) {
        RectL square = c.getHandleRect(n);
        if (small) square = inflatedRect(square, change, change);
        if (rectContains(square, x, y)) return n;
    }
    return 0;
}

// The direct style: the figure with an inside-frame pen of the line colour and no fill; a zoomed
// view draws it mapped, with a pen of 1 or 2 pixels.
void drawOutline(Caption& c, gdi::DeviceContext& dc, const RectL* destination, bool ellipse) {
    const int32_t width = destination ? zoomedPenWidth(c.m_lineWidth) : c.m_lineWidth;
    const gdi::Pen oldPen = dc.selectPen({gdi::PS_INSIDEFRAME, width, c.m_lineColor});
    const gdi::Brush oldBrush = dc.selectBrush(gdi::Brush::null());
    const RectL f = mappedFigure(c.m_rect, destination, c.movieArea());
    if (ellipse)
        gdi::ellipse(dc, f.left, f.top, f.right, f.bottom);
    else
        gdi::rectangle(dc, f.left, f.top, f.right, f.bottom);
    // The context belongs to the caller, so its own brush and pen are put back.
    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
}

} // namespace

void saveDirectImages(Caption& c, std::vector<uint8_t>& file) {
    const RectL& B = c.m_bounds;
    constexpr int64_t kPlace = int64_t(1) << 30;
    QImage image, mask;
    // The position limit keeps the negated origin below within 32 bits; the pixel limit bounds the
    // size of the two bitmaps.
    if (std::abs(int64_t(B.left)) <= kPlace && std::abs(int64_t(B.top)) <= kPlace && B.width() > 0 &&
        B.height() > 0 && B.width() * B.height() <= c.renderPixelLimit()) {
        image = gdi::createBitmap(int(B.width()), int(B.height()));
        mask = gdi::createBitmap(int(B.width()), int(B.height()));
    }
    // The block is written even without pictures, so the data that follows it keeps its place.
    if (image.isNull() || mask.isNull()) {
        Caption::writeImagesBlock(file, nullptr, nullptr);
        return;
    }
    gdi::DeviceContext imageDC(&image), maskDC(&mask);
    // Both fills use pixel coordinates from 0, so they come before the origin moves. Afterwards a
    // figure point at (B.left, B.top) lands on pixel (0, 0).
    gdi::fillRect(imageDC, image.rect(), gdi::Brush::solid(gdi::RGB(255, 255, 255)));
    gdi::fillRect(maskDC, mask.rect(), gdi::Brush::solid(gdi::RGB(0, 0, 0)));
    imageDC.setViewportOrigin(-B.left, -B.top);
    maskDC.setViewportOrigin(-B.left, -B.top);
    // The mask is the figure in white on black, the image the figure in its colour on white.
    const ColorRef line = c.m_lineColor;
    // The draw call takes its colour from the member, so white is lent to it for the mask and the
    // real colour restored before the image is drawn.
    c.m_lineColor = 0xFFFFFF;
    c.draw(&maskDC, nullptr, false, false);
    c.m_lineColor = line;
    c.draw(&imageDC, nullptr, false, false);
    Caption::writeImagesBlock(file, &image, &mask);
}

RectL mappedFigure(const RectL& rect, const RectL* d, const RectL& movie) {
    if (!d) return rect;
    ZoomScale s = zoomScale(*d, movie);
    int64_t x0 = int64_t(d->left) + truncToInt32(s.sx * rect.left);
    int64_t y0 = int64_t(d->top) + truncToInt32(s.sy * rect.top);
    // The size is scaled apart from the corner so that it does not change with the position. At
    // scale 0.5 a width of 5 is always 2, while mapping both edges would give 3 for 3..8 and 2 for
    // 4..9.
    return rectAt(x0, y0, x0 + truncToInt32(s.sx * double(rect.width())),
                  y0 + truncToInt32(s.sy * double(rect.height())));
}

OutlineCaption::OutlineCaption(bool ellipse) : m_ellipse(ellipse) {
    m_lineWidth = 2;
}
OutlineCaption::OutlineCaption(const RectL& rect, bool ellipse) : Caption(rect), m_ellipse(ellipse) {
    m_lineWidth = 2;
}

bool OutlineCaption::hitTestRect(const RectL& rect) {
    return outlineHit(*this, rect, m_ellipse);
}
int OutlineCaption::hitTestHandle(int32_t x, int32_t y) const {
    return outlineHandle(*this, x, y, m_ellipse ? 2 : -2);
}
void OutlineCaption::draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    if (dc) drawOutline(*this, *dc, destination, m_ellipse);
}

void OutlineCaption::save(std::vector<uint8_t>& file) {
    // This empties the caption in memory too, not just the stored copy.
    m_text.clear();
    Caption::save(file);
}

void OutlineCaption::saveImages(std::vector<uint8_t>& file) {
    saveDirectImages(*this, file);
}

RectL OutlineCaption::figureRect(const RectL* destination) const {
    return mappedFigure(m_rect, destination, movieArea());
}

} // namespace zp
