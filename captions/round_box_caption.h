#pragma once
// The curved text boxes: CRoundBoxCaption (type 4), a box with corners rounded by an ellipse of
// m_sizeCorner, and CEllipseBoxCaption (type 5), whose outline is the ellipse inscribed in its
// rectangle. Their depth extrudes the curved rim in one-pixel steps, each shaded by its distance
// from a light point up and to the left. The pointer variants (round_pointer_box_caption.h) use
// the shared parts declared here.
#include "captions/caption.h"

namespace zp {

class CRoundBoxCaption : public CCaption {
public:
    static constexpr size_t kFieldsSize = 8;

    CRoundBoxCaption() = default;
    explicit CRoundBoxCaption(const RectL& rect) : CCaption(rect) {}

    RectL GetTextRect(const TextMeasure& dc) override;
    void DrawDepth(gdi::DeviceContext* dc) override;
    bool HitTestRect(const RectL& rect) override;
    int HitTestHandle(int32_t x, int32_t y) const override;
    // 1..9 as the text box, 10 the corner handle.
    PointL GetHandlePoint(int n) const override;
    int GetHandleCount() const override { return 10; }
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    void Save(std::vector<uint8_t>& file) override;
    int Load(MovieFile& file, const uint8_t* record) override;
    int LoadShort(MovieFile& file, const uint8_t* record) override;
    CaptionShape GetShape() const override;
    CaptionOutline GetDepthCopy() const override;
    DepthGeometry GetDepthGeometry() const override;

    // At least as wide and as high as the corner ellipse (the members as stored); otherwise the
    // box looks and extrudes like an ellipse box.
    bool IsRoundedMode() const;

    SizeL m_sizeCorner{50, 50};
};

class CEllipseBoxCaption : public CCaption {
public:
    CEllipseBoxCaption() = default;
    explicit CEllipseBoxCaption(const RectL& rect) : CCaption(rect) {}

    RectL GetTextRect(const TextMeasure& dc) override;
    void DrawDepth(gdi::DeviceContext* dc) override;
    bool HitTestRect(const RectL& rect) override;
    int HitTestHandle(int32_t x, int32_t y) const override;
    PointL GetHandlePoint(int n) const override;
    int GetHandleCount() const override { return 9; }
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    CaptionShape GetShape() const override;
    CaptionOutline GetDepthCopy() const override;
    DepthGeometry GetDepthGeometry() const override;
};

// Shared by the curved kinds.
bool isRoundedMode(const RectL& rect, SizeL corner);
// The text rectangle of a curved box: m_rect is normalised (the member changes), m_rectText
// becomes m_rect inset by (ix, iy), truncated toward zero, and the text block is centred
// vertically in it. Rounded boxes inset by 0.5 - 0.3535 of the corner size, ellipse boxes by that
// of the shorter side. An empty text gives the base's one-line rectangle.
RectL curvedTextRect(CCaption& c, bool rounded, SizeL corner, const TextMeasure& dc);
// The moved copy of the outline used with depth: rounded mode, or the ellipse of ellipse mode.
CaptionOutline roundedDepthCopy(const CCaption& c, SizeL corner);
CaptionOutline ellipseDepthCopy(const CCaption& c);
// The depth of the ellipse inscribed in the caption's m_rect: both sweeps of the rim between the
// tangent points of the depth direction, and the band between them as the region. Nothing for a
// corner number outside 0..3, an ellipse narrower than 2 pixels or beyond the coordinate window,
// or a flat ellipse (height 0 or 1) with a horizontal depth vector.
DepthGeometry ellipticDepth(const CCaption& c);
// The depth of the rounded rectangle: three quarter arcs of radius cx / 2 and the two straight
// edges between them. Nothing for a corner number outside 0..3 or a radius below 1 (corner
// widths below 2) or beyond the coordinate window.
DepthGeometry roundedDepth(const CCaption& c, SizeL corner);
// Handle 10 of the rounded kinds: (right - cx / 2, bottom - cy / 2) of the normalised m_rect.
PointL cornerHandlePoint(const CCaption& c, SizeL corner);

} // namespace zp
