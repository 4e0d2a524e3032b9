#pragma once
// Shapes drawn with the context's pen and brush: rectangles, ellipses, polygons and lines. The
// coordinates are logical (the viewport origin applies) and taken in 64 bits; every shape is scan
// converted within the selected bitmap only (region.h gives the rule of which pixels a figure
// holds), so its cost follows the pixels it can change, whatever its coordinates.
//
// Pens:
// - PS_NULL draws no outline. A rectangle or ellipse filled without an outline is one pixel
//   smaller to the right and at the bottom, as it is drawn with a pen.
// - PS_INSIDEFRAME of width w: the outline of a rectangle or ellipse is a band w pixels wide inside
//   the bounding box; the brush fills what lies inside the band. On lines it is a solid pen.
// - Every other style is drawn solid. Of a rectangle or ellipse with a pen wider than one pixel the
//   band is centred on the box's edges (the box grows by w / 2 on the left and top and by
//   (w - 1) / 2 on the right and bottom, then takes an inside frame).
// - A width of 0 or less draws one pixel wide.
// Lines one pixel wide leave out their last pixel; wider lines have round ends (every pixel within
// w / 2 of the segment).
//
// On a monochrome bitmap a colour becomes the nearer of black and white. The functions return
// false when the context has no bitmap of a format the drawing layer paints on.
#include "platform/gdi/dc.h"
#include "platform/gdi/region.h"

#include <QPoint>
#include <cstddef>
#include <cstdint>

namespace zp::gdi {

bool rectangle(DeviceContext& dc, int64_t left, int64_t top, int64_t right, int64_t bottom);
bool ellipse(DeviceContext& dc, int64_t left, int64_t top, int64_t right, int64_t bottom);
// Filled with the brush in the fill mode (ALTERNATE or WINDING), outlined with the pen.
bool polygon(DeviceContext& dc, const QPoint* points, size_t n, int fillMode = ALTERNATE);
// A line from (x0, y0) to (x1, y1) with the pen.
bool drawLine(DeviceContext& dc, int64_t x0, int64_t y0, int64_t x1, int64_t y1);

// The selected bitmap's pixels in logical coordinates, within the default region window: the clip
// for building regions of what can show on the context. Empty without a bitmap.
QRect logicalBounds(const DeviceContext& dc);

} // namespace zp::gdi
