#pragma once
// CTextBoxCaption (type 3): a filled, framed rectangle with word-wrapped, centred text, optional
// rectangular depth and drop shadow. CPointerBoxCaption (type 7): the same box with a triangular
// pointer joined to it. Both are rendered into an image and a mask and blitted.
#include "captions/caption.h"

namespace zp {

// The pointer of the pointer kinds (pointer box, rounded and ellipse pointer boxes).
struct PointerMembers {
    static constexpr size_t kFieldsSize = 36;

    int32_t m_nPointerParam = 5; // stored and restored only
    PointL m_ptPointerAnchor;    // stored and restored only
    PointL m_ptPointerTip;       // the tip (a handle)
    PointL m_ptPointerBase1;     // base corners
    PointL m_ptPointerBase2;
    SizeL m_sizeTipOffset; // the tip relative to the top-left corner of m_rect

    // Defaults from the constructor's rectangle (centre cx, cy): anchor (cx, cy), tip (cx - 20,
    // cy), base corners (cx, top) and (cx, bottom): a triangle inside the box.
    void InitPointer(const RectL& rect);
    void UpdateTipOffset(const RectL& rect);
    // The 36 bytes: param, anchor, tip, first and second base corner.
    void ReadPointer(MovieFile& file);
    void WritePointer(std::vector<uint8_t>& out) const;
    // The triangle as it is made into a region: when both base corners share y, the first moves up
    // and the second down by one pixel, so that it never degenerates.
    std::array<PointL, 3> PointerTriangle() const;
};

class CTextBoxCaption : public CCaption {
public:
    CTextBoxCaption() = default;
    explicit CTextBoxCaption(const RectL& rect) : CCaption(rect) {}

    void DrawDepth(gdi::DeviceContext* dc) override;
    bool HitTestRect(const RectL& rect) override;
    int HitTestHandle(int32_t x, int32_t y) const override;
    PointL GetHandlePoint(int n) const override;
    int GetHandleCount() const override { return 9; }
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    DepthGeometry GetDepthGeometry() const override;
};

// What the three pointer kinds share: a rendered box with the pointer triangle, which hit tests
// with the box, has its tip as the last handle, and is stored behind the common record. The kinds
// differ in their outline, depth and text rectangle, and the rounded one in its stored fields.
class PointerBoxBase : public CCaption, public PointerMembers {
public:
    void DrawDepth(gdi::DeviceContext* dc) override;
    bool HitTestRect(const RectL& rect) override;
    int HitTestHandle(int32_t x, int32_t y) const override;
    // 1..9 as the text box, the last one (GetHandleCount) the tip.
    PointL GetHandlePoint(int n) const override;
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // The common record, then the kind's fields (writePointerFields).
    void Save(std::vector<uint8_t>& file) override;
    int Load(MovieFile& file, const uint8_t* record) override;
    int LoadShort(MovieFile& file, const uint8_t* record) override;

protected:
    PointerBoxBase() = default;
    explicit PointerBoxBase(const RectL& rect);
    // The fields behind the common record: the pointer's 36 bytes unless a kind stores more.
    virtual void writePointerFields(std::vector<uint8_t>& file) const;
    virtual void readPointerFields(MovieFile& file);
    // The shape with the pointer triangle added to it.
    CaptionShape withPointer(CaptionShape shape) const;
};

class CPointerBoxCaption : public PointerBoxBase {
public:
    CPointerBoxCaption() = default;
    explicit CPointerBoxCaption(const RectL& rect) : PointerBoxBase(rect) {}

    int GetHandleCount() const override { return 10; }
    // m_rect united with the pointer triangle; the depth extrudes m_rect only.
    CaptionShape GetShape() const override;
    DepthGeometry GetDepthGeometry() const override;
};

} // namespace zp
