/*
 * Builds the outline, text rectangle, depth and stored fields of the two curved pointer boxes by
 * handing the caption to the shared curved-box functions. Shape, depth copy and depth geometry of
 * the rounded kind each ask roundedMode afresh, so they agree as long as m_rect and m_cornerSize
 * do not change between the calls. Both shapes end in withPointer, which adds the triangle.
 */
#include "captions/round_pointer_box_caption.h"

#include "captions/caption_records.h"
#include "captions/round_box_caption.h"
#include "movie/movie_file.h"

namespace zp {

bool RoundPointerBoxCaption::roundedMode() const {
    return isRoundedMode(m_rect, m_cornerSize);
}

RectL RoundPointerBoxCaption::getTextRect(const TextMeasure& dc) {
    return curvedTextRect(*this, true, m_cornerSize, dc);
}

PointL RoundPointerBoxCaption::getHandlePoint(int n) const {
    // Taken out here because the base knows only the box handles and the tip; there 11 equals
    // getHandleCount and gives the tip.
    if (n == 10) return cornerHandlePoint(*this, m_cornerSize);
    return PointerBoxBase::getHandlePoint(n);
}

void RoundPointerBoxCaption::writePointerFields(std::vector<uint8_t>& file) const {
    appendFields(file, RoundPointerRecord{m_pointerParam, m_pointerAnchor, m_pointerTip, m_cornerSize,
                                          m_pointerBase1, m_pointerBase2});
}

void RoundPointerBoxCaption::readPointerFields(MovieFile& file) {
    // The corner size lies between the tip and the base corners, so readPointer does not fit this
    // record. m_rect must already be loaded, as the tip offset is taken from it.
    const RoundPointerRecord r = readRecord<RoundPointerRecord>(file);
    m_pointerParam = r.param;
    m_pointerAnchor = r.anchor;
    m_pointerTip = r.tip;
    m_cornerSize = r.corner;
    m_pointerBase1 = r.base1;
    m_pointerBase2 = r.base2;
    updateTipOffset(m_rect);
}

CaptionShape RoundPointerBoxCaption::getShape() const {
    CaptionShape s;
    const RectL& r = m_rect;
    if (roundedMode())
        s.outline = {CaptionOutline::RoundRect,
                     rectAt(r.left, r.top, int64_t(r.right) + 1, int64_t(r.bottom) + 1), m_cornerSize};
    else
        s.outline = {CaptionOutline::Ellipse, inflatedRect(r, 1, 1), {}};
    return withPointer(s);
}

CaptionOutline RoundPointerBoxCaption::getDepthCopy() const {
    return roundedMode() ? roundedDepthCopy(*this, m_cornerSize) : ellipseDepthCopy(*this);
}

DepthGeometry RoundPointerBoxCaption::getDepthGeometry() const {
    return roundedMode() ? roundedDepth(*this, m_cornerSize) : ellipticDepth(*this);
}

RectL EllipsePointerBoxCaption::getTextRect(const TextMeasure& dc) {
    return curvedTextRect(*this, false, {}, dc);
}

CaptionShape EllipsePointerBoxCaption::getShape() const {
    CaptionShape s;
    // The ellipse is made one pixel shorter at the top and the bottom, then grown by one.
    RectL n = normalizedRect(
        rectAt(m_rect.left, int64_t(m_rect.top) + 1, m_rect.right, int64_t(m_rect.bottom) - 1));
    // In the end only the width grows: 10, 20, 110, 80 becomes 10, 21, 110, 79 and then 9, 20,
    // 111, 80.
    s.outline = {CaptionOutline::Ellipse, inflatedRect(n, 1, 1), {}};
    return withPointer(s);
}

CaptionOutline EllipsePointerBoxCaption::getDepthCopy() const {
    return ellipseDepthCopy(*this);
}
DepthGeometry EllipsePointerBoxCaption::getDepthGeometry() const {
    return ellipticDepth(*this);
}

} // namespace zp
