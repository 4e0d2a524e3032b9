#pragma once
// Bitmaps of the drawing layer, held in QImage.
//
// Colour bitmaps are QImage::Format_RGB32: rows top-down in memory, each pixel the word 0xXXRRGGBB
// (color.h). The 32-bit ARGB formats are read the same way where a colour bitmap is expected.
//
// Monochrome bitmaps are QImage::Format_Mono with the colour table {black, white}: bit 0 is black,
// bit 1 white; bits are stored most significant first and rows are padded to 32 bits, so a row has
// exactly the bytes of a 1-bit device-independent bitmap row. In a blit onto a colour bitmap a 0
// bit takes the destination context's text colour and a 1 bit its background colour.
#include <QImage>
#include <cstdint>

namespace zp::gdi {

// No bitmap of more pixels than this is made (256 MB of colour pixels).
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 26;

// A colour bitmap of w x h pixels, black; a null image for sizes below 1 or beyond the limit.
QImage createBitmap(int w, int h);
// A monochrome bitmap of w x h pixels, all bits 0 (black); null as above.
QImage createMonoBitmap(int w, int h);

inline bool isMonochrome(const QImage& bitmap) {
    return bitmap.format() == QImage::Format_Mono;
}
// A colour bitmap in one of the 32-bit word formats the blits read and write.
inline bool isColorBitmap(const QImage& bitmap) {
    QImage::Format f = bitmap.format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
           f == QImage::Format_ARGB32_Premultiplied;
}
// Bits per pixel of a bitmap as a packed copy reports it: 1 for monochrome, 16 for the 5-5-5 and
// 5-6-5 formats, 24 for the 8-8-8 formats, 32 otherwise.
int bitmapBitCount(const QImage& bitmap);

} // namespace zp::gdi
