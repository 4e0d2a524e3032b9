#pragma once
// The speech-balloon variants of the curved boxes: CRoundPointerBoxCaption (type 8), a rounded box
// with the pointer box's triangle, and CEllipsePointerBoxCaption (type 9), an ellipse box with it.
// Text rectangle and depth are those of the curved box; pointer, defaults and hit test those of
// the pointer box. The pointer is filled and framed with the box but not extruded.
#include "captions/caption.h"
#include "captions/text_box_caption.h"

namespace zp {

class CRoundPointerBoxCaption : public CCaption, public PointerMembers {
public:
    static constexpr size_t kFieldsSize = 44;

    CRoundPointerBoxCaption() = default;
    explicit CRoundPointerBoxCaption(const RectL& rect);

    RectL GetTextRect(const TextMeasure& dc) override;
    void DrawDepth(gdi::DeviceContext* dc) override;
    bool HitTestRect(const RectL& rect) override;
    int HitTestHandle(int32_t x, int32_t y) const override;
    // 1..9 as the text box, 10 the corner handle, 11 the tip.
    PointL GetHandlePoint(int n) const override;
    int GetHandleCount() const override { return 11; }
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    void Save(std::vector<uint8_t>& file) override;
    // The base load and 44 bytes: param, anchor, tip, corner size, first and second base corner.
    int Load(MovieFile& file, const uint8_t* record) override;
    int LoadShort(MovieFile& file, const uint8_t* record) override;
    CaptionShape GetShape() const override;
    CaptionOutline GetDepthCopy() const override;
    DepthGeometry GetDepthGeometry() const override;

    bool IsRoundedMode() const;

    SizeL m_sizeCorner{50, 50};

private:
    void ReadFields(MovieFile& file);
};

class CEllipsePointerBoxCaption : public CCaption, public PointerMembers {
public:
    CEllipsePointerBoxCaption() = default;
    explicit CEllipsePointerBoxCaption(const RectL& rect);

    RectL GetTextRect(const TextMeasure& dc) override;
    void DrawDepth(gdi::DeviceContext* dc) override;
    bool HitTestRect(const RectL& rect) override;
    int HitTestHandle(int32_t x, int32_t y) const override;
    // 1..9 as the text box, 10 the tip.
    PointL GetHandlePoint(int n) const override;
    int GetHandleCount() const override { return 10; }
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // The pointer box's 36 bytes.
    void Save(std::vector<uint8_t>& file) override;
    int Load(MovieFile& file, const uint8_t* record) override;
    int LoadShort(MovieFile& file, const uint8_t* record) override;
    CaptionShape GetShape() const override;
    CaptionOutline GetDepthCopy() const override;
    DepthGeometry GetDepthGeometry() const override;
};

} // namespace zp
