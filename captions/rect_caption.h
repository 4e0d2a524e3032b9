#pragma once
// The outline captions: CRectCaption (type 0), a hollow rectangle, and CEllipseCaption (type 1),
// the hollow ellipse inscribed in the rectangle. No fill, no text; drawn directly every time.
#include "captions/caption.h"

namespace zp {

class CRectCaption : public CCaption {
public:
    CRectCaption();
    explicit CRectCaption(const RectL& rect);

    // The outline's band: m_rect grown and shrunk by m_nLineWidth + 5; the inside does not hit.
    bool HitTestRect(const RectL& rect) override;
    // The base test with handle squares 2 pixels smaller on each side on a rectangle narrower or
    // lower than 40 pixels.
    int HitTestHandle(int32_t x, int32_t y) const override;
    // Direct style: a rectangle with an inside-frame pen of m_crLine and no fill.
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    // Empties the text first: an outline stores none.
    void Save(std::vector<uint8_t>& file) override;
    void SaveImages(std::vector<uint8_t>& file) override;

    // The figure as drawn: m_rect, or under a destination rectangle m_rect mapped into it.
    RectL FigureRect(const RectL* destination) const;
};

class CEllipseCaption : public CCaption {
public:
    CEllipseCaption();
    explicit CEllipseCaption(const RectL& rect);

    // The band between the ellipses inscribed in m_rect grown and shrunk by m_nLineWidth + 5.
    bool HitTestRect(const RectL& rect) override;
    // The base test with handle squares 2 pixels larger on each side on a rectangle narrower or
    // lower than 40 pixels.
    int HitTestHandle(int32_t x, int32_t y) const override;
    void Draw(gdi::DeviceContext* dc, const RectL* destination, bool interactive, bool trigger) override;
    void Save(std::vector<uint8_t>& file) override;
    void SaveImages(std::vector<uint8_t>& file) override;

    RectL FigureRect(const RectL* destination) const;
};

// The images block of a caption of the direct style, as a producer stores it: the figure drawn
// into bitmaps of m_rectBounds, in white on black (the mask) and in its colour on white (the
// image); present 0 when no bitmap of that size can be made.
void saveDirectImages(CCaption& c, std::vector<uint8_t>& file);

// The figure of an outline caption under a destination rectangle: the top-left corner mapped,
// the width and height scaled (double precision, truncated).
RectL mappedFigure(const RectL& rect, const RectL* destination, const RectL& movie);

} // namespace zp
