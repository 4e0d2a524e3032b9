#pragma once
// Raster-operation copies between device contexts: BitBlt and StretchBlt.
//
// A raster operation combines each source pixel S with the destination pixel D bit by bit. Every
// operation of S and D alone is supported (the ternary codes whose result does not depend on the
// brush pattern): SRCCOPY, SRCAND, SRCPAINT, SRCINVERT, SRCERASE, NOTSRCCOPY, NOTSRCERASE,
// MERGEPAINT, DSTINVERT, BLACKNESS, WHITENESS and the other codes of that kind.
//
// Between colour and monochrome bitmaps the pixels are converted first:
// - colour source onto a monochrome destination: pixels equal to the source context's background
//   colour become 1 (white), all others 0 (black);
// - monochrome source onto a colour destination: 0 bits take the destination context's text colour,
//   1 bits its background colour.
//
// Both rectangles are in the logical coordinates of their contexts (viewport origins applied) and
// the copy is clipped to the destination bitmap and to the source bitmap; pixels whose source lies
// outside the source bitmap are left alone.
#include "platform/gdi/dc.h"

#include <QRect>
#include <cstdint>

namespace zp::gdi {

constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t SRCERASE = 0x00440328;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t NOTSRCERASE = 0x001100A6;
constexpr uint32_t MERGEPAINT = 0x00BB0226;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

// Whether the operation is one of S and D alone (the pattern plays no part).
constexpr bool ropSupported(uint32_t rop) {
    uint32_t code = (rop >> 16) & 0xFF;
    return (code >> 4) == (code & 0xF);
}
// Whether the operation reads the source.
constexpr bool ropUsesSource(uint32_t rop) {
    uint32_t f = (rop >> 16) & 0xF;
    return (f >> 2) != (f & 3);
}

// Copies the w x h block at (xSrc, ySrc) of src onto (x, y) of dst with the raster operation. src
// may be null for operations that do not read it. False when the operation is not supported, a
// needed bitmap is missing or of a format the blits do not handle, or a size is not positive; true
// otherwise, also when clipping leaves nothing to draw.
bool bitBlt(DeviceContext& dst, int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc,
            uint32_t rop);

// Copies the wSrc x hSrc block at (xSrc, ySrc) of src onto the w x h block at (x, y) of dst, scaled.
// Each destination pixel takes the source pixels that fall on it: where the copy enlarges, a pixel
// is repeated; where it shrinks, the destination context's stretch mode decides: COLORONCOLOR (and
// HALFTONE) keep the first of them and drop the others, BLACKONWHITE combines them with AND,
// WHITEONBLACK with OR. Pixels are never blended. Destination pixel (i, j) of the block takes
// source columns [i·wSrc/w, (i+1)·wSrc/w) and rows likewise (at least one of each). Mirroring by
// negative sizes is not supported: false, as for bitBlt.
bool stretchBlt(DeviceContext& dst, int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc,
                int wSrc, int hSrc, uint32_t rop);

// Fills the rectangle (logical coordinates; QRect's x, y, width and height) with a solid brush's
// colour; a null brush fills nothing. On a monochrome bitmap the colour becomes the nearer of
// black and white.
bool fillRect(DeviceContext& dc, const QRect& rect, const Brush& brush);

// The bit a colour takes on a monochrome bitmap when it is not matched against a background
// colour: 1 when it is nearer to white than to black.
constexpr bool monoBitOfColor(ColorRef c) {
    return GetRValue(c) + GetGValue(c) + GetBValue(c) >= 383;
}

} // namespace zp::gdi
