// The caption object model and the kinds 0 to 9: the common record and its loads, the text
// rectangles, handles and hit tests, and the geometry the drawing will paint (arrow heads, pointer
// triangles, outlines, depth faces and their shading).
#include "captions/arrow_caption.h"
#include "captions/caption.h"
#include "captions/rect_caption.h"
#include "captions/round_box_caption.h"
#include "captions/round_pointer_box_caption.h"
#include "captions/text_box_caption.h"
#include "captions/titled_box_caption.h"
#include "platform/codepage.h"
#include "tests/caption_test_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <climits>
#include <cmath>

using namespace zp;
using namespace captiontest;

namespace {

// Checks caption objects against hand-computed values, without painting anything: records go in as
// bytes, come back as captions, and the rectangles, handles, outlines and depth faces they report
// are compared number by number. Most tests build a caption directly or through
// createCaptionOfType, set its public members and call one query. The load tests instead build
// entries, turn them into a section with sectionOf and read the captions out of a LoadedSection.
// Some state carries over between calls: drawDepth stores the region that later hits use, and
// computeGeometry stores the arrow head. distinctCommon gives neighbouring fields different
// values, so that two swapped fields show up.
w::CaptionCommon distinctCommon(int32_t type) {
    w::CaptionCommon c;
    c.type = type;
    c.depthCorner = 2;
    c.rect = {11, 12, 213, 114};
    c.rectText = {21, 22, 23, 24};
    c.rectBounds = {1, 2, 233, 134};
    c.depthX = -7;
    c.depthY = 9;
    c.depth = 1;
    c.reserved68 = 0xDEADBEEF;
    c.lineWidth = 5;
    c.fill = 0x112233;
    c.line = 0x445566;
    c.text = 0x778899;
    c.font.height = -15;
    c.font.weight = 700;
    c.font.italic = 1;
    c.font.faceName = QString::fromUtf8("돋움");
    c.startFrame = 31;
    c.frameCount = 32;
    c.id = 33;
    c.shadowCorner = 3;
    c.shadowX = -4;
    c.shadowY = 6;
    c.shadow = 1;
    c.shadowColor = 0x010203;
    return c;
}

RectL r(int32_t l, int32_t t, int32_t rr, int32_t b) {
    return {l, t, rr, b};
}

} // namespace

TEST(CaptionRecord, EveryFieldOfTheCommonRecordAndTheTextLoad) {
    w::CaptionEntry e;
    e.common = distinctCommon(3);
    e.text = QString::fromUtf8("첫 줄\r\n둘째 줄");
    LoadedSection s(sectionOf({e}));
    ASSERT_TRUE(s.complete);
    Caption& c = s.at(0);
    EXPECT_EQ(c.m_type, 3);
    EXPECT_EQ(c.m_depthCorner, 2);
    EXPECT_EQ(c.m_rect, r(11, 12, 213, 114));
    EXPECT_EQ(c.m_textRect, r(21, 22, 23, 24));
    EXPECT_EQ(c.m_bounds, r(1, 2, 233, 134));
    EXPECT_EQ(c.m_depthX, -7);
    EXPECT_EQ(c.m_depthY, 9);
    EXPECT_EQ(c.m_hasDepth, 1);
    EXPECT_EQ(c.m_lineWidth, 5);
    EXPECT_EQ(c.m_fillColor, 0x112233u);
    EXPECT_EQ(c.m_lineColor, 0x445566u);
    EXPECT_EQ(c.m_textColor, 0x778899u);
    EXPECT_EQ(c.m_font.lfHeight, -15);
    EXPECT_EQ(c.m_font.lfWeight, 700);
    EXPECT_EQ(c.m_font.lfItalic, 1);
    // distinctCommon leaves the charset alone, so the expected 129 does not come from a value set
    // in this file, unlike the height, weight and italic flag above.
    EXPECT_EQ(c.m_font.lfCharSet, 129);
    EXPECT_EQ(c.m_font.faceName(), QString::fromUtf8("돋움"));
    EXPECT_EQ(c.m_startFrame, 31);
    EXPECT_EQ(c.m_frameCount, 32);
    EXPECT_EQ(c.m_id, 33);
    EXPECT_EQ(c.m_shadowHandleCorner, 3);
    EXPECT_EQ(c.m_shadowX, -4);
    EXPECT_EQ(c.m_shadowY, 6);
    EXPECT_EQ(c.m_hasShadow, 1);
    EXPECT_EQ(c.m_shadowColor, 0x010203u);
    // The text keeps its stored bytes; it is decoded only where it is shown.
    EXPECT_EQ(c.m_text, toCp949(QString::fromUtf8("첫 줄\r\n둘째 줄")));
    EXPECT_EQ(c.textForDisplay(), QString::fromUtf8("첫 줄\r\n둘째 줄"));
    EXPECT_EQ(c.m_dirty, 1);
    EXPECT_FALSE(c.m_image);
    EXPECT_EQ(c.m_layer, &s.layer);
    // The record the caption writes is the one it read, except the reserved word.
    auto again = c.recordBytes();
    w::Bytes stored = w::captionRecord(e.common);
    // Bytes 68 to 71 hold the reserved word, set to 0xDEADBEEF in the entry, and are the only ones
    // left out. The other bytes must match exactly, so a field written at a wrong offset is
    // reported with that offset.
    for (size_t i = 0; i < Caption::kRecordSize; ++i)
        if (i < 68 || i >= 72) {
            EXPECT_EQ(again[i], stored[i]) << "offset " << i;
        }
}

TEST(CaptionRecord, TheReservedWordHasNoEffect) {
    w::CaptionEntry a = w::captionEntryOf(3, r(0, 0, 50, 50), 7), b = a;
    a.common.reserved68 = 0;
    b.common.reserved68 = 0xFFFFFFFF;
    LoadedSection sa(sectionOf({a})), sb(sectionOf({b}));
    // The whole records are compared here, bytes 68 to 71 included. The two entries differ only in
    // that word, so what a caption writes there cannot depend on what it read.
    EXPECT_EQ(sa.at(0).recordBytes(), sb.at(0).recordBytes());
}

TEST(CaptionRecord, TheShortRecordTakesTheShadowDefaults) {
    // In the oldest layout the 20 bytes after offset 160 are the text count and the text.
    w::CaptionEntry e;
    // The shadow values of this entry are 3, -4, 6, 1 and 0x010203. Each differs from the default
    // expected below, so a load that took any of them from the entry instead of the default would
    // fail.
    e.common = distinctCommon(0);
    // Sixteen letters and a four-byte count fill the 20 bytes exactly. A loader that read the
    // longer record would swallow both, and the next caption would start at the wrong place.
    e.text = "abcdefghijklmnop";
    // The second entry is there to prove the position: its id 44 comes out right only if the first
    // caption consumed exactly its own bytes.
    w::CaptionSection s =
        sectionOf({e, w::captionEntryOf(1, r(5, 5, 9, 9), 44)}, w::CaptionLayout::LoadOldest);
    LoadedSection l(s);
    ASSERT_TRUE(l.complete);
    ASSERT_EQ(l.layer.m_captions.size(), 2u);
    Caption& c = l.at(0);
    EXPECT_EQ(c.m_id, 33);
    EXPECT_EQ(c.m_text, QByteArray("abcdefghijklmnop"));
    EXPECT_EQ(c.m_shadowHandleCorner, 1);
    EXPECT_EQ(c.m_shadowX, 10);
    EXPECT_EQ(c.m_shadowY, 10);
    EXPECT_EQ(c.m_hasShadow, 0);
    EXPECT_EQ(c.m_shadowColor, 0x464646u);
    EXPECT_EQ(l.at(1).m_id, 44);
    // The file position after the load must equal the section's size, so the last caption is held
    // to the same exactness although no caption follows it.
    EXPECT_EQ(l.bytes.file.pos(), l.sectionSize);
}

TEST(CaptionRecord, TextCountsOfZeroOrLessReadNothingMore) {
    for (int32_t count : {0, -1, INT_MIN}) {
        w::CaptionEntry e = w::captionEntryOf(0, r(0, 0, 10, 10), 1);
        e.text = "ignored";
        // The byte list is emptied and the count set by hand, so the next record follows the count
        // directly. If a negative count were taken as a large unsigned length, or even one text
        // byte were read, the id 2 of the second caption would be lost.
        e.textBytes = w::Bytes{};
        e.textCount = count;
        LoadedSection s(sectionOf({e, w::captionEntryOf(1, r(0, 0, 10, 10), 2)}));
        ASSERT_TRUE(s.complete) << count;
        ASSERT_EQ(s.layer.m_captions.size(), 2u);
        EXPECT_TRUE(s.at(0).m_text.isEmpty());
        EXPECT_EQ(s.at(1).m_id, 2);
    }
}

TEST(CaptionModel, Defaults) {
    for (int32_t type = 0; type <= 12; ++type) {
        auto c = createCaptionOfType(type, r(0, 0, 10, 10));
        ASSERT_TRUE(c) << type;
        // The comparison binds before the conditional, so this reads as width 2 for the kinds 0,
        // 1, 2 and 12, and width 1 for 3 to 11. Later tests build on these widths, for example the
        // hit band of the outlines.
        EXPECT_EQ(c->m_lineWidth, type <= 2 || type == 12 ? 2 : 1) << type;
    }
    for (int32_t type : {-1, 13})
        EXPECT_FALSE(createCaptionOfType(type, r(0, 0, 1, 1))) << type;
    auto c = std::make_unique<Caption>();
    EXPECT_EQ(c->m_frameCount, 1);
    // The default depth vector (20, -20) points right and up. The expected depth handles, moved
    // copies and faces of later tests use it wherever they set no vector of their own.
    EXPECT_EQ(c->m_depthX, 20);
    EXPECT_EQ(c->m_depthY, -20);
    EXPECT_EQ(c->m_shadowHandleCorner, 1);
    EXPECT_EQ(c->m_shadowX, 10);
    EXPECT_EQ(c->m_shadowColor, 0x464646u);
    EXPECT_EQ(c->m_dirty, 1);
    EXPECT_TRUE(c->m_textRect == RectL{});
}

TEST(CaptionModel, DueOnFrames) {
    Caption c(r(0, 0, 1, 1));
    c.m_startFrame = 4;
    // A caption is due from its start frame up to, but not including, start plus count. With start
    // 4 and count 1 that is frame 4 alone.
    c.m_frameCount = 1;
    EXPECT_FALSE(c.isDueOn(3));
    EXPECT_TRUE(c.isDueOn(4));
    EXPECT_FALSE(c.isDueOn(5));
    // Start plus count is 4294967294 here, which does not fit 32 bits. The frame asked for,
    // 2147483652, lies before that end, so the answer is true only when the sum is formed in 64
    // bits.
    c.m_startFrame = INT_MAX;
    c.m_frameCount = INT_MAX;
    EXPECT_TRUE(c.isDueOn(int64_t(INT_MAX) + 5));
}

TEST(CaptionHandles, BasePointsSquaresAndHits) {
    Caption c(r(0, 0, 11, 10));
    // Handles run clockwise from the top left, corners and edge middles in turn. The width 11 is
    // odd on purpose: its middle truncates to 5. The numbers 0 and 9 name no handle of this
    // caption and give (0, 0).
    struct Row {
        int n;
        PointL p;
    } rows[] = {{1, {0, 0}},  {2, {5, 0}},  {3, {11, 0}}, {4, {11, 5}}, {5, {11, 10}},
                {6, {5, 10}}, {7, {0, 10}}, {8, {0, 5}},  {0, {0, 0}},  {9, {0, 0}}};
    for (const Row& row : rows)
        EXPECT_EQ(c.getHandlePoint(row.n), row.p) << row.n;
    EXPECT_EQ(c.getHandleCount(), 8);
    // The square reaches 3 pixels to each side of the point (5, 10). On this small figure the
    // squares overlap: (2, 7) lies in those of handles 6, 7 and 8, and the lowest number is the
    // answer.
    EXPECT_EQ(c.getHandleRect(6), r(2, 7, 8, 13));
    // Left and top inclusive, right and bottom exclusive; the first handle found wins.
    EXPECT_EQ(c.hitTestHandle(2, 7), 6);
    EXPECT_EQ(c.hitTestHandle(7, 12), 6);
    EXPECT_EQ(c.hitTestHandle(8, 12), 5); // beyond 6's square, inside 5's
    EXPECT_EQ(c.hitTestHandle(2, 13), 0);
    EXPECT_EQ(c.hitTestHandle(-3, -3), 1);
    EXPECT_EQ(c.hitTestHandle(3, 3), 0);
    // The base hit test: the normalised rectangles, or a handle at the probe's centre.
    Caption inverted(r(100, 100, 50, 50));
    EXPECT_TRUE(inverted.hitTestRect(r(60, 60, 61, 61)));
    // This probe lies outside the normalised box, which ends at 100. It hits through the handle at
    // (100, 100), whose square covers 97 to 102; the next probe, at 104, is past both.
    EXPECT_TRUE(inverted.hitTestRect(r(102, 102, 103, 103)));
    EXPECT_FALSE(inverted.hitTestRect(r(104, 104, 105, 105)));
}

TEST(CaptionTextRect, BaseLayoutOfTextAndOfAnEmptyText) {
    FixedLines m;
    Caption c(r(100, 100, 300, 200));
    c.m_textRect = r(1, 2, 3, 4);
    // Empty: one line of " ", centred vertically, inset by 4; m_textRect keeps its value.
    EXPECT_EQ(c.getTextRect(m), r(104, 142, 296, 158));
    EXPECT_EQ(m.lastText, QByteArray(" "));
    EXPECT_EQ(m.lastFormat, DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT);
    EXPECT_EQ(c.m_textRect, r(1, 2, 3, 4));
    // Text: laid out in m_rect shrunk by 4, normalised, centred; stored.
    c.m_text = "one\r\ntwo";
    // Two lines are 32 high: (92 - 32) / 2 = 30, so the text runs from 134 to 166.
    EXPECT_EQ(c.getTextRect(m), r(104, 134, 296, 166));
    EXPECT_EQ(m.lastRect, r(104, 104, 296, 196));
    // Besides the four flags of the empty case this value contains 0x800, DT_NOPREFIX, so an
    // ampersand in a caption's text is measured as a character and not taken as an underline mark.
    EXPECT_EQ(m.lastFormat, 0x2C11u);
    EXPECT_EQ(c.m_textRect, r(104, 134, 296, 166));
    // Odd remainders truncate toward zero, also when the text is higher than the box.
    m.lineHeight = 35;
    c.m_text = "x";
    // The order of the two steps matters for an inverted box. Shrinking first moves the top from
    // 20 to 24 and the bottom from 0 to -4, so the height grows to 28; normalising first would
    // have left only 12.
    c.m_rect = r(0, 20, 50, 0);                    // shrunk and normalised: (4, -4, 46, 24)
    EXPECT_EQ(c.getTextRect(m), r(4, -7, 46, 28)); // (28 - 35) / 2 = -3
}

TEST(OutlineCaptions, TheBandHitsAndTheInsideDoesNot) {
    // With the default line width 2 the band reaches 2 + 5 = 7 pixels to either side of the
    // border. At the left border, x = 100, that makes 93 to 106 hits and 92 and 107 misses, which
    // the rows probe from both sides.
    RectCaption rect(r(100, 100, 500, 400));
    EllipseCaption ellipse(r(100, 100, 500, 400));
    struct Row {
        PointL p;
        bool rectHit, ellipseHit;
    } rows[] = {
        {{300, 250}, false, false}, // the middle
        {{106, 250}, true, true},   // within line width + 5 inside the border
        {{107, 250}, false, false},
        {{93, 250}, true, true}, // within line width + 5 outside
        {{92, 250}, false, false},
        {{105, 105}, true, false}, // near the rectangle's corner, far outside the
                                   // ellipse
        {{300, 395}, true, true},
        {{600, 250}, false, false},
        {{102, 102}, true, true}, // a handle square
    };
    for (const Row& row : rows) {
        RectL probe = r(row.p.x, row.p.y, row.p.x + 1, row.p.y + 1);
        EXPECT_EQ(rect.hitTestRect(probe), row.rectHit) << row.p.x << "," << row.p.y;
        EXPECT_EQ(ellipse.hitTestRect(probe), row.ellipseHit) << row.p.x << "," << row.p.y;
    }
    // A thick line widens the band.
    rect.m_lineWidth = 20;
    // The band is now 20 + 5 = 25 pixels wide on each side, so x = 124 is a hit. With the former
    // width it would have been a miss, as 107 was above.
    EXPECT_TRUE(rect.hitTestRect(r(124, 250, 125, 251)));
}

// A figure counts as small when just one side is short, as 30 x 100 and 100 x 39 show. The two
// kinds then go opposite ways: the squares of kind 0 shrink, so (-3, -3) no longer hits, while
// those of kind 1 grow and cover -5 to 4 around the corner.
TEST(OutlineCaptions, HandleSquaresChangeOnSmallFigures) {
    struct Row {
        int32_t type;
        RectL rect;
        PointL probe;
        int handle;
    } rows[] = {
        {0, r(0, 0, 100, 100), {-3, -3}, 1}, {0, r(0, 0, 30, 100), {-3, -3}, 0},
        {0, r(0, 0, 30, 100), {-1, -1}, 1},  {0, r(0, 0, 100, 39), {-2, 0}, 0},
        {1, r(0, 0, 100, 100), {-5, -5}, 0}, {1, r(0, 0, 30, 100), {-5, -5}, 1},
        {1, r(0, 0, 30, 100), {4, 4}, 1},    {1, r(0, 0, 30, 100), {5, 5}, 0},
    };
    for (const Row& row : rows) {
        auto c = createCaptionOfType(row.type, row.rect);
        EXPECT_EQ(c->hitTestHandle(row.probe.x, row.probe.y), row.handle)
            << row.type << " " << row.rect.right << "x" << row.rect.bottom << " at " << row.probe.x;
    }
}

TEST(OutlineCaptions, ZoomedFigureAndPen) {
    CaptionLayer layer;
    layer.m_movieArea = r(0, 0, 400, 300);
    RectCaption c(r(100, 30, 201, 91));
    c.m_layer = &layer;
    EXPECT_EQ(c.figureRect(nullptr), r(100, 30, 201, 91));
    // The target is 200 x 150 for a movie area of 400 x 300. The left edge becomes 10 + 100 / 2 =
    // 60 and the top 20 + 30 / 2 = 35; the odd width 101 truncates to 50 and the height 61 to 30.
    // With a null target, as above, the rectangle stays unscaled.
    RectL d = r(10, 20, 210, 170); // half size
    EXPECT_EQ(c.figureRect(&d), r(60, 35, 110, 65));
    // The two calls pin the step of the zoomed pen width: 6 still gives 1 and 7 is the first to
    // give 2.
    EXPECT_EQ(zoomedPenWidth(6), 1);
    EXPECT_EQ(zoomedPenWidth(7), 2);
    // An empty movie area still scales: the divisors become 1.
    layer.m_movieArea = RectL{};
    // With divisors of 1 the target's size acts as a plain factor: the left edge is 10 + 200 * 100
    // = 20010 and the top 20 + 150 * 30 = 4520.
    EXPECT_EQ(c.figureRect(&d),
              r(10 + 200 * 100, 20 + 150 * 30, 10 + 200 * 100 + 200 * 101, 20 + 150 * 30 + 150 * 61));
}

TEST(ArrowCaption, HeadsAndLinesOfTheWorkedCases) {
    // The line stops 7 pixels short of the tip, inside the head. The heads differ by direction: on
    // the level line the base lies 12 behind the tip, on the vertical ones 14, each time with 7 to
    // either side. Style 1 has one head at the end, style 2 one at both ends, style 0 only the
    // line, and style 3 neither line nor head.
    struct Row {
        const char* name;
        PointL start, end;
        int32_t style;
        bool hasLine;
        PointL from, to;
        std::vector<std::array<PointL, 3>> heads;
    } rows[] = {
        {"horizontal",
         {100, 100},
         {200, 100},
         1,
         true,
         {100, 100},
         {193, 100},
         {{{{188, 107}, {188, 93}, {200, 100}}}}},
        {"down", {50, 10}, {50, 110}, 1, true, {50, 10}, {50, 103}, {{{{43, 96}, {57, 96}, {50, 110}}}}},
        {"two heads up",
         {50, 110},
         {50, 10},
         2,
         true,
         {50, 17},
         {50, 103},
         {{{{43, 24}, {57, 24}, {50, 10}}}, {{{43, 96}, {57, 96}, {50, 110}}}}},
        {"no head", {0, 0}, {30, 40}, 0, true, {0, 0}, {30, 40}, {}},
        {"style 3", {0, 0}, {30, 40}, 3, false, {}, {}, {}},
    };
    for (const Row& row : rows) {
        ArrowCaption a(r(0, 0, 10, 10));
        a.m_start = row.start;
        a.m_end = row.end;
        a.m_arrowStyle = row.style;
        ArrowGeometry g = a.computeGeometry();
        EXPECT_EQ(g.hasLine, row.hasLine) << row.name;
        if (row.hasLine) {
            EXPECT_EQ(g.lineFrom, row.from) << row.name;
            EXPECT_EQ(g.lineTo, row.to) << row.name;
        }
        ASSERT_EQ(g.heads.size(), row.heads.size()) << row.name;
        for (size_t i = 0; i < g.heads.size(); ++i)
            EXPECT_EQ(g.heads[i].points, row.heads[i]) << row.name << i;
        // m_head keeps the head computed last. For the two-headed arrow that is the one with its
        // tip at (50, 110), the start point. Rows without a head are left out, because no expected
        // value applies to them.
        if (!row.heads.empty()) {
            EXPECT_EQ(a.m_head, row.heads.back()) << row.name;
        }
    }
}

TEST(ArrowCaption, SteepLinesUseTheLongerHead) {
    ArrowCaption a(r(0, 0, 10, 10));
    a.m_start = {0, 0};
    a.m_end = {30, 90}; // m = 3
    ArrowGeometry g = a.computeGeometry();
    EXPECT_FLOAT_EQ(a.m_slope, 3.0f);
    // L = 2w + 14 = 18 along the line: the base centre C is 18 / sqrt(1 + 1/9) = 17.08 rows above
    // the tip, C.y = trunc(72.92) = 72, C.x = trunc(72 / 3) = 24; Delta = (-6, -18).
    ASSERT_EQ(g.heads.size(), 1u);
    // Turning Delta by 30 degrees either way gives about (-14.2, -12.6) and (3.8, -18.6).
    // Truncated toward zero these are the offsets from the tip (30, 90) written here. The
    // truncation is why the two base corners are not quite symmetric about the axis.
    EXPECT_EQ(g.heads[0].points,
              (std::array<PointL, 3>{PointL{30 - 14, 90 - 12}, PointL{30 + 3, 90 - 18}, PointL{30, 90}}));
    // The axis runs from the base centre C = (24, 72) to the tip (30, 90), and its middle is (27,
    // 81).
    EXPECT_EQ(g.lineTo, (PointL{27, 81})); // halfway along the axis
}

TEST(ArrowCaption, ConstructorDefaultsAndHandles) {
    ArrowCaption a(r(10, 20, 110, 220));
    EXPECT_EQ(a.m_start, (PointL{10, 20}));
    EXPECT_EQ(a.m_end, (PointL{110, 220}));
    EXPECT_EQ(a.m_arrowStyle, 1);
    // The constructor's slope and head are fixed starting values, not the geometry of this line,
    // whose slope would be 200 / 100 = 2. The head is the one of a vertical arrow: base 14 above
    // the tip and 7 to either side. computeGeometry replaces them.
    EXPECT_FLOAT_EQ(a.m_slope, 1.0f);
    EXPECT_EQ(a.m_head, (std::array<PointL, 3>{PointL{103, 206}, PointL{117, 206}, PointL{110, 220}}));
    EXPECT_EQ(a.getHandleCount(), 2);
    EXPECT_EQ(a.getHandlePoint(1), (PointL{10, 20}));
    EXPECT_EQ(a.getHandlePoint(2), (PointL{110, 220}));
    EXPECT_EQ(a.getHandlePoint(3), (PointL{0, 0}));
    EXPECT_EQ(a.hitTestHandle(112, 222), 2);
}

TEST(ArrowCaption, StoredHeadPointsBeyondTheScreenAreDroppedByLoadOnly) {
    // This needs a running QGuiApplication with a screen. The limits are taken from the actual
    // screen, so the expected values hold for whatever size the test platform reports.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    w::CaptionEntry e = w::captionEntryOf(2, r(0, 0, 100, 100), 1);
    w::ArrowFields f = std::get<w::ArrowFields>(e.fields);
    f.style = 2;
    // Each coordinate is judged by itself against the screen's width or height, by magnitude.
    // Exactly the width or height is still kept, one more turns into 0, and the partner coordinate
    // stays as it is. INT_MIN is included because it has no positive counterpart in 32 bits.
    f.head = {PointL{screen.width() + 1, 5}, PointL{-screen.width(), -screen.height() - 1},
              PointL{INT_MIN, screen.height()}};
    f.start = {-5000, 7};
    f.end = {900000, 8};
    e.fields = f;
    LoadedSection current(sectionOf({e}));
    auto& a = current.as<ArrowCaption>(0);
    EXPECT_EQ(a.m_head,
              (std::array<PointL, 3>{PointL{0, 5}, PointL{-screen.width(), 0}, PointL{0, screen.height()}}));
    EXPECT_EQ(a.m_arrowStyle, 2);
    EXPECT_EQ(a.m_start, (PointL{-5000, 7})); // line end points are not guarded
    EXPECT_EQ(a.m_end, (PointL{900000, 8}));
    EXPECT_TRUE(a.m_text.isEmpty());
    // loadCompat is Load: guarded; loadShort keeps the points.
    LoadedSection compat(sectionOf({e}, w::CaptionLayout::LoadFromCount));
    EXPECT_EQ(compat.as<ArrowCaption>(0).m_head[0], (PointL{0, 5}));
    LoadedSection oldest(sectionOf({e}, w::CaptionLayout::LoadOldest));
    EXPECT_EQ(oldest.as<ArrowCaption>(0).m_head, f.head);
}

TEST(ArrowCaption, HitTestOfHeadLineAndHandles) {
    ArrowCaption a(r(0, 0, 10, 10));
    a.m_start = {100, 100};
    a.m_end = {200, 100};
    // The end points were assigned directly, so m_head still belongs to the constructor's
    // rectangle. computeGeometry has to run after such a change, here and again for the vertical
    // line below.
    a.computeGeometry();
    auto at = [&](int x, int y) { return a.hitTestRect(r(x, y, x + 1, y + 1)); };
    EXPECT_TRUE(at(195, 103));  // inside the head
    EXPECT_TRUE(at(150, 102));  // on the squares along the line
    EXPECT_FALSE(at(150, 106)); // below them
    EXPECT_FALSE(at(150, 95));
    EXPECT_TRUE(at(98, 98)); // the start handle
    EXPECT_FALSE(at(300, 100));
    // Vertical: the spanned rectangle, widened to 10 pixels.
    a.m_start = {50, 10};
    a.m_end = {50, 110};
    a.computeGeometry();
    // Widening the line at x = 50 gives the columns 45 to 54. The four probes sit on both sides of
    // each limit: 54 and 45 hit, 55 and 44 miss.
    EXPECT_TRUE(at(54, 60));
    EXPECT_FALSE(at(55, 60));
    EXPECT_TRUE(at(45, 60));
    EXPECT_FALSE(at(44, 60));
}

TEST(PointerCaptions, DefaultsFromTheConstructorsRectangle) {
    const RectL box = r(100, 100, 300, 200);
    for (int32_t type : {7, 8, 9}) {
        auto c = createCaptionOfType(type, box);
        // The pointer's members live in a class of their own beside the caption base, so reaching
        // them from a Caption pointer takes a dynamic_cast; null would mean that the kind has no
        // pointer.
        auto* p = dynamic_cast<PointerMembers*>(c.get());
        ASSERT_TRUE(p) << type;
        EXPECT_EQ(p->m_pointerParam, 5);
        // The anchor is the centre of the box and the tip lies 20 to its left. m_tipOffset is the
        // tip relative to the box's top left corner: (180 - 100, 150 - 100) = (80, 50).
        EXPECT_EQ(p->m_pointerAnchor, (PointL{200, 150}));
        EXPECT_EQ(p->m_pointerTip, (PointL{180, 150}));
        EXPECT_EQ(p->m_pointerBase1, (PointL{200, 100}));
        EXPECT_EQ(p->m_pointerBase2, (PointL{200, 200}));
        EXPECT_EQ(p->m_tipOffset, (SizeL{80, 50}));
        // Inside the box: the shape is the box's.
        CaptionShape s = c->getShape();
        EXPECT_TRUE(s.hasPointer);
        EXPECT_EQ(s.pointer, (std::array<PointL, 3>{PointL{180, 150}, PointL{200, 100}, PointL{200, 200}}));
    }
}

TEST(PointerCaptions, ALevelBaseIsNudgedApart) {
    PointerBoxCaption c(r(100, 100, 300, 200));
    c.m_pointerTip = {400, 300};
    c.m_pointerBase1 = {200, 150};
    c.m_pointerBase2 = {250, 150};
    // Two base points at the same height are moved one pixel each, the first up to 149 and the
    // second down to 151. The case below, with 150 and 152, shows that points already at different
    // heights are passed on unchanged.
    EXPECT_EQ(c.getShape().pointer,
              (std::array<PointL, 3>{PointL{400, 300}, PointL{200, 149}, PointL{250, 151}}));
    c.m_pointerBase2 = {250, 152};
    EXPECT_EQ(c.getShape().pointer[1], (PointL{200, 150}));
    // The pointer hits where it leaves the box.
    EXPECT_TRUE(c.hitTestRect(r(330, 238, 331, 239)));
    // At x = 330, right of the box, the pointer's two sides run at about y = 247 and y = 231. The
    // probe at 238 lies between them and hits; this one at 160 lies far above the pointer and
    // misses.
    EXPECT_FALSE(c.hitTestRect(r(330, 160, 331, 161)));
    EXPECT_EQ(c.getHandlePoint(10), (PointL{400, 300}));
}

TEST(PointerCaptions, TheRoundedPointerBoxFieldsPutTheCornerBetweenTipAndBase) {
    w::CaptionEntry e = w::captionEntryOf(8, r(492, 427, 915, 608), 3);
    w::Bytes fields;
    // The eleven values are written in stored order: parameter, anchor, tip, corner size, then the
    // two base points. The corner size 50, 50 stands after the tip, so a loader that expected the
    // base points there would shift everything behind it.
    for (int32_t v : {60, 703, 517, 510, 354, 50, 50, 703, 577, 703, 457})
        w::appendU32(fields, uint32_t(v));
    e.rawFields = fields;
    for (auto layout :
         {w::CaptionLayout::Load, w::CaptionLayout::LoadFromCount, w::CaptionLayout::LoadOldest}) {
        LoadedSection s(sectionOf({e, w::captionEntryOf(0, r(0, 0, 1, 1), 4)}, layout));
        ASSERT_TRUE(s.complete);
        auto& c = s.as<RoundPointerBoxCaption>(0);
        EXPECT_EQ(c.m_pointerParam, 60);
        EXPECT_EQ(c.m_pointerAnchor, (PointL{703, 517}));
        EXPECT_EQ(c.m_pointerTip, (PointL{510, 354}));
        EXPECT_EQ(c.m_cornerSize, (SizeL{50, 50}));
        EXPECT_EQ(c.m_pointerBase1, (PointL{703, 577}));
        EXPECT_EQ(c.m_pointerBase2, (PointL{703, 457}));
        // The offset is not among the eleven stored values. It follows from the tip and the
        // record's rectangle: (510 - 492, 354 - 427) = (18, -73).
        EXPECT_EQ(c.m_tipOffset, (SizeL{18, -73}));
        EXPECT_EQ(s.at(1).m_id, 4);
    }
}

TEST(BoxCaptions, HandleCountsAndTheExtraHandles) {
    const RectL box = r(100, 100, 300, 200);
    // The eight base handles are joined by number 9, for shadow or depth, from kind 3 on. Number
    // 10 is the corner size for kinds 4 and 8, the title's edge for kind 6 and the pointer tip for
    // 7 and 9; kind 8 needs both, so its tip is number 11. The arrow has only its two ends.
    const int counts[] = {8, 8, 2, 9, 10, 9, 10, 10, 11, 10};
    for (int32_t type = 0; type <= 9; ++type)
        EXPECT_EQ(createCaptionOfType(type, box)->getHandleCount(), counts[type]);
    RoundBoxCaption round(r(300, 200, 100, 100)); // normalised for the corner handle
    // The corner handle lies half the corner size in from the bottom right: (300 - 50 / 2, 200 -
    // 50 / 2) = (275, 175). With the corner size (30, 20) used below this gives (285, 190).
    EXPECT_EQ(round.getHandlePoint(10), (PointL{275, 175}));
    RoundPointerBoxCaption roundPointer(box);
    roundPointer.m_cornerSize = {30, 20};
    EXPECT_EQ(roundPointer.getHandlePoint(10), (PointL{285, 190}));
    EXPECT_EQ(roundPointer.getHandlePoint(11), (PointL{180, 150}));
    EllipsePointerBoxCaption ellipsePointer(box);
    EXPECT_EQ(ellipsePointer.getHandlePoint(10), (PointL{180, 150}));
    TitledBoxCaption titled(box);
    titled.m_titleRect = r(300, 131, 100, 100);
    // The title rectangle is stored inverted. The handle is the middle of its lower edge after
    // normalising, hence y = 131 and not the stored bottom, 100.
    EXPECT_EQ(titled.getHandlePoint(10), (PointL{200, 131}));
}

TEST(BoxCaptions, TheShadowOrDepthHandle) {
    // Handle 9 is a corner of the box plus the shadow or depth vector. Corners count clockwise
    // from 0 at the top right. Depth at corner 2, the bottom left, gives (100 + 20, 200 - 20) =
    // (120, 180). With both flags set the shadow decides, and with neither the point is (0, 0).
    struct Row {
        int32_t shadow, depth, shadowCorner, depthCorner;
        PointL h9;
    } rows[] = {
        {0, 0, 1, 0, {0, 0}},     {1, 0, 0, 0, {310, 110}}, {1, 0, 1, 0, {310, 210}},
        {1, 0, 2, 0, {110, 210}}, {1, 0, 3, 0, {110, 110}}, {1, 1, 1, 2, {310, 210}},
        {0, 1, 1, 0, {320, 80}},  {0, 1, 1, 2, {120, 180}},
    };
    for (const Row& row : rows) {
        TextBoxCaption c(r(100, 100, 300, 200));
        c.m_hasShadow = row.shadow;
        c.m_hasDepth = row.depth;
        c.m_shadowHandleCorner = row.shadowCorner;
        c.m_depthCorner = row.depthCorner;
        EXPECT_EQ(c.getHandlePoint(9), row.h9)
            << row.shadow << row.depth << row.shadowCorner << row.depthCorner;
    }
}

TEST(BoxCaptions, HitsOnDepthAndShadowSetTheirFlags) {
    TextBoxCaption c(r(100, 100, 300, 200));
    c.m_hasDepth = 1; // corner 0, vector (20, -20)
    // Without a painter this call still computes and stores m_depthRegion, so the caption is in
    // the state it would have after being drawn.
    c.drawDepth(nullptr);
    auto at = [&](int x, int y) { return c.hitTestRect(r(x, y, x + 1, y + 1)); };
    EXPECT_TRUE(at(305, 90)); // in the moved box
    EXPECT_EQ(c.m_depthHandleHit, 1);
    // With the flag set only handle 9 is tested.
    EXPECT_EQ(c.hitTestHandle(100, 100), 0);
    EXPECT_EQ(c.hitTestHandle(320, 80), 9);
    // This point also lies in the moved copy, which covers (120, 80) to (320, 180). It still
    // clears the flags, so the box itself takes precedence over its depth.
    EXPECT_TRUE(at(150, 150)); // inside: both flags cleared
    EXPECT_EQ(c.m_depthHandleHit, 0);
    EXPECT_EQ(c.hitTestHandle(100, 100), 1);
    EXPECT_FALSE(at(330, 150));
    c.m_hasDepth = 0;
    c.m_hasShadow = 1;
    // The shadow is the box moved by the default (10, 10), so it ends at (310, 210) and holds this
    // point, which the box does not.
    EXPECT_TRUE(at(305, 205));
    EXPECT_EQ(c.m_shadowHandleHit, 1);
    // A miss clears the flag as well. Otherwise hitTestHandle would go on testing handle 9 alone
    // after the click had left the caption.
    EXPECT_FALSE(at(400, 400));
    EXPECT_EQ(c.m_shadowHandleHit, 0);
}

TEST(TitledBoxCaption, BothTextRectangles) {
    FixedLines m;
    TitledBoxCaption c(r(100, 100, 300, 200));
    c.m_titleRect = r(100, 100, 300, 130);
    c.m_bodyRect = r(100, 130, 300, 200);
    c.m_textRect = r(1, 1, 1, 1);
    // Empty title and text: lines centred in the bar and the body, spanning m_rect inset by 4.
    EXPECT_EQ(c.getTextRect(m), r(104, 157, 296, 173));
    EXPECT_EQ(c.m_titleTextRect, r(104, 107, 296, 123));
    EXPECT_EQ(m.lastFormat, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(c.m_textRect, r(1, 1, 1, 1));
    c.m_title = "Title";
    c.m_text = "a\r\nb";
    EXPECT_EQ(c.getTextRect(m), r(104, 149, 296, 181));
    EXPECT_EQ(c.m_textRect, r(104, 149, 296, 181));
    EXPECT_EQ(c.m_titleTextRect, r(104, 107, 296, 123)); // (22 - 16) / 2 = 3 below 104
}

TEST(CurvedBoxes, TextRectangles) {
    // The rounded kinds inset by about 0.1464 of the corner size, which is how far the arc lies
    // from the corner at 45 degrees: 50 gives 7.3 and 60 gives 8.8. The ellipse kinds take the
    // same share of the shorter side. The sums are truncated, so the left edge is 107 and the
    // right, 300 - 7.3, is 292. For the inverted box the smaller side is -200, so the inset is
    // -29.3 and the rectangle grows beyond the box.
    struct Row {
        int32_t type;
        RectL rect;
        SizeL corner;
        RectL rectText, result, normalised;
    } rows[] = {
        {4,
         r(100, 100, 300, 200),
         {50, 50},
         r(107, 107, 292, 192),
         r(107, 141, 292, 157),
         r(100, 100, 300, 200)},
        {8,
         r(100, 100, 300, 200),
         {20, 60},
         r(102, 108, 297, 191),
         r(102, 141, 297, 157),
         r(100, 100, 300, 200)},
        {5, r(100, 100, 300, 200), {}, r(114, 114, 285, 185), r(114, 141, 285, 157), r(100, 100, 300, 200)},
        {9, r(0, 0, 40, 400), {}, r(5, 5, 34, 394), r(5, 191, 34, 207), r(0, 0, 40, 400)},
        // The inset of an ellipse box comes from the rectangle before it is normalised.
        {5, r(300, 200, 100, 100), {}, r(70, 70, 329, 229), r(70, 141, 329, 157), r(100, 100, 300, 200)},
    };
    for (const Row& row : rows) {
        FixedLines m;
        auto c = createCaptionOfType(row.type, row.rect);
        // Only the two rounded kinds have a corner size, so the casts are null for the other rows
        // and their empty corner value is not used.
        if (auto* rb = dynamic_cast<RoundBoxCaption*>(c.get())) rb->m_cornerSize = row.corner;
        if (auto* rp = dynamic_cast<RoundPointerBoxCaption*>(c.get())) rp->m_cornerSize = row.corner;
        c->m_text = "text";
        EXPECT_EQ(c->getTextRect(m), row.result) << row.type;
        EXPECT_EQ(c->m_textRect, row.rectText) << row.type;
        // getTextRect has a side effect: it leaves m_rect normalised. For the inverted row this
        // must happen only after the inset has been taken from the stored order of the edges.
        EXPECT_EQ(c->m_rect, row.normalised) << row.type;
        EXPECT_EQ(m.lastFormat, 0x2C11u);
        EXPECT_EQ(m.lastRect, row.rectText);
    }
    // An empty text: the base's line, measured without DT_EDITCONTROL.
    FixedLines m;
    RoundBoxCaption c(r(100, 100, 300, 200));
    c.m_textRect = r(9, 9, 9, 9);
    // An empty text uses the plain inset of 4, as the base does, and not the one derived from the
    // corner: with the corner's inset the left edge would be 107 instead of 104.
    EXPECT_EQ(c.getTextRect(m), r(104, 142, 296, 158));
    EXPECT_EQ(m.lastFormat, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(c.m_textRect, r(9, 9, 9, 9));
}

TEST(CurvedBoxes, OutlinesAndTheirMovedCopies) {
    using K = CaptionOutline::Kind;
    // Each copy is the box moved by the default (20, -20), then trimmed by kind. Rectangles are
    // only moved. Rounded ones lose a pixel at the left and top, so 120, 80 becomes 121, 81.
    // Ellipses lose one on all four sides, so the box 0, 0, 100, 50 ends as 21, -19, 119, 29. The
    // 40-pixel boxes turn into ellipses because they are narrower than the default corner size of
    // 50.
    struct Row {
        const char* name;
        int32_t type;
        RectL rect;
        CaptionOutline shape, copy;
    } rows[] = {
        {"rounded",
         4,
         r(100, 100, 300, 200),
         {K::RoundRect, r(100, 100, 301, 201), {50, 50}},
         {K::RoundRect, r(121, 81, 320, 180), {50, 50}}},
        {"rounded, 40 wide: an ellipse",
         4,
         r(100, 100, 140, 200),
         {K::Ellipse, r(100, 100, 141, 201), {}},
         {K::Ellipse, r(121, 81, 159, 179), {}}},
        {"ellipse box",
         5,
         r(0, 0, 100, 50),
         {K::Ellipse, r(0, 0, 101, 51), {}},
         {K::Ellipse, r(21, -19, 119, 29), {}}},
        {"ellipse pointer box",
         9,
         r(0, 0, 100, 50),
         {K::Ellipse, r(-1, 0, 101, 50), {}},
         {K::Ellipse, r(21, -19, 119, 29), {}}},
        {"rounded pointer box, ellipse mode",
         8,
         r(0, 0, 40, 30),
         {K::Ellipse, r(-1, -1, 41, 31), {}},
         {K::Ellipse, r(21, -19, 59, 9), {}}},
        {"rounded box, ellipse mode",
         4,
         r(0, 0, 40, 30),
         {K::Ellipse, r(0, 0, 41, 31), {}},
         {K::Ellipse, r(21, -19, 59, 9), {}}},
        {"rounded pointer box",
         8,
         r(100, 100, 300, 200),
         {K::RoundRect, r(100, 100, 301, 201), {50, 50}},
         {K::RoundRect, r(121, 81, 320, 180), {50, 50}}},
        {"text box",
         3,
         r(100, 100, 300, 200),
         {K::Rectangle, r(100, 100, 300, 200), {}},
         {K::Rectangle, r(120, 80, 320, 180), {}}},
        {"pointer box",
         7,
         r(100, 100, 300, 200),
         {K::Rectangle, r(100, 100, 300, 200), {}},
         {K::Rectangle, r(120, 80, 320, 180), {}}},
    };
    for (const Row& row : rows) {
        auto c = createCaptionOfType(row.type, row.rect);
        EXPECT_EQ(c->getShape().outline, row.shape) << row.name;
        EXPECT_EQ(c->getDepthCopy(), row.copy) << row.name;
        EXPECT_EQ(c->getShape().hasPointer, row.type >= 7) << row.name;
    }
}

TEST(DepthShading, TheFaceColoursOfTheRectangularDepth) {
    // The first argument is a distance from the light and the second the distance at which the
    // colour stays as given. Nearer than that it goes toward white, reached at 0, and farther away
    // toward black.
    EXPECT_EQ(shadeColor(0, 10, 0x123456), 0xFFFFFFu);
    EXPECT_EQ(shadeColor(10, 10, 0x123456), 0x123456u);
    EXPECT_EQ(shadeColor(1e9, 10, 0x123456), 0u);
    EXPECT_EQ(shadeColor(5, 0, 0x123456), 0x123456u); // no reference: unchanged
    // Colours are stored with red in the lowest byte, so 0x0000FF is pure red. The first piece is
    // the upright face, right or left, and the second the level one, top or bottom. The top comes
    // out lightest, then left, right and bottom, as if lit from the upper left.
    struct Row {
        ColorRef line;
        int32_t corner;
        ColorRef face1, face2;
    } rows[] = {
        {0x0000FF, 0, 0x00007C, 0x6E6EFF}, // right RGB(124, 0, 0), top RGB(255, 110, 110)
        {0x0000FF, 1, 0x00007C, 0x00005C}, // bottom RGB(92, 0, 0)
        {0x0000FF, 3, 0x2626FF, 0x6E6EFF}, // left RGB(255, 38, 38)
        {0x808080, 0, 0x414141, 0xB7B7B7}, // grey: right 65, top 183
        {0x808080, 2, 0x939393, 0x323232}, // left 147, bottom 50
    };
    for (const Row& row : rows) {
        TextBoxCaption c(r(100, 100, 300, 200));
        c.m_lineColor = row.line;
        c.m_depthCorner = row.corner;
        DepthGeometry g = c.getDepthGeometry();
        ASSERT_EQ(g.pieces.size(), 2u);
        EXPECT_EQ(g.pieces[0].color, row.face1) << std::hex << row.line << " corner " << row.corner;
        EXPECT_EQ(g.pieces[1].color, row.face2) << std::hex << row.line << " corner " << row.corner;
    }
}

TEST(DepthGeometryOf, RectangularFacesAndRegion) {
    TextBoxCaption c(r(100, 100, 300, 200));
    c.m_depthX = 0;
    c.m_depthY = 0; // at corner 0 drawn as (1, -1)
    DepthGeometry g = c.getDepthGeometry();
    ASSERT_TRUE(g.hasRegion);
    // The zero vector would give faces without area, so they are built with one pixel toward the
    // corner instead. This first piece is the right side of the box joined to itself moved by (1,
    // -1).
    EXPECT_EQ(g.pieces[0].points,
              (std::array<PointL, 4>{PointL{300, 200}, PointL{300, 100}, PointL{301, 99}, PointL{301, 199}}));
    EXPECT_EQ(g.region,
              (std::array<PointL, 4>{PointL{300, 200}, PointL{301, 199}, PointL{101, 99}, PointL{100, 100}}));
    EXPECT_EQ(c.m_depthX, 0); // the members are not changed
    // The region is the band joining the box and its moved copy along the diagonal.
    c.m_depthX = 20;
    c.m_depthY = -20;
    c.drawDepth(nullptr);
    // At x = 210 the box's diagonal from (100, 100) to (300, 200) passes y = 155, and its copy,
    // moved by (20, -20), passes y = 125. So 140 lies in the band, and 160 and 120 lie on either
    // side of it.
    EXPECT_TRUE(c.m_depthRegion.contains(QPoint(210, 140)));
    EXPECT_FALSE(c.m_depthRegion.contains(QPoint(210, 160)));
    EXPECT_FALSE(c.m_depthRegion.contains(QPoint(210, 120)));
    // A corner outside 0..3 paints nothing and keeps the region.
    c.m_depthCorner = 4;
    EXPECT_TRUE(c.getDepthGeometry().pieces.empty());
    c.drawDepth(nullptr);
    EXPECT_TRUE(c.m_depthRegion.contains(QPoint(210, 140)));
}

TEST(DepthGeometryOf, EllipticSweeps) {
    EllipseBoxCaption c(r(100, 100, 300, 200));
    c.m_lineColor = 0x0000FF;
    // Corner 0, straight up: the tangent point (a, 0); the whole upper half is swept.
    c.m_depthCorner = 0;
    c.m_depthX = 0;
    c.m_depthY = -20;
    DepthGeometry g = c.getDepthGeometry();
    // The curve is cut into one piece per pixel column. The ellipse is 200 wide, and with a
    // vertical vector the sweep goes from its left end to its right end. Point 0 of a piece starts
    // it on the curve, point 1 is that point moved by the depth vector, and point 3 is where the
    // next piece begins.
    ASSERT_EQ(g.pieces.size(), 200u);
    EXPECT_EQ(g.pieces.front().points[0], (PointL{100, 150}));
    EXPECT_EQ(g.pieces.back().points[3], (PointL{300, 150}));
    for (const DepthPiece& p : g.pieces) {
        EXPECT_LE(p.points[3].y, 150);
        EXPECT_EQ(p.points[1].y - p.points[0].y, -20);
    }
    EXPECT_EQ(g.region, (std::array<PointL, 4>{PointL{300, 150}, PointL{300, 130}, PointL{100, 130},
                                               PointL{100, 150}}));
    // The piece at the top of the curve is nearest the light point (-25, -25): lightest.
    EXPECT_EQ(g.pieces[99].points[3], (PointL{200, 100}));
    // Corner 1 with (-5, 10): clamped to (0, 10).
    c.m_depthCorner = 1;
    // Corner 1 is the bottom right, so its vector may not point left; the -5 is taken as 0. The
    // sweep is then vertical again, and its region starts at the left end of the ellipse.
    c.m_depthX = -5;
    c.m_depthY = 10;
    g = c.getDepthGeometry();
    ASSERT_FALSE(g.pieces.empty());
    for (const DepthPiece& p : g.pieces)
        EXPECT_EQ(p.points[1], offsetPoint(p.points[0], 0, 10));
    EXPECT_EQ(g.region[0], (PointL{100, 150}));
    // A slanted vector: tangent points where the depth direction touches the ellipse.
    c.m_depthCorner = 1;
    c.m_depthX = 10;
    c.m_depthY = 10;
    g = c.getDepthGeometry();
    // t = 1, S = sqrt(100^2 + 50^2) = 111.8: x0 = trunc(-10000 / 111.8) = -89, y0 = trunc(-89 + 111.8) = 22.
    EXPECT_EQ(g.region[0], (PointL{111, 172}));
    // The second tangent point is the first one mirrored through the centre (200, 150): 89 to the
    // right and 22 up.
    EXPECT_EQ(g.region[3], (PointL{289, 128}));
    // The sweep starts at x = -89 on the lower half, runs 189 columns to the right end at 100,
    // then turns back 11 columns on the upper half to the opposite tangent point at 89.
    EXPECT_EQ(g.pieces.size(), size_t(100 + 89) + size_t(100 - 89));
}

TEST(DepthGeometryOf, RoundedRim) {
    RoundBoxCaption c(r(100, 100, 300, 200));
    c.m_lineColor = 0x808080;
    c.m_depthCorner = 0;
    c.m_depthX = 20;
    c.m_depthY = -3; // dy > -5: T1 = (0, -r); the first arc gets no step
    ASSERT_TRUE(c.roundedMode());
    DepthGeometry g = c.getDepthGeometry();
    // Face 1, the middle arc (25 steps), face 2, the last arc (25 steps).
    ASSERT_EQ(g.pieces.size(), 52u);
    EXPECT_EQ(g.pieces[0].points,
              (std::array<PointL, 4>{PointL{125, 100}, PointL{145, 97}, PointL{295, 97}, PointL{275, 100}}));
    EXPECT_EQ(g.pieces[26].points[0], (PointL{300, 125}));
    EXPECT_EQ(g.pieces[26].points[3], (PointL{300, 175}));
    // The arcs are stepped from left to right. The last one therefore begins below, at x = 275,
    // and ends at the right edge, where the straight face also ended.
    EXPECT_EQ(g.pieces.back().points[3], (PointL{300, 175}));
    // The rim runs from the top of the top-left arc to the bottom of the bottom-right arc.
    EXPECT_EQ(g.region,
              (std::array<PointL, 4>{PointL{125, 100}, PointL{145, 97}, PointL{295, 197}, PointL{275, 200}}));
    // The colours come from the distance to the light point (-12, -21) of radius 25.
    const PointL p = g.pieces[1].points[3]; // first step of the middle arc: x' = 1
    // The arc's centre is (275, 125), so its first step has x' = 1 and y' = p.y - 125. Subtracting
    // the light point (-12, -21) turns these into 1 + 12 and y' + 21.
    const double d = std::sqrt(double((1 + 12) * (1 + 12)) + double((p.y - 125 + 21) * (p.y - 125 + 21)));
    EXPECT_EQ(g.pieces[1].color, shadeColor(d, 25, 0x808080));
    // In ellipse mode the elliptic depth is used.
    c.m_rect = r(100, 100, 140, 200);
    // The box is 40 wide, less than the corner size of 50, so no straight top edge is left between
    // the arcs and the caption is treated as an ellipse.
    EXPECT_FALSE(c.roundedMode());
    EXPECT_EQ(c.getDepthGeometry().pieces.size(), ellipticDepth(c).pieces.size());
}

TEST(DepthGeometryOf, DegenerateCurvesPaintNothing) {
    struct Row {
        const char* name;
        int32_t type;
        RectL rect;
        SizeL corner;
        int32_t depthCorner, dx, dy;
    } rows[] = {
        {"corner 1 x 1", 4, r(0, 0, 100, 100), {1, 1}, 0, 20, -20},
        {"corner 0 x 0", 4, r(0, 0, 100, 100), {0, 0}, 1, 20, 20},
        {"negative corner", 8, r(0, 0, 100, 100), {-50, -50}, 1, 20, 20},
        {"flat ellipse, level vector", 5, r(0, 0, 100, 1), {}, 0, 20, 0},
        {"ellipse of height 0", 9, r(0, 0, 100, 100), {}, 0, 20, 0},
        {"ellipse 1 wide", 5, r(0, 0, 1, 100), {}, 1, 20, 20},
        {"inverted ellipse", 5, r(100, 100, 0, 0), {}, 1, 20, 20},
        {"corner number 5", 5, r(0, 0, 100, 100), {}, 5, 20, 20},
        {"corner number -1", 4, r(0, 0, 100, 100), {50, 50}, -1, 20, 20},
        {"enormous ellipse", 5, r(INT_MIN, INT_MIN, INT_MAX, INT_MAX), {}, 1, 20, 20},
        {"enormous corner", 4, r(INT_MIN, INT_MIN, INT_MAX, INT_MAX), {INT_MAX, INT_MAX}, 1, 20, 20},
    };
    for (const Row& row : rows) {
        auto c = createCaptionOfType(row.type, row.rect);
        // The height is set to 0 only after construction, so the caption is created from an
        // ordinary box and just the depth sees the flat one. The std::string makes this a
        // comparison of the characters; two plain char pointers would be compared by address.
        if (row.name == std::string("ellipse of height 0")) c->m_rect = r(0, 0, 100, 0);
        if (auto* rb = dynamic_cast<RoundBoxCaption*>(c.get())) rb->m_cornerSize = row.corner;
        if (auto* rp = dynamic_cast<RoundPointerBoxCaption*>(c.get())) rp->m_cornerSize = row.corner;
        c->m_depthCorner = row.depthCorner;
        c->m_depthX = row.dx;
        c->m_depthY = row.dy;
        // A small region is planted first. It tells a region that was kept from one that was
        // emptied, which an initially empty region could not show.
        c->m_depthRegion = QRegion(1, 2, 3, 4);
        DepthGeometry g = c->getDepthGeometry();
        EXPECT_TRUE(g.pieces.empty()) << row.name;
        EXPECT_FALSE(g.hasRegion) << row.name;
        c->drawDepth(nullptr);
        EXPECT_EQ(c->m_depthRegion, QRegion(1, 2, 3, 4)) << row.name;
    }
}

TEST(HostileGeometry, ExtremeValuesStayBoundedAndDefined) {
    // Rectangles, line widths, depth and shadow vectors at the ends of the 32-bit range: every
    // operation returns (the sanitizer build checks that nothing overflows), the depth region stays
    // inside the coordinate window, and a hit test names a handle the caption has or none.
    const RectL rects[] = {r(INT_MIN, INT_MIN, INT_MAX, INT_MAX), r(INT_MAX, INT_MAX, INT_MIN, INT_MIN),
                           r(INT_MAX - 1, 0, INT_MAX, 1), r(-5, -5, -5, -5)};
    const int32_t values[] = {INT_MIN, -1, 0, INT_MAX};
    FixedLines m;
    // The tallest possible line makes the centring work at the limit too: the spare height turns
    // strongly negative before it is halved and added to the top.
    m.lineHeight = INT_MAX;
    for (const RectL& rect : rects)
        for (int32_t v : values)
            for (int32_t type = 0; type <= 9; ++type) {
                // INT_MIN has no positive counterpart, and negating it would itself overflow in
                // the test, so INT_MAX stands in for it.
                const int32_t opposite = v == INT_MIN ? INT_MAX : -v;
                auto c = createCaptionOfType(type, rect);
                c->m_lineWidth = v;
                c->m_depthX = v;
                c->m_depthY = opposite;
                c->m_shadowX = v;
                c->m_shadowY = v;
                c->m_hasDepth = 1;
                // The low bits of v vary the setup without further loops. INT_MIN and 0 give no
                // shadow, depth corner 0 and an empty text; -1 and INT_MAX give a shadow, corner 3
                // and a text.
                c->m_hasShadow = v & 1;
                c->m_depthCorner = (v & 3);
                c->m_text = v & 1 ? "x" : "";
                if (auto* a = dynamic_cast<ArrowCaption*>(c.get())) {
                    a->m_start = {v, opposite};
                    a->m_end = {rect.right, rect.top};
                    a->m_arrowStyle = 2;
                    a->computeGeometry();
                }
                if (auto* rb = dynamic_cast<RoundBoxCaption*>(c.get())) rb->m_cornerSize = {v, v};
                c->getTextRect(m);
                c->drawDepth(nullptr);
                const QRect window(-int(kCoordinateLimit), -int(kCoordinateLimit), 2 * int(kCoordinateLimit),
                                   2 * int(kCoordinateLimit));
                // The emptiness test comes first because an empty region has a null bounding
                // rectangle, and QRect::contains answers false for that.
                EXPECT_TRUE(c->m_depthRegion.isEmpty() || window.contains(c->m_depthRegion.boundingRect()))
                    << "type " << type << " value " << v;
                c->getShape();
                c->getDepthCopy();
                // The highest handle count of these kinds is 11, so the numbers 0 and 12 also ask
                // for handles that no kind here has.
                for (int n = 0; n <= 12; ++n)
                    c->getHandleRect(n);
                c->hitTestRect(r(0, 0, 1, 1));
                // The probe spans the full 32-bit range. Its width, 4294967295, does not fit an
                // int32_t, so finding its centre has to avoid a plain 32-bit difference or sum.
                c->hitTestRect(r(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
                for (const PointL& p :
                     {PointL{INT_MIN, INT_MAX}, PointL{rect.left, rect.top}, PointL{0, 0}}) {
                    const int handle = c->hitTestHandle(p.x, p.y);
                    EXPECT_GE(handle, 0) << "type " << type << " value " << v;
                    EXPECT_LE(handle, c->getHandleCount()) << "type " << type << " value " << v;
                }
            }
}

TEST(StoredImages, AdoptionFreeCacheAndDrawById) {
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    Caption c(r(0, 0, 6, 4));
    c.m_storedImage = w::packedBitmap(picture, 24);
    c.m_storedMask = w::packedBitmap(picture, 1);
    // With no painter the call still turns the stored bitmaps into m_image and m_mask and clears
    // the dirty flag, which is what is tested here.
    c.draw(nullptr, nullptr, false, false);
    ASSERT_TRUE(c.m_image && c.m_mask);
    // The mask removes the alpha byte. QImage keeps red in the high byte, so 10, 200, 30 reads
    // 0x0AC81E, the reverse of the order used for the captions' own colours.
    EXPECT_EQ(c.m_image->pixel(2, 2) & 0xFFFFFF, 0x0AC81Eu);
    EXPECT_EQ(c.m_dirty, 0);
    c.freeCache();
    EXPECT_FALSE(c.m_image);
    EXPECT_FALSE(c.m_mask);
    EXPECT_EQ(c.m_dirty, 1);
    // freeCache drops only the decoded images. The stored bitmaps stay, so the next draw can
    // rebuild the picture.
    EXPECT_TRUE(c.hasStoredImages());
    c.draw(nullptr, nullptr, false, false);
    EXPECT_TRUE(c.m_image);
    EXPECT_EQ(c.m_dirty, 0);
    // Without stored images a caption stays dirty after its Draw; drawById marks it drawn.
    CaptionLayer layer;
    layer.m_captions.push_back(std::make_unique<TextBoxCaption>(r(0, 0, 5, 5)));
    layer.m_captions.back()->m_id = 9;
    layer.m_captions.back()->draw(nullptr, nullptr, false, false);
    EXPECT_EQ(layer.m_captions.back()->m_dirty, 1);
    layer.drawById(nullptr, 9, nullptr, false, false);
    EXPECT_EQ(layer.m_captions.back()->m_dirty, 0);
    layer.drawById(nullptr, 10, nullptr, false, false); // no such caption: nothing
}

TEST(CaptionSave, EveryKindWritesWhatItsLoadReads) {
    // The writer's entries, loaded, saved and loaded again give the same captions.
    std::vector<w::CaptionEntry> entries;
    for (int32_t type = 0; type <= 9; ++type) {
        w::CaptionEntry e =
            w::captionEntryOf(type, r(10 * type, 20, 10 * type + 150, 120), type + 1, type, 3);
        e.common.shadow = 1;
        if (type >= 3) e.text = QString::fromUtf8("글자 %1").arg(type);
        if (auto* t = std::get_if<w::TitledFields>(&e.fields)) {
            t->titleString = "Title";
            t->titleColor = 0x00FF00;
        }
        entries.push_back(e);
    }
    LoadedSection first(sectionOf(entries));
    ASSERT_TRUE(first.complete);
    std::vector<uint8_t> saved;
    first.layer.save(saved);
    OpenBytes again(saved);
    CaptionLayer second;
    ASSERT_TRUE(second.load(again.file));
    // The load must stop exactly at the end of what save wrote, so bytes written but not read
    // would show even if all captions looked right.
    EXPECT_EQ(again.file.pos(), int64_t(saved.size()));
    ASSERT_EQ(second.m_captions.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        Caption& a = first.at(i);
        Caption& b = *second.m_captions[i];
        // recordBytes covers the common record, including the shadow set above. The text is not
        // part of it and is compared on its own.
        EXPECT_EQ(a.recordBytes(), b.recordBytes()) << i;
        EXPECT_EQ(a.m_text, b.m_text) << i;
    }
    // The entries were added in order of kind, so index 6 is the titled box; the cast to a
    // reference throws if it is anything else. Its title and title colour lie outside the common
    // record and are checked separately.
    auto& t = dynamic_cast<TitledBoxCaption&>(*second.m_captions[6]);
    EXPECT_EQ(t.m_title, QByteArray("Title"));
    EXPECT_EQ(t.m_titleTextColor, 0x00FF00u);
}
