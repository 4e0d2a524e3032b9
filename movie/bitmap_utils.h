#pragma once
// Conversions between packed device-independent bitmaps (an information header, the colour table,
// the pixel rows) and the bitmaps the player draws with, and small drawing helpers shared by the
// frame loaders, the playback engine and the captions. All of them are stateless.
//
// Bitmaps compatible with the screen are colour bitmaps (QImage::Format_RGB32); monochrome bitmaps
// are 1-bit (QImage::Format_Mono, 0 black and 1 white). See platform/gdi/bitmap.h.
#include "platform/fonts.h" // defaultGuiFontName: the face of the default user-interface font
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/palette.h"
#include "platform/paths.h" // fileExists: true when the path exists and is not a folder

#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp {

// A colour bitmap compatible with the screen made from a packed bitmap of the given length, 1-bit
// packed bitmaps included (their colour table gives the colours); a null image when the bitmap
// cannot be read (damaged or cut header, pixel rows missing, an RLE body).
QImage makeBitmap(const uint8_t* packed, size_t length);
inline QImage makeBitmap(const std::vector<uint8_t>& packed) {
    return makeBitmap(packed.data(), packed.size());
}

// The bitmap as a new packed bitmap of its own bit count (32 for colour bitmaps, 1 for monochrome
// ones): a 40-byte header, the colour table for 8 bits or less (from the palette when one is
// given), the bottom-up rows; the header's image size is row size x height. Empty for a null
// bitmap or a compression other than BI_RGB (bit fields and RLE are refused).
std::vector<uint8_t> bitmapToPacked(const QImage& bitmap, uint32_t compression = gdi::BI_RGB,
                                    const gdi::Palette* palette = nullptr);
// The same, read through the given context (its palette selected for the read and restored).
std::vector<uint8_t> bitmapToPackedOnDC(const QImage& bitmap, gdi::DeviceContext& dc,
                                        const gdi::Palette* palette, uint32_t compression = gdi::BI_RGB);

// Copies all rows of the packed bitmap (its header's width x height; rows missing at the end of a
// cut bitmap are not drawn) to logical (x, y) of the context. The palette changes nothing: no
// device here is palette-based. False when the bitmap cannot be read.
bool drawPacked(gdi::DeviceContext& dc, const uint8_t* packed, size_t length, int x, int y,
                const gdi::Palette* palette = nullptr);

// Would store a logical palette of the packed bitmap's colour table for a palette-based screen;
// no screen here is one, so it is always false and the palette is left as it was.
bool paletteFromPacked(const uint8_t* packed, size_t length, gdi::Palette& palette);

// A monochrome bitmap of the bitmap's size: the bitmap read into a packed copy of the bit count
// (0: its own) and compression, whose pixels are then set into the 1-bit bitmap (each the nearer
// of black and white). Null when the copy cannot be made.
QImage monochromeCopy(const QImage& bitmap, uint32_t compression = gdi::BI_RGB, int bitCount = 0,
                      const gdi::Palette* palette = nullptr);

// Copies the width x height block at the source context's origin onto the destination at (x, y),
// leaving the destination unchanged where the source has the key colour. The source block is
// changed during the copy and restored afterwards.
void transparentCopy(gdi::DeviceContext& dst, gdi::DeviceContext& src, int x, int y, int width, int height,
                     gdi::ColorRef key);

// A monochrome mask of width x width pixels (the bitmap is square) in which the bitmap's
// key-coloured pixels are 1 and all others 0. Always true.
bool makeMask(const QImage& bitmap, QImage& mask, gdi::ColorRef key);

} // namespace zp
