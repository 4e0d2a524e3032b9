// The drawing layer and the bitmap utilities: packed bitmaps of every bit count read against Qt's
// own BMP reader, damaged headers, raster operations, the colour/monochrome rules, stretching,
// transparent copies, masks and packed copies of bitmaps.
#include "movie/bitmap_utils.h"
#include "platform/bytes.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/nearest.h"
#include "platform/gdi/write_bounds.h"

#include <QFile>
#include <QImage>
#include <bit>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace zp;
using namespace zp::gdi;

namespace {

using Bytes = std::vector<uint8_t>;

// ZEPHRA_SOURCE_DIR has to be defined by the build as a string literal; the fixtures are looked up
// below it, under tests/data/gdi.
QString fixturePath(const char* name) {
    return QString(ZEPHRA_SOURCE_DIR) + "/tests/data/gdi/" + name;
}

// A fixture that can't be opened gives an empty vector rather than a failed test, so callers that
// go on to index the bytes need to check for emptiness first. packedFromFile passes the empty
// result on.
Bytes readFixture(const char* name) {
    QFile f(fixturePath(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray all = f.readAll();
    return Bytes(all.begin(), all.end());
}

// The packed bitmap inside a BMP file: everything after the 14-byte file header. The fixtures
// keep their pixels right after the colour table, as a packed bitmap does.
Bytes packedFromFile(const char* name) {
    // The length is tested before the two signature bytes are read, so an empty or very short file
    // gives an empty result instead of an access past the end.
    Bytes file = readFixture(name);
    if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') return {};
    return Bytes(file.begin() + 14, file.end());
}

// Offset of the pixel rows in a fixture's packed bitmap, as its file header states it.
size_t pixelOffsetOf(const char* name) {
    // The four bytes at 10 of the file header count from the start of the file, so the 14 bytes
    // that packedFromFile drops are taken off: 54 in the file becomes 40 in the packed bitmap. The
    // file needs at least 14 bytes here, as nothing checks it. The temporary vector lives until
    // the end of the full expression, so its pointer is still good while le32 reads.
    return le32(readFixture(name).data() + 10) - 14;
}

// Palette and one-bit fixtures are expanded to plain 32-bit colours here, so that one comparison
// by colour serves every bit count.
QImage qtReads(const char* name) {
    return QImage(fixturePath(name)).convertToFormat(QImage::Format_RGB32);
}

// The top byte is cut off so that results compare directly with literals such as 0xFF00FF,
// whatever stands in the byte that a 32-bit RGB image doesn't use.
uint32_t rgbOf(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}

// Compares two pictures pixel by pixel (colour bits only); the first difference is reported.
::testing::AssertionResult samePicture(const QImage& a, const QImage& b) {
    // Unequal sizes have to return here, because the loops below run over the size of a and would
    // otherwise read b outside its pixels.
    if (a.size() != b.size())
        return ::testing::AssertionFailure()
               << "sizes " << a.width() << "x" << a.height() << " and " << b.width() << "x" << b.height();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (rgbOf(a, x, y) != rgbOf(b, x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex
                                                     << rgbOf(a, x, y) << " and " << rgbOf(b, x, y);
    return ::testing::AssertionSuccess();
}

// The offsets passed in are those of the 40-byte bitmap header: 0 its own size, 4 width, 8 height,
// 16 compression, 32 used colours; the 16-bit plane and bit counts at 12 and 14 go through put16.
// Bit field masks follow a 40-byte header at 40, 44 and 48. The block must already reach four
// bytes past the offset.
void set32(Bytes& b, size_t offset, uint32_t v) {
    put32(b.data() + offset, v);
}

// Bytes of a stored pixel row, worked out apart from the reader's own formula: the row's bytes
// rounded up, then padded to a multiple of four.
size_t storedRowBytes(int64_t width, int bits) {
    // Thirteen pixels of 24 bits are 312 bits, so 39 bytes, padded to 40; thirteen pixels of one
    // bit are 2 bytes, padded to 4.
    const size_t bytes = size_t((width * bits + 7) / 8);
    return (bytes + 3) / 4 * 4;
}

// The same bitmap with its rows stored top-down (negative height).
Bytes topDownCopy(const Bytes& packed, size_t pixelOffset) {
    // The source must be bottom-up, with a positive height, since the height read here drives the
    // loop and is negated at the end. Header and colour table are copied as they stand up to
    // pixelOffset.
    int32_t w = le32s(packed.data() + 4), h = le32s(packed.data() + 8);
    size_t rowBytes = storedRowBytes(w, le16(packed.data() + 14));
    Bytes out(packed.begin(), packed.begin() + long(pixelOffset));
    // Stored row h - 1 of a bottom-up bitmap is the top row of the picture, so walking the stored
    // rows backwards writes the picture from the top.
    for (int r = h - 1; r >= 0; --r) {
        auto row = packed.begin() + long(pixelOffset + size_t(r) * rowBytes);
        out.insert(out.end(), row, row + long(rowBytes));
    }
    // A negative height marks the rows as top-down. The cast keeps its two's complement bits: 7
    // rows are stored as -7, 0xFFFFFFF9.
    set32(out, 8, uint32_t(-h));
    return out;
}

QImage filled(int w, int h, QRgb c) {
    QImage img = createBitmap(w, h);
    img.fill(c);
    return img;
}

QImage randomPicture(int w, int h, unsigned seed) {
    // The standard fixes the output sequence of mt19937 for a given seed, so a failure reported at
    // some pixel comes back at the same pixel in the next run. Tests that need a source and a
    // destination with different contents pass different seeds.
    std::mt19937 rng(seed);
    QImage img = createBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
    return img;
}

QImage monoFromRows(const std::vector<std::string>& rows) {
    // The first row sets the width, so there must be at least one row and no later row may be
    // shorter than the first.
    QImage img = createMonoBitmap(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, rows[size_t(y)][size_t(x)] == '1' ? 1 : 0);
    return img;
}

std::string monoRow(const QImage& img, int y) {
    std::string s;
    // The bit itself is read, not the colour it stands for, so the result doesn't depend on the
    // colour table of the image.
    for (int x = 0; x < img.width(); ++x)
        s += img.pixelIndex(x, y) ? '1' : '0';
    return s;
}

// The top byte is 0xFF in each of these, which matters where a test compares a whole QImage::pixel
// value with them instead of going through rgbOf.
constexpr QRgb kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kMagenta = 0xFFFF00FF;

} // namespace

// ---------------------------------------------------------------------------------------------
// Packed bitmaps to bitmaps

TEST(PackedBitmap, EachBitCountReadsAsQtsReaderReadsIt) {
    // Each case gives the header fields that the parser should report, before the pixels are
    // compared with Qt's reading of the same file. The last one has its channel masks inside a
    // 124-byte header, while the others have a 40-byte header and no masks.
    struct Case {
        const char* file;
        uint16_t bitCount;
        uint32_t compression;
        uint32_t headerSize;
    } cases[] = {{"mono1.bmp", 1, BI_RGB, 40},  {"pal4.bmp", 4, BI_RGB, 40},
                 {"pal8.bmp", 8, BI_RGB, 40},   {"rgb24.bmp", 24, BI_RGB, 40},
                 {"rgb32.bmp", 32, BI_RGB, 40}, {"rgb32-v5-bitfields.bmp", 32, BI_BITFIELDS, 124}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes packed = packedFromFile(c.file);
        ASSERT_FALSE(packed.empty());
        DibInfo info;
        ASSERT_TRUE(parsePackedDib(packed.data(), packed.size(), info));
        EXPECT_EQ(info.bitCount, c.bitCount);
        EXPECT_EQ(info.compression, c.compression);
        EXPECT_EQ(info.headerSize, c.headerSize);
        // The parser works out where the rows begin from the header and the table length, while
        // the expected value comes from the separate BMP file header, so the two check each other.
        EXPECT_EQ(info.bitsOffset, pixelOffsetOf(c.file));
        QImage bitmap = makeBitmap(packed);
        ASSERT_FALSE(bitmap.isNull());
        EXPECT_EQ(bitmap.format(), QImage::Format_RGB32); // compatible with the screen, 1-bit included
        EXPECT_TRUE(samePicture(bitmap, qtReads(c.file)));
    }
}

// Three encodings of one picture are compared with the PNG it was made from. Small losses from the
// narrower channels are allowed, but a full channel must come back as exactly 255, because the
// colour key is found by equality.
TEST(PackedBitmap, SixteenBitChannelsWidenSoThatFullValuesStayFull) {
    // The 5-5-5 picture as ImageMagick writes it (a 124-byte header with bit fields), the same
    // pixels behind a 40-byte header without bit fields (5-5-5 is the default), and 5-6-5.
    Bytes v5 = packedFromFile("rgb555-v5-bitfields.bmp");
    ASSERT_FALSE(v5.empty());
    size_t offset = pixelOffsetOf("rgb555-v5-bitfields.bmp");
    // The first 40 bytes of the long header have the layout of the short one. With the size set to
    // 40, the compression to BI_RGB and the pixel rows appended directly, the masks are gone and
    // the reader has to fall back on its default layout.
    Bytes plain(v5.begin(), v5.begin() + 40);
    set32(plain, 0, 40);
    set32(plain, 16, BI_RGB);
    plain.insert(plain.end(), v5.begin() + long(offset), v5.end());
    Bytes v565 = packedFromFile("rgb565-v5-bitfields.bmp");

    QImage source(fixturePath("source.png"));
    struct Case {
        const char* what;
        const Bytes* packed;
        // Five bits hold a channel in steps of 8 and six bits in steps of 4, and only green has
        // six bits in 5-6-5. Red and blue are therefore held to 8 in each case.
        int greenTolerance; // one step of the channel's bits
    } cases[] = {{"5-5-5 bit fields", &v5, 8}, {"5-5-5", &plain, 8}, {"5-6-5 bit fields", &v565, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage bitmap = makeBitmap(*c.packed);
        ASSERT_FALSE(bitmap.isNull());
        ASSERT_EQ(bitmap.size(), source.size());
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                QRgb a = bitmap.pixel(x, y), b = source.pixel(x, y);
                ASSERT_LE(std::abs(qRed(a) - qRed(b)), 8) << x << "," << y;
                ASSERT_LE(std::abs(qGreen(a) - qGreen(b)), c.greenTolerance) << x << "," << y;
                ASSERT_LE(std::abs(qBlue(a) - qBlue(b)), 8) << x << "," << y;
            }
        // The magenta key survives exactly (31 becomes 255, not 248), as white and black do.
        EXPECT_EQ(rgbOf(bitmap, 3, 2), 0xFF00FFu);
        EXPECT_EQ(rgbOf(bitmap, 0, 0), 0x0000FFu);
    }
    // With and without masks the layout is the same 5-5-5, so here the pictures must agree exactly
    // and not just within the tolerance.
    EXPECT_TRUE(samePicture(makeBitmap(v5), makeBitmap(plain)));
}

// The packed bitmap is built by hand for each set of masks, so that the reader has to take shift
// and width from the masks themselves. The cases cover fields narrower and wider than eight bits,
// reversed channel order and fields that don't start at bit 0.
TEST(PackedBitmap, BitFieldsOfAnyLayoutRead) {
    // The picture written with the channel masks of each case behind a 40-byte header.
    QImage source = QImage(fixturePath("source.png")).convertToFormat(QImage::Format_RGB32);
    struct Case {
        const char* what;
        uint16_t bits;
        uint32_t red, green, blue;
    } cases[] = {{"4-4-4", 16, 0x0F00, 0x00F0, 0x000F},
                 {"5-5-5 moved up a bit", 16, 0xF800, 0x07C0, 0x003E},
                 {"5-5-5 reversed", 16, 0x001F, 0x03E0, 0x7C00},
                 {"8-8-8 reversed", 32, 0x0000FF, 0x00FF00, 0xFF0000},
                 {"10-10-10", 32, 0x3FF00000, 0x000FFC00, 0x000003FF},
                 {"8-8-8 at the top", 32, 0xFF000000, 0x00FF0000, 0x0000FF00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Places an 8-bit channel value in the field of a mask. For 0x07C0 the shift is 6 and the
        // width 5: 255 becomes 31 and then 0x07C0. For a 10-bit field 255 becomes 1020, not 1023,
        // and the tolerance of 0 used for such fields means the reader has to turn 1020 back into
        // 255.
        auto field = [](int value, uint32_t mask) {
            int shift = std::countr_zero(mask), width = std::popcount(mask);
            uint32_t v = width >= 8 ? uint32_t(value) << (width - 8) : uint32_t(value) >> (8 - width);
            return v << shift;
        };
        int w = source.width(), h = source.height();
        size_t rowBytes = storedRowBytes(w, c.bits);
        // Header of 40 bytes, three masks of 4 bytes, then the rows. Starting from zeros leaves
        // the used-colour count at 0, so no colour table stands between masks and rows, and it
        // also clears the row padding.
        Bytes packed(40 + 12 + rowBytes * size_t(h), 0);
        set32(packed, 0, 40);
        set32(packed, 4, uint32_t(w));
        set32(packed, 8, uint32_t(h));
        put16(packed.data() + 12, 1);
        put16(packed.data() + 14, c.bits);
        set32(packed, 16, BI_BITFIELDS);
        set32(packed, 40, c.red);
        set32(packed, 44, c.green);
        set32(packed, 48, c.blue);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                QRgb p = source.pixel(x, y);
                uint32_t v = field(qRed(p), c.red) | field(qGreen(p), c.green) | field(qBlue(p), c.blue);
                // Rows are stored bottom-up, so picture row y goes to stored row h - 1 - y; 52 is
                // the header plus the masks. Both bit counts used here are whole bytes, which lets
                // the column offset be a plain multiplication.
                uint8_t* at = packed.data() + 52 + size_t(h - 1 - y) * rowBytes + size_t(x) * (c.bits / 8);
                if (c.bits == 16)
                    put16(at, uint16_t(v));
                else
                    set32(packed, size_t(at - packed.data()), v);
            }
        QImage bitmap = makeBitmap(packed);
        ASSERT_FALSE(bitmap.isNull());
        // Green can speak for the three channels because within each case the masks are equally
        // wide. Four bits drop the low four bits of a value, so the difference can reach 15; five
        // bits allow 7; eight or more must be exact.
        int width = std::popcount(c.green);
        int tolerance = width >= 8 ? 0 : (1 << (8 - width)) - 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                QRgb a = bitmap.pixel(x, y), b = source.pixel(x, y);
                ASSERT_LE(std::abs(qRed(a) - qRed(b)), tolerance) << x << "," << y;
                ASSERT_LE(std::abs(qGreen(a) - qGreen(b)), tolerance) << x << "," << y;
                ASSERT_LE(std::abs(qBlue(a) - qBlue(b)), tolerance) << x << "," << y;
            }
        EXPECT_EQ(rgbOf(bitmap, 3, 2), 0xFF00FFu); // full channels stay full
    }
}

// The rows are reversed and the height negated, two changes that must cancel out. A reader that
// ignored the sign would give the picture upside down.
TEST(PackedBitmap, TopDownRowsGiveTheSamePicture) {
    for (const char* name : {"mono1.bmp", "pal4.bmp", "pal8.bmp", "rgb24.bmp", "rgb32.bmp"}) {
        SCOPED_TRACE(name);
        Bytes packed = packedFromFile(name);
        Bytes topDown = topDownCopy(packed, pixelOffsetOf(name));
        DibInfo info;
        ASSERT_TRUE(parsePackedDib(topDown.data(), topDown.size(), info));
        EXPECT_TRUE(info.topDown);
        // The parser reports the height without its sign, which is carried by topDown alone, so
        // code that counts rows needn't care about the direction.
        EXPECT_EQ(info.height, 7);
        EXPECT_TRUE(samePicture(makeBitmap(topDown), qtReads(name)));
    }
}

// The used-colour count in the header moves the start of the pixel rows. A reader that always
// assumed 256 entries, or none above 8 bits, would take table bytes for pixels or the other way
// round.
TEST(PackedBitmap, UsedColourCountSetsTheTableLength) {
    // pal8.bmp stores a full table of 256 entries; its pixels use fewer.
    Bytes full = packedFromFile("pal8.bmp");
    size_t offset = pixelOffsetOf("pal8.bmp");
    // At 8 bits each byte of the rows is an index, so the largest byte bounds the table that is
    // needed. Padding bytes are included, which can only make the table longer than necessary,
    // never too short.
    uint8_t maxIndex = *std::max_element(full.begin() + long(offset), full.end());
    uint32_t used = uint32_t(maxIndex) + 1;
    // If the picture used index 255, the short table would be the full one and the first case
    // would test nothing.
    ASSERT_LT(used, 256u);
    QImage expected = qtReads("pal8.bmp");

    struct Case {
        const char* what;
        uint32_t clrUsed;
        uint32_t entries; // entries actually stored
    } cases[] = {{"short table", used, used}, {"table longer than 2^8", 300, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes packed(full.begin(), full.begin() + 40);
        set32(packed, 32, c.clrUsed);
        for (uint32_t i = 0; i < c.entries; ++i) {
            // Entries from 256 up can't be reached by an 8-bit index, so a copy of entry 0 serves
            // as filler. What they do is push the rows back: with 300 entries the pixels begin at
            // 40 + 4 * 300 = 1240.
            const uint8_t* e = full.data() + 40 + 4 * (i < 256 ? i : 0);
            packed.insert(packed.end(), e, e + 4);
        }
        packed.insert(packed.end(), full.begin() + long(offset), full.end());
        DibInfo info;
        ASSERT_TRUE(parsePackedDib(packed.data(), packed.size(), info));
        EXPECT_EQ(info.colorCount, c.entries);
        EXPECT_EQ(info.bitsOffset, 40 + 4 * c.entries);
        EXPECT_TRUE(samePicture(makeBitmap(packed), expected));
    }

    // Above 8 bits a used-colour count stores a table too; the pixels follow it.
    Bytes rgb = packedFromFile("rgb24.bmp");
    Bytes withTable(rgb.begin(), rgb.begin() + 40);
    // Three entries of 4 bytes are announced, and 12 filler bytes follow the header. If the reader
    // skipped the count, the rows would begin 12 bytes early and the picture would be shifted by
    // four pixels.
    set32(withTable, 32, 3);
    withTable.insert(withTable.end(), 12, 0x7F);
    withTable.insert(withTable.end(), rgb.begin() + 40, rgb.end());
    EXPECT_TRUE(samePicture(makeBitmap(withTable), qtReads("rgb24.bmp")));

    // Indices beyond a short table are black.
    Bytes tiny(full.begin(), full.begin() + 40);
    set32(tiny, 32, 1);
    tiny.insert(tiny.end(), {0, 0, 255, 0}); // entry 0: red
    tiny.insert(tiny.end(), full.begin() + long(offset), full.end());
    QImage bitmap = makeBitmap(tiny);
    ASSERT_FALSE(bitmap.isNull());
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            // The stored row is 6 - y because the 7 rows are bottom-up, and each row takes 16
            // bytes, the 13 indices padded to a multiple of four. Index 0 must give the single
            // stored entry, red; any other index lies past the table and must give black.
            uint8_t index = full[offset + size_t(6 - y) * 16 + size_t(x)];
            EXPECT_EQ(rgbOf(bitmap, x, y), index == 0 ? 0xFF0000u : 0u);
        }
}

// Run-length bodies are refused by the functions that deliver pixels, while the header parser
// still accepts them. The RLE4 case is an ordinary 4-bit bitmap with its compression field
// changed, as the refusal has to come from the header and not from decoding the body.
TEST(PackedBitmap, CompressedBodiesAreRefused) {
    Bytes rle8 = packedFromFile("pal8-rle8.bmp");
    Bytes rle4 = packedFromFile("pal4.bmp");
    set32(rle4, 16, BI_RLE4);
    for (const Bytes* packed : {&rle8, &rle4}) {
        DibInfo info;
        // The header reads (its colour table is there), but no pixels are made from the body.
        ASSERT_TRUE(parseDibHeader(packed->data(), packed->size(), info));
        EXPECT_TRUE(info.isCompressed());
        EXPECT_FALSE(parsePackedDib(packed->data(), packed->size(), info));
        EXPECT_TRUE(makeBitmap(*packed).isNull());
        QImage canvas = filled(20, 10, kWhite);
        DeviceContext dc(&canvas);
        EXPECT_FALSE(drawPacked(dc, packed->data(), packed->size(), 0, 0));
        // A refused draw must not leave some rows behind, so the canvas is compared with a fresh
        // white one.
        EXPECT_TRUE(samePicture(canvas, filled(20, 10, kWhite)));
    }
}

// Each damaged header must be refused by both makeBitmap and parsePackedDib. The damage is applied
// to a fresh copy per case, so that exactly one change is tested at a time.
TEST(PackedBitmap, DamagedAndLyingHeadersAreRefused) {
    Bytes rgb24 = packedFromFile("rgb24.bmp");
    Bytes pal8 = packedFromFile("pal8.bmp");
    Bytes v5 = packedFromFile("rgb565-v5-bitfields.bmp");
    // Every cut of a valid bitmap: no bitmap, no read past the end.
    for (const Bytes* whole : {&rgb24, &pal8, &v5}) {
        for (size_t n = 0; n < whole->size(); ++n) {
            // The cut is copied into its own vector of n bytes. A read past the end then leaves
            // the vector, instead of quietly finding the rest of the valid bitmap there.
            Bytes cut(whole->begin(), whole->begin() + long(n));
            EXPECT_TRUE(makeBitmap(cut.data(), cut.size()).isNull()) << n;
        }
    }
    EXPECT_TRUE(makeBitmap(nullptr, 100).isNull());

    struct Case {
        const char* what;
        const Bytes* base;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"header size beyond the block", &rgb24, [](Bytes& b) { set32(b, 0, uint32_t(b.size() + 1)); }},
        {"12-byte core header", &rgb24, [](Bytes& b) { set32(b, 0, 12); }},
        {"header size 39", &rgb24, [](Bytes& b) { set32(b, 0, 39); }},
        {"width 0", &rgb24, [](Bytes& b) { set32(b, 4, 0); }},
        {"negative width", &rgb24, [](Bytes& b) { set32(b, 4, uint32_t(-13)); }},
        {"height 0", &rgb24, [](Bytes& b) { set32(b, 8, 0); }},
        {"most negative height", &rgb24, [](Bytes& b) { set32(b, 8, 0x80000000u); }},
        {"bit count 2", &rgb24, [](Bytes& b) { put16(b.data() + 14, 2); }},
        {"bit count 0", &rgb24, [](Bytes& b) { put16(b.data() + 14, 0); }},
        {"bit count 64", &rgb24, [](Bytes& b) { put16(b.data() + 14, 64); }},
        {"unknown compression", &rgb24, [](Bytes& b) { set32(b, 16, 4); }},
        {"bit fields at 24 bits", &rgb24, [](Bytes& b) { set32(b, 16, BI_BITFIELDS); }},
        {"bit fields at 8 bits", &pal8, [](Bytes& b) { set32(b, 16, BI_BITFIELDS); }},
        {"RLE8 at 24 bits", &rgb24, [](Bytes& b) { set32(b, 16, BI_RLE8); }},
        // ImageMagick's BMP3 writer sets bit fields on 16-bit pictures without writing the masks:
        // the masks then take the first pixels, and the rows come out short.
        {"bit fields without their masks", &rgb24,
         [](Bytes& b) {
             put16(b.data() + 14, 16);
             set32(b, 16, BI_BITFIELDS);
             // The row of 13 pixels at 16 bits takes 26 bytes, padded to 28. The block has 280
             // bytes after its header, so the height becomes 10, which would fit exactly. The 12
             // bytes counted as masks raise the need to 292, so the bitmap has to be refused.
             set32(b, 8, uint32_t(b.size() - 40) / 28);
         }},
        {"huge width", &rgb24, [](Bytes& b) { set32(b, 4, 0x7FFFFFFF); }},
        {"huge height", &rgb24, [](Bytes& b) { set32(b, 8, 0x7FFFFFFF); }},
        {"huge both", &rgb24,
         [](Bytes& b) {
             // A row would take about 6.4 billion bytes, and 2147483647 such rows come to about
             // 1.38e19 bytes, more than a signed 64-bit number holds. The size check has to bound
             // the factors before it relies on their product.
             set32(b, 4, 0x7FFFFFFF);
             set32(b, 8, 0x7FFFFFFF);
         }},
        {"huge negative height", &pal8, [](Bytes& b) { set32(b, 8, uint32_t(-0x7FFFFFFF)); }},
        {"used colours beyond the block", &pal8, [](Bytes& b) { set32(b, 32, 0xFFFFFFFF); }},
        {"used colours one too many", &pal8,
         [](Bytes& b) { set32(b, 32, uint32_t((b.size() - 40) / 4 + 1)); }},
        {"one pixel row short", &rgb24, [](Bytes& b) { set32(b, 8, 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = *c.base;
        c.damage(b);
        EXPECT_TRUE(makeBitmap(b).isNull());
        DibInfo info;
        EXPECT_FALSE(parsePackedDib(b.data(), b.size(), info));
    }
}

// Drawing at a point clips the picture on each side of the canvas. Unlike makeBitmap, which
// refuses any shortened bitmap, drawPacked still draws the rows that are complete.
TEST(PackedBitmap, RowsDrawnAtAPointAreClippedAndCutRowsAreLeftOut) {
    Bytes packed = packedFromFile("rgb24.bmp");
    QImage picture = qtReads("rgb24.bmp");
    struct Case {
        int x, y;
        QPoint origin;
    } cases[] = {{2, 1, {0, 0}}, {-4, -3, {0, 0}}, {15, 6, {0, 0}}, {5, 5, {-3, -2}}, {-20, 0, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        QImage canvas = filled(18, 11, kWhite);
        DeviceContext dc(&canvas);
        dc.setViewportOrigin(c.origin.x(), c.origin.y());
        drawPacked(dc, packed.data(), packed.size(), c.x, c.y);
        // The viewport origin is added to the logical point: (5, 5) with the origin (-3, -2) puts
        // the top left pixel at (2, 3). In the last case the picture is 13 wide and starts at -20,
        // so nothing of it is visible.
        QPoint at(c.x + c.origin.x(), c.y + c.origin.y());
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                QPoint p = QPoint(x, y) - at;
                uint32_t want = picture.rect().contains(p) ? rgbOf(picture, p.x(), p.y()) : 0xFFFFFFu;
                ASSERT_EQ(rgbOf(canvas, x, y), want) << x << "," << y;
            }
    }
    // A cut bitmap: only the complete rows are drawn, and they are the bottom ones.
    Bytes cut(packed.begin(), packed.end() - 40 * 3 - 1);
    // The cut removes 121 of the 280 pixel bytes and leaves 159, which is three whole rows of 40
    // and a partial one. Bottom-up storage makes these the picture rows 6, 5 and 4, so rows 0 to 3
    // stay white.
    QImage canvas = filled(13, 7, kWhite);
    DeviceContext dc(&canvas);
    EXPECT_TRUE(drawPacked(dc, cut.data(), cut.size(), 0, 0));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(rgbOf(canvas, x, y), y < 4 ? 0xFFFFFFu : rgbOf(picture, x, y));
}

// drawDibRows gets the descriptor and the pixel rows separately, so a band cut out of the middle
// of a larger packed bitmap can be drawn at a place of its own.
TEST(PackedBitmap, BandRowsLandBottomUpAtTheirTop) {
    // A band of the frame image: a descriptor (header and table) and separate pixel rows, drawn
    // full-width at row `top`; its last stored row lands at row top.
    QImage picture = randomPicture(21, 12, 7);
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        // For 8 bits the random colours are first brought to colours of the table by a round trip,
        // so the picture packed below already consists of table colours.
        QImage source = bits == 8 ? makeBitmap(bitmapToDib(picture, 8)) : picture;
        Bytes packed = bitmapToDib(source, bits);
        DibInfo info;
        ASSERT_TRUE(parsePackedDib(packed.data(), packed.size(), info));
        // The expected picture is read back from the same packed bytes, so what 16 bits lose is
        // lost on both sides and the comparison can be exact.
        QImage expected = makeBitmap(packed);
        const int top = 3, height = 5; // picture rows 4..8 of the packed rows, stored bottom-up
        // The parsed descriptor is changed to describe the band alone: 5 rows instead of 12. The
        // row size depends on width and bit count and stays the same.
        info.height = height;
        size_t rowBytes = size_t(info.rowBytes());
        // The band's lowest picture row is 8, and in a bottom-up bitmap of 12 rows that is stored
        // row 12 - 1 - 8 = 3. Five rows from there reach up to picture row 4.
        const uint8_t* band = packed.data() + info.bitsOffset + rowBytes * size_t(12 - 9);
        QImage canvas = filled(21, 12, kWhite);
        ASSERT_EQ(drawDibRows(canvas, 0, top, info, band, rowBytes * height), height);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 21; ++x) {
                // Canvas row 3 shows picture row 4 and canvas row 7 shows picture row 8; the rows
                // around the band must stay white.
                uint32_t want = y >= top && y < top + height ? rgbOf(expected, x, y - top + 4) : 0xFFFFFFu;
                ASSERT_EQ(rgbOf(canvas, x, y), want) << x << "," << y;
            }
    }
}

TEST(PackedBitmap, DrawsOntoMonochromeBitmapsAsTheNearerOfBlackAndWhite) {
    QImage picture = createBitmap(4, 1);
    // The channel sums decide: 382 is nearer to black, 383 nearer to white, as half of 765 lies
    // between them. Pure red has 255 and becomes black; (200, 200, 0) has 400 and becomes white.
    const QRgb colours[] = {qRgb(127, 128, 127), qRgb(128, 128, 127), qRgb(255, 0, 0), qRgb(200, 200, 0)};
    for (int x = 0; x < 4; ++x)
        picture.setPixel(x, 0, colours[x]);
    QImage mono = monochromeCopy(picture);
    ASSERT_FALSE(mono.isNull());
    EXPECT_TRUE(isMonochrome(mono));
    EXPECT_EQ(monoRow(mono, 0), "0101");
    // A mask's own bits go through unchanged.
    QImage mask = monoFromRows({"1100101", "0011010"});
    QImage copy = monochromeCopy(mask);
    EXPECT_EQ(monoRow(copy, 0), "1100101");
    EXPECT_EQ(monoRow(copy, 1), "0011010");
    EXPECT_TRUE(monochromeCopy(picture, BI_BITFIELDS).isNull());
}

// ---------------------------------------------------------------------------------------------
// Raster operations

TEST(RasterOps, EachOperationCombinesSourceAndDestinationBits) {
    // Each case pairs an operation with a plain formula on the source bits s and the destination
    // bits d. The same formula is used for 24-bit colours and for single bits.
    struct Case {
        const char* name;
        uint32_t rop;
        std::function<uint32_t(uint32_t, uint32_t)> f;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, [](uint32_t s, uint32_t) { return s; }},
        {"SRCAND", SRCAND, [](uint32_t s, uint32_t d) { return s & d; }},
        {"SRCPAINT", SRCPAINT, [](uint32_t s, uint32_t d) { return s | d; }},
        {"SRCINVERT", SRCINVERT, [](uint32_t s, uint32_t d) { return s ^ d; }},
        {"SRCERASE", SRCERASE, [](uint32_t s, uint32_t d) { return s & ~d; }},
        {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t s, uint32_t) { return ~s; }},
        {"NOTSRCERASE", NOTSRCERASE, [](uint32_t s, uint32_t d) { return ~(s | d); }},
        {"MERGEPAINT", MERGEPAINT, [](uint32_t s, uint32_t d) { return ~s | d; }},
        {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t d) { return ~d; }},
        {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t) { return 0u; }},
        {"WHITENESS", WHITENESS, [](uint32_t, uint32_t) { return ~0u; }},
    };
    QImage src = randomPicture(9, 5, 1), dstStart = randomPicture(9, 5, 2);
    // The two monochrome pictures meet in each of the four bit pairs: already in the first four
    // columns of the top row they are 1 and 1, 1 and 0, 0 and 0, 0 and 1.
    QImage srcMono = monoFromRows({"110010110", "001101001", "111100001", "000011110", "101010101"});
    QImage dstMono = monoFromRows({"100100100", "010010010", "001001001", "111000111", "000111000"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ropSupported(c.rop));
        // Colour onto colour.
        QImage dst = dstStart.copy();
        DeviceContext d(&dst), s(&src);
        ASSERT_TRUE(bitBlt(d, 0, 0, 9, 5, &s, 0, 0, c.rop));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(rgbOf(dst, x, y), c.f(rgbOf(src, x, y), rgbOf(dstStart, x, y)) & 0xFFFFFF)
                    << x << "," << y;
        // Monochrome onto monochrome: the same on single bits.
        QImage m = dstMono.copy();
        DeviceContext md(&m), ms(&srcMono);
        ASSERT_TRUE(bitBlt(md, 0, 0, 9, 5, &ms, 0, 0, c.rop));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(m.pixelIndex(x, y),
                          int(c.f(srcMono.pixelIndex(x, y), dstMono.pixelIndex(x, y)) & 1))
                    << x << "," << y;
    }
    // Operations that need the source fail without one; those that do not, work without one.
    QImage dst = dstStart.copy();
    DeviceContext d(&dst);
    EXPECT_FALSE(bitBlt(d, 0, 0, 9, 5, nullptr, 0, 0, SRCCOPY));
    EXPECT_TRUE(bitBlt(d, 0, 0, 9, 5, nullptr, 0, 0, DSTINVERT));
    // Operations with the brush pattern are not supported.
    DeviceContext s(&src);
    EXPECT_FALSE(bitBlt(d, 0, 0, 9, 5, &s, 0, 0, 0x00F00021 /* PATCOPY */));
    // An empty block is an error here, whereas a block that clipping leaves empty succeeds, as the
    // clipping test expects.
    EXPECT_FALSE(bitBlt(d, 0, 0, 0, 5, &s, 0, 0, SRCCOPY));
}

// When a colour bitmap is copied onto a monochrome one, a pixel becomes 1 if it equals the source
// context's background colour and 0 otherwise. This is how a mask is made from a key colour, and
// the match is exact: (254, 0, 255) isn't magenta and gives 0.
TEST(RasterOps, ColourOntoMonochromeMatchesTheSourceBackgroundColour) {
    QImage src = createBitmap(5, 1);
    const QRgb colours[] = {kMagenta, qRgb(254, 0, 255), kWhite, kMagenta, kBlack};
    for (int x = 0; x < 5; ++x)
        src.setPixel(x, 0, colours[x]);
    QImage mask = createMonoBitmap(5, 1);
    DeviceContext s(&src), m(&mask);
    s.setBkColor(RGB(255, 0, 255));
    m.setBkColor(RGB(255, 255, 255)); // the destination's own colours play no part
    m.setTextColor(RGB(255, 0, 255));
    ASSERT_TRUE(bitBlt(m, 0, 0, 5, 1, &s, 0, 0, SRCCOPY));
    EXPECT_EQ(monoRow(mask, 0), "10010");
    // The default background colour is white.
    DeviceContext fresh(&src);
    // The same copy from a context whose background colour was never set picks out the one white
    // pixel, so a key must be set on the source context before a mask is made.
    ASSERT_TRUE(bitBlt(m, 0, 0, 5, 1, &fresh, 0, 0, SRCCOPY));
    EXPECT_EQ(monoRow(mask, 0), "00100");
}

// In the other direction a 0 bit takes the destination's text colour and a 1 bit its background
// colour. The colours are set on both contexts with different values, so that a mix-up of the two
// contexts would show as green.
TEST(RasterOps, MonochromeOntoColourTakesTheDestinationTextAndBackgroundColours) {
    QImage mask = monoFromRows({"0110"});
    QImage dst = filled(4, 1, kBlack);
    DeviceContext m(&mask), d(&dst);
    m.setTextColor(RGB(0, 255, 0)); // the source's colours play no part
    m.setBkColor(RGB(0, 255, 0));
    d.setTextColor(RGB(255, 0, 0));
    d.setBkColor(RGB(0, 0, 255));
    ASSERT_TRUE(bitBlt(d, 0, 0, 4, 1, &m, 0, 0, SRCCOPY));
    EXPECT_EQ(rgbOf(dst, 0, 0), 0xFF0000u);
    EXPECT_EQ(rgbOf(dst, 1, 0), 0x0000FFu);
    EXPECT_EQ(rgbOf(dst, 2, 0), 0x0000FFu);
    EXPECT_EQ(rgbOf(dst, 3, 0), 0xFF0000u);
    // With the default colours a mask ANDed onto a picture keeps it where the bits are 1.
    QImage picture = randomPicture(4, 1, 3), before = picture.copy();
    DeviceContext p(&picture);
    // The destination context still has black text on a white background, so a 0 bit ANDs with
    // black and clears the pixel, while a 1 bit ANDs with white and keeps it.
    ASSERT_TRUE(bitBlt(p, 0, 0, 4, 1, &m, 0, 0, SRCAND));
    EXPECT_EQ(rgbOf(picture, 0, 0), 0u);
    EXPECT_EQ(rgbOf(picture, 1, 0), rgbOf(before, 1, 0));
    EXPECT_EQ(rgbOf(picture, 3, 0), 0u);
}

// The block is cut to destination and source alike, and cutting one side has to move the start of
// the other by the same amount. The INT_MAX and INT_MIN cases have edges that can't be added up in
// 32 bits.
TEST(RasterOps, BlitsAreClippedToBothBitmapsAndFollowViewportOrigins) {
    struct Case {
        int x, y, w, h, xSrc, ySrc;
        QPoint dstOrigin, srcOrigin;
    } cases[] = {
        {2, 1, 4, 3, 1, 1, {0, 0}, {0, 0}},           {-3, -2, 8, 6, 0, 0, {0, 0}, {0, 0}},
        {5, 4, 10, 10, 0, 0, {0, 0}, {0, 0}},         {0, 0, 9, 7, -4, -1, {0, 0}, {0, 0}},
        {1, 1, 9, 7, 3, 2, {0, 0}, {0, 0}},           {10, 10, 4, 4, 0, 0, {-8, -9}, {0, 0}},
        {0, 0, 5, 5, 10, 20, {0, 0}, {-9, -18}},      {-100, 3, 200, 2, -50, 1, {0, 0}, {0, 0}},
        {INT_MAX - 2, 0, 5, 5, 0, 0, {0, 0}, {0, 0}}, {0, 0, 3, 3, INT_MIN + 1, 0, {0, 0}, {0, 0}},
    };
    QImage src = randomPicture(7, 6, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.xSrc << "," << c.ySrc);
        QImage dst = filled(8, 7, kWhite);
        DeviceContext d(&dst), s(&src);
        d.setViewportOrigin(c.dstOrigin.x(), c.dstOrigin.y());
        s.setViewportOrigin(c.srcOrigin.x(), c.srcOrigin.y());
        // Success is expected even if nothing is copied. In the case from -100 with the source at
        // -50, canvas column 0 would read source column 50 of a bitmap 7 wide, so the canvas stays
        // white.
        ASSERT_TRUE(bitBlt(d, c.x, c.y, c.w, c.h, &s, c.xSrc, c.ySrc, SRCCOPY));
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                // Offset inside the block, and the source pixel it reads.
                int64_t i = int64_t(x) - c.dstOrigin.x() - c.x, j = int64_t(y) - c.dstOrigin.y() - c.y;
                // For a source point (10, 20) with the origin (-9, -18) the block starts reading
                // at pixel (1, 2). A destination pixel whose source falls outside the bitmap is
                // left as it was.
                int64_t sx = c.xSrc + c.srcOrigin.x() + i, sy = c.ySrc + c.srcOrigin.y() + j;
                bool inside =
                    i >= 0 && i < c.w && j >= 0 && j < c.h && sx >= 0 && sx < 7 && sy >= 0 && sy < 6;
                uint32_t want = inside ? rgbOf(src, int(sx), int(sy)) : 0xFFFFFFu;
                ASSERT_EQ(rgbOf(dst, x, y), want) << x << "," << y;
            }
    }
}

// Source and destination are the same bitmap. With a shift of (1, 1), a copy from the top left
// would overwrite pixel (1, 1) before it is read for (2, 2); the shifts in other directions do the
// same to a copy that runs the opposite way.
TEST(RasterOps, OverlappingCopyWithinOneBitmapReadsTheOriginalPixels) {
    for (QPoint shift : {QPoint(1, 1), QPoint(-2, 1), QPoint(2, -1), QPoint(0, -3)}) {
        QImage img = randomPicture(8, 6, 5), before = img.copy();
        DeviceContext dc(&img);
        ASSERT_TRUE(bitBlt(dc, shift.x(), shift.y(), 8, 6, &dc, 0, 0, SRCCOPY));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                QPoint from = QPoint(x, y) - shift;
                // Pixels without a source inside the bitmap, such as the first row and column for
                // a shift of (1, 1), keep their old colour.
                uint32_t want =
                    before.rect().contains(from) ? rgbOf(before, from.x(), from.y()) : rgbOf(before, x, y);
                ASSERT_EQ(rgbOf(img, x, y), want) << x << "," << y;
            }
    }
}

TEST(RasterOps, FillRectPaintsTheBrushColour) {
    QImage img = filled(6, 4, kBlack);
    DeviceContext dc(&img);
    dc.setViewportOrigin(-1, 0);
    // With the origin at -1 the logical columns 2 to 11 become pixels 1 to 10, of which 1 to 5 lie
    // on the bitmap. Rows 1 and 2 are filled, so row 3 has to remain black.
    ASSERT_TRUE(fillRect(dc, QRect(2, 1, 10, 2), Brush::solid(RGB(10, 20, 30))));
    EXPECT_EQ(rgbOf(img, 0, 1), 0u);
    EXPECT_EQ(rgbOf(img, 1, 1), 0x0A141Eu);
    EXPECT_EQ(rgbOf(img, 5, 2), 0x0A141Eu);
    EXPECT_EQ(rgbOf(img, 1, 3), 0u);
    ASSERT_TRUE(fillRect(dc, QRect(0, 0, 10, 10), Brush::null()));
    EXPECT_EQ(rgbOf(img, 1, 1), 0x0A141Eu);
    QImage mono = createMonoBitmap(4, 1);
    DeviceContext m(&mono);
    // On a monochrome bitmap the brush becomes one bit by its channel sum: 600 gives 1, and the
    // second fill with 300 sets pixel 1 back to 0.
    fillRect(m, QRect(0, 0, 2, 1), Brush::solid(RGB(200, 200, 200)));
    fillRect(m, QRect(1, 0, 1, 1), Brush::solid(RGB(100, 100, 100)));
    EXPECT_EQ(monoRow(mono, 0), "1000");
}

// Image and mask first go through packed form and back, which turns the mask into a 32-bit picture
// of black and white. The blits are thus colour onto colour, and the text and background colours
// of the contexts play no part.
TEST(RasterOps, CursorDrawnWithFourBlitsShowsItsImageOnlyWhereOpaque) {
    // A recorded cursor shape: image white where transparent, mask 1 there, made from packed
    // bitmaps as the frame loader makes them (the mask 32 wide and 64 rows, its top half used).
    QImage image = filled(32, 32, kWhite), maskBits = createMonoBitmap(32, 64);
    maskBits.fill(1);
    for (int y = 4; y < 20; ++y)
        for (int x = 2; x < 12; ++x) {
            image.setPixel(x, y, x == 2 || y == 4 ? kBlack : qRgb(40, 90, 200));
            maskBits.setPixel(x, y, 0);
        }
    QImage cursorImage = makeBitmap(bitmapToDib(image, 24));
    QImage cursorMask = makeBitmap(bitmapToPacked(maskBits));
    ASSERT_FALSE(cursorImage.isNull());
    ASSERT_EQ(cursorMask.size(), QSize(32, 64));

    QImage canvas = randomPicture(50, 40, 6), background = canvas.copy();
    DeviceContext dc(&canvas), imageDc(&cursorImage), maskDc(&cursorMask);
    const int cx = -3, cy = 10;
    // The order of the four steps matters. Where the image is white and the mask white, a pixel d
    // goes through ~d, ~d, d and stays d. Where the mask is black, d becomes d ^ s, then 0, then
    // s, and the last AND with s keeps s. The last step is the one that needs white in the image's
    // transparent part.
    bitBlt(dc, cx, cy, 32, 32, &imageDc, 0, 0, SRCINVERT);
    bitBlt(dc, cx, cy, 32, 32, &maskDc, 0, 0, SRCAND);
    bitBlt(dc, cx, cy, 32, 32, &imageDc, 0, 0, SRCINVERT);
    bitBlt(dc, cx, cy, 32, 32, &imageDc, 0, 0, SRCAND);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            int ix = x - cx, iy = y - cy;
            bool opaque = ix >= 2 && ix < 12 && iy >= 4 && iy < 20;
            ASSERT_EQ(rgbOf(canvas, x, y), opaque ? rgbOf(image, ix, iy) : rgbOf(background, x, y))
                << x << "," << y;
        }
}

// ---------------------------------------------------------------------------------------------
// Stretching

TEST(Stretch, ShrinkingKeepsOnePixelOrCombinesThemByTheStretchMode) {
    // Pairs of columns fall on one pixel: white/black, black/white, white/white, black/black.
    QImage src = createBitmap(8, 1);
    // The pairs are WB, BW, WW and BB. Keeping one pixel takes the first of each, columns 0, 2, 4
    // and 6; BLACKONWHITE ANDs a pair, so one black pixel wins; WHITEONBLACK ORs it, so one white
    // pixel wins.
    const char* pattern = "WBBWWWBB";
    for (int x = 0; x < 8; ++x)
        src.setPixel(x, 0, pattern[x] == 'W' ? kWhite : kBlack);
    struct Case {
        int mode;
        const char* want;
    } cases[] = {{COLORONCOLOR, "WBWB"}, {HALFTONE, "WBWB"}, {BLACKONWHITE, "BBWB"}, {WHITEONBLACK, "WWWB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The starting colour is neither black nor white, so a destination pixel that was never
        // written shows up as a question mark.
        QImage dst = filled(4, 1, qRgb(1, 2, 3));
        DeviceContext d(&dst), s(&src);
        d.setStretchMode(c.mode);
        ASSERT_TRUE(stretchBlt(d, 0, 0, 4, 1, &s, 0, 0, 8, 1, SRCCOPY));
        std::string got;
        for (int x = 0; x < 4; ++x)
            got += rgbOf(dst, x, 0) == 0xFFFFFF ? 'W' : rgbOf(dst, x, 0) == 0 ? 'B' : '?';
        EXPECT_EQ(got, c.want);
    }
    // The default mode combines with AND, colour bits too; rows are merged like columns.
    QImage colours = createBitmap(2, 2);
    colours.setPixel(0, 0, qRgb(255, 255, 0));
    colours.setPixel(1, 0, qRgb(0, 255, 255));
    colours.setPixel(0, 1, qRgb(255, 255, 255));
    colours.setPixel(1, 1, qRgb(0, 255, 0) | 0xFF000000);
    QImage one = filled(1, 1, kBlack);
    DeviceContext d(&one), s(&colours);
    EXPECT_EQ(d.stretchMode(), BLACKONWHITE);
    // All four pixels fall on one: yellow AND cyan is green, white changes nothing and green keeps
    // it, so 0x00FF00 remains. COLORONCOLOR below takes the top left pixel alone, which is yellow.
    ASSERT_TRUE(stretchBlt(d, 0, 0, 1, 1, &s, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(rgbOf(one, 0, 0), 0x00FF00u);
    d.setStretchMode(COLORONCOLOR);
    ASSERT_TRUE(stretchBlt(d, 0, 0, 1, 1, &s, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(rgbOf(one, 0, 0), 0xFFFF00u);
}

TEST(Stretch, EveryDestinationPixelIsOneSourcePixel) {
    QImage src = randomPicture(7, 5, 8);
    struct Case {
        int w, h;
    } cases[] = {{14, 10}, {17, 4}, {3, 12}, {7, 5}, {1, 1}, {30, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        QImage dst = filled(c.w, c.h, kBlack);
        DeviceContext d(&dst), s(&src);
        // The default mode ANDs the source pixels that fall together when shrinking, and the
        // result could then be a colour that no source pixel has.
        d.setStretchMode(COLORONCOLOR);
        ASSERT_TRUE(stretchBlt(d, 0, 0, c.w, c.h, &s, 0, 0, 7, 5, SRCCOPY));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(rgbOf(dst, x, y), rgbOf(src, x * 7 / c.w, y * 5 / c.h)) << x << "," << y;
    }
}

TEST(Stretch, MasksStretchAndRasterOpsApply) {
    // A scaled caption mask and image blitted with SRCPAINT and SRCAND, as zoomed captions are.
    QImage mask = monoFromRows({"0110", "0110"});
    QImage image = filled(4, 2, kWhite);
    image.setPixel(1, 0, qRgb(255, 0, 0));
    image.setPixel(2, 0, qRgb(255, 0, 0));
    image.setPixel(1, 1, qRgb(0, 0, 255));
    image.setPixel(2, 1, qRgb(0, 0, 255));
    QImage scaledMask = createMonoBitmap(8, 4), scaledImage = createBitmap(8, 4);
    DeviceContext m(&mask), i(&image), sm(&scaledMask), si(&scaledImage);
    ASSERT_TRUE(stretchBlt(sm, 0, 0, 8, 4, &m, 0, 0, 4, 2, SRCCOPY));
    ASSERT_TRUE(stretchBlt(si, 0, 0, 8, 4, &i, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(monoRow(scaledMask, 0), "00111100");
    EXPECT_EQ(monoRow(scaledMask, 3), "00111100");

    QImage frame = randomPicture(12, 6, 9), before = frame.copy();
    DeviceContext f(&frame);
    // The mask's 1 bits arrive as white and its 0 bits as black, so the OR whitens the frame below
    // the caption and leaves the rest. The AND then puts the image into the white part; around the
    // caption the image is white itself and changes nothing. Reversing the two steps would leave
    // white where the caption should be.
    bitBlt(f, 2, 1, 8, 4, &sm, 0, 0, SRCPAINT);
    bitBlt(f, 2, 1, 8, 4, &si, 0, 0, SRCAND);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
            int mx = x - 2, my = y - 1;
            // Mask columns 1 and 2 are doubled to columns 2 to 5, and each picture row to two
            // rows, which gives red for the upper two and blue for the lower two.
            bool covered = mx >= 2 && mx < 6 && my >= 0 && my < 4;
            uint32_t want = covered ? (my < 2 ? 0xFF0000u : 0x0000FFu) : rgbOf(before, x, y);
            ASSERT_EQ(rgbOf(frame, x, y), want) << x << "," << y;
        }
}

// Clipping must not shift the sampling. The scale belongs to the whole 12 x 8 block, so a visible
// part has to show the pixels that the unclipped stretch has at the same place.
TEST(Stretch, ClippedStretchSamplesAsTheWholeBlockWould) {
    QImage src = randomPicture(6, 4, 10);
    QImage whole = filled(12, 8, kBlack);
    {
        DeviceContext d(&whole), s(&src);
        ASSERT_TRUE(stretchBlt(d, 0, 0, 12, 8, &s, 0, 0, 6, 4, SRCCOPY));
    }
    // The same stretch at (-5, -3) into a smaller bitmap through a viewport origin.
    QImage part = filled(5, 4, kWhite);
    DeviceContext d(&part), s(&src);
    d.setViewportOrigin(-1, -1);
    // The point (-4, -2) and the origin (-1, -1) add up to (-5, -3), so pixel (x, y) of the part
    // is pixel (x + 5, y + 3) of the whole.
    ASSERT_TRUE(stretchBlt(d, -4, -2, 12, 8, &s, 0, 0, 6, 4, SRCCOPY));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(rgbOf(part, x, y), rgbOf(whole, x + 5, y + 3)) << x << "," << y;
    // A source block reaching outside its bitmap: destination pixels without source stay.
    QImage dst = filled(8, 2, kWhite);
    DeviceContext d2(&dst);
    // The source block covers columns 4 to 7 of a bitmap 6 wide. Each column fills two destination
    // pixels, so columns 4 and 5 give pixels 0 to 3, and pixels 4 to 7 keep their white.
    ASSERT_TRUE(stretchBlt(d2, 0, 0, 8, 2, &s, 4, 0, 4, 1, SRCCOPY));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(rgbOf(dst, x, 0), x < 4 ? rgbOf(src, 4 + x / 2, 0) : 0xFFFFFFu) << x;
    // A negative width is refused, not taken as a request for a mirrored copy.
    EXPECT_FALSE(stretchBlt(d2, 0, 0, -8, 2, &s, 0, 0, 4, 1, SRCCOPY));
}

// ---------------------------------------------------------------------------------------------
// Bitmap utilities

TEST(BitmapUtils, TransparentCopyLeavesTheDestinationWhereTheKeyIs) {
    QImage src = randomPicture(6, 5, 11);
    for (QPoint p : {QPoint(0, 0), QPoint(3, 2), QPoint(5, 4), QPoint(4, 2)})
        src.setPixel(p, kMagenta);
    src.setPixel(1, 1, qRgb(254, 0, 255)); // near the key is not the key
    QImage sourceBefore = src.copy();
    struct Case {
        const char* what;
        QImage destination;
        int x, y;
    } cases[] = {{"white", filled(6, 5, kWhite), 0, 0},
                 {"picture, offset", randomPicture(10, 9, 12), 3, 2},
                 {"clipped", randomPicture(8, 8, 13), 4, 5}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage dst = c.destination.copy();
        DeviceContext d(&dst), s(&src);
        // transparentCopy has to put the source context's background colour back if it changes it.
        // An unusual colour is set beforehand so that a reset to the default would be noticed too.
        s.setBkColor(RGB(1, 2, 3));
        transparentCopy(d, s, c.x, c.y, 6, 5, RGB(255, 0, 255));
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                int sx = x - c.x, sy = y - c.y;
                // The whole 32-bit value is compared, which works because the random pixels and
                // the key are both written with 0xFF in the top byte.
                bool fromSource = sx >= 0 && sx < 6 && sy >= 0 && sy < 5 && src.pixel(sx, sy) != kMagenta;
                uint32_t want = fromSource ? rgbOf(src, sx, sy) : rgbOf(c.destination, x, y);
                ASSERT_EQ(rgbOf(dst, x, y), want) << x << "," << y;
            }
        // The source block and its context are as they were.
        EXPECT_TRUE(samePicture(src, sourceBefore));
        EXPECT_EQ(s.bkColor(), RGB(1, 2, 3));
    }
}

TEST(BitmapUtils, CursorShapeOfAKeyedBitmapBecomesWhiteWhereTransparent) {
    // The oldest cursor shapes: one bitmap whose magenta pixels are transparent. The mask is 1 where
    // the image is magenta; the image copied transparently onto white is white there.
    Bytes packed = packedFromFile("rgb24.bmp");
    QImage image = makeBitmap(packed);
    ASSERT_FALSE(image.isNull());
    QImage mask;
    EXPECT_TRUE(makeMask(image, mask, RGB(255, 0, 255)));
    ASSERT_TRUE(isMonochrome(mask));
    // The image is 13 x 7 but the mask is expected to be square. Its rows 7 to 12 have no image
    // behind them and must be 0, which the loop below checks along with the rest.
    ASSERT_EQ(mask.size(), QSize(13, 13));
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(mask.pixelIndex(x, y), y == 2 && (x == 3 || x == 4) ? 1 : 0) << x << "," << y;

    QImage work = filled(13, 7, kWhite);
    DeviceContext w(&work), i(&image);
    // Work starts out white and the key pixels aren't copied, so they stay white. That makes the
    // result usable in the XOR and AND sequence of the cursor test, which relies on white in
    // transparent places.
    transparentCopy(w, i, 0, 0, 13, 7, RGB(255, 0, 255));
    EXPECT_EQ(rgbOf(work, 3, 2), 0xFFFFFFu);
    EXPECT_EQ(rgbOf(work, 4, 2), 0xFFFFFFu);
    EXPECT_EQ(rgbOf(work, 5, 2), rgbOf(image, 5, 2));

    QImage none;
    // A null image counts as success and leaves the mask null, so the return value alone doesn't
    // tell that a mask was made.
    EXPECT_TRUE(makeMask(QImage(), none, 0));
    EXPECT_TRUE(none.isNull());
}

TEST(BitmapUtils, PackedCopyOfA24BitBitmapHasNoColourTable) {
    // The image's own depth decides the bit count of the packed copy. Without this conversion the
    // 32-bit picture would be packed at 32 bits per pixel.
    QImage picture = qtReads("rgb24.bmp").convertToFormat(QImage::Format_RGB888);
    Bytes packed = bitmapToPacked(picture);
    ASSERT_GE(packed.size(), 40u);
    const uint32_t rowBytes = 40; // 13 pixels of 3 bytes, padded
    EXPECT_EQ(le32(packed.data()), 40u);
    EXPECT_EQ(le32s(packed.data() + 4), 13);
    EXPECT_EQ(le32s(packed.data() + 8), 7); // bottom-up
    EXPECT_EQ(le16(packed.data() + 12), 1);
    EXPECT_EQ(le16(packed.data() + 14), 24);
    EXPECT_EQ(le32(packed.data() + 16), BI_RGB);
    EXPECT_EQ(le32(packed.data() + 20), rowBytes * 7);
    EXPECT_EQ(le32(packed.data() + 32), 0u);
    EXPECT_EQ(packed.size(), 40 + rowBytes * 7);
    // The rows are the file's rows.
    Bytes file = packedFromFile("rgb24.bmp");
    // The comparison runs over the whole of the rows, padding included, so the byte after the 39
    // colour bytes of each row has to match the file as well.
    EXPECT_TRUE(std::equal(packed.begin() + 40, packed.end(), file.begin() + 40));
    EXPECT_TRUE(samePicture(makeBitmap(packed), picture.convertToFormat(QImage::Format_RGB32)));
}

// Packs one small picture at each bit count and reads it back, then checks the byte layout of
// monochrome, 32-bit and palette copies, and last the requests that must return an empty result.
TEST(BitmapUtils, PackedCopiesAtEachBitCountReadBack) {
    // Colours that every table holds exactly read back unchanged.
    const QRgb exact[] = {kBlack, kWhite, qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 255), kMagenta};
    QImage picture = createBitmap(6, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            picture.setPixel(x, y, exact[(x + y) % 6]);
    struct Case {
        int bits;
        size_t tableEntries;
    } cases[] = {{4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Bytes packed = bitmapToDib(picture, c.bits);
        DibInfo info;
        ASSERT_TRUE(parsePackedDib(packed.data(), packed.size(), info));
        EXPECT_EQ(info.bitCount, c.bits);
        EXPECT_EQ(info.colorCount, c.tableEntries);
        EXPECT_EQ(info.sizeImage, info.imageBytes());
        // At 8 bits a row of 6 pixels is padded to 8 bytes, so the block has 40 + 1024 + 24 = 1088
        // bytes. Above 8 bits no table is written.
        EXPECT_EQ(packed.size(), 40 + 4 * c.tableEntries + info.imageBytes());
        EXPECT_TRUE(samePicture(makeBitmap(packed), picture));
    }
    // One bit: each pixel the nearer of black and white; monochrome bitmaps keep their bits.
    QImage mono = makeBitmap(bitmapToDib(picture, 1));
    for (int x = 0; x < 6; ++x) {
        QRgb c = exact[x % 6];
        // Cyan and magenta have a channel sum of 510 and turn white along with white itself; red
        // and blue have 255 and turn black.
        EXPECT_EQ(rgbOf(mono, x, 0), qRed(c) + qGreen(c) + qBlue(c) >= 383 ? 0xFFFFFFu : 0u) << x;
    }
    QImage bits = monoFromRows({"1010011", "0111000"});
    Bytes packedMono = bitmapToPacked(bits);
    // Header of 40 bytes, two table entries of 4 and two rows of one byte padded to 4: 56 in all.
    ASSERT_EQ(packedMono.size(), 40u + 8 + 8);
    EXPECT_EQ(le16(packedMono.data() + 14), 1);
    EXPECT_EQ(le32(packedMono.data() + 40), 0x000000u);
    EXPECT_EQ(le32(packedMono.data() + 44), 0xFFFFFFu);
    EXPECT_EQ(packedMono[48], 0x70); // bottom row first: 0111000
    // The leftmost pixel is the highest bit, and the seven pixels are filled up with a 0 at the
    // low end: 1010011 becomes 10100110. The row stands 4 bytes after the first because of the
    // padding.
    EXPECT_EQ(packedMono[52], 0xA6); // 1010011
    // The 32-bit copy's reserved bytes are 0.
    Bytes packed32 = bitmapToPacked(picture);
    // With no colour table the pixels start at 40, so the fourth byte of each is at 43, 47 and so
    // on.
    for (size_t i = 40 + 3; i < packed32.size(); i += 4)
        ASSERT_EQ(packed32[i], 0) << i;
    // A palette gives the colour table.
    const QRgb colours[] = {qRgb(9, 9, 9), qRgb(250, 10, 10), qRgb(10, 10, 250)};
    Palette palette = Palette::fromColors(colours, 3);
    Bytes withPalette = bitmapToDib(picture, 8, &palette);
    DibInfo info;
    ASSERT_TRUE(parsePackedDib(withPalette.data(), withPalette.size(), info));
    EXPECT_EQ(info.colors[0], qRgb(9, 9, 9));
    EXPECT_EQ(info.colors[2], qRgb(10, 10, 250));
    // The palette has three colours but an 8-bit table has 256 entries; those the palette doesn't
    // supply are black.
    EXPECT_EQ(info.colors[3], qRgb(0, 0, 0));
    // The bottom row, y = 2, is stored first, and its first colour is exact[2], red. The index
    // lies right after the header and the 256 entries, at 40 + 1024.
    EXPECT_EQ(withPalette[40 + 1024], 1); // red, first in the bottom row, is nearest to entry 1
    // Refused: bit fields, RLE, unknown bit counts, no bitmap.
    EXPECT_TRUE(bitmapToPacked(picture, BI_BITFIELDS).empty());
    EXPECT_TRUE(bitmapToPacked(picture, BI_RLE8).empty());
    EXPECT_TRUE(bitmapToDib(picture, 2).empty());
    EXPECT_TRUE(bitmapToPacked(QImage()).empty());
    DeviceContext dc;
    // A context without a bitmap and a null palette are accepted, and the result is the same as
    // that of the plain call.
    EXPECT_EQ(bitmapToPackedOnDC(picture, dc, nullptr), bitmapToPacked(picture));
}

TEST(BitmapUtils, PalettesAreNeverRealizedHere) {
    Palette palette;
    // A 24-bit frame descriptor has no table; an 8-bit one has, but the screen is not palette-based.
    Bytes descriptor24 = packedFromFile("rgb24.bmp");
    descriptor24.resize(40);
    // False means that there is no palette to select, for the descriptor without a table as for
    // the 8-bit bitmap that has one; the caller's palette must then still be null.
    EXPECT_FALSE(paletteFromPacked(descriptor24.data(), descriptor24.size(), palette));
    Bytes pal8 = packedFromFile("pal8.bmp");
    EXPECT_FALSE(paletteFromPacked(pal8.data(), pal8.size(), palette));
    EXPECT_TRUE(palette.isNull());
    // The palette a palette-based screen would realize: the table's colours, no flags.
    DibInfo info;
    ASSERT_TRUE(parseDibHeader(pal8.data(), pal8.size(), info));
    Palette fromTable = paletteFromDib(info);
    EXPECT_EQ(fromTable.version(), 0x300);
    ASSERT_EQ(fromTable.size(), 256u);
    // Entry 5 starts at 40 + 4 * 5 = 60 and is stored as blue, green, red and a reserved byte. A
    // palette entry has red first, hence the offsets 22, 21, 20.
    EXPECT_EQ(fromTable.entries()[5], (PaletteEntry{pal8[40 + 22], pal8[40 + 21], pal8[40 + 20], 0}));
    // Drawing through a palette draws the same pixels.
    QImage a = filled(13, 7, kWhite), b = filled(13, 7, kWhite);
    DeviceContext da(&a), db(&b);
    EXPECT_TRUE(drawPacked(da, pal8.data(), pal8.size(), 0, 0, &fromTable));
    EXPECT_TRUE(drawPacked(db, pal8.data(), pal8.size(), 0, 0));
    EXPECT_TRUE(samePicture(a, b));
    // The palette passed to drawPacked must not stay selected in the context, which would
    // otherwise hold a pointer that can outlive the palette.
    EXPECT_EQ(da.palette(), nullptr);
}

TEST(BitmapUtils, DefaultGuiFontHasAName) {
    EXPECT_FALSE(defaultGuiFontName().isEmpty());
}

TEST(WriteBounds, RecordsThePixelsWrittenToItsBitmapClippedAndNested) {
    QImage a = gdi::createBitmap(40, 30), b = gdi::createBitmap(40, 30);
    gdi::DeviceContext dcA(&a), dcB(&b);
    // Two recorders on the same bitmap are alive at once, and a write has to reach both: the outer
    // one must still know the inner one's rectangle after the inner one is gone.
    gdi::WriteBounds outer(&a);
    {
        gdi::WriteBounds inner(&a);
        gdi::fillRect(dcA, QRect(5, 6, 4, 3), gdi::Brush::solid(gdi::RGB(1, 2, 3)));
        gdi::fillRect(dcB, QRect(0, 0, 40, 30), gdi::Brush::solid(gdi::RGB(1, 2, 3))); // another bitmap
        EXPECT_EQ(inner.rect(), QRect(5, 6, 4, 3));
    }
    // Clipped to the bitmap, through the viewport origin.
    dcA.setViewportOrigin(30, 20);
    // The 50 x 50 block starts at pixel (30, 20) and is cut to columns 30 to 39 and rows 20 to 29.
    // United with the earlier rectangle this spans columns 5 to 39 and rows 6 to 29, so 35 x 24;
    // the bounds also include pixels between the two that were never written.
    gdi::bitBlt(dcA, 0, 0, 50, 50, &dcB, 0, 0, gdi::SRCCOPY);
    EXPECT_EQ(outer.rect(), QRect(5, 6, 35, 24));
    // Nothing is recorded once the recorders are gone, and a draw outside the bitmap adds nothing.
    gdi::WriteBounds later(&a);
    // Through the origin (30, 20) the rectangle begins at pixel (130, 120), outside the 40 x 30
    // bitmap, and the new recorder must stay empty.
    gdi::fillRect(dcA, QRect(100, 100, 5, 5), gdi::Brush::solid(0));
    EXPECT_TRUE(later.rect().isEmpty());
}

// The nearest-pixel stretch by tables against the plain formula (and against stretchBlt's colour
// on colour stretch): whole factors, other factors up and down, one column or row, parts of the
// destination only, and destinations whose rows start off any 16-byte boundary.
TEST(StretchNearest, EveryDestinationPixelShowsTheSourcePixelOfTheFormula) {
    struct Case {
        QSize from, to;
    } cases[] = {{{17, 9}, {34, 18}},  {{16, 8}, {32, 16}},    {{5, 4}, {15, 12}},   {{20, 10}, {27, 13}},
                 {{64, 48}, {40, 30}}, {{7, 7}, {7, 7}},       {{1, 1}, {9, 5}},     {{33, 2}, {66, 5}},
                 {{9, 20}, {18, 20}},  {{300, 4}, {600, 8}},   {{13, 11}, {50, 3}},  {{300, 1}, {600, 20}},
                 {{260, 9}, {520, 9}}, {{300, 20}, {450, 15}}, {{200, 9}, {333, 12}}};
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        QImage src(c.from, QImage::Format_RGB32);
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x)
                src.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
        const int sw = c.from.width(), sh = c.from.height(), dw = c.to.width(), dh = c.to.height();
        auto expected = [&](int x, int y) {
            // The product is formed in 64 bits and rounded down. From 20 to 27 columns, the last
            // one reads 26 * 20 / 27 = 19, the last source column.
            return src.pixel(int(int64_t(x) * sw / dw), int(int64_t(y) * sh / dh));
        };
        for (int offset = 0; offset < 4; ++offset) {
            // A destination inside a larger picture, offset columns in.
            QImage store(dw + 8, dh, QImage::Format_RGB32);
            store.fill(0xFF123456u);
            // This image is a view of the pixels in store, not a copy: store has to outlive it,
            // and its row length is passed because the view's rows are narrower. Offsets 0 to 3
            // start the rows 0, 4, 8 and 12 bytes further on.
            QImage dst(store.bits() + offset * 4, dw, dh, store.bytesPerLine(), QImage::Format_RGB32);
            stretchNearest(src, dst);
            int wrong = 0;
            for (int y = 0; y < dh; ++y) {
                for (int x = 0; x < dw; ++x)
                    wrong += dst.pixel(x, y) != expected(x, y);
                // The columns left and right of the view must still hold the fill colour, so a
                // stretch that writes a few pixels too many at a row's end is caught.
                for (int x = 0; x < store.width(); ++x)
                    if (x < offset || x >= offset + dw) wrong += store.pixel(x, y) != 0xFF123456u;
            }
            EXPECT_EQ(wrong, 0) << c.from.width() << "x" << c.from.height() << " to " << dw << "x" << dh
                                << " at column " << offset;
        }
        // The same as the colour-on-colour stretch of the blits.
        QImage viaBlit(c.to, QImage::Format_RGB32), viaTable(c.to, QImage::Format_RGB32);
        {
            DeviceContext to(&viaBlit), from(&src);
            // Without this mode the blit would AND pixels together when shrinking, as from 64 x 48
            // to 40 x 30, and could not agree with a nearest-pixel stretch.
            to.setStretchMode(COLORONCOLOR);
            stretchBlt(to, 0, 0, dw, dh, &from, 0, 0, sw, sh, SRCCOPY);
        }
        stretchNearest(src, viaTable);
        EXPECT_TRUE(viaBlit == viaTable) << dw << "x" << dh;
        // A part of the destination: only its pixels are written, each as the whole stretch has it.
        for (QRect part : {QRect(1, 1, dw / 2 + 1, dh / 2 + 1), QRect(dw / 3, 0, dw - dw / 3, 1),
                           QRect(-5, dh - 1, dw + 10, 4)}) {
            QImage partial(c.to, QImage::Format_RGB32);
            partial.fill(0xFF00FF00u);
            stretchNearest(src, partial, part);
            // The third part begins 5 columns left of the image, ends 5 to its right and runs past
            // the bottom, so just the last row remains after cutting. Outside the cut part the
            // green filling must be untouched.
            const QRect inside = part.intersected(partial.rect());
            int wrong = 0;
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x)
                    wrong +=
                        partial.pixel(x, y) != (inside.contains(x, y) ? viaTable.pixel(x, y) : 0xFF00FF00u);
            EXPECT_EQ(wrong, 0) << dw << "x" << dh << " part " << part.x() << "," << part.y();
        }
    }
}
