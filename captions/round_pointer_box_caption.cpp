#include "captions/round_pointer_box_caption.h"

#include "captions/caption_records.h"
#include "captions/round_box_caption.h"
#include "movie/movie_file.h"

namespace zp {

bool CRoundPointerBoxCaption::IsRoundedMode() const {
    return isRoundedMode(m_rect, m_sizeCorner);
}

RectL CRoundPointerBoxCaption::GetTextRect(const TextMeasure& dc) {
    return curvedTextRect(*this, true, m_sizeCorner, dc);
}

PointL CRoundPointerBoxCaption::GetHandlePoint(int n) const {
    if (n == 10) return cornerHandlePoint(*this, m_sizeCorner);
    return PointerBoxBase::GetHandlePoint(n);
}

void CRoundPointerBoxCaption::writePointerFields(std::vector<uint8_t>& file) const {
    appendFields(file, RoundPointerRecord{m_nPointerParam, m_ptPointerAnchor, m_ptPointerTip, m_sizeCorner,
                                          m_ptPointerBase1, m_ptPointerBase2});
}

void CRoundPointerBoxCaption::readPointerFields(MovieFile& file) {
    const RoundPointerRecord r = readRecord<RoundPointerRecord>(file);
    m_nPointerParam = r.param;
    m_ptPointerAnchor = r.anchor;
    m_ptPointerTip = r.tip;
    m_sizeCorner = r.corner;
    m_ptPointerBase1 = r.base1;
    m_ptPointerBase2 = r.base2;
    UpdateTipOffset(m_rect);
}

CaptionShape CRoundPointerBoxCaption::GetShape() const {
    CaptionShape s;
    const RectL& r = m_rect;
    if (IsRoundedMode())
        s.outline = {CaptionOutline::RoundRect,
                     rectAt(r.left, r.top, int64_t(r.right) + 1, int64_t(r.bottom) + 1), m_sizeCorner};
    else
        s.outline = {CaptionOutline::Ellipse, inflatedRect(r, 1, 1), {}};
    return withPointer(s);
}

CaptionOutline CRoundPointerBoxCaption::GetDepthCopy() const {
    return IsRoundedMode() ? roundedDepthCopy(*this, m_sizeCorner) : ellipseDepthCopy(*this);
}

DepthGeometry CRoundPointerBoxCaption::GetDepthGeometry() const {
    return IsRoundedMode() ? roundedDepth(*this, m_sizeCorner) : ellipticDepth(*this);
}

RectL CEllipsePointerBoxCaption::GetTextRect(const TextMeasure& dc) {
    return curvedTextRect(*this, false, {}, dc);
}

CaptionShape CEllipsePointerBoxCaption::GetShape() const {
    CaptionShape s;
    // The ellipse is made one pixel shorter at the top and the bottom, then grown by one.
    RectL n = normalizedRect(
        rectAt(m_rect.left, int64_t(m_rect.top) + 1, m_rect.right, int64_t(m_rect.bottom) - 1));
    s.outline = {CaptionOutline::Ellipse, inflatedRect(n, 1, 1), {}};
    return withPointer(s);
}

CaptionOutline CEllipsePointerBoxCaption::GetDepthCopy() const {
    return ellipseDepthCopy(*this);
}
DepthGeometry CEllipsePointerBoxCaption::GetDepthGeometry() const {
    return ellipticDepth(*this);
}

} // namespace zp
