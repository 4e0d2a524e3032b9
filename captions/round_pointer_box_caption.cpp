#include "captions/round_pointer_box_caption.h"

#include "captions/caption_records.h"
#include "captions/round_box_caption.h"
#include "movie/movie_file.h"

namespace zp {

CRoundPointerBoxCaption::CRoundPointerBoxCaption(const RectL& rect) : CCaption(rect) {
    InitPointer(rect);
}

bool CRoundPointerBoxCaption::IsRoundedMode() const {
    return isRoundedMode(m_rect, m_sizeCorner);
}

RectL CRoundPointerBoxCaption::GetTextRect(const TextMeasure& dc) {
    return curvedTextRect(*this, true, m_sizeCorner, dc);
}

void CRoundPointerBoxCaption::DrawDepth(gdi::DeviceContext* dc) {
    PaintDepth(dc, GetDepthGeometry());
}

bool CRoundPointerBoxCaption::HitTestRect(const RectL& rect) {
    const std::array<PointL, 3> triangle = PointerTriangle();
    return BoxHitTestRect(rect, &triangle);
}

int CRoundPointerBoxCaption::HitTestHandle(int32_t x, int32_t y) const {
    return BoxHitTestHandle(x, y);
}

PointL CRoundPointerBoxCaption::GetHandlePoint(int n) const {
    if (n == 10) return cornerHandlePoint(*this, m_sizeCorner);
    if (n == 11) return m_ptPointerTip;
    return BoxHandlePoint(n);
}

void CRoundPointerBoxCaption::Draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    DrawRendered(dc, destination);
}

void CRoundPointerBoxCaption::Save(std::vector<uint8_t>& file) {
    CCaption::Save(file);
    appendFields(file, RoundPointerRecord{m_nPointerParam, m_ptPointerAnchor, m_ptPointerTip, m_sizeCorner,
                                          m_ptPointerBase1, m_ptPointerBase2});
}

void CRoundPointerBoxCaption::ReadFields(MovieFile& file) {
    const RoundPointerRecord r = readRecord<RoundPointerRecord>(file);
    m_nPointerParam = r.param;
    m_ptPointerAnchor = r.anchor;
    m_ptPointerTip = r.tip;
    m_sizeCorner = r.corner;
    m_ptPointerBase1 = r.base1;
    m_ptPointerBase2 = r.base2;
    UpdateTipOffset(m_rect);
}

int CRoundPointerBoxCaption::Load(MovieFile& file, const uint8_t* record) {
    CCaption::Load(file, record);
    ReadFields(file);
    return 1;
}

int CRoundPointerBoxCaption::LoadShort(MovieFile& file, const uint8_t* record) {
    CCaption::LoadShort(file, record);
    ReadFields(file);
    return 1;
}

CaptionShape CRoundPointerBoxCaption::GetShape() const {
    CaptionShape s;
    const RectL& r = m_rect;
    if (IsRoundedMode())
        s.outline = {CaptionOutline::RoundRect,
                     rectAt(r.left, r.top, int64_t(r.right) + 1, int64_t(r.bottom) + 1), m_sizeCorner};
    else
        s.outline = {CaptionOutline::Ellipse, inflatedRect(r, 1, 1), {}};
    s.hasPointer = true;
    s.pointer = PointerTriangle();
    return s;
}

CaptionOutline CRoundPointerBoxCaption::GetDepthCopy() const {
    return IsRoundedMode() ? roundedDepthCopy(*this, m_sizeCorner) : ellipseDepthCopy(*this);
}

DepthGeometry CRoundPointerBoxCaption::GetDepthGeometry() const {
    return IsRoundedMode() ? roundedDepth(*this, m_sizeCorner) : ellipticDepth(*this);
}

CEllipsePointerBoxCaption::CEllipsePointerBoxCaption(const RectL& rect) : CCaption(rect) {
    InitPointer(rect);
}

RectL CEllipsePointerBoxCaption::GetTextRect(const TextMeasure& dc) {
    return curvedTextRect(*this, false, {}, dc);
}

void CEllipsePointerBoxCaption::DrawDepth(gdi::DeviceContext* dc) {
    PaintDepth(dc, GetDepthGeometry());
}

bool CEllipsePointerBoxCaption::HitTestRect(const RectL& rect) {
    const std::array<PointL, 3> triangle = PointerTriangle();
    return BoxHitTestRect(rect, &triangle);
}

int CEllipsePointerBoxCaption::HitTestHandle(int32_t x, int32_t y) const {
    return BoxHitTestHandle(x, y);
}

PointL CEllipsePointerBoxCaption::GetHandlePoint(int n) const {
    return n == 10 ? m_ptPointerTip : BoxHandlePoint(n);
}

void CEllipsePointerBoxCaption::Draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    DrawRendered(dc, destination);
}

void CEllipsePointerBoxCaption::Save(std::vector<uint8_t>& file) {
    CCaption::Save(file);
    WritePointer(file);
}

int CEllipsePointerBoxCaption::Load(MovieFile& file, const uint8_t* record) {
    CCaption::Load(file, record);
    ReadPointer(file);
    UpdateTipOffset(m_rect);
    return 1;
}

int CEllipsePointerBoxCaption::LoadShort(MovieFile& file, const uint8_t* record) {
    CCaption::LoadShort(file, record);
    ReadPointer(file);
    UpdateTipOffset(m_rect);
    return 1;
}

CaptionShape CEllipsePointerBoxCaption::GetShape() const {
    CaptionShape s;
    // The ellipse is made one pixel shorter at the top and the bottom, then grown by one.
    RectL n = normalizedRect(
        rectAt(m_rect.left, int64_t(m_rect.top) + 1, m_rect.right, int64_t(m_rect.bottom) - 1));
    s.outline = {CaptionOutline::Ellipse, inflatedRect(n, 1, 1), {}};
    s.hasPointer = true;
    s.pointer = PointerTriangle();
    return s;
}

CaptionOutline CEllipsePointerBoxCaption::GetDepthCopy() const {
    return ellipseDepthCopy(*this);
}
DepthGeometry CEllipsePointerBoxCaption::GetDepthGeometry() const {
    return ellipticDepth(*this);
}

} // namespace zp
