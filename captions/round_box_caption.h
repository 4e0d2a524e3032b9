#pragma once
// The curved text boxes: RoundBoxCaption (type 4), a box with corners rounded by an ellipse of
// m_cornerSize, and EllipseBoxCaption (type 5), whose outline is the ellipse inscribed in its
// rectangle. Their depth extrudes the curved rim in one-pixel steps, each shaded by its distance
// from a light point up and to the left. The pointer variants (round_pointer_box_caption.h) use
// the shared parts declared here.
#include "captions/caption.h"

namespace zp {

class RoundBoxCaption : public Caption {
public:
    static constexpr size_t kFieldsSize = 8;

    RoundBoxCaption() = default;
    explicit RoundBoxCaption(const RectL& rect) : Caption(rect) {}

    RectL getTextRect(const TextMeasure& dc) override;
    void drawDepth(gdi::DeviceContext* dc) override;
    bool hitTestRect(const RectL& rect) override;
    int hitTestHandle(int32_t x, int32_t y) const override;
    // 1..9 as the text box, 10 the corner handle.
    PointL getHandlePoint(int n) const override;
    int getHandleCount() const override { return 10; }
    void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    void save(std::vector<uint8_t>& file) override;
    int load(MovieFile& file, const uint8_t* record) override;
    int loadShort(MovieFile& file, const uint8_t* record) override;
    CaptionShape getShape() const override;
    CaptionOutline getDepthCopy() const override;
    DepthGeometry getDepthGeometry() const override;

    // At least as wide and as high as the corner ellipse (the members as stored); otherwise the
    // box looks and extrudes like an ellipse box.
    bool roundedMode() const;

    SizeL m_cornerSize{50, 50};
};

class EllipseBoxCaption : public Caption {
public:
    EllipseBoxCaption() = default;
    explicit EllipseBoxCaption(const RectL& rect) : Caption(rect) {}

    RectL getTextRect(const TextMeasure& dc) override;
    void drawDepth(gdi::DeviceContext* dc) override;
    bool hitTestRect(const RectL& rect) override;
    int hitTestHandle(int32_t x, int32_t y) const override;
    PointL getHandlePoint(int n) const override;
    int getHandleCount() const override { return 9; }
    void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    CaptionShape getShape() const override;
    CaptionOutline getDepthCopy() const override;
    DepthGeometry getDepthGeometry() const override;
};

// Shared by the curved kinds.
bool isRoundedMode(const RectL& rect, SizeL corner);
// The text rectangle of a curved box: m_rect is normalised (the member changes), m_textRect
// becomes m_rect inset by (ix, iy), truncated toward zero, and the text block is centred
// vertically in it. Rounded boxes inset by 0.5 - 0.3535 of the corner size, ellipse boxes by that
// of the shorter side. An empty text gives the base's one-line rectangle.
RectL curvedTextRect(Caption& c, bool rounded, SizeL corner, const TextMeasure& dc);
// The moved copy of the outline used with depth: rounded mode, or the ellipse of ellipse mode.
CaptionOutline roundedDepthCopy(const Caption& c, SizeL corner);
CaptionOutline ellipseDepthCopy(const Caption& c);
// The depth of the ellipse inscribed in the caption's m_rect: both sweeps of the rim between the
// tangent points of the depth direction, and the band between them as the region. Nothing for a
// corner number outside 0..3, an ellipse narrower than 2 pixels or beyond the coordinate window,
// or a flat ellipse (height 0 or 1) with a horizontal depth vector.
DepthGeometry ellipticDepth(const Caption& c);
// The depth of the rounded rectangle: three quarter arcs of radius cx / 2 and the two straight
// edges between them. Nothing for a corner number outside 0..3 or a radius below 1 (corner
// widths below 2) or beyond the coordinate window.
DepthGeometry roundedDepth(const Caption& c, SizeL corner);
// Handle 10 of the rounded kinds: (right - cx / 2, bottom - cy / 2) of the normalised m_rect.
PointL cornerHandlePoint(const Caption& c, SizeL corner);

} // namespace zp
