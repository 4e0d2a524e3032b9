#include "captions/text_box_caption.h"

#include "captions/caption_records.h"
#include "movie/movie_file.h"

namespace zp {

void PointerMembers::InitPointer(const RectL& rect) {
    const int64_t cx = (int64_t(rect.left) + rect.right) / 2, cy = (int64_t(rect.top) + rect.bottom) / 2;
    m_nPointerParam = 5;
    m_ptPointerAnchor = pointAt(cx, cy);
    m_ptPointerTip = pointAt(cx - 20, cy);
    m_ptPointerBase1 = pointAt(cx, rect.top);
    m_ptPointerBase2 = pointAt(cx, rect.bottom);
    UpdateTipOffset(rect);
}

void PointerMembers::UpdateTipOffset(const RectL& rect) {
    m_sizeTipOffset = {saturate32(int64_t(m_ptPointerTip.x) - rect.left),
                       saturate32(int64_t(m_ptPointerTip.y) - rect.top)};
}

void PointerMembers::ReadPointer(MovieFile& file) {
    const PointerRecord r = readRecord<PointerRecord>(file);
    m_nPointerParam = r.param;
    m_ptPointerAnchor = r.anchor;
    m_ptPointerTip = r.tip;
    m_ptPointerBase1 = r.base1;
    m_ptPointerBase2 = r.base2;
}

void PointerMembers::WritePointer(std::vector<uint8_t>& out) const {
    appendFields(out, PointerRecord{m_nPointerParam, m_ptPointerAnchor, m_ptPointerTip, m_ptPointerBase1,
                                    m_ptPointerBase2});
}

std::array<PointL, 3> PointerMembers::PointerTriangle() const {
    PointL b1 = m_ptPointerBase1, b2 = m_ptPointerBase2;
    if (b1.y == b2.y) {
        b1 = offsetPoint(b1, 0, -1);
        b2 = offsetPoint(b2, 0, 1);
    }
    return {m_ptPointerTip, b1, b2};
}

void CTextBoxCaption::DrawDepth(gdi::DeviceContext* dc) {
    PaintDepth(dc, GetDepthGeometry());
}
bool CTextBoxCaption::HitTestRect(const RectL& rect) {
    return BoxHitTestRect(rect, nullptr);
}
int CTextBoxCaption::HitTestHandle(int32_t x, int32_t y) const {
    return BoxHitTestHandle(x, y);
}
PointL CTextBoxCaption::GetHandlePoint(int n) const {
    return BoxHandlePoint(n);
}
void CTextBoxCaption::Draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    DrawRendered(dc, destination);
}
DepthGeometry CTextBoxCaption::GetDepthGeometry() const {
    return RectangularDepth();
}

PointerBoxBase::PointerBoxBase(const RectL& rect) : CCaption(rect) {
    InitPointer(rect);
}

void PointerBoxBase::DrawDepth(gdi::DeviceContext* dc) {
    PaintDepth(dc, GetDepthGeometry());
}

bool PointerBoxBase::HitTestRect(const RectL& rect) {
    const std::array<PointL, 3> triangle = PointerTriangle();
    return BoxHitTestRect(rect, &triangle);
}

int PointerBoxBase::HitTestHandle(int32_t x, int32_t y) const {
    return BoxHitTestHandle(x, y);
}

PointL PointerBoxBase::GetHandlePoint(int n) const {
    return n == GetHandleCount() ? m_ptPointerTip : BoxHandlePoint(n);
}

void PointerBoxBase::Draw(gdi::DeviceContext* dc, const RectL* destination, bool, bool) {
    DrawRendered(dc, destination);
}

void PointerBoxBase::Save(std::vector<uint8_t>& file) {
    CCaption::Save(file);
    writePointerFields(file);
}

int PointerBoxBase::Load(MovieFile& file, const uint8_t* record) {
    CCaption::Load(file, record);
    readPointerFields(file);
    return 1;
}

int PointerBoxBase::LoadShort(MovieFile& file, const uint8_t* record) {
    CCaption::LoadShort(file, record);
    readPointerFields(file);
    return 1;
}

void PointerBoxBase::writePointerFields(std::vector<uint8_t>& file) const {
    WritePointer(file);
}

void PointerBoxBase::readPointerFields(MovieFile& file) {
    ReadPointer(file);
    UpdateTipOffset(m_rect);
}

CaptionShape PointerBoxBase::withPointer(CaptionShape shape) const {
    shape.hasPointer = true;
    shape.pointer = PointerTriangle();
    return shape;
}

CaptionShape CPointerBoxCaption::GetShape() const {
    return withPointer(CCaption::GetShape());
}

DepthGeometry CPointerBoxCaption::GetDepthGeometry() const {
    return RectangularDepth();
}

} // namespace zp
