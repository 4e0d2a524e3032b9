#pragma once
// What the captions draw with: text measured through a device context, and the regions of their
// outlines and shapes, built within a window of movie coordinates.
#include "captions/caption.h"
#include "captions/caption_geometry.h"
#include "platform/gdi/dc.h"

#include <QRect>
#include <QRegion>
#include <string_view>

namespace zp {

// Measures caption texts with DrawText's DT_CALCRECT in the font selected into the context.
class DeviceTextMeasure : public TextMeasure {
public:
    explicit DeviceTextMeasure(gdi::DeviceContext& dc) : m_dc(dc) {}
    int32_t textHeight(const QByteArray& text, const RectL& rect, uint32_t format) const override;

private:
    gdi::DeviceContext& m_dc;
};

// The stored bytes of a text, as DrawText takes them.
inline std::string_view textBytes(const QByteArray& text) {
    return std::string_view(text.constData(), size_t(text.size()));
}

// A rectangle as the drawing calls take it: corners kept within +-2^30 (far beyond every bitmap),
// width and height as they are (negative for an inverted rectangle).
QRect drawingRect(const RectL& r);
// The part of a rectangle inside the coordinate window of the captions (+-kCoordinateLimit), as a
// clip for building regions; empty when nothing of it is inside.
QRect windowClip(const RectL& r);

// The pixels of an outline (right and bottom exclusive) and of a shape (its outline united with
// its pointer triangle, alternate fill), within the clip.
QRegion outlineRegion(const CaptionOutline& outline, const QRect& clip);
QRegion shapeRegion(const CaptionShape& shape, const QRect& clip);

} // namespace zp
