#include "captions/caption.h"

#include "captions/caption_drawing.h"
#include "captions/caption_layer.h"
#include "captions/caption_records.h"
#include "movie/bitmap_utils.h"
#include "movie/compressed_block.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/region.h"

#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zp {

namespace {

// The part of r inside the coordinate window, as a QRect; empty when nothing is left.
QRect windowRect(const RectL& r) {
    int64_t l = std::max<int64_t>(r.left, -kCoordinateLimit), t = std::max<int64_t>(r.top, -kCoordinateLimit);
    int64_t rr = std::min<int64_t>(r.right, kCoordinateLimit),
            b = std::min<int64_t>(r.bottom, kCoordinateLimit);
    if (rr <= l || b <= t) return QRect();
    return QRect(int(l), int(t), int(rr - l), int(b - t));
}

// The stored part of the images block for one picture: u32 size, then a compressed block.
bool appendPictureBlob(std::vector<uint8_t>& out, const QImage& picture) {
    std::vector<uint8_t> packed = bitmapToPacked(picture);
    if (packed.empty()) return false;
    std::vector<uint8_t> stream;
    uint32_t length = 0;
    if (!deflateBlock(packed.data(), packed.size(), stream, length, 9)) return false;
    appendLe32(out, uint32_t(packed.size()));
    appendLe32(out, length);
    out.insert(out.end(), stream.begin(), stream.begin() + length);
    return true;
}

} // namespace

Caption::Caption() = default;

Caption::Caption(const RectL& rect) : Caption() {
    m_rect = rect;
    m_bounds = rect;
}

Caption::~Caption() {
    if (m_layer && m_accountedBytes) m_layer->changeRenderedBytes(-int64_t(m_accountedBytes));
}

void Caption::freeBitmaps() {
    m_image.reset();
    m_mask.reset();
    accountBitmaps();
}

void Caption::freeCache() {
    m_image.reset();
    m_mask.reset();
    m_scaledImage = QImage();
    m_scaledMask = QImage();
    m_dirty = 1;
    accountBitmaps();
}

// A text is laid out in m_rect shrunk by 4 on each side and centred vertically; the result is
// stored in m_textRect. An empty text gives one line height centred in m_rect, inset by 4 at the
// sides, and leaves m_textRect alone.
RectL Caption::getTextRect(const TextMeasure& dc) {
    if (!m_text.isEmpty()) {
        m_textRect = textBlockIn(m_rect, m_text, dc);
        return m_textRect;
    }
    return emptyLineIn(m_rect, dc, DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT);
}

RectL Caption::textBlockIn(const RectL& area, const QByteArray& text, const TextMeasure& dc) const {
    RectL r = normalizedRect(inflatedRect(area, -4, -4));
    int64_t h = dc.textHeight(text, r, kCaptionTextFormat | DT_CALCRECT);
    int64_t t = int64_t(r.top) + (r.height() - h) / 2;
    return normalizedRect(rectAt(r.left, t, r.right, t + h));
}

RectL Caption::emptyLineIn(const RectL& area, const TextMeasure& dc, uint32_t format) const {
    int64_t h = dc.textHeight(QByteArray(" "), area, format);
    int64_t top = int64_t(area.top) + (area.height() / 2 - h / 2);
    return rectAt(int64_t(m_rect.left) + 4, top, int64_t(m_rect.right) - 4, top + h);
}

void Caption::drawDepth(gdi::DeviceContext*) {}

bool Caption::hitTestRect(const RectL& rect) {
    RectL r = normalizedRect(rect);
    if (rectsIntersect(normalizedRect(m_rect), r)) return true;
    PointL c = rectCentre(r);
    return hitTestHandle(c.x, c.y) != 0;
}

int Caption::hitTestHandle(int32_t x, int32_t y) const {
    int count = getHandleCount();
    for (int n = 1; n <= count; ++n)
        if (rectContains(getHandleRect(n), x, y)) return n;
    return 0;
}

PointL Caption::getHandlePoint(int n) const {
    const int64_t L = m_rect.left, T = m_rect.top, R = m_rect.right, B = m_rect.bottom;
    const int64_t cx = L + (R - L) / 2, cy = T + (B - T) / 2;
    switch (n) {
    case 2: return pointAt(cx, T);
    case 3: return pointAt(R, T);
    case 4: return pointAt(R, cy);
    case 5: return pointAt(R, B);
    case 6: return pointAt(cx, B);
    case 7: return pointAt(L, B);
    case 8: return pointAt(L, cy);
    default: return pointAt(L, T);
    }
}

int Caption::getHandleCount() const {
    return 8;
}

RectL Caption::getHandleRect(int n) const {
    PointL p = getHandlePoint(n);
    return rectAt(int64_t(p.x) - 3, int64_t(p.y) - 3, int64_t(p.x) + 3, int64_t(p.y) + 3);
}

void Caption::draw(gdi::DeviceContext*, const RectL*, bool, bool) {
    adoptStoredImages();
    accountBitmaps();
}

static_assert(storedSize<CaptionRecord>(CaptionRecordLayout::WithoutShadow) == Caption::kShortRecordSize);
static_assert(storedSize<CaptionRecord>(CaptionRecordLayout::WithShadow) == Caption::kRecordSize);

std::array<uint8_t, Caption::kRecordSize> Caption::recordBytes() const {
    CaptionRecord r;
    r.type = m_type;
    r.depthCorner = m_depthCorner;
    r.rect = m_rect;
    r.rectText = m_textRect;
    r.rectBounds = m_bounds;
    r.depthX = m_depthX;
    r.depthY = m_depthY;
    r.depth = m_hasDepth;
    r.lineWidth = m_lineWidth;
    r.fill = m_fillColor;
    r.line = m_lineColor;
    r.text = m_textColor;
    r.font = m_font;
    r.startFrame = m_startFrame;
    r.frameCount = m_frameCount;
    r.id = m_id;
    r.shadowCorner = m_shadowHandleCorner;
    r.shadowX = m_shadowX;
    r.shadowY = m_shadowY;
    r.shadow = m_hasShadow;
    r.shadowColor = m_shadowColor;
    return fieldArray<kRecordSize>(r, CaptionRecordLayout::WithShadow);
}

void Caption::save(std::vector<uint8_t>& file) {
    auto record = recordBytes();
    file.insert(file.end(), record.begin(), record.end());
    writeText(file, m_text);
}

void Caption::saveImages(std::vector<uint8_t>& file) {
    writeImagesBlock(file, m_image.get(), m_mask.get());
}

void Caption::writeImagesBlock(std::vector<uint8_t>& file, const QImage* image, const QImage* mask) {
    std::vector<uint8_t> block;
    appendLe32(block, 1);
    bool ok = image && mask && appendPictureBlob(block, *image) && appendPictureBlob(block, *mask);
    if (!ok) {
        block.clear();
        appendLe32(block, 0);
    }
    file.insert(file.end(), block.begin(), block.end());
}

void Caption::copyShortRecord(const uint8_t* b) {
    const CaptionRecord r =
        readFields<CaptionRecord>(b, kShortRecordSize, CaptionRecordLayout::WithoutShadow);
    m_type = r.type;
    m_depthCorner = r.depthCorner;
    m_rect = r.rect;
    m_bounds = r.rectBounds;
    m_textRect = r.rectText;
    m_depthX = r.depthX;
    m_depthY = r.depthY;
    m_hasDepth = r.depth;
    // The reserved field is never read.
    m_lineWidth = r.lineWidth;
    m_fillColor = r.fill;
    m_lineColor = r.line;
    m_textColor = r.text;
    m_font = r.font;
    m_startFrame = r.startFrame;
    m_frameCount = r.frameCount;
    m_id = r.id;
}

QByteArray Caption::readText(MovieFile& file) {
    int32_t n = file.i32();
    if (n <= 0) return QByteArray();
    // Never more than the file still holds: a cut text comes back shorter.
    std::vector<uint8_t> bytes = file.readBlock(uint64_t(n));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void Caption::writeText(std::vector<uint8_t>& out, const QByteArray& text) {
    appendLe32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

int Caption::load(MovieFile& file, const uint8_t* record) {
    copyShortRecord(record);
    const CaptionRecord r = readFields<CaptionRecord>(record, kRecordSize, CaptionRecordLayout::WithShadow);
    m_shadowHandleCorner = r.shadowCorner;
    m_shadowX = r.shadowX;
    m_shadowY = r.shadowY;
    m_hasShadow = r.shadow;
    m_shadowColor = r.shadowColor;
    m_text = readText(file);
    m_dirty = 1;
    m_imageDC = m_maskDC = nullptr;
    m_image.reset();
    m_mask.reset();
    accountBitmaps();
    return 1;
}

int Caption::loadShort(MovieFile& file, const uint8_t* record) {
    copyShortRecord(record);
    m_text = readText(file);
    m_shadowHandleCorner = 1;
    m_shadowX = 10;
    m_shadowY = 10;
    m_hasShadow = 0;
    m_shadowColor = kDefaultShadowColor;
    m_dirty = 1;
    m_imageDC = m_maskDC = nullptr;
    m_image.reset();
    m_mask.reset();
    accountBitmaps();
    return 1;
}

int Caption::loadCompat(MovieFile& file, const uint8_t* record) {
    return load(file, record);
}

CaptionShape Caption::getShape() const {
    CaptionShape s;
    s.outline = {CaptionOutline::Rectangle, m_rect, {}};
    return s;
}

// The moved copy takes the vector the faces are drawn with, so that the mask covers the faces
// also when the stored vector points out of the corner's quadrant.
CaptionOutline Caption::getDepthCopy() const {
    const PointL v = depthVectorFor(m_depthCorner, m_depthX, m_depthY, false);
    return {CaptionOutline::Rectangle, offsetRect(m_rect, v.x, v.y), {}};
}

DepthGeometry Caption::getDepthGeometry() const {
    return {};
}

void Caption::renderExtras(gdi::DeviceContext&) {}

// The render of the box kinds, with B = m_bounds (both contexts paint in movie coordinates).
// The image starts white because the blit ANDs it onto the frame: white keeps the frame's pixels
// wherever the mask leaves them. S is the shape S0 and, with depth, its moved copy and the depth
// faces (drawDepth paints the faces and rebuilds m_depthRegion, which hit tests use). The shadow Q is
// S moved by the shadow offset; it is painted before S0 so that the figure covers it, and over the
// depth faces because the shadow falls behind the whole solid. The mask is white on S and Q only:
// what the blit ORs there is what makes the caption opaque. The text comes after the figure so
// that no fill hides it, with a transparent background so that the fill shows between the letters,
// and the kind's extras (the title bar) last, over everything.
// Regions are built within a window around B (shapes from unchecked values stay cheap): B grown by
// the frame width and two pixels, so that frames along the cut edges of huge shapes stay outside B.
void Caption::render(gdi::DeviceContext& imageDC, gdi::DeviceContext& maskDC) {
    const RectL B = m_bounds;
    {
        const gdi::Pen oldPen = imageDC.selectPen({gdi::PS_SOLID, 1, gdi::RGB(255, 255, 255)});
        const gdi::Brush oldBrush = imageDC.selectBrush(gdi::Brush::solid(gdi::RGB(255, 255, 255)));
        gdi::rectangle(imageDC, B.left, B.top, B.right, B.bottom);
        imageDC.selectBrush(oldBrush);
        imageDC.selectPen(oldPen);
    }
    const int64_t margin = std::clamp<int64_t>(m_lineWidth, 0, kCoordinateLimit * 4) + 2;
    const QRect window = windowClip(inflatedRect(B, margin, margin));
    const CaptionShape shape = getShape();
    if (m_hasDepth) drawDepth(&imageDC);
    auto shapeWithDepth = [&](const QRect& clip) {
        QRegion s = shapeRegion(shape, clip);
        if (m_hasDepth && !clip.isEmpty()) {
            s |= outlineRegion(getDepthCopy(), clip);
            s |= m_depthRegion.intersected(clip);
        }
        return s;
    };
    const QRegion S0 = shapeRegion(shape, window);
    const QRegion S = shapeWithDepth(window);
    QRegion Q;
    // Moved further than this, S (inside the coordinate window) leaves the window altogether.
    const int64_t far = 4 * kCoordinateLimit;
    const int64_t sx = m_shadowX, sy = m_shadowY;
    if (m_hasShadow && std::abs(sx) <= far && std::abs(sy) <= far) {
        // The part of S that lands in the window once moved.
        const QRect from = windowClip(offsetRect(inflatedRect(B, margin, margin), -sx, -sy));
        Q = shapeWithDepth(from);
        gdi::offsetRgn(Q, sx, sy);
        gdi::fillRgn(imageDC, Q, gdi::Brush::solid(m_shadowColor));
    }
    gdi::fillRgn(imageDC, S0, gdi::Brush::solid(m_fillColor));
    gdi::frameRgn(imageDC, S0, gdi::Brush::solid(m_lineColor), m_lineWidth, m_lineWidth);
    if (QImage* mask = maskDC.bitmap(); mask && !mask->isNull()) {
        gdi::DeviceContext device(mask);
        gdi::fillRect(device, mask->rect(), gdi::Brush::solid(gdi::RGB(0, 0, 0)));
        gdi::fillRgn(maskDC, S.united(Q), gdi::Brush::solid(gdi::RGB(255, 255, 255)));
    }
    const QFont oldFont = imageDC.selectFont(gdi::createFontIndirect(m_font));
    DeviceTextMeasure measure(imageDC);
    QRect r = drawingRect(normalizedRect(getTextRect(measure)));
    imageDC.setBkMode(gdi::TRANSPARENT);
    imageDC.setTextColor(m_textColor);
    gdi::drawText(imageDC, textBytes(m_text), r, kCaptionTextFormat);
    imageDC.selectFont(oldFont);
    renderExtras(imageDC);
}

bool Caption::isDueOn(int64_t frame) const {
    return m_startFrame <= frame && frame < endFrame();
}

QString Caption::textForDisplay() const {
    return fromCp949(std::string_view(m_text.constData(), size_t(m_text.size())));
}

// A stored picture larger than a rendered one may be, or beyond the layer's budget, is not made
// into a bitmap: the caption then renders itself (within the same limits).
void Caption::adoptStoredImages() {
    auto adopt = [&](const std::vector<uint8_t>& dib, std::unique_ptr<QImage>& bitmap) {
        if (dib.empty() || bitmap) return;
        gdi::DibInfo info;
        if (gdi::parseDibHeader(dib.data(), dib.size(), info)) {
            const int64_t pixels = int64_t(info.width) * info.height;
            if (pixels > renderPixelLimit()) return;
            if (m_layer &&
                m_layer->renderedImageBytes() + uint64_t(pixels) * 4 > CaptionLayer::kRenderedImageBudget)
                return;
        }
        bitmap = std::make_unique<QImage>(makeBitmap(dib));
    };
    adopt(m_storedImage, m_image);
    adopt(m_storedMask, m_mask);
    m_dirty = (!m_image || !m_mask) ? 1 : 0;
}

const RectL& Caption::movieArea() const {
    static const RectL none;
    return m_layer ? m_layer->m_movieArea : none;
}

int64_t Caption::renderPixelLimit() const {
    const RectL& movie = movieArea();
    const int64_t area = std::max<int64_t>(0, movie.width()) * std::max<int64_t>(0, movie.height());
    const int64_t limit =
        std::max<int64_t>(int64_t(1) << 22, area <= gdi::kMaxBitmapPixels ? 4 * area : area);
    return std::min(limit, gdi::kMaxBitmapPixels);
}

void Caption::accountBitmaps() {
    const uint64_t now = renderedBytes();
    if (m_layer && now != m_accountedBytes)
        m_layer->changeRenderedBytes(int64_t(now) - int64_t(m_accountedBytes));
    m_accountedBytes = now;
}

uint64_t Caption::renderedBytes() const {
    uint64_t bytes = 0;
    for (const QImage* image : {static_cast<const QImage*>(m_image.get()),
                                static_cast<const QImage*>(m_mask.get()), &m_scaledImage, &m_scaledMask})
        if (image) bytes += uint64_t(image->sizeInBytes());
    return bytes;
}

namespace {

// Bitmaps for the caption's image or mask, or a picture-less bitmap when the size is not allowed.
QImage captionBitmap(const gdi::DeviceContext& target, int64_t w, int64_t h, int64_t limit, bool allowed) {
    if (!allowed || w <= 0 || h <= 0 || w > limit || h > limit || w * h > limit) return QImage();
    return gdi::createCompatibleBitmap(target, int(w), int(h));
}

// Whether the layer can hold more rendered pictures of the size.
bool withinBudget(const Caption& c, uint64_t more) {
    if (!c.m_layer) return true;
    return c.m_layer->renderedImageBytes() + more <= CaptionLayer::kRenderedImageBudget;
}

} // namespace

void Caption::drawRendered(gdi::DeviceContext* dc, const RectL* destination) {
    adoptStoredImages();
    accountBitmaps();
    if (!dc) return;
    gdi::DeviceContext imageDC, maskDC;
    m_imageDC = &imageDC;
    m_maskDC = &maskDC;
    if (m_dirty) {
        const bool usable = createRenderedBitmaps(*dc);
        imageDC.selectBitmap(m_image.get());
        maskDC.selectBitmap(m_mask.get());
        if (usable) {
            const RectL& B = m_bounds;
            imageDC.setViewportOrigin(-B.left, -B.top);
            maskDC.setViewportOrigin(-B.left, -B.top);
            render(imageDC, maskDC);
            imageDC.setViewportOrigin(0, 0);
            maskDC.setViewportOrigin(0, 0);
        }
    } else {
        imageDC.selectBitmap(m_image.get());
        maskDC.selectBitmap(m_mask.get());
    }
    blitRendered(*dc, destination);
    m_imageDC = m_maskDC = nullptr;
    accountBitmaps();
}

bool Caption::createRenderedBitmaps(const gdi::DeviceContext& target) {
    freeBitmaps();
    const RectL& B = m_bounds;
    const int64_t w = B.width(), h = B.height();
    constexpr int64_t kPlace = int64_t(1) << 30;
    const bool placed = std::abs(int64_t(B.left)) <= kPlace && std::abs(int64_t(B.top)) <= kPlace;
    const uint64_t bytes = w > 0 && h > 0 ? uint64_t(w) * uint64_t(h) * 8 : 0;
    const bool allowed = placed && withinBudget(*this, bytes);
    const int64_t limit = renderPixelLimit();
    m_image = std::make_unique<QImage>(captionBitmap(target, w, h, limit, allowed));
    m_mask = std::make_unique<QImage>(captionBitmap(target, w, h, limit, allowed));
    m_dirty = 0;
    accountBitmaps();
    return !m_image->isNull() && !m_mask->isNull();
}

bool Caption::scaledCopiesFor(const gdi::DeviceContext& dc, const RectL& D, QPoint* at) {
    if (!m_image || !m_mask || m_image->isNull() || m_mask->isNull()) return false;
    const RectL& B = m_bounds;
    const int64_t w = B.width(), h = B.height();
    if (w <= 0 || h <= 0) return false;
    // The scale factors in single precision.
    const RectL& movie = movieArea();
    const float W = float(std::max<int64_t>(1, movie.width())),
                H = float(std::max<int64_t>(1, movie.height()));
    const float sx = float(D.width()) / W, sy = float(D.height()) / H;
    const int32_t sw = truncToInt32(double(float(w) * sx)), sh = truncToInt32(double(float(h) * sy));
    if (sw <= 0 || sh <= 0) return false;
    if (!(m_scaledFor == D) || m_scaledImage.isNull() || m_scaledMask.isNull()) {
        const int64_t limit = renderPixelLimit();
        const uint64_t bytes = uint64_t(sw) * uint64_t(sh) * 8;
        const uint64_t held = uint64_t(m_scaledImage.sizeInBytes() + m_scaledMask.sizeInBytes());
        const bool allowed =
            !m_layer || m_layer->renderedImageBytes() - held + bytes <= CaptionLayer::kRenderedImageBudget;
        m_scaledImage = captionBitmap(dc, sw, sh, limit, allowed);
        m_scaledMask = captionBitmap(dc, sw, sh, limit, allowed);
        m_scaledFor = D;
        if (m_scaledImage.isNull() || m_scaledMask.isNull()) {
            m_scaledImage = QImage();
            m_scaledMask = QImage();
            accountBitmaps();
            return false;
        }
        // The contexts of the copies keep their default stretching mode.
        gdi::DeviceContext imageDC(m_image.get()), maskDC(m_mask.get());
        gdi::DeviceContext scaledImage(&m_scaledImage), scaledMask(&m_scaledMask);
        gdi::stretchBlt(scaledImage, 0, 0, sw, sh, &imageDC, 0, 0, m_image->width(), m_image->height(),
                        gdi::SRCCOPY);
        gdi::stretchBlt(scaledMask, 0, 0, sw, sh, &maskDC, 0, 0, m_mask->width(), m_mask->height(),
                        gdi::SRCCOPY);
        accountBitmaps();
    }
    const int64_t x = int64_t(D.left) + truncToInt32(double(float(B.left) * sx));
    const int64_t y = int64_t(D.top) + truncToInt32(double(float(B.top) * sy));
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    *at = QPoint(int(x), int(y));
    return true;
}

void Caption::blitRendered(gdi::DeviceContext& dc, const RectL* destination) {
    if (!m_image || !m_mask || m_image->isNull() || m_mask->isNull()) return;
    const RectL& B = m_bounds;
    const int64_t w = B.width(), h = B.height();
    if (w <= 0 || h <= 0) return;
    if (!destination) {
        gdi::DeviceContext imageDC(m_image.get()), maskDC(m_mask.get());
        const int bw = int(std::min<int64_t>(w, INT32_MAX)), bh = int(std::min<int64_t>(h, INT32_MAX));
        gdi::bitBlt(dc, B.left, B.top, bw, bh, &maskDC, 0, 0, gdi::SRCPAINT);
        gdi::bitBlt(dc, B.left, B.top, bw, bh, &imageDC, 0, 0, gdi::SRCAND);
        return;
    }
    QPoint at;
    if (!scaledCopiesFor(dc, *destination, &at)) return;
    gdi::DeviceContext scaledImage(&m_scaledImage), scaledMask(&m_scaledMask);
    const int sw = m_scaledImage.width(), sh = m_scaledImage.height();
    gdi::bitBlt(dc, at.x(), at.y(), sw, sh, &scaledMask, 0, 0, gdi::SRCPAINT);
    gdi::bitBlt(dc, at.x(), at.y(), sw, sh, &scaledImage, 0, 0, gdi::SRCAND);
}

PointL Caption::cornerPoint(int32_t corner) const {
    switch (corner) {
    case 0: return {m_rect.right, m_rect.top};
    case 1: return {m_rect.right, m_rect.bottom};
    case 2: return {m_rect.left, m_rect.bottom};
    default: return {m_rect.left, m_rect.top}; // 3, and corner numbers that name no corner
    }
}

PointL Caption::boxHandlePoint(int n) const {
    if (n != 9) return Caption::getHandlePoint(n);
    if (m_hasShadow) return offsetPoint(cornerPoint(m_shadowHandleCorner), m_shadowX, m_shadowY);
    if (m_hasDepth) return offsetPoint(cornerPoint(m_depthCorner), m_depthX, m_depthY);
    return {0, 0};
}

int Caption::boxHitTestHandle(int32_t x, int32_t y) const {
    if (m_depthHandleHit) return rectContains(getHandleRect(9), x, y) ? 9 : 0;
    return Caption::hitTestHandle(x, y);
}

bool Caption::boxHitTestRect(const RectL& rect, const std::array<PointL, 3>* pointer) {
    const RectL R = normalizedRect(m_rect);
    const RectL r = normalizedRect(rect);
    const PointL c = rectCentre(r);
    if (hitTestHandle(c.x, c.y) != 0) return true;
    if (pointer && polygonContainsPixel(pointer->data(), 3, c.x, c.y, false)) return true;
    if (rectsIntersect(R, r)) {
        m_depthHandleHit = 0;
        m_shadowHandleHit = 0;
        return true;
    }
    const PointL h9 = getHandlePoint(9);
    const RectL Q = rectAt(h9.x, h9.y, int64_t(h9.x) + 7, int64_t(h9.y) + 7);
    if (m_hasDepth) {
        QRect probe = windowRect(r);
        if (rectsIntersect(r, offsetRect(R, m_depthX, m_depthY)) || rectsIntersect(r, Q) ||
            (!probe.isEmpty() && m_depthRegion.intersects(probe))) {
            m_depthHandleHit = 1;
            return true;
        }
        return false;
    }
    if (m_hasShadow) {
        if (rectsIntersect(r, offsetRect(R, m_shadowX, m_shadowY)) || rectsIntersect(r, Q)) {
            m_shadowHandleHit = 1;
            return true;
        }
        m_shadowHandleHit = 0;
        return false;
    }
    return false;
}

DepthGeometry Caption::rectangularDepth() const {
    DepthGeometry g;
    const int32_t corner = m_depthCorner;
    if (corner < 0 || corner > 3) return g;
    // The vector is kept in the corner's quadrant; a component on the wrong side or zero becomes 1.
    const PointL v = depthVectorFor(corner, m_depthX, m_depthY, false);
    const int64_t dx = v.x, dy = v.y;
    const int64_t L = m_rect.left, T = m_rect.top, R = m_rect.right, B = m_rect.bottom;
    auto p = [](int64_t x, int64_t y) { return pointAt(x, y); };
    const ColorRef right = shadeColor(std::sqrt(232.0), 10, m_lineColor);
    const ColorRef top = shadeColor(std::sqrt(32.0), 10, m_lineColor);
    const ColorRef left = shadeColor(std::sqrt(72.0), 10, m_lineColor);
    const ColorRef bottom = shadeColor(std::sqrt(272.0), 10, m_lineColor);
    const DepthPiece topFace{{p(L, T), p(R, T), p(R + dx, T + dy), p(L + dx, T + dy)}, top};
    const DepthPiece bottomFace{{p(L, B), p(R, B), p(R + dx, B + dy), p(L + dx, B + dy)}, bottom};
    const DepthPiece leftFace{{p(L, T), p(L, B), p(L + dx, B + dy), p(L + dx, T + dy)}, left};
    switch (corner) {
    case 0:
        g.pieces = {{{p(R, B), p(R, T), p(R + dx, T + dy), p(R + dx, B + dy)}, right}, topFace};
        g.region = {p(R, B), p(R + dx, B + dy), p(L + dx, T + dy), p(L, T)};
        break;
    case 1:
        g.pieces = {{{p(R, T), p(R, B), p(R + dx, B + dy), p(R + dx, T + dy)}, right}, bottomFace};
        g.region = {p(R, T), p(R + dx, T + dy), p(L + dx, B + dy), p(L, B)};
        break;
    case 2:
        g.pieces = {leftFace, bottomFace};
        g.region = {p(L, T), p(L + dx, T + dy), p(R + dx, B + dy), p(R, B)};
        break;
    default:
        g.pieces = {leftFace, topFace};
        g.region = {p(L, B), p(L + dx, B + dy), p(R + dx, T + dy), p(R, T)};
        break;
    }
    g.hasRegion = true;
    return g;
}

void Caption::applyDepthRegion(const DepthGeometry& depth) {
    // Every depth region is a parallelogram (a side of the figure and its moved copy): convex.
    if (depth.hasRegion) m_depthRegion = convexPolygonRegion(depth.region.data(), depth.region.size());
}

void Caption::paintDepth(gdi::DeviceContext* dc, const DepthGeometry& depth) {
    if (dc && dc->bitmap() && !depth.pieces.empty()) {
        const gdi::Pen oldPen = dc->selectPen({gdi::PS_NULL, 0, 0});
        // The faces are painted piece by piece, each at a cost of the bitmap rows it spans. Pieces
        // that miss the bitmap are skipped, and the rows painted stay within a few times the
        // bitmap's area: a depth taken from a stored rectangle far larger than the caption's bounds
        // (or a depth vector far longer) is cut short there instead of taking minutes.
        const int64_t w = dc->bitmap()->width(), h = dc->bitmap()->height();
        const QPoint origin = dc->viewportOrigin();
        int64_t rowsLeft = 4 * w * h + (int64_t(1) << 16);
        for (const DepthPiece& piece : depth.pieces) {
            int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
            for (const PointL& p : piece.points) {
                left = std::min(left, int64_t(p.x) + origin.x());
                right = std::max(right, int64_t(p.x) + origin.x());
                top = std::min(top, int64_t(p.y) + origin.y());
                bottom = std::max(bottom, int64_t(p.y) + origin.y());
            }
            if (right < 0 || left >= w || bottom < 0 || top >= h) continue;
            rowsLeft -= std::min(bottom + 1, h) - std::max<int64_t>(top, 0);
            if (rowsLeft < 0) break;
            const gdi::Brush oldBrush = dc->selectBrush(gdi::Brush::solid(piece.color));
            QPoint points[4];
            for (int i = 0; i < 4; ++i)
                points[i] = QPoint(piece.points[size_t(i)].x, piece.points[size_t(i)].y);
            gdi::polygon(*dc, points, 4);
            dc->selectBrush(oldBrush);
        }
        dc->selectPen(oldPen);
    }
    applyDepthRegion(depth);
}

} // namespace zp
