#include "captions/caption.h"

#include "movie/bitmap_utils.h"
#include "movie/compressed_block.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/codepage.h"

#include <QRect>
#include <cmath>
#include <cstring>
#include <string_view>

namespace zp {

namespace {

CObject* createCaption() {
    return new CCaption;
}

RectL rectFrom(const uint8_t* b) {
    return {le32s(b), le32s(b + 4), le32s(b + 8), le32s(b + 12)};
}

void putRect(uint8_t* b, const RectL& r) {
    put32(b, uint32_t(r.left));
    put32(b + 4, uint32_t(r.top));
    put32(b + 8, uint32_t(r.right));
    put32(b + 12, uint32_t(r.bottom));
}

void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    put32(b, v);
    out.insert(out.end(), b, b + 4);
}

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
    appendU32(out, uint32_t(packed.size()));
    appendU32(out, length);
    out.insert(out.end(), stream.begin(), stream.begin() + length);
    return true;
}

} // namespace

LOGFONTA LOGFONTA::fromBytes(const uint8_t* b) {
    LOGFONTA f;
    f.lfHeight = le32s(b);
    f.lfWidth = le32s(b + 4);
    f.lfEscapement = le32s(b + 8);
    f.lfOrientation = le32s(b + 12);
    f.lfWeight = le32s(b + 16);
    f.lfItalic = b[20];
    f.lfUnderline = b[21];
    f.lfStrikeOut = b[22];
    f.lfCharSet = b[23];
    f.lfOutPrecision = b[24];
    f.lfClipPrecision = b[25];
    f.lfQuality = b[26];
    f.lfPitchAndFamily = b[27];
    std::memcpy(f.lfFaceName.data(), b + 28, f.lfFaceName.size());
    return f;
}

void LOGFONTA::toBytes(uint8_t* b) const {
    put32(b, uint32_t(lfHeight));
    put32(b + 4, uint32_t(lfWidth));
    put32(b + 8, uint32_t(lfEscapement));
    put32(b + 12, uint32_t(lfOrientation));
    put32(b + 16, uint32_t(lfWeight));
    b[20] = lfItalic;
    b[21] = lfUnderline;
    b[22] = lfStrikeOut;
    b[23] = lfCharSet;
    b[24] = lfOutPrecision;
    b[25] = lfClipPrecision;
    b[26] = lfQuality;
    b[27] = lfPitchAndFamily;
    std::memcpy(b + 28, lfFaceName.data(), lfFaceName.size());
}

QString LOGFONTA::faceName() const {
    return fromCp949(lfFaceName.data(), lfFaceName.size());
}

const CRuntimeClass CCaption::classCCaption{"CCaption", int(sizeof(CCaption)), 0, createCaption,
                                            &CObject::classCObject};

CCaption::CCaption() = default;

CCaption::CCaption(const RectL& rect) : CCaption() {
    m_rect = rect;
    m_rectBounds = rect;
}

CCaption::~CCaption() = default;

const CRuntimeClass* CCaption::GetRuntimeClass() const {
    return &classCCaption;
}

void CCaption::FreeBitmaps() {
    m_pImageBitmap.reset();
    m_pMaskBitmap.reset();
}

void CCaption::FreeCache() {
    m_pImageBitmap.reset();
    m_pMaskBitmap.reset();
    m_bmpScaledImage = QImage();
    m_bmpScaledMask = QImage();
    m_bDirty = 1;
}

// A text is laid out in m_rect shrunk by 4 on each side and centred vertically; the result is
// stored in m_rectText. An empty text gives one line height centred in m_rect, inset by 4 at the
// sides, and leaves m_rectText alone.
RectL CCaption::GetTextRect(const TextMeasure& dc) {
    if (!m_strText.isEmpty()) {
        m_rectText = TextBlockIn(m_rect, m_strText, dc);
        return m_rectText;
    }
    return EmptyLineIn(m_rect, dc, DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT);
}

RectL CCaption::TextBlockIn(const RectL& area, const QByteArray& text, const TextMeasure& dc) const {
    RectL r = normalizedRect(inflatedRect(area, -4, -4));
    int64_t h = dc.TextHeight(text, r, kCaptionTextFormat | DT_CALCRECT);
    int64_t t = int64_t(r.top) + (r.height() - h) / 2;
    return normalizedRect(rectAt(r.left, t, r.right, t + h));
}

RectL CCaption::EmptyLineIn(const RectL& area, const TextMeasure& dc, uint32_t format) const {
    int64_t h = dc.TextHeight(QByteArray(" "), area, format);
    int64_t top = int64_t(area.top) + (area.height() / 2 - h / 2);
    return rectAt(int64_t(m_rect.left) + 4, top, int64_t(m_rect.right) - 4, top + h);
}

void CCaption::DrawDepth(gdi::DeviceContext*) {}

bool CCaption::HitTestRect(const RectL& rect) {
    RectL r = normalizedRect(rect);
    if (rectsIntersect(normalizedRect(m_rect), r)) return true;
    PointL c = rectCentre(r);
    return HitTestHandle(c.x, c.y) != 0;
}

int CCaption::HitTestHandle(int32_t x, int32_t y) const {
    int count = GetHandleCount();
    for (int n = 1; n <= count; ++n)
        if (rectContains(GetHandleRect(n), x, y)) return n;
    return 0;
}

PointL CCaption::GetHandlePoint(int n) const {
    const int64_t L = m_rect.left, T = m_rect.top, R = m_rect.right, B = m_rect.bottom;
    const int64_t cx = L + (R - L) / 2, cy = T + (B - T) / 2;
    switch (n) {
    case 2:
        return pointAt(cx, T);
    case 3:
        return pointAt(R, T);
    case 4:
        return pointAt(R, cy);
    case 5:
        return pointAt(R, B);
    case 6:
        return pointAt(cx, B);
    case 7:
        return pointAt(L, B);
    case 8:
        return pointAt(L, cy);
    default:
        return pointAt(L, T);
    }
}

int CCaption::GetHandleCount() const {
    return 8;
}

RectL CCaption::GetHandleRect(int n) const {
    PointL p = GetHandlePoint(n);
    return rectAt(int64_t(p.x) - 3, int64_t(p.y) - 3, int64_t(p.x) + 3, int64_t(p.y) + 3);
}

void CCaption::Draw(gdi::DeviceContext*, const RectL*, bool, bool) {
    AdoptStoredImages();
}

std::array<uint8_t, CCaption::kRecordSize> CCaption::RecordBytes() const {
    std::array<uint8_t, kRecordSize> r{};
    uint8_t* b = r.data();
    put32(b, uint32_t(m_nType));
    put32(b + 4, uint32_t(m_nDepthCorner));
    putRect(b + 8, m_rect);
    putRect(b + 24, m_rectText);
    putRect(b + 40, m_rectBounds);
    put32(b + 56, uint32_t(m_nDepthX));
    put32(b + 60, uint32_t(m_nDepthY));
    put32(b + 64, uint32_t(m_bDepth));
    put32(b + 72, uint32_t(m_nLineWidth));
    put32(b + 76, m_crFill);
    put32(b + 80, m_crLine);
    put32(b + 84, m_crText);
    m_logFont.toBytes(b + 88);
    put32(b + 148, uint32_t(m_nStartFrame));
    put32(b + 152, uint32_t(m_nFrameCount));
    put32(b + 156, uint32_t(m_nId));
    put32(b + 160, uint32_t(m_nShadowHandleCorner));
    put32(b + 164, uint32_t(m_nShadowX));
    put32(b + 168, uint32_t(m_nShadowY));
    put32(b + 172, uint32_t(m_bShadow));
    put32(b + 176, m_crShadow);
    return r;
}

void CCaption::Save(std::vector<uint8_t>& file) {
    auto record = RecordBytes();
    file.insert(file.end(), record.begin(), record.end());
    WriteText(file, m_strText);
}

void CCaption::SaveImages(std::vector<uint8_t>& file) {
    std::vector<uint8_t> block;
    appendU32(block, 1);
    bool ok = m_pImageBitmap && m_pMaskBitmap && appendPictureBlob(block, *m_pImageBitmap) &&
              appendPictureBlob(block, *m_pMaskBitmap);
    if (!ok) {
        block.clear();
        appendU32(block, 0);
    }
    file.insert(file.end(), block.begin(), block.end());
}

void CCaption::CopyShortRecord(const uint8_t* b) {
    m_nType = le32s(b);
    m_nDepthCorner = le32s(b + 4);
    m_rect = rectFrom(b + 8);
    m_rectBounds = rectFrom(b + 40);
    m_rectText = rectFrom(b + 24);
    m_nDepthX = le32s(b + 56);
    m_nDepthY = le32s(b + 60);
    m_bDepth = le32s(b + 64);
    // Offset 68 is reserved: never read.
    m_nLineWidth = le32s(b + 72);
    m_crFill = le32(b + 76);
    m_crLine = le32(b + 80);
    m_crText = le32(b + 84);
    m_logFont = LOGFONTA::fromBytes(b + 88);
    m_nStartFrame = le32s(b + 148);
    m_nFrameCount = le32s(b + 152);
    m_nId = le32s(b + 156);
}

QByteArray CCaption::ReadText(MovieFile& file) {
    int32_t n = file.i32();
    if (n <= 0) return QByteArray();
    // Never more than the file still holds: a cut text comes back shorter.
    std::vector<uint8_t> bytes = file.readBlock(uint64_t(n));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void CCaption::WriteText(std::vector<uint8_t>& out, const QByteArray& text) {
    appendU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

int CCaption::Load(MovieFile& file, const uint8_t* record) {
    CopyShortRecord(record);
    m_nShadowHandleCorner = le32s(record + 160);
    m_nShadowX = le32s(record + 164);
    m_nShadowY = le32s(record + 168);
    m_bShadow = le32s(record + 172);
    m_crShadow = le32(record + 176);
    m_strText = ReadText(file);
    m_bDirty = 1;
    m_pImageDC = m_pMaskDC = nullptr;
    m_pImageBitmap.reset();
    m_pMaskBitmap.reset();
    return 1;
}

int CCaption::LoadShort(MovieFile& file, const uint8_t* record) {
    CopyShortRecord(record);
    m_strText = ReadText(file);
    m_nShadowHandleCorner = 1;
    m_nShadowX = 10;
    m_nShadowY = 10;
    m_bShadow = 0;
    m_crShadow = kDefaultShadowColor;
    m_bDirty = 1;
    m_pImageDC = m_pMaskDC = nullptr;
    m_pImageBitmap.reset();
    m_pMaskBitmap.reset();
    return 1;
}

int CCaption::LoadCompat(MovieFile& file, const uint8_t* record) {
    return Load(file, record);
}

CaptionShape CCaption::GetShape() const {
    CaptionShape s;
    s.outline = {CaptionOutline::Rectangle, m_rect, {}};
    return s;
}

CaptionOutline CCaption::GetDepthCopy() const {
    return {CaptionOutline::Rectangle, offsetRect(m_rect, m_nDepthX, m_nDepthY), {}};
}

DepthGeometry CCaption::GetDepthGeometry() const {
    return {};
}

void CCaption::Render(gdi::DeviceContext&, gdi::DeviceContext&) {}

bool CCaption::IsDueOn(int64_t frame) const {
    return m_nStartFrame <= frame && frame < EndFrame();
}

QString CCaption::TextForDisplay() const {
    return fromCp949(std::string_view(m_strText.constData(), size_t(m_strText.size())));
}

void CCaption::AdoptStoredImages() {
    if (!m_hImageDib.empty() && !m_pImageBitmap)
        m_pImageBitmap = std::make_unique<QImage>(makeBitmap(m_hImageDib));
    if (!m_hMaskDib.empty() && !m_pMaskBitmap)
        m_pMaskBitmap = std::make_unique<QImage>(makeBitmap(m_hMaskDib));
    m_bDirty = (!m_pImageBitmap || !m_pMaskBitmap) ? 1 : 0;
}

void CCaption::DrawRendered(gdi::DeviceContext*, const RectL*) {
    AdoptStoredImages();
    // The rendering into the work contexts and the transparent blit are the drawing layer's.
}

PointL CCaption::CornerPoint(int32_t corner) const {
    switch (corner) {
    case 0:
        return {m_rect.right, m_rect.top};
    case 1:
        return {m_rect.right, m_rect.bottom};
    case 2:
        return {m_rect.left, m_rect.bottom};
    default:
        return {m_rect.left, m_rect.top}; // 3, and corner numbers that name no corner
    }
}

PointL CCaption::BoxHandlePoint(int n) const {
    if (n != 9) return CCaption::GetHandlePoint(n);
    if (m_bShadow) return offsetPoint(CornerPoint(m_nShadowHandleCorner), m_nShadowX, m_nShadowY);
    if (m_bDepth) return offsetPoint(CornerPoint(m_nDepthCorner), m_nDepthX, m_nDepthY);
    return {0, 0};
}

int CCaption::BoxHitTestHandle(int32_t x, int32_t y) const {
    if (m_bDepthHandleHit) return rectContains(GetHandleRect(9), x, y) ? 9 : 0;
    return CCaption::HitTestHandle(x, y);
}

bool CCaption::BoxHitTestRect(const RectL& rect, const std::array<PointL, 3>* pointer) {
    const RectL R = normalizedRect(m_rect);
    const RectL r = normalizedRect(rect);
    const PointL c = rectCentre(r);
    if (HitTestHandle(c.x, c.y) != 0) return true;
    if (pointer && polygonContainsPixel(pointer->data(), 3, c.x, c.y, false)) return true;
    if (rectsIntersect(R, r)) {
        m_bDepthHandleHit = 0;
        m_bShadowHandleHit = 0;
        return true;
    }
    const PointL h9 = GetHandlePoint(9);
    const RectL Q = rectAt(h9.x, h9.y, int64_t(h9.x) + 7, int64_t(h9.y) + 7);
    if (m_bDepth) {
        QRect probe = windowRect(r);
        if (rectsIntersect(r, offsetRect(R, m_nDepthX, m_nDepthY)) || rectsIntersect(r, Q) ||
            (!probe.isEmpty() && m_rgnDepth.intersects(probe))) {
            m_bDepthHandleHit = 1;
            return true;
        }
        return false;
    }
    if (m_bShadow) {
        if (rectsIntersect(r, offsetRect(R, m_nShadowX, m_nShadowY)) || rectsIntersect(r, Q)) {
            m_bShadowHandleHit = 1;
            return true;
        }
        m_bShadowHandleHit = 0;
        return false;
    }
    return false;
}

DepthGeometry CCaption::RectangularDepth() const {
    DepthGeometry g;
    const int32_t corner = m_nDepthCorner;
    if (corner < 0 || corner > 3) return g;
    int64_t dx = m_nDepthX, dy = m_nDepthY;
    // The vector is kept in the corner's quadrant; a component on the wrong side or zero becomes 1.
    if (corner == 0 || corner == 1)
        dx = dx >= 1 ? dx : 1;
    else
        dx = dx <= -1 ? dx : -1;
    if (corner == 1 || corner == 2)
        dy = dy >= 1 ? dy : 1;
    else
        dy = dy <= -1 ? dy : -1;
    const int64_t L = m_rect.left, T = m_rect.top, R = m_rect.right, B = m_rect.bottom;
    auto p = [](int64_t x, int64_t y) { return pointAt(x, y); };
    const COLORREF right = ShadeColor(std::sqrt(232.0), 10, m_crLine);
    const COLORREF top = ShadeColor(std::sqrt(32.0), 10, m_crLine);
    const COLORREF left = ShadeColor(std::sqrt(72.0), 10, m_crLine);
    const COLORREF bottom = ShadeColor(std::sqrt(272.0), 10, m_crLine);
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

void CCaption::ApplyDepthRegion(const DepthGeometry& depth) {
    // Every depth region is a parallelogram (a side of the figure and its moved copy): convex.
    if (depth.hasRegion) m_rgnDepth = convexPolygonRegion(depth.region.data(), depth.region.size());
}

} // namespace zp
