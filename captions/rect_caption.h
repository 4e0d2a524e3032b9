#pragma once
// The outline captions: RectCaption (type 0), a hollow rectangle, and EllipseCaption (type 1),
// the hollow ellipse inscribed in the rectangle. No fill, no text; drawn directly every time.
#include "captions/caption.h"

namespace zp {

// What the two outline kinds share: the hit test of the outline's band, the handle squares of
// small figures, the direct drawing and the stored images. Only the figure differs.
class OutlineCaption : public Caption {
public:
    // The outline's band: m_rect grown and shrunk by m_lineWidth + 5 (the rectangles, or the
    // ellipses inscribed in them); the inside does not hit.
    bool hitTestRect(const RectL& rect) override;
    // The base test; on a rectangle narrower or lower than 40 pixels with handle squares 2 pixels
    // smaller (rectangle) or larger (ellipse) on each side.
    int hitTestHandle(int32_t x, int32_t y) const override;
    // Direct style: the figure with an inside-frame pen of m_lineColor and no fill.
    void draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // Empties the text first: an outline stores none.
    void save(std::vector<uint8_t>& file) override;
    void saveImages(std::vector<uint8_t>& file) override;

    // The figure as drawn: m_rect, or under a destination rectangle m_rect mapped into it.
    RectL figureRect(const RectL* destination) const;

protected:
    explicit OutlineCaption(bool ellipse);
    OutlineCaption(const RectL& rect, bool ellipse);

private:
    bool m_ellipse;
};

class RectCaption : public OutlineCaption {
public:
    RectCaption() : OutlineCaption(false) {}
    explicit RectCaption(const RectL& rect) : OutlineCaption(rect, false) {}
};

class EllipseCaption : public OutlineCaption {
public:
    EllipseCaption() : OutlineCaption(true) {}
    explicit EllipseCaption(const RectL& rect) : OutlineCaption(rect, true) {}
};

// The images block of a caption of the direct style, as a producer stores it: the figure drawn
// into bitmaps of m_bounds, in white on black (the mask) and in its colour on white (the
// image); present 0 when no bitmap of that size can be made.
void saveDirectImages(Caption& c, std::vector<uint8_t>& file);

// The figure of an outline caption under a destination rectangle: the top-left corner mapped,
// the width and height scaled (double precision, truncated).
RectL mappedFigure(const RectL& rect, const RectL* destination, const RectL& movie);

} // namespace zp
