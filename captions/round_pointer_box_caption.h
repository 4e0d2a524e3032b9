#pragma once
// The speech-balloon variants of the curved boxes: CRoundPointerBoxCaption (type 8), a rounded box
// with the pointer box's triangle, and CEllipsePointerBoxCaption (type 9), an ellipse box with it.
// Text rectangle and depth are those of the curved box; pointer, defaults and hit test those of
// the pointer box. The pointer is filled and framed with the box but not extruded.
#include "captions/caption.h"
#include "captions/text_box_caption.h"

namespace zp {

class CRoundPointerBoxCaption : public PointerBoxBase {
public:
    static constexpr size_t kFieldsSize = 44;

    CRoundPointerBoxCaption() = default;
    explicit CRoundPointerBoxCaption(const RectL& rect) : PointerBoxBase(rect) {}

    RectL GetTextRect(const TextMeasure& dc) override;
    // 1..9 as the text box, 10 the corner handle, 11 the tip.
    PointL GetHandlePoint(int n) const override;
    int GetHandleCount() const override { return 11; }
    CaptionShape GetShape() const override;
    CaptionOutline GetDepthCopy() const override;
    DepthGeometry GetDepthGeometry() const override;

    bool IsRoundedMode() const;

    SizeL m_sizeCorner{50, 50};

protected:
    // 44 bytes: param, anchor, tip, corner size, first and second base corner.
    void writePointerFields(std::vector<uint8_t>& file) const override;
    void readPointerFields(MovieFile& file) override;
};

class CEllipsePointerBoxCaption : public PointerBoxBase {
public:
    CEllipsePointerBoxCaption() = default;
    explicit CEllipsePointerBoxCaption(const RectL& rect) : PointerBoxBase(rect) {}

    RectL GetTextRect(const TextMeasure& dc) override;
    int GetHandleCount() const override { return 10; }
    CaptionShape GetShape() const override;
    CaptionOutline GetDepthCopy() const override;
    DepthGeometry GetDepthGeometry() const override;
};

} // namespace zp
