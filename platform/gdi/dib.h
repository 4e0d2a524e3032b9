#pragma once
// Device-independent bitmaps: parsing their headers, turning their pixel rows into bitmaps or
// drawing them onto one, and reading bitmaps back into packed bitmaps.
//
// A packed device-independent bitmap is one block: an information header (40 bytes, or one of the
// larger versions of it: every header of at least 40 bytes is read by its first 40, and headers of
// 52 bytes or more carry the bit-field masks at byte 40), then the three bit-field masks when the
// compression is BI_BITFIELDS and the header is the 40-byte one, then the colour table (the header's
// used-colours count of 4-byte blue-green-red-reserved entries; when that count is 0, 2 to the
// power of the bit count entries for 8 bits or less and none above), then the pixel rows. Rows are
// bottom-up (top-down when the stored height is negative) and each is padded to 4 bytes.
//
// Bit counts 1, 4, 8, 16 (5-5-5, or bit fields), 24 and 32 (8-8-8, or bit fields) are read. RLE
// bodies are refused: their headers parse, but no pixels are made from them. Every size is checked
// against the length of the block: no read goes past it, and no bitmap is made larger than the
// pixel rows present can describe.
#include "platform/bytes.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/palette.h"

#include <QImage>
#include <QRgb>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp::gdi {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

constexpr size_t kInfoHeaderSize = 40;

// The 40-byte information header as stored.
struct BitmapInfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0; // negative: rows top-down
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

template <class Io, RecordOf<BitmapInfoHeader> R> constexpr void fields(Io& io, R& h) {
    io.u32(h.size);
    io.i32(h.width);
    io.i32(h.height);
    io.u16(h.planes);
    io.u16(h.bitCount);
    io.u32(h.compression);
    io.u32(h.sizeImage);
    io.i32(h.xPelsPerMeter);
    io.i32(h.yPelsPerMeter);
    io.u32(h.clrUsed);
    io.u32(h.clrImportant);
}
static_assert(storedSize<BitmapInfoHeader>() == kInfoHeaderSize);

// Bytes of one pixel row of the width and bit count, padded to 4 bytes.
constexpr uint64_t dibRowBytes(uint64_t width, uint32_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

struct DibInfo {
    uint32_t headerSize = 0;
    int32_t width = 0;    // positive
    int32_t height = 0;   // number of rows, positive
    bool topDown = false; // the stored height was negative: the first row in memory is the top row
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
    // The channel masks of 16- and 32-bit pixels: the stored bit fields, else 5-5-5 or 8-8-8.
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    // Entries of the stored colour table; colors holds the first 256 of them (opaque), black
    // beyond the table.
    uint32_t colorCount = 0;
    std::array<QRgb, 256> colors{};
    // Offset of the pixel rows in a packed bitmap: header, masks and colour table.
    size_t bitsOffset = 0;

    bool isCompressed() const { return compression == BI_RLE8 || compression == BI_RLE4; }
    uint64_t rowBytes() const { return dibRowBytes(uint64_t(width), bitCount); }
    // Bytes of all rows (a parsed header keeps this below 2^62).
    uint64_t imageBytes() const { return rowBytes() * uint64_t(height); }
};

// Reads the header, masks and colour table at the start of data (pixels are not needed). False
// when they do not fit in length bytes or describe no bitmap this layer reads: width or height 0,
// a bit count other than 1, 4, 8, 16, 24 or 32, an unknown compression or one that does not suit
// the bit count (RLE8 needs 8 bits, RLE4 4 bits, bit fields 16 or 32).
bool parseDibHeader(const uint8_t* data, size_t length, DibInfo& info);

// parseDibHeader, and also all pixel rows present after the colour table, uncompressed.
bool parsePackedDib(const uint8_t* data, size_t length, DibInfo& info);

// Draws the rows of the pixel data onto the bitmap with the block's top-left corner at pixel
// (x, y): info.width columns and info.height rows, of which only the complete rows that
// bitsLength holds are drawn (the first rows in memory, which are the bottom rows of a bottom-up
// bitmap). Clipped to the bitmap. Colour bitmaps take the pixels; monochrome bitmaps take, for each
// pixel, the nearer of black and white. 32-bit rows of the 8-8-8 layout are copied as they are,
// reserved byte included. Returns the number of rows drawn; 0 for a compressed body, a null
// bitmap or one of another format.
int drawDibRows(QImage& bitmap, int64_t x, int64_t y, const DibInfo& info, const uint8_t* bits,
                size_t bitsLength);

// drawDibRows onto the context's bitmap at logical (x, y).
int setDIBitsToDevice(DeviceContext& dc, int x, int y, const DibInfo& info, const uint8_t* bits,
                      size_t bitsLength);

// A bitmap of the pixel data: colour, or monochrome when asked (each pixel the nearer of black and
// white). Null unless all rows are present and uncompressed, or when the bitmap would be too large.
QImage dibToBitmap(const DibInfo& info, const uint8_t* bits, size_t bitsLength, bool monochrome = false);
// The same from a packed bitmap.
QImage packedDibToBitmap(const uint8_t* data, size_t length, bool monochrome = false);

// The bitmap read back into a packed bitmap of the bit count (1, 4, 8, 16, 24 or 32): a 40-byte
// header (bottom-up rows, BI_RGB, image size = row size x height, used-colours count 0), the colour
// table for 8 bits or less (2 to the power of the bit count entries), the rows. The colour table
// is the palette's colours when a palette is given, padded with black; otherwise black and white
// for 1 bit, the 16 standard colours for 4 bits and defaultColorTable8() for 8 bits; each pixel
// takes the nearest entry. 16 bits are 5-5-5; the reserved byte of 32-bit pixels is 0. Empty for
// a null bitmap or another bit count.
std::vector<uint8_t> bitmapToDib(const QImage& bitmap, int bitCount, const Palette* palette = nullptr);

// The colour tables of 4-bit and 8-bit packed copies made without a palette: the 16 standard
// colours (black, the eight dark and light primaries and mixtures, the two greys, white); for
// 8 bits those 16, a 6 x 6 x 6 colour cube and 24 greys.
const std::array<QRgb, 16>& defaultColorTable4();
const std::array<QRgb, 256>& defaultColorTable8();

// A logical palette of the colour table (at most its first 256 entries).
Palette paletteFromDib(const DibInfo& info);

} // namespace zp::gdi
