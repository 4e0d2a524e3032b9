#pragma once
// TextBoxCaption (type 3): a filled, framed rectangle with word-wrapped, centred text, optional
// rectangular depth and drop shadow. PointerBoxCaption (type 7): the same box with a triangular
// pointer joined to it. Both are rendered into an image and a mask and blitted.
#include "captions/caption.h"

namespace zp {

// The pointer of the pointer kinds (pointer box, rounded and ellipse pointer boxes).
struct PointerMembers {
    static constexpr size_t kFieldsSize = 36;

    int32_t m_pointerParam = 5; // stored and restored only
    PointL m_pointerAnchor;     // stored and restored only
    PointL m_pointerTip;        // the tip (a handle)
    PointL m_pointerBase1;      // base corners
    PointL m_pointerBase2;
    SizeL m_tipOffset; // the tip relative to the top-left corner of m_rect

    // Defaults from the constructor's rectangle (centre cx, cy): anchor (cx, cy), tip (cx - 20,
    // cy), base corners (cx, top) and (cx, bottom): a triangle inside the box.
    void initPointer(const RectL& rect);
    void updateTipOffset(const RectL& rect);
    // The 36 bytes: param, anchor, tip, first and second base corner.
    void readPointer(MovieFile& file);
    void writePointer(std::vector<uint8_t>& out) const;
    // The triangle as it is made into a region: when both base corners share y, the first moves up
    // and the second down by one pixel, so that it never degenerates.
    std::array<PointL, 3> pointerTriangle() const;
};

class TextBoxCaption : public Caption {
public:
    TextBoxCaption() = default;
    explicit TextBoxCaption(const RectL& rect) : Caption(rect) {}

    void drawDepth(gdi::DeviceContext* dc) override;
    bool hitTestRect(const RectL& rect) override;
    int hitTestHandle(int32_t x, int32_t y) const override;
    PointL getHandlePoint(int n) const override;
    int getHandleCount() const override { return 9; }
    void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    DepthGeometry getDepthGeometry() const override;
};

// What the three pointer kinds share: a rendered box with the pointer triangle, which hit tests
// with the box, has its tip as the last handle, and is stored behind the common record. The kinds
// differ in their outline, depth and text rectangle, and the rounded one in its stored fields.
class PointerBoxBase : public Caption, public PointerMembers {
public:
    void drawDepth(gdi::DeviceContext* dc) override;
    bool hitTestRect(const RectL& rect) override;
    int hitTestHandle(int32_t x, int32_t y) const override;
    // 1..9 as the text box, the last one (getHandleCount) the tip.
    PointL getHandlePoint(int n) const override;
    void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // The common record, then the kind's fields (writePointerFields).
    void save(std::vector<uint8_t>& file) override;
    int load(MovieFile& file, const uint8_t* record) override;
    int loadShort(MovieFile& file, const uint8_t* record) override;

protected:
    PointerBoxBase() = default;
    explicit PointerBoxBase(const RectL& rect);
    // The fields behind the common record: the pointer's 36 bytes unless a kind stores more.
    virtual void writePointerFields(std::vector<uint8_t>& file) const;
    virtual void readPointerFields(MovieFile& file);
    // The shape with the pointer triangle added to it.
    CaptionShape withPointer(CaptionShape shape) const;
};

class PointerBoxCaption : public PointerBoxBase {
public:
    PointerBoxCaption() = default;
    explicit PointerBoxCaption(const RectL& rect) : PointerBoxBase(rect) {}

    int getHandleCount() const override { return 10; }
    // m_rect united with the pointer triangle; the depth extrudes m_rect only.
    CaptionShape getShape() const override;
    DepthGeometry getDepthGeometry() const override;
};

} // namespace zp
