#pragma once
// The speech-balloon variants of the curved boxes: RoundPointerBoxCaption (type 8), a rounded box
// with the pointer box's triangle, and EllipsePointerBoxCaption (type 9), an ellipse box with it.
// Text rectangle and depth are those of the curved box; pointer, defaults and hit test those of
// the pointer box. The pointer is filled and framed with the box but not extruded.
#include "captions/caption.h"
#include "captions/text_box_caption.h"

namespace zp {

class RoundPointerBoxCaption : public PointerBoxBase {
public:
    static constexpr size_t kFieldsSize = 44;

    RoundPointerBoxCaption() = default;
    explicit RoundPointerBoxCaption(const RectL& rect) : PointerBoxBase(rect) {}

    RectL getTextRect(const TextMeasure& dc) override;
    // 1..9 as the text box, 10 the corner handle, 11 the tip.
    PointL getHandlePoint(int n) const override;
    int getHandleCount() const override { return 11; }
    CaptionShape getShape() const override;
    CaptionOutline getDepthCopy() const override;
    DepthGeometry getDepthGeometry() const override;

    bool roundedMode() const;

    SizeL m_cornerSize{50, 50};

protected:
    // 44 bytes: param, anchor, tip, corner size, first and second base corner.
    void writePointerFields(std::vector<uint8_t>& file) const override;
    void readPointerFields(MovieFile& file) override;
};

class EllipsePointerBoxCaption : public PointerBoxBase {
public:
    EllipsePointerBoxCaption() = default;
    explicit EllipsePointerBoxCaption(const RectL& rect) : PointerBoxBase(rect) {}

    RectL getTextRect(const TextMeasure& dc) override;
    int getHandleCount() const override { return 10; }
    CaptionShape getShape() const override;
    CaptionOutline getDepthCopy() const override;
    DepthGeometry getDepthGeometry() const override;
};

} // namespace zp
