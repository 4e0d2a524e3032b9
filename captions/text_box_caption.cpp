/*
 * Supplies the plain text box and the base of the pointer kinds, mostly by passing calls on to
 * inherited box helpers. The triangle is computed from the stored points whenever a shape or a hit
 * test needs it, so no member holds it. Loading takes the common record first and then the fields
 * of the kind through a virtual call, and saving writes them in the same order.
 */
#include "captions/text_box_caption.h"

#include "captions/caption_records.h"
#include "movie/movie_file.h"

namespace zp {

void PointerMembers::initPointer(const RectL& rect) {
    // The sums are made in 64 bits so that large coordinates cannot overflow. The rectangle 100,
    // 50, 300, 150 gives the anchor (200, 100), the tip (180, 100), the base corners (200, 50) and
    // (200, 150), and a tip offset of 80 by 50.
    const int64_t cx = (int64_t(rect.left) + rect.right) / 2, cy = (int64_t(rect.top) + rect.bottom) / 2;
    m_pointerParam = 5;
    m_pointerAnchor = pointAt(cx, cy);
    m_pointerTip = pointAt(cx - 20, cy);
    m_pointerBase1 = pointAt(cx, rect.top);
    m_pointerBase2 = pointAt(cx, rect.bottom);
    updateTipOffset(rect);
}

void PointerMembers::updateTipOffset(const RectL& rect) {
    m_tipOffset = {saturate32(int64_t(m_pointerTip.x) - rect.left),
                   saturate32(int64_t(m_pointerTip.y) - rect.top)};
}

// m_tipOffset is not stored, and no rectangle is known here, so the caller must follow with
// updateTipOffset.
void PointerMembers::readPointer(MovieFile& file) {
    const PointerRecord r = readRecord<PointerRecord>(file);
    m_pointerParam = r.param;
    m_pointerAnchor = r.anchor;
    m_pointerTip = r.tip;
    m_pointerBase1 = r.base1;
    m_pointerBase2 = r.base2;
}

void PointerMembers::writePointer(std::vector<uint8_t>& out) const {
    appendFields(
        out, PointerRecord{m_pointerParam, m_pointerAnchor, m_pointerTip, m_pointerBase1, m_pointerBase2});
}

std::array<PointL, 3> PointerMembers::pointerTriangle() const {
    // Works on copies, so save still writes the corners as they were. Corners (10, 40) and (30,
    // 40) give (10, 39) and (30, 41).
    PointL b1 = m_pointerBase1, b2 = m_pointerBase2;
    if (b1.y == b2.y) {
        b1 = offsetPoint(b1, 0, -1);
        b2 = offsetPoint(b2, 0, 1);
    }
    return {m_pointerTip, b1, b2};
}

void TextBoxCaption::drawDepth(gdi::DeviceContext* dc) {
    paintDepth(dc, getDepthGeometry());
}
bool TextBoxCaption::hitTestRect(const RectL& rect) {
    return boxHitTestRect(rect, nullptr);
}
int TextBoxCaption::hitTestHandle(int32_t x, int32_t y) const {
    return boxHitTestHandle(x, y);
}
PointL TextBoxCaption::getHandlePoint(int n) const {
    return boxHandlePoint(n);
}
void TextBoxCaption::draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    drawRendered(dc, destination);
}
DepthGeometry TextBoxCaption::getDepthGeometry() const {
    return rectangularDepth();
}

PointerBoxBase::PointerBoxBase(const RectL& rect) : Caption(rect) {
    initPointer(rect);
}

void PointerBoxBase::drawDepth(gdi::DeviceContext* dc) {
    paintDepth(dc, getDepthGeometry());
}

bool PointerBoxBase::hitTestRect(const RectL& rect) {
    const std::array<PointL, 3> triangle = pointerTriangle();
    return boxHitTestRect(rect, &triangle);
}

int PointerBoxBase::hitTestHandle(int32_t x, int32_t y) const {
    return boxHitTestHandle(x, y);
}

PointL PointerBoxBase::getHandlePoint(int n) const {
    // getHandleCount is virtual, so the tip is 10 or 11 depending on the kind.
    return n == getHandleCount() ? m_pointerTip : boxHandlePoint(n);
}

void PointerBoxBase::draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    drawRendered(dc, destination);
}

void PointerBoxBase::save(std::vector<uint8_t>& file) {
    Caption::save(file);
    writePointerFields(file);
}

int PointerBoxBase::load(MovieFile& file, const uint8_t* record) {
    Caption::load(file, record);
    readPointerFields(file);
    return 1;
}

int PointerBoxBase::loadShort(MovieFile& file, const uint8_t* record) {
    Caption::loadShort(file, record);
    readPointerFields(file);
    return 1;
}

void PointerBoxBase::writePointerFields(std::vector<uint8_t>& file) const {
    writePointer(file);
}

void PointerBoxBase::readPointerFields(MovieFile& file) {
    readPointer(file);
    // m_rect has to come from the record by now, which is why load and loadShort call Caption
    // first.
    updateTipOffset(m_rect);
}

CaptionShape PointerBoxBase::withPointer(CaptionShape shape) const {
    shape.hasPointer = true;
    shape.pointer = pointerTriangle();
    return shape;
}

CaptionShape PointerBoxCaption::getShape() const {
    return withPointer(Caption::getShape());
}

DepthGeometry PointerBoxCaption::getDepthGeometry() const {
    return rectangularDepth();
}

} // namespace zp
