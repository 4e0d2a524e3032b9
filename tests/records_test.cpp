// The stored records: each description puts every field at the offset movies have it (the offsets
// are written out here, independently of the descriptions), reads back what it writes, and reads a
// record cut short as if the missing bytes were zeros.
#include "captions/caption_records.h"
#include "movie/frame_records.h"
#include "movie/movie_header.h"
#include "platform/bytes.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/font.h"
#include "sound/wave_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zp;

namespace {

using Bytes = std::vector<uint8_t>;

// One expected field of a written record: its offset, width and value.
struct Pin {
    size_t offset;
    size_t width; // 1, 2 or 4
    // Compared as unsigned bits whatever the field's type, so a negative field is pinned by its
    // two's complement pattern: -15 is given as uint32_t(-15), that is 0xFFFFFFF1.
    uint32_t value;
};

// Checks the exact size, then the listed fields; bytes that no pin covers go unchecked. A failed
// ASSERT leaves only this helper, so the calling test carries on with its later checks.
void expectPins(const Bytes& b, size_t size, std::initializer_list<Pin> pins, const std::string& what) {
    ASSERT_EQ(b.size(), size) << what;
    for (const Pin& p : pins) {
        // The bound is tested before the read, so a wrong offset is reported instead of reading
        // past the vector.
        ASSERT_LE(p.offset + p.width, b.size()) << what << " @" << p.offset;
        uint32_t got = p.width == 4   ? le32(b.data() + p.offset)
                       : p.width == 2 ? le16(b.data() + p.offset)
                                      : b[p.offset];
        EXPECT_EQ(got, p.value) << what << " @" << p.offset;
    }
}

// Bytes [from, to) of the record are all zero (reserved bytes, fields a layout leaves unset).
void expectZeros(const Bytes& b, size_t from, size_t to, const std::string& what) {
    // The loop also stops at the end of the vector, so a record that is too short passes here
    // without a word. Callers pin the size with expectPins first.
    for (size_t i = from; i < to && i < b.size(); ++i)
        EXPECT_EQ(b[i], 0) << what << " @" << i;
}

// Reading the record cut at every length gives what reading it padded with zeros gives.
template <class T, class... Layout> void expectCutReadsZeros(const Bytes& full, Layout... layout) {
    // The layout pack is empty for records that have a single layout.
    const size_t n = storedSize<T>(layout...);
    ASSERT_EQ(full.size(), n);
    // Both ends are included: 0 is a record with no bytes at all and n is the whole one. The cuts
    // between them also fall inside fields, so a 4-byte value may keep only its first one to three
    // bytes.
    for (size_t cut = 0; cut <= n; ++cut) {
        Bytes padded(full.begin(), full.begin() + ptrdiff_t(cut));
        padded.resize(n, 0);
        // The buffer still holds the real bytes beyond the cut; only the length passed says they
        // are missing. A reader that ignored the length would pick them up and differ from the
        // padded copy wherever they are not zero.
        const T fromCut = readFields<T>(full.data(), cut, layout...);
        const T fromPadded = readFields<T>(padded.data(), n, layout...);
        // Comparing the written bytes needs no equality operator on T, and it covers just the
        // fields that this layout stores.
        EXPECT_EQ(fieldBytes(fromCut, layout...), fieldBytes(fromPadded, layout...)) << "cut at " << cut;
    }
}

// A record read from what it wrote writes the same bytes again.
template <class T, class... Layout> void expectRoundTrip(const Bytes& written, Layout... layout) {
    // Bytes are compared, not fields, so a field that is never written goes unnoticed here. A
    // reader and writer that agreed on a wrong offset would pass as well, which is why the tests
    // also pin offsets.
    const T back = readFields<T>(written.data(), written.size(), layout...);
    EXPECT_EQ(fieldBytes(back, layout...), written);
}

// The numeric fields all differ, so two of them swapped in a description would show up in the
// pins.
gdi::LOGFONTA sampleFont() {
    gdi::LOGFONTA f;
    f.lfHeight = -15;
    f.lfWidth = 7;
    f.lfEscapement = 900;
    f.lfOrientation = 450;
    f.lfWeight = 700;
    f.lfItalic = 1;
    f.lfUnderline = 2;
    f.lfStrikeOut = 3;
    f.lfCharSet = 129;
    f.lfOutPrecision = 4;
    f.lfClipPrecision = 5;
    f.lfQuality = 6;
    f.lfPitchAndFamily = 8;
    // Only the five letters are copied, without a terminator. The zero pinned after them at offset
    // 33 has to come from the array's initial value.
    std::memcpy(f.lfFaceName.data(), "Gulim", 5);
    return f;
}

} // namespace

// Five 4-byte numbers fill bytes 0 to 19, eight single bytes fill 20 to 27, and the face name
// takes the remaining 32, which makes 60.
TEST(StoredRecords, LogicalFontKeepsItsSixtyBytes) {
    const Bytes b = fieldBytes(sampleFont());
    expectPins(b, 60,
               {{0, 4, uint32_t(-15)},
                {4, 4, 7},
                {8, 4, 900},
                {12, 4, 450},
                {16, 4, 700},
                {20, 1, 1},
                {21, 1, 2},
                {22, 1, 3},
                {23, 1, 129},
                {24, 1, 4},
                {25, 1, 5},
                {26, 1, 6},
                {27, 1, 8},
                {28, 1, 'G'},
                {32, 1, 'm'},
                {33, 1, 0}},
               "LOGFONTA");
    expectRoundTrip<gdi::LOGFONTA>(b);
    expectCutReadsZeros<gdi::LOGFONTA>(b);
    // The old entry points keep their bytes.
    uint8_t raw[60];
    // The array is exactly one record long, so toBytes must write 60 bytes and no more.
    sampleFont().toBytes(raw);
    EXPECT_EQ(Bytes(raw, raw + 60), b);
    EXPECT_TRUE(gdi::LOGFONTA::fromBytes(raw) == sampleFont());
}

TEST(StoredRecords, TrackHeaderKeepsItsEightyBytes) {
    FrameTrackHeader h;
    h.recordedSeconds = 11;
    h.reserved1 = 12;
    h.frameCount = 13;
    h.imageBuffer = 14;
    h.imageSize = 15;
    h.recordedRect = {21, 22, 23, 24};
    h.viewRect = {31, 32, 33, 34};
    h.canvasWidth = 41;
    h.canvasHeight = 42;
    h.bitsPerPixel = 43;
    h.scaleCursor = 44;
    h.scaleX = 1.5f;
    h.scaleY = -0.25f;
    h.hasLogo = 45;
    uint32_t sx, sy;
    // The scales are pinned by their bit patterns. A conversion would lose them: uint32_t(1.5f) is
    // 1, while the stored bits are 0x3FC00000.
    std::memcpy(&sx, &h.scaleX, 4);
    std::memcpy(&sy, &h.scaleY, 4);
    const Bytes b = fieldBytes(h);
    expectPins(b, 80,
               {{0, 4, 11},  {4, 4, 12},  {8, 4, 13},  {12, 4, 14}, {16, 4, 15}, {20, 4, 21}, {24, 4, 22},
                {28, 4, 23}, {32, 4, 24}, {36, 4, 31}, {40, 4, 32}, {44, 4, 33}, {48, 4, 34}, {52, 4, 41},
                {56, 4, 42}, {60, 4, 43}, {64, 4, 44}, {68, 4, sx}, {72, 4, sy}, {76, 4, 45}},
               "track header");
    auto a = h.toBytes();
    EXPECT_EQ(Bytes(a.begin(), a.end()), b);
    expectRoundTrip<FrameTrackHeader>(b);
    expectCutReadsZeros<FrameTrackHeader>(b);
    // The older layouts store the first 60, 64 or 76 bytes: the rest reads as zeros.
    const FrameTrackHeader old = readFields<FrameTrackHeader>(b.data(), 64);
    // bitsPerPixel occupies bytes 60 to 63 and is the last field inside a 64-byte cut. scaleCursor
    // starts at 64, so it and all later fields read as 0.
    EXPECT_EQ(old.bitsPerPixel, 43);
    EXPECT_EQ(old.scaleCursor, 0);
    EXPECT_EQ(old.hasLogo, 0);
}

TEST(StoredRecords, LogoRecordsOfBothLengths) {
    LogoRecord l;
    l.corner = 3;
    std::memcpy(l.link, "http://a", 8);
    std::memcpy(l.mail, "b@c", 3);
    // The corner takes 4 bytes and each text 50, so the mail starts at 54 and the record ends at
    // 104. Offset 11 is the eighth and last letter of the link, 4 + 7.
    const Bytes withMail = fieldBytes(l, LogoRecordLayout::LinkAndMail);
    expectPins(withMail, 104, {{0, 4, 3}, {4, 1, 'h'}, {11, 1, 'a'}, {54, 1, 'b'}, {56, 1, 'c'}}, "logo 104");
    const Bytes link = fieldBytes(l, LogoRecordLayout::Link);
    expectPins(link, 56, {{0, 4, 3}, {4, 1, 'h'}}, "logo 56");
    // The link ends at 54 and two bytes round the record up to 56. The mail is set in l, so its
    // first letters would appear here if this layout let them through.
    expectZeros(link, 54, 56, "logo 56 padding");
    expectRoundTrip<LogoRecord>(withMail, LogoRecordLayout::LinkAndMail);
    expectRoundTrip<LogoRecord>(link, LogoRecordLayout::Link);
    expectCutReadsZeros<LogoRecord>(withMail, LogoRecordLayout::LinkAndMail);
}

TEST(StoredRecords, FrameRecordsOfEveryLayout) {
    struct Case {
        RecordLayout layout;
        size_t size;
        int keyBaseAt, eventAt, paramAt, pauseAt, signAt, endMarkAt; // -1: not stored
    };
    // The first 24 bytes are the same in each layout. A stored keyBase pushes the event, its
    // parameter and the pause back by 4. Sizes repeat: V095, V12 and Current all take 40 bytes, so
    // the size alone does not tell the layout.
    const Case cases[] = {
        {RecordLayout::Below095, 36, 24, 28, 32, -1, -1, -1},
        {RecordLayout::V095, 40, 24, 28, 32, 36, -1, -1},
        {RecordLayout::V10, 44, 24, 28, 32, 36, 40, -1},
        {RecordLayout::V12, 40, -1, 24, 28, 32, 36, -1},
        {RecordLayout::V125, 36, -1, 24, 28, 32, -1, -1},
        {RecordLayout::Current, 40, -1, 24, 28, 32, -1, 36},
    };
    for (const Case& c : cases) {
        // Both signs are tried because some layouts store the pause as one signed number and
        // others as a magnitude with a separate sign field.
        for (int32_t pause : {300, -300}) {
            const std::string what =
                "layout " + std::to_string(int(c.layout)) + " pause " + std::to_string(pause);
            StoredFrameRecord r;
            r.bandCount = 2;
            r.duration = 100;
            r.cursor = {1, 7, -5, 9};
            r.keyBase = 55;
            r.event = 256;
            r.eventParam = 229;
            r.pause = pause;
            r.endMark = 1;
            const Bytes b = fieldBytes(r, c.layout);
            EXPECT_EQ(recordBytes(c.layout), c.size) << what;
            expectPins(b, c.size,
                       {{0, 4, 2}, {4, 4, 100}, {8, 4, 1}, {12, 4, 7}, {16, 4, uint32_t(-5)}, {20, 4, 9}},
                       what);
            // The guard keeps -1 out of the pins. As a size_t it is the largest value, and adding
            // the width 4 wraps round to 3, which would get past the bounds check in expectPins.
            if (c.keyBaseAt >= 0) expectPins(b, c.size, {{size_t(c.keyBaseAt), 4, 55}}, what);
            expectPins(b, c.size, {{size_t(c.eventAt), 4, 256}, {size_t(c.paramAt), 4, 229}}, what);
            // With a sign field, -300 is stored as 300 and sign 0, and 300 as 300 and sign 1.
            // Without one, the pause keeps its own sign in its four bytes.
            if (c.signAt >= 0)
                expectPins(b, c.size,
                           {{size_t(c.pauseAt), 4, 300}, {size_t(c.signAt), 4, pause < 0 ? 0u : 1u}}, what);
            else if (c.pauseAt >= 0)
                expectPins(b, c.size, {{size_t(c.pauseAt), 4, uint32_t(pause)}}, what);
            if (c.endMarkAt >= 0) expectPins(b, c.size, {{size_t(c.endMarkAt), 4, 1}}, what);

            const StoredFrameRecord back = readFields<StoredFrameRecord>(b.data(), b.size(), c.layout);
            // The reader has to join magnitude and sign again. In Below095, which stores no pause,
            // the 300 or -300 set above is lost and reads as 0.
            EXPECT_EQ(back.pause, c.pauseAt >= 0 ? pause : 0) << what;
            EXPECT_EQ(back.keyBase, c.keyBaseAt >= 0 ? 55 : 0) << what;
            EXPECT_EQ(back.endMark, c.endMarkAt >= 0 ? 1 : 0) << what;
            expectRoundTrip<StoredFrameRecord>(b, c.layout);
            // A missing sign counts as 0, which means negative: a V12 record holding 300 and cut
            // at 36 bytes reads as -300, the same as its padded copy.
            expectCutReadsZeros<StoredFrameRecord>(b, c.layout);
        }
    }
    // A stored sign of anything but 0 is positive.
    Bytes b = fieldBytes(StoredFrameRecord{}, RecordLayout::V12);
    // In V12 the magnitude is at 32 and the sign at 36, so these two writes make a record of 40
    // with sign 7.
    put32(b.data() + 32, 40);
    put32(b.data() + 36, 7);
    EXPECT_EQ(readFields<StoredFrameRecord>(b.data(), b.size(), RecordLayout::V12).pause, 40);
}

TEST(StoredRecords, BandHeadersOfBothLayouts) {
    StoredBandHeader h;
    // Zero is chosen so that the Plain layout has something to lose: it does not store the field,
    // and reading must still give 1.
    h.present = 0;
    h.top = 0x1234;
    h.packedSize = 5000;
    // Larger than 65535, so the pin fails if the size is stored in two bytes.
    h.pixelSize = 70000;
    h.height = 0x0567;
    const Bytes plain = fieldBytes(h, BandHeaderLayout::Plain);
    expectPins(plain, 16, {{0, 2, 0x1234}, {4, 4, 5000}, {8, 4, 70000}, {12, 2, 0x0567}}, "band 16");
    expectZeros(plain, 2, 4, "band 16");
    expectZeros(plain, 14, 16, "band 16");
    // Without a present field a band is always present.
    EXPECT_EQ(readFields<StoredBandHeader>(plain.data(), plain.size(), BandHeaderLayout::Plain).present, 1u);
    // This layout puts 12 bytes in front, the present field and eight zeros. Each Plain offset
    // moves by 12: top from 0 to 12, packedSize from 4 to 16, height from 12 to 24.
    const Bytes withPresent = fieldBytes(h, BandHeaderLayout::WithPresent);
    expectPins(withPresent, 28, {{0, 4, 0}, {12, 2, 0x1234}, {16, 4, 5000}, {20, 4, 70000}, {24, 2, 0x0567}},
               "band 28");
    expectZeros(withPresent, 4, 12, "band 28");
    expectZeros(withPresent, 14, 16, "band 28");
    expectZeros(withPresent, 26, 28, "band 28");
    for (BandHeaderLayout l : {BandHeaderLayout::Plain, BandHeaderLayout::WithPresent}) {
        const Bytes b = fieldBytes(h, l);
        // For Plain, present comes back as 1 instead of 0, yet the bytes still match because that
        // layout does not write it.
        expectRoundTrip<StoredBandHeader>(b, l);
        expectCutReadsZeros<StoredBandHeader>(b, l);
    }
}

TEST(StoredRecords, CaptionRecordInBothLengths) {
    CaptionRecord r;
    r.type = 7;
    r.depthCorner = 2;
    r.rect = {101, 102, 103, 104};
    r.rectText = {111, 112, 113, 114};
    r.rectBounds = {121, 122, 123, 124};
    r.depthX = 20;
    r.depthY = -20;
    r.depth = 1;
    // Not zero, so the test shows that the reserved field is carried through rather than cleared.
    r.reserved = 0xDEADBEEF;
    r.lineWidth = 3;
    r.fill = 0xFFF8C8;
    r.line = 0xA07010;
    r.text = 0x010203;
    r.font = sampleFont();
    r.startFrame = 48;
    r.frameCount = 24;
    r.id = 9;
    r.shadowCorner = 1;
    r.shadowX = 5;
    r.shadowY = 6;
    r.shadow = 1;
    r.shadowColor = 0x464646;
    // The font sits at 88 and takes 60 bytes, so its face name is at 88 + 28 = 116 and startFrame
    // follows at 148. The five shadow fields add 20 bytes to the 160 before them.
    const Bytes full = fieldBytes(r, CaptionRecordLayout::WithShadow);
    expectPins(full, 180,
               {{0, 4, 7},
                {4, 4, 2},
                {8, 4, 101},
                {20, 4, 104},
                {24, 4, 111},
                {36, 4, 114},
                {40, 4, 121},
                {52, 4, 124},
                {56, 4, 20},
                {60, 4, uint32_t(-20)},
                {64, 4, 1},
                {68, 4, 0xDEADBEEF},
                {72, 4, 3},
                {76, 4, 0xFFF8C8},
                {80, 4, 0xA07010},
                {84, 4, 0x010203},
                {88, 4, uint32_t(-15)},
                {116, 1, 'G'},
                {148, 4, 48},
                {152, 4, 24},
                {156, 4, 9},
                {160, 4, 1},
                {164, 4, 5},
                {168, 4, 6},
                {172, 4, 1},
                {176, 4, 0x464646}},
               "caption record");
    const Bytes shortRecord = fieldBytes(r, CaptionRecordLayout::WithoutShadow);
    // The short layout is a plain prefix of the long one: nothing before the shadow fields may
    // move between the two.
    EXPECT_EQ(shortRecord, Bytes(full.begin(), full.begin() + 160));
    expectRoundTrip<CaptionRecord>(full, CaptionRecordLayout::WithShadow);
    expectRoundTrip<CaptionRecord>(shortRecord, CaptionRecordLayout::WithoutShadow);
    expectCutReadsZeros<CaptionRecord>(full, CaptionRecordLayout::WithShadow);
}

TEST(StoredRecords, OwnFieldsOfTheKinds) {
    // The leading number is followed by five points of 8 bytes each, 4 + 40 = 44; the third point
    // starts at 4 + 16 = 20.
    const Bytes arrow =
        fieldBytes(ArrowRecord{1, {PointL{2, 3}, PointL{4, 5}, PointL{6, 7}}, {8, 9}, {10, 11}});
    expectPins(arrow, 44,
               {{0, 4, 1},
                {4, 4, 2},
                {8, 4, 3},
                {20, 4, 6},
                {24, 4, 7},
                {28, 4, 8},
                {32, 4, 9},
                {36, 4, 10},
                {40, 4, 11}},
               "arrow");
    const Bytes pointer = fieldBytes(PointerRecord{5, {1, 2}, {3, 4}, {5, 6}, {7, 8}});
    expectPins(pointer, 36, {{0, 4, 5}, {4, 4, 1}, {12, 4, 3}, {20, 4, 5}, {28, 4, 7}, {32, 4, 8}},
               "pointer");
    // The extra pair {50, 60} lies in the middle, at 20, and moves the two points after it by 8
    // compared with PointerRecord: from 20 to 28 and from 28 to 36.
    const Bytes round = fieldBytes(RoundPointerRecord{5, {1, 2}, {3, 4}, {50, 60}, {5, 6}, {7, 8}});
    expectPins(round, 44, {{0, 4, 5}, {12, 4, 3}, {20, 4, 50}, {24, 4, 60}, {28, 4, 5}, {36, 4, 7}},
               "rounded pointer");
    const Bytes titled = fieldBytes(TitledBoxRecord{{1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10}, {11, 12, 13, 14}});
    expectPins(titled, 56, {{0, 4, 1}, {4, 4, 2}, {8, 4, 3}, {24, 4, 7}, {40, 4, 11}, {52, 4, 14}},
               "titled box");
    expectRoundTrip<ArrowRecord>(arrow);
    expectRoundTrip<PointerRecord>(pointer);
    expectRoundTrip<RoundPointerRecord>(round);
    expectRoundTrip<TitledBoxRecord>(titled);
    expectCutReadsZeros<RoundPointerRecord>(round);
}

TEST(StoredRecords, TitleStyleAndIconHeader) {
    // The font is nested whole after a 4-byte field, so its own offsets shift by 4: lfItalic from
    // 20 to 24 and the face name from 28 to 32.
    const Bytes style = fieldBytes(TitleStyleRecord{0x00FFEEDD, sampleFont()});
    expectPins(style, 64, {{0, 4, 0x00FFEEDD}, {4, 4, uint32_t(-15)}, {24, 1, 1}, {32, 1, 'G'}},
               "title style");
    expectRoundTrip<TitleStyleRecord>(style);
    expectCutReadsZeros<TitleStyleRecord>(style);

    const Bytes icon = fieldBytes(IconHeader{1, 16, 17, 0xDEADBEEF, 0xFEEDFACE});
    expectPins(icon, 20, {{0, 4, 1}, {4, 4, 16}, {8, 4, 17}, {12, 4, 0xDEADBEEF}, {16, 4, 0xFEEDFACE}},
               "icon header");
    expectRoundTrip<IconHeader>(icon);
    expectCutReadsZeros<IconHeader>(icon);
}

TEST(StoredRecords, BitmapInfoHeader) {
    // The negative height must keep its sign through the record, and the neighbours 2835 and 2836
    // differ so that a swap would show.
    const gdi::BitmapInfoHeader h{40, 640, -480, 1, 24, 3, 921600, 2835, 2836, 16, 17};
    const Bytes b = fieldBytes(h);
    expectPins(b, 40,
               {{0, 4, 40},
                {4, 4, 640},
                {8, 4, uint32_t(-480)},
                {12, 2, 1},
                {14, 2, 24},
                {16, 4, 3},
                {20, 4, 921600},
                {24, 4, 2835},
                {28, 4, 2836},
                {32, 4, 16},
                {36, 4, 17}},
               "information header");
    expectRoundTrip<gdi::BitmapInfoHeader>(b);
    expectCutReadsZeros<gdi::BitmapInfoHeader>(b);
}

TEST(StoredRecords, WaveHeaders) {
    WaveFormat f;
    f.formatTag = 1;
    f.channels = 2;
    f.samplesPerSec = 22050;
    f.avgBytesPerSec = 88200;
    f.blockAlign = 4;
    f.bitsPerSample = 16;
    f.extraSize = 99; // not stored
    const Bytes fmt = fieldBytes(f);
    expectPins(fmt, 16, {{0, 2, 1}, {2, 2, 2}, {4, 4, 22050}, {8, 4, 88200}, {12, 2, 4}, {14, 2, 16}},
               "format");
    expectCutReadsZeros<WaveFormat>(fmt);

    const Bytes h = fieldBytes(CanonicalWaveHeader::of(f, 1000));
    // Placed in the test body, this ASSERT ends the whole test, so the memcmp calls below cannot
    // read past a short header.
    ASSERT_EQ(h.size(), 44u);
    EXPECT_EQ(std::memcmp(h.data(), "RIFF", 4), 0);
    // One comparison covers two neighbouring four-letter tags, at 8 and 12; the space at the end
    // belongs to the second.
    EXPECT_EQ(std::memcmp(h.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(std::memcmp(h.data() + 36, "data", 4), 0);
    // The size at 4 counts everything after the first 8 bytes: 44 - 8 + 1000 = 1036. The size at
    // 40 counts the samples alone.
    expectPins(h, 44, {{4, 4, 1036}, {16, 4, 16}, {20, 2, 1}, {22, 2, 2}, {24, 4, 22050}, {40, 4, 1000}},
               "canonical header");
    expectRoundTrip<CanonicalWaveHeader>(h);
}

TEST(StoredRecords, MovieHeader) {
    MovieHeader m;
    std::memcpy(m.signature, "Zephra", 6);
    std::memcpy(m.producer, "P", 1);
    std::memcpy(m.created, "C", 1);
    std::memcpy(m.description, "D", 1);
    // The last of the padding bytes, at 251, is set to show that they are stored as they are. They
    // bring versionMajor to 252, a multiple of four.
    m.padding[1] = 0x5A;
    m.versionMajor = 3;
    m.versionMinor = 0;
    m.reserved[7] = 0xA5;
    const Bytes b = fieldBytes(m);
    expectPins(b, 268,
               {{0, 1, 'Z'},
                {50, 1, 'P'},
                {100, 1, 'C'},
                {150, 1, 'D'},
                {251, 1, 0x5A},
                {252, 4, 3},
                {256, 4, 0},
                {267, 1, 0xA5}},
               "movie header");
    expectRoundTrip<MovieHeader>(b);
    expectCutReadsZeros<MovieHeader>(b);
}

// The measure finds a field where the writer puts it.
TEST(StoredRecords, OffsetsAreMeasuredAtCompileTime) {
    // These are checked while compiling, so a moved field stops the build before any test runs.
    static_assert(storedOffset(&gdi::BitmapInfoHeader::height) == 8);
    static_assert(storedOffset(&gdi::BitmapInfoHeader::bitCount) == 14);
    static_assert(storedOffset(&FrameTrackHeader::hasLogo) == 76);
    static_assert(storedOffset(&CaptionRecord::startFrame, CaptionRecordLayout::WithShadow) == 148);
    static_assert(storedOffset(&StoredBandHeader::height, BandHeaderLayout::WithPresent) == 24);
    // A field a layout does not store is measured at the record's end.
    static_assert(storedOffset(&StoredFrameRecord::endMark, RecordLayout::V125) == 36);
    SUCCEED();
}
