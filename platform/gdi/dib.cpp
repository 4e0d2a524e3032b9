/*
 * Turns untrusted-length blocks of device-independent bitmap data into pixels of a QImage, and a
 * QImage back into such a block. parseDibHeader checks sizes and fills a DibInfo, whose bitsOffset
 * tells the caller where the rows begin. Those rows go through drawDibRows, which clips, lets a
 * RowDecoder turn each row into colour words and, for monochrome targets, reduces the words to
 * bits. bitmapToDib goes the other way: it widens each scan line to colour words, then packs them,
 * using NearestIndex where the result is indexed.
 */
#include "platform/gdi/dib.h"
#include "platform/gdi/write_bounds.h"

#include "platform/bytes.h"
#include "platform/gdi/bitmap.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace zp::gdi {

// load16 and load32 depend on this too: they take the stored little-endian bytes in native order
// without swapping.
static_assert(std::endian::native == std::endian::little,
              "colour bitmap rows are copied as 32-bit device-independent rows");

namespace {

// Headers whose rows would take more bytes than this are refused before any size overflows.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 62;

// memcpy rather than a pointer cast, because the caller's block may start at an odd address.
// Returning 32 bits keeps the shifts that follow in unsigned arithmetic.
inline uint32_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Each argument must already fit in 8 bits; a larger value would spill into the neighbouring
// channel.
inline uint32_t opaque(uint32_t r, uint32_t g, uint32_t b) {
    return kPixelOpaque | (r << 16) | (g << 8) | b;
}

// One channel of a bit-field pixel: mask, shift and its value widened to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int width = 0;
    // Indexed by the raw channel value and filled just for channels of 1 to 8 bits. Wider channels
    // bypass it.
    std::array<uint8_t, 256> widen{};

    // An absent mask leaves width 0 and a zeroed table, so that channel reads as 0 for any pixel.
    // For mask 0x07E0 the shift is 5 and the width 6.
    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        width = std::bit_width(m >> shift);
        // More than 8 bits need no widening; operator() drops the low bits instead.
        if (width > 8) return;
        uint32_t top = (1u << width) - 1;
        for (uint32_t v = 0; v <= top; ++v) {
            // Repeats the value's bits down to 8 bits, so that the largest value becomes 255.
            uint32_t out = 0;
            int filled = 0;
            // With 5 bits and v = 16 (10000), two rounds give the 10 bits 1000010000; dropping the
            // lowest 2 leaves 10000100, which is 132. With v = 31 the result is 255.
            while (filled < 8) {
                out = (out << width) | v;
                filled += width;
            }
            widen[v] = uint8_t(out >> (filled - 8));
        }
    }
    // A 10-bit channel holding 1023 is shifted right by 2 and gives 255. Narrower ones are looked
    // up, and the index mask keeps the access inside the table.
    uint32_t operator()(uint32_t pixel) const {
        uint32_t v = (pixel & mask) >> shift;
        if (width > 8) return (v >> (width - 8)) & 0xFF;
        return widen[v & 0xFF];
    }
};

// Turns pixels of one row into colour pixel words.
class RowDecoder {
public:
    // The initializers depend on member declaration order: usesChannels() reads m_bitCount, m_copy
    // and m_layout16, so these must stay declared before the three channels. Building a decoder
    // fills tables, which is why drawDibRows makes one per call and not one per row.
    explicit RowDecoder(const DibInfo& info)
        : m_bitCount(info.bitCount), m_copy(hasMasks(info, 32, 0xFF0000, 0xFF00, 0xFF)),
          m_layout16(hasMasks(info, 16, 0x7C00, 0x03E0, 0x1F)   ? Layout16::Rgb555
                     : hasMasks(info, 16, 0xF800, 0x07E0, 0x1F) ? Layout16::Rgb565
                                                                : Layout16::Other),
          // The channel tables serve only the bit-field layouts without a loop of their own.
          m_red(usesChannels() ? info.redMask : 0), m_green(usesChannels() ? info.greenMask : 0),
          m_blue(usesChannels() ? info.blueMask : 0) {
        // Indexed pixels become plain table lookups. All 256 slots are filled, so an 8-bit index
        // beyond the stored colour table finds the black that parseDibHeader put there.
        if (m_bitCount <= 8) {
            for (size_t i = 0; i < 256; ++i)
                m_palette[i] = info.colors[i] | kPixelOpaque;
        }
    }

    // n pixels of the row from pixel x0.
    void decode(const uint8_t* row, int64_t x0, size_t n, uint32_t* out) const {
        switch (m_bitCount) {
        case 32:
            if (m_copy) {
                std::memcpy(out, row + 4 * x0, n * 4);
            } else {
                const uint8_t* p = row + 4 * x0;
                for (size_t i = 0; i < n; ++i, p += 4) {
                    uint32_t v = load32(p);
                    out[i] = opaque(m_red(v), m_green(v), m_blue(v));
                }
            }
            break;
        case 24: decode24(row + 3 * x0, n, out); break;
        case 16:
            if (m_layout16 == Layout16::Rgb555)
                decode555(row + 2 * x0, n, out);
            else if (m_layout16 == Layout16::Rgb565)
                decode565(row + 2 * x0, n, out);
            else {
                const uint8_t* p = row + 2 * x0;
                for (size_t i = 0; i < n; ++i, p += 2) {
                    uint32_t v = load16(p);
                    out[i] = opaque(m_red(v), m_green(v), m_blue(v));
                }
            }
            break;
        case 8: {
            const uint8_t* p = row + x0;
            for (size_t i = 0; i < n; ++i)
                out[i] = m_palette[p[i]];
            break;
        }
        case 4:
            // Two pixels share a byte, the left one in the high half. The parity comes from the
            // absolute column x, not from i, so an odd x0 starts correctly in the low half.
            for (size_t i = 0; i < n; ++i) {
                int64_t x = x0 + int64_t(i);
                uint8_t b = row[x >> 1];
                out[i] = m_palette[(x & 1) ? (b & 0xF) : (b >> 4)];
            }
            break;
        case 1:
            // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted right by 7 -
            // 2 = 5.
            for (size_t i = 0; i < n; ++i) {
                int64_t x = x0 + int64_t(i);
                out[i] = m_palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
            }
            break;
        default: break;
        }
    }

private:
    enum class Layout16 { Rgb555, Rgb565, Other };

    static bool hasMasks(const DibInfo& info, int bitCount, uint32_t red, uint32_t green, uint32_t blue) {
        return info.bitCount == bitCount && info.redMask == red && info.greenMask == green &&
               info.blueMask == blue;
    }
    // Used while the constructor is still initializing members, so it may read just those declared
    // before the channels.
    bool usesChannels() const {
        return (m_bitCount == 32 && !m_copy) || (m_bitCount == 16 && m_layout16 == Layout16::Other);
    }

    // Four pixels from three words at a time.
    static void decode24(const uint8_t* __restrict p, size_t n, uint32_t* __restrict out) {
        size_t i = 0;
        for (; i + 4 <= n; i += 4, p += 12) {
            uint32_t w0 = load32(p), w1 = load32(p + 4), w2 = load32(p + 8);
            out[i] = kPixelOpaque | w0;
            out[i + 1] = kPixelOpaque | (w0 >> 24) | (w1 << 8);
            out[i + 2] = kPixelOpaque | (w1 >> 16) | (w2 << 16);
            out[i + 3] = kPixelOpaque | (w2 >> 8);
        }
        // The last one to three pixels go byte by byte, because a 12-byte step would read past the
        // requested pixels.
        for (; i < n; ++i, p += 3)
            out[i] = kPixelOpaque | p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    // 5-bit and 6-bit channels widened by repeating their top bits.
    static void decode555(const uint8_t* __restrict p, size_t n, uint32_t* __restrict out) {
        for (size_t i = 0; i < n; ++i) {
            uint32_t v = load16(p + 2 * i);
            uint32_t r = (v >> 7) & 0xF8, g = (v >> 2) & 0xF8, b = (v << 3) & 0xF8;
            out[i] = kPixelOpaque | ((r | r >> 5) << 16) | ((g | g >> 5) << 8) | (b | b >> 5);
        }
    }
    // Green has 6 bits, so just two low bits are empty and the repeat shifts by 6: 32 becomes 128
    // | 2 = 130.
    static void decode565(const uint8_t* __restrict p, size_t n, uint32_t* __restrict out) {
        for (size_t i = 0; i < n; ++i) {
            uint32_t v = load16(p + 2 * i);
            uint32_t r = (v >> 8) & 0xF8, g = (v >> 3) & 0xFC, b = (v << 3) & 0xF8;
            out[i] = kPixelOpaque | ((r | r >> 5) << 16) | ((g | g >> 6) << 8) | (b | b >> 5);
        }
    }

    int m_bitCount;
    bool m_copy;         // 32-bit rows of the 8-8-8 layout: the row is the pixel words
    Layout16 m_layout16; // 16-bit rows of the common layouts
    Channel m_red, m_green, m_blue;
    std::array<uint32_t, 256> m_palette{};
};

// The channel sum decides by plain distance in RGB space: black and white are equally far at 765 /
// 2 = 382.5. Grey 128 sums to 384 and counts as white, grey 127 sums to 381 and counts as black.
inline bool nearerWhite(uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) >= 383;
}

} // namespace

// Works on a local DibInfo and copies it out at the very end, so a false return leaves info in its
// default state and not half filled.
bool parseDibHeader(const uint8_t* data, size_t length, DibInfo& info) {
    info = DibInfo();
    if (!data || length < kInfoHeaderSize) return false;
    DibInfo h;
    const BitmapInfoHeader stored = readFields<BitmapInfoHeader>(data, kInfoHeaderSize);
    h.headerSize = stored.size;
    // Once this holds, length - pos below cannot wrap around, since pos starts at the header size
    // and grows after a check of the remaining bytes.
    if (h.headerSize < kInfoHeaderSize || h.headerSize > length) return false;
    const int32_t width = stored.width;
    const int32_t height = stored.height;
    h.planes = stored.planes;
    h.bitCount = stored.bitCount;
    h.compression = stored.compression;
    h.sizeImage = stored.sizeImage;
    h.xPelsPerMeter = stored.xPelsPerMeter;
    h.yPelsPerMeter = stored.yPelsPerMeter;
    h.clrUsed = stored.clrUsed;
    h.clrImportant = stored.clrImportant;
    // INT32_MIN is refused because its negation does not fit in 32 bits, and the height is negated
    // below for top-down rows.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    h.width = width;
    h.topDown = height < 0;
    h.height = height < 0 ? -height : height;

    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return false;
    }
    switch (h.compression) {
    case BI_RGB: break;
    case BI_RLE8:
        if (h.bitCount != 8) return false;
        break;
    case BI_RLE4:
        if (h.bitCount != 4) return false;
        break;
    case BI_BITFIELDS:
        if (h.bitCount != 16 && h.bitCount != 32) return false;
        break;
    default: return false;
    }

    size_t pos = h.headerSize;
    if (h.compression == BI_BITFIELDS) {
        // Both layouts place the masks at byte 40: right after a 40-byte header, or inside a
        // header of 52 bytes or more. In the first case they lie outside the header, so pos must
        // step over them. Header sizes from 41 to 51 would cut the masks short and are refused.
        const uint8_t* masks = data + kInfoHeaderSize;
        if (h.headerSize == kInfoHeaderSize) {
            if (length - pos < 12) return false;
            pos += 12;
        } else if (h.headerSize < kInfoHeaderSize + 12) {
            return false;
        }
        ByteReader in(masks, 12);
        h.redMask = in.u32();
        h.greenMask = in.u32();
        h.blueMask = in.u32();
    } else if (h.bitCount == 16) {
        h.redMask = 0x7C00, h.greenMask = 0x03E0, h.blueMask = 0x001F;
    } else if (h.bitCount == 32) {
        h.redMask = 0xFF0000, h.greenMask = 0xFF00, h.blueMask = 0xFF;
    }

    // A stored count is honoured for 16 bits and more as well, since such a table still sits
    // before the rows and has to be skipped. For 8 bits with a zero count and a 40-byte header,
    // count is 256 and bitsOffset becomes 40 + 1024 = 1064.
    uint64_t count = h.clrUsed ? h.clrUsed : (h.bitCount <= 8 ? uint64_t(1) << h.bitCount : 0);
    // 64-bit arithmetic keeps count * 4 from overflowing even for the largest stored count.
    if (count * 4 > length - pos) return false;
    h.colorCount = uint32_t(count);
    const uint8_t* table = data + pos;
    // A stored table may have more entries than colors can hold; the surplus is dropped here, yet
    // pos still advances over the full table.
    size_t kept = std::min<size_t>(size_t(count), 256);
    for (size_t i = 0; i < 256; ++i)
        h.colors[i] = i < kept ? qRgb(table[4 * i + 2], table[4 * i + 1], table[4 * i]) : qRgb(0, 0, 0);
    pos += size_t(count) * 4;
    h.bitsOffset = pos;

    // Dividing avoids the overflow that multiplying could cause. rowBytes() is at least 4 here, as
    // width and bit count are both positive.
    if (uint64_t(h.height) > kMaxImageBytes / h.rowBytes()) return false;
    info = h;
    return true;
}

bool parsePackedDib(const uint8_t* data, size_t length, DibInfo& info) {
    if (!parseDibHeader(data, length, info)) return false;
    // The subtraction cannot wrap: a successful parse leaves bitsOffset at most length.
    if (info.isCompressed() || info.imageBytes() > length - info.bitsOffset) {
        // Clears what the header parse filled in, so failure looks the same to callers as in
        // parseDibHeader.
        info = DibInfo();
        return false;
    }
    return true;
}

int drawDibRows(QImage& bitmap, int64_t x, int64_t y, const DibInfo& info, const uint8_t* bits,
                size_t bitsLength) {
    if (info.isCompressed() || info.width <= 0 || info.height <= 0 || !bits) return 0;
    bool mono = isMonochrome(bitmap);
    if (bitmap.isNull() || (!mono && !isColorBitmap(bitmap))) return 0;
    uint64_t rowBytes = info.rowBytes();
    if (rowBytes == 0) return 0;
    // A partly present last row is not counted: with 12-byte rows, 40 bytes give 3 rows.
    int64_t rows = int64_t(std::min<uint64_t>(uint64_t(info.height), bitsLength / rowBytes));
    if (rows <= 0) return 0;

    // Columns of the block inside the bitmap.
    int64_t i0 = std::max<int64_t>(0, -x);
    int64_t i1 = std::min<int64_t>(info.width, int64_t(bitmap.width()) - x);
    // Entirely off to the side, nothing is written, but the count is still returned: it counts
    // rows taken from the data, not rows visible after clipping.
    if (i0 >= i1) return int(rows);
    size_t n = size_t(i1 - i0);

    // For bottom-up data the rows present are the lowest ones, so their area starts at y + height
    // - rows. The noted area is clipped in columns but not in rows.
    WriteBounds::note(&bitmap, x + i0, info.topDown ? y : y + info.height - rows, int64_t(n), rows);
    RowDecoder decoder(info);
    // bits() detaches a QImage that shares its data, so the pointer is fetched once before the
    // loop and the other copies stay unchanged.
    uchar* base = bitmap.bits();
    qsizetype bpl = bitmap.bytesPerLine();
    int64_t bitmapHeight = bitmap.height();
    std::vector<uint32_t> scratch(mono ? n : 0);
    for (int64_t r = 0; r < rows; ++r) {
        // Bottom-up, r = 0 is the lowest row of the block even when rows are missing, so an
        // incomplete block leaves its upper part undrawn.
        int64_t row = info.topDown ? y + r : y + info.height - 1 - r;
        if (row < 0 || row >= bitmapHeight) continue;
        const uint8_t* src = bits + uint64_t(r) * rowBytes;
        uchar* line = base + row * bpl;
        if (!mono) {
            decoder.decode(src, i0, n, reinterpret_cast<uint32_t*>(line) + x + i0);
            continue;
        }
        // Monochrome goes through full colour words first, so every bit count shares the one
        // black-or-white test.
        decoder.decode(src, i0, n, scratch.data());
        for (size_t i = 0; i < n; ++i) {
            int64_t px = x + i0 + int64_t(i);
            // Bits are set or cleared one by one because the block may start or end inside a byte
            // whose other pixels must survive.
            uchar m = uchar(0x80u >> (px & 7));
            if (nearerWhite(scratch[i]))
                line[px >> 3] |= m;
            else
                line[px >> 3] &= uchar(~m);
        }
    }
    return int(rows);
}

int setDIBitsToDevice(DeviceContext& dc, int x, int y, const DibInfo& info, const uint8_t* bits,
                      size_t bitsLength) {
    QImage* bitmap = dc.bitmap();
    if (!bitmap) return 0;
    // Widened to 64 bits before the origin is added, so extreme coordinates cannot overflow;
    // drawDibRows then clips them.
    return drawDibRows(*bitmap, int64_t(x) + dc.viewportOrigin().x(), int64_t(y) + dc.viewportOrigin().y(),
                       info, bits, bitsLength);
}

QImage dibToBitmap(const DibInfo& info, const uint8_t* bits, size_t bitsLength, bool monochrome) {
    if (info.isCompressed() || info.width <= 0 || info.height <= 0 || !bits) return QImage();
    // Stricter than drawDibRows, which accepts missing rows: a new bitmap must have each of its
    // rows covered by data.
    if (info.imageBytes() > bitsLength) return QImage();
    QImage bitmap =
        monochrome ? createMonoBitmap(info.width, info.height) : createBitmap(info.width, info.height);
    if (bitmap.isNull()) return bitmap;
    drawDibRows(bitmap, 0, 0, info, bits, bitsLength);
    return bitmap;
}

QImage packedDibToBitmap(const uint8_t* data, size_t length, bool monochrome) {
    DibInfo info;
    if (!parsePackedDib(data, length, info)) return QImage();
    // The offset and the remaining length come from the same successful parse, so the rows stay
    // inside the block.
    return dibToBitmap(info, data + info.bitsOffset, length - info.bitsOffset, monochrome);
}

const std::array<QRgb, 16>& defaultColorTable4() {
    static const std::array<QRgb, 16> table = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    return table;
}

const std::array<QRgb, 256>& defaultColorTable8() {
    static const std::array<QRgb, 256> table = [] {
        std::array<QRgb, 256> t{};
        size_t i = 0;
        for (QRgb c : defaultColorTable4())
            t[i++] = c;
        // The cube follows the 16 standard colours, with blue changing fastest: level (r, g, b)
        // has index 16 + 36r + 6g + b, so the last is 231. The greys then take 232 to 255 and fill
        // the table exactly.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    t[i++] = qRgb(r * 51, g * 51, b * 51);
        for (int k = 0; k < 24; ++k) {
            int v = 8 + k * 10; // 8, 18, ..., 238: greys between the cube's levels
            t[i++] = qRgb(v, v, v);
        }
        return t;
    }();
    return table;
}

namespace {

// The index of the table entry nearest to a pixel, remembering the last answer.
class NearestIndex {
public:
    NearestIndex(const QRgb* table, size_t count) : m_table(table), m_count(count) {}
    uint32_t operator()(uint32_t pixel) {
        pixel &= kPixelColorMask;
        if (pixel == m_lastPixel) return m_lastIndex;
        int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
        uint32_t best = 0;
        int bestDistance = INT_MAX;
        for (size_t i = 0; i < m_count; ++i) {
            int dr = r - qRed(m_table[i]), dg = g - qGreen(m_table[i]), db = b - qBlue(m_table[i]);
            int d = dr * dr + dg * dg + db * db;
            // Strictly less, so among equally near entries the lowest index wins. Black padding
            // after a short palette therefore never displaces an equal black entry in the palette.
            if (d < bestDistance) {
                bestDistance = d;
                best = uint32_t(i);
                if (d == 0) break;
            }
        }
        m_lastPixel = pixel;
        m_lastIndex = best;
        return best;
    }

private:
    const QRgb* m_table;
    size_t m_count;
    // No masked pixel can have this value, as its top byte is set, so the first call always
    // searches.
    uint32_t m_lastPixel = 0xFFFFFFFF;
    uint32_t m_lastIndex = 0;
};

} // namespace

std::vector<uint8_t> bitmapToDib(const QImage& bitmap, int bitCount, const Palette* palette) {
    if (bitmap.isNull()) return {};
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return {};
    // Declared at function level because image may point to it until the rows are written.
    QImage converted;
    const QImage* image = &bitmap;
    if (!isMonochrome(bitmap) && !isColorBitmap(bitmap)) {
        converted = bitmap.convertToFormat(bitmap.depth() == 1 ? QImage::Format_Mono : QImage::Format_RGB32);
        if (converted.isNull()) return {};
        image = &converted;
    }
    bool mono = isMonochrome(*image);
    int w = image->width(), h = image->height();
    uint64_t rowBytes = dibRowBytes(uint64_t(w), uint32_t(bitCount));

    size_t tableCount = bitCount <= 8 ? size_t(1) << bitCount : 0;
    std::array<QRgb, 256> table{};
    for (QRgb& c : table)
        c = qRgb(0, 0, 0);
    // A given palette replaces the default table entirely; entries past its end stay black, and
    // colours beyond tableCount are ignored.
    if (palette && !palette->isNull()) {
        for (size_t i = 0; i < tableCount && i < palette->size(); ++i)
            table[i] = palette->color(i);
    } else if (bitCount == 1) {
        table[1] = qRgb(255, 255, 255);
    } else if (bitCount == 4) {
        std::copy(defaultColorTable4().begin(), defaultColorTable4().end(), table.begin());
    } else if (bitCount == 8) {
        table = defaultColorTable8();
    }

    size_t offset = kInfoHeaderSize + 4 * tableCount;
    std::vector<uint8_t> out;
    out.reserve(offset + size_t(rowBytes) * size_t(h));
    appendFields(out, BitmapInfoHeader{.size = uint32_t(kInfoHeaderSize),
                                       .width = w,
                                       .height = h,
                                       .planes = 1,
                                       .bitCount = uint16_t(bitCount),
                                       .compression = BI_RGB,
                                       .sizeImage = uint32_t(rowBytes * uint64_t(h))});
    // The zero fill matters: row padding and the reserved byte of table entries are not written
    // later, and the 1- and 4-bit cases OR their pixels into the bytes.
    out.resize(offset + size_t(rowBytes) * size_t(h), 0);
    uint8_t* p = out.data();
    for (size_t i = 0; i < tableCount; ++i) {
        uint8_t* e = p + kInfoHeaderSize + 4 * i;
        e[0] = uint8_t(qBlue(table[i]));
        e[1] = uint8_t(qGreen(table[i]));
        e[2] = uint8_t(qRed(table[i]));
    }

    NearestIndex nearest(table.data(), tableCount);
    // One row of colour words, reused for each line, so the packing below need not know whether
    // the source was monochrome.
    std::vector<uint32_t> words(static_cast<size_t>(w));
    for (int r = 0; r < h; ++r) {
        // The stored height is positive, meaning bottom-up, so the image is read from its last
        // line.
        const uchar* line = image->constScanLine(h - 1 - r);
        if (mono) {
            for (int x = 0; x < w; ++x)
                words[size_t(x)] = (line[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFFFFu : kPixelOpaque;
        } else {
            std::memcpy(words.data(), line, size_t(w) * 4);
        }
        uint8_t* dst = p + offset + uint64_t(r) * rowBytes;
        switch (bitCount) {
        case 32:
            for (int x = 0; x < w; ++x)
                put32(dst + 4 * x, words[size_t(x)] & kPixelColorMask);
            break;
        case 24:
            for (int x = 0; x < w; ++x, dst += 3) {
                uint32_t v = words[size_t(x)];
                dst[0] = uint8_t(v), dst[1] = uint8_t(v >> 8), dst[2] = uint8_t(v >> 16);
            }
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                uint32_t v = words[size_t(x)];
                // Keeps the top 5 bits of each channel without rounding: red 255 becomes 31,
                // stored as 0x7C00, while a channel value of 7 becomes 0.
                put16(dst + 2 * x,
                      uint16_t((((v >> 19) & 31) << 10) | (((v >> 11) & 31) << 5) | ((v >> 3) & 31)));
            }
            break;
        case 8:
            for (int x = 0; x < w; ++x)
                dst[x] = uint8_t(nearest(words[size_t(x)]));
            break;
        case 4:
            // The index is below 16, so it fits its half of the byte; even columns take the high
            // half, matching what RowDecoder reads.
            for (int x = 0; x < w; ++x)
                dst[x >> 1] |= uint8_t(nearest(words[size_t(x)]) << ((x & 1) ? 0 : 4));
            break;
        case 1:
            for (int x = 0; x < w; ++x)
                if (nearest(words[size_t(x)])) dst[x >> 3] |= uint8_t(0x80u >> (x & 7));
            break;
        }
    }
    return out;
}

Palette paletteFromDib(const DibInfo& info) {
    // colorCount is the count as stored and may exceed what colors holds, hence the cap.
    return Palette::fromColors(info.colors.data(), std::min<size_t>(info.colorCount, Palette::kMaxEntries));
}

} // namespace zp::gdi
