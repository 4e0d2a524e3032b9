#pragma once
// Conversions between packed device-independent bitmaps (a 40-byte information header, the colour
// table, the pixel rows) and the bitmaps the player draws with, and small drawing helpers.
#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace zp {

// A bitmap compatible with the screen (32-bit colour, or 1-bit for monochrome bitmaps), made from a
// packed bitmap of the given length; a null image when the bitmap cannot be read.
QImage makeBitmap(const uint8_t* packed, size_t length);

} // namespace zp
