#pragma once
// Colour values of the drawing layer. A colour is a COLORREF, 0x00BBGGRR, as the movies store it.
// A pixel of a colour bitmap (QImage::Format_RGB32) is the word 0xXXRRGGBB, the same bytes as a
// pixel of a 32-bit device-independent bitmap row (blue, green, red, reserved). The top byte of a
// pixel carries no colour: rows copied from 32-bit bitmaps keep their reserved byte there, the
// raster operations ignore it when they read and write 0xFF.
#include <QColor>
#include <QRgb>
#include <cstdint>

namespace zp::gdi {

using ColorRef = uint32_t;

constexpr ColorRef RGB(int r, int g, int b) {
    return ColorRef(uint8_t(r)) | (ColorRef(uint8_t(g)) << 8) | (ColorRef(uint8_t(b)) << 16);
}
constexpr int GetRValue(ColorRef c) {
    return int(c & 0xFF);
}
constexpr int GetGValue(ColorRef c) {
    return int((c >> 8) & 0xFF);
}
constexpr int GetBValue(ColorRef c) {
    return int((c >> 16) & 0xFF);
}

// The colour bits of a pixel word.
constexpr uint32_t kPixelColorMask = 0x00FFFFFF;
constexpr uint32_t kPixelOpaque = 0xFF000000;

// The pixel word of a colour, top byte 0xFF.
constexpr uint32_t pixelOf(ColorRef c) {
    return kPixelOpaque | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
// The colour of a pixel word (its top byte ignored).
constexpr ColorRef colorOfPixel(uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
inline QColor toQColor(ColorRef c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline ColorRef fromQColor(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

} // namespace zp::gdi
