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
    CCaption& c = s.at(0);
    EXPECT_EQ(c.m_nType, 3);
    EXPECT_EQ(c.m_nDepthCorner, 2);
    EXPECT_EQ(c.m_rect, r(11, 12, 213, 114));
    EXPECT_EQ(c.m_rectText, r(21, 22, 23, 24));
    EXPECT_EQ(c.m_rectBounds, r(1, 2, 233, 134));
    EXPECT_EQ(c.m_nDepthX, -7);
    EXPECT_EQ(c.m_nDepthY, 9);
    EXPECT_EQ(c.m_bDepth, 1);
    EXPECT_EQ(c.m_nLineWidth, 5);
    EXPECT_EQ(c.m_crFill, 0x112233u);
    EXPECT_EQ(c.m_crLine, 0x445566u);
    EXPECT_EQ(c.m_crText, 0x778899u);
    EXPECT_EQ(c.m_logFont.lfHeight, -15);
    EXPECT_EQ(c.m_logFont.lfWeight, 700);
    EXPECT_EQ(c.m_logFont.lfItalic, 1);
    EXPECT_EQ(c.m_logFont.lfCharSet, 129);
    EXPECT_EQ(c.m_logFont.faceName(), QString::fromUtf8("돋움"));
    EXPECT_EQ(c.m_nStartFrame, 31);
    EXPECT_EQ(c.m_nFrameCount, 32);
    EXPECT_EQ(c.m_nId, 33);
    EXPECT_EQ(c.m_nShadowHandleCorner, 3);
    EXPECT_EQ(c.m_nShadowX, -4);
    EXPECT_EQ(c.m_nShadowY, 6);
    EXPECT_EQ(c.m_bShadow, 1);
    EXPECT_EQ(c.m_crShadow, 0x010203u);
    // The text keeps its stored bytes; it is decoded only where it is shown.
    EXPECT_EQ(c.m_strText, toCp949(QString::fromUtf8("첫 줄\r\n둘째 줄")));
    EXPECT_EQ(c.TextForDisplay(), QString::fromUtf8("첫 줄\r\n둘째 줄"));
    EXPECT_EQ(c.m_bDirty, 1);
    EXPECT_FALSE(c.m_pImageBitmap);
    EXPECT_EQ(c.m_pLayer, &s.layer);
    // The record the caption writes is the one it read, except the reserved word.
    auto again = c.RecordBytes();
    w::Bytes stored = w::captionRecord(e.common);
    for (size_t i = 0; i < CCaption::kRecordSize; ++i)
        if (i < 68 || i >= 72) {
            EXPECT_EQ(again[i], stored[i]) << "offset " << i;
        }
}

TEST(CaptionRecord, TheReservedWordHasNoEffect) {
    w::CaptionEntry a = w::captionEntryOf(3, r(0, 0, 50, 50), 7), b = a;
    a.common.reserved68 = 0;
    b.common.reserved68 = 0xFFFFFFFF;
    LoadedSection sa(sectionOf({a})), sb(sectionOf({b}));
    EXPECT_EQ(sa.at(0).RecordBytes(), sb.at(0).RecordBytes());
}

TEST(CaptionRecord, TheShortRecordTakesTheShadowDefaults) {
    // In the oldest layout the 20 bytes after offset 160 are the text count and the text.
    w::CaptionEntry e;
    e.common = distinctCommon(0);
    e.text = "abcdefghijklmnop";
    w::CaptionSection s =
        sectionOf({e, w::captionEntryOf(1, r(5, 5, 9, 9), 44)}, w::CaptionLayout::LoadOldest);
    LoadedSection l(s);
    ASSERT_TRUE(l.complete);
    ASSERT_EQ(l.layer.m_listCaptions.size(), 2u);
    CCaption& c = l.at(0);
    EXPECT_EQ(c.m_nId, 33);
    EXPECT_EQ(c.m_strText, QByteArray("abcdefghijklmnop"));
    EXPECT_EQ(c.m_nShadowHandleCorner, 1);
    EXPECT_EQ(c.m_nShadowX, 10);
    EXPECT_EQ(c.m_nShadowY, 10);
    EXPECT_EQ(c.m_bShadow, 0);
    EXPECT_EQ(c.m_crShadow, 0x464646u);
    EXPECT_EQ(l.at(1).m_nId, 44);
    EXPECT_EQ(l.bytes.file.pos(), l.sectionSize);
}

TEST(CaptionRecord, TextCountsOfZeroOrLessReadNothingMore) {
    for (int32_t count : {0, -1, INT_MIN}) {
        w::CaptionEntry e = w::captionEntryOf(0, r(0, 0, 10, 10), 1);
        e.text = "ignored";
        e.textBytes = w::Bytes{};
        e.textCount = count;
        LoadedSection s(sectionOf({e, w::captionEntryOf(1, r(0, 0, 10, 10), 2)}));
        ASSERT_TRUE(s.complete) << count;
        ASSERT_EQ(s.layer.m_listCaptions.size(), 2u);
        EXPECT_TRUE(s.at(0).m_strText.isEmpty());
        EXPECT_EQ(s.at(1).m_nId, 2);
    }
}

TEST(CaptionModel, Defaults) {
    for (int32_t type = 0; type <= 12; ++type) {
        auto c = createCaptionOfType(type, r(0, 0, 10, 10));
        ASSERT_TRUE(c) << type;
        EXPECT_EQ(c->m_nLineWidth, type <= 2 || type == 12 ? 2 : 1) << type;
    }
    for (int32_t type : {-1, 13})
        EXPECT_FALSE(createCaptionOfType(type, r(0, 0, 1, 1))) << type;
    auto c = std::make_unique<CCaption>();
    EXPECT_EQ(c->m_nFrameCount, 1);
    EXPECT_EQ(c->m_nDepthX, 20);
    EXPECT_EQ(c->m_nDepthY, -20);
    EXPECT_EQ(c->m_nShadowHandleCorner, 1);
    EXPECT_EQ(c->m_nShadowX, 10);
    EXPECT_EQ(c->m_crShadow, 0x464646u);
    EXPECT_EQ(c->m_bDirty, 1);
    EXPECT_TRUE(c->m_rectText == RectL{});
}

TEST(CaptionModel, DueOnFrames) {
    CCaption c(r(0, 0, 1, 1));
    c.m_nStartFrame = 4;
    c.m_nFrameCount = 1;
    EXPECT_FALSE(c.IsDueOn(3));
    EXPECT_TRUE(c.IsDueOn(4));
    EXPECT_FALSE(c.IsDueOn(5));
    c.m_nStartFrame = INT_MAX;
    c.m_nFrameCount = INT_MAX;
    EXPECT_TRUE(c.IsDueOn(int64_t(INT_MAX) + 5));
}

TEST(CaptionHandles, BasePointsSquaresAndHits) {
    CCaption c(r(0, 0, 11, 10));
    struct Row {
        int n;
        PointL p;
    } rows[] = {{1, {0, 0}},  {2, {5, 0}},  {3, {11, 0}}, {4, {11, 5}}, {5, {11, 10}},
                {6, {5, 10}}, {7, {0, 10}}, {8, {0, 5}},  {0, {0, 0}},  {9, {0, 0}}};
    for (const Row& row : rows)
        EXPECT_EQ(c.GetHandlePoint(row.n), row.p) << row.n;
    EXPECT_EQ(c.GetHandleCount(), 8);
    EXPECT_EQ(c.GetHandleRect(6), r(2, 7, 8, 13));
    // Left and top inclusive, right and bottom exclusive; the first handle found wins.
    EXPECT_EQ(c.HitTestHandle(2, 7), 6);
    EXPECT_EQ(c.HitTestHandle(7, 12), 6);
    EXPECT_EQ(c.HitTestHandle(8, 12), 5); // beyond 6's square, inside 5's
    EXPECT_EQ(c.HitTestHandle(2, 13), 0);
    EXPECT_EQ(c.HitTestHandle(-3, -3), 1);
    EXPECT_EQ(c.HitTestHandle(3, 3), 0);
    // The base hit test: the normalised rectangles, or a handle at the probe's centre.
    CCaption inverted(r(100, 100, 50, 50));
    EXPECT_TRUE(inverted.HitTestRect(r(60, 60, 61, 61)));
    EXPECT_TRUE(inverted.HitTestRect(r(102, 102, 103, 103)));
    EXPECT_FALSE(inverted.HitTestRect(r(104, 104, 105, 105)));
}

TEST(CaptionTextRect, BaseLayoutOfTextAndOfAnEmptyText) {
    FixedLines m;
    CCaption c(r(100, 100, 300, 200));
    c.m_rectText = r(1, 2, 3, 4);
    // Empty: one line of " ", centred vertically, inset by 4; m_rectText keeps its value.
    EXPECT_EQ(c.GetTextRect(m), r(104, 142, 296, 158));
    EXPECT_EQ(m.lastText, QByteArray(" "));
    EXPECT_EQ(m.lastFormat, DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT);
    EXPECT_EQ(c.m_rectText, r(1, 2, 3, 4));
    // Text: laid out in m_rect shrunk by 4, normalised, centred; stored.
    c.m_strText = "one\r\ntwo";
    EXPECT_EQ(c.GetTextRect(m), r(104, 134, 296, 166));
    EXPECT_EQ(m.lastRect, r(104, 104, 296, 196));
    EXPECT_EQ(m.lastFormat, 0x2C11u);
    EXPECT_EQ(c.m_rectText, r(104, 134, 296, 166));
    // Odd remainders truncate toward zero, also when the text is higher than the box.
    m.lineHeight = 35;
    c.m_strText = "x";
    c.m_rect = r(0, 20, 50, 0);                    // shrunk and normalised: (4, -4, 46, 24)
    EXPECT_EQ(c.GetTextRect(m), r(4, -7, 46, 28)); // (28 - 35) / 2 = -3
}

TEST(OutlineCaptions, TheBandHitsAndTheInsideDoesNot) {
    CRectCaption rect(r(100, 100, 500, 400));
    CEllipseCaption ellipse(r(100, 100, 500, 400));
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
        EXPECT_EQ(rect.HitTestRect(probe), row.rectHit) << row.p.x << "," << row.p.y;
        EXPECT_EQ(ellipse.HitTestRect(probe), row.ellipseHit) << row.p.x << "," << row.p.y;
    }
    // A thick line widens the band.
    rect.m_nLineWidth = 20;
    EXPECT_TRUE(rect.HitTestRect(r(124, 250, 125, 251)));
}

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
        EXPECT_EQ(c->HitTestHandle(row.probe.x, row.probe.y), row.handle)
            << row.type << " " << row.rect.right << "x" << row.rect.bottom << " at " << row.probe.x;
    }
}

TEST(OutlineCaptions, ZoomedFigureAndPen) {
    CaptionLayer layer;
    layer.m_rectMovie = r(0, 0, 400, 300);
    CRectCaption c(r(100, 30, 201, 91));
    c.m_pLayer = &layer;
    EXPECT_EQ(c.FigureRect(nullptr), r(100, 30, 201, 91));
    RectL d = r(10, 20, 210, 170); // half size
    EXPECT_EQ(c.FigureRect(&d), r(60, 35, 110, 65));
    EXPECT_EQ(zoomedPenWidth(6), 1);
    EXPECT_EQ(zoomedPenWidth(7), 2);
    // An empty movie area still scales: the divisors become 1.
    layer.m_rectMovie = RectL{};
    EXPECT_EQ(c.FigureRect(&d),
              r(10 + 200 * 100, 20 + 150 * 30, 10 + 200 * 100 + 200 * 101, 20 + 150 * 30 + 150 * 61));
}

TEST(ArrowCaption, HeadsAndLinesOfTheWorkedCases) {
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
        CArrowCaption a(r(0, 0, 10, 10));
        a.m_ptStart = row.start;
        a.m_ptEnd = row.end;
        a.m_nArrowStyle = row.style;
        ArrowGeometry g = a.ComputeGeometry();
        EXPECT_EQ(g.hasLine, row.hasLine) << row.name;
        if (row.hasLine) {
            EXPECT_EQ(g.lineFrom, row.from) << row.name;
            EXPECT_EQ(g.lineTo, row.to) << row.name;
        }
        ASSERT_EQ(g.heads.size(), row.heads.size()) << row.name;
        for (size_t i = 0; i < g.heads.size(); ++i)
            EXPECT_EQ(g.heads[i].points, row.heads[i]) << row.name << i;
        if (!row.heads.empty()) {
            EXPECT_EQ(a.m_aptHead, row.heads.back()) << row.name;
        }
    }
}

TEST(ArrowCaption, SteepLinesUseTheLongerHead) {
    CArrowCaption a(r(0, 0, 10, 10));
    a.m_ptStart = {0, 0};
    a.m_ptEnd = {30, 90}; // m = 3
    ArrowGeometry g = a.ComputeGeometry();
    EXPECT_FLOAT_EQ(a.m_fSlope, 3.0f);
    // L = 2w + 14 = 18 along the line: the base centre C is 18 / sqrt(1 + 1/9) = 17.08 rows above
    // the tip, C.y = trunc(72.92) = 72, C.x = trunc(72 / 3) = 24; Delta = (-6, -18).
    ASSERT_EQ(g.heads.size(), 1u);
    EXPECT_EQ(g.heads[0].points,
              (std::array<PointL, 3>{PointL{30 - 14, 90 - 12}, PointL{30 + 3, 90 - 18}, PointL{30, 90}}));
    EXPECT_EQ(g.lineTo, (PointL{27, 81})); // halfway along the axis
}

TEST(ArrowCaption, ConstructorDefaultsAndHandles) {
    CArrowCaption a(r(10, 20, 110, 220));
    EXPECT_EQ(a.m_ptStart, (PointL{10, 20}));
    EXPECT_EQ(a.m_ptEnd, (PointL{110, 220}));
    EXPECT_EQ(a.m_nArrowStyle, 1);
    EXPECT_FLOAT_EQ(a.m_fSlope, 1.0f);
    EXPECT_EQ(a.m_aptHead, (std::array<PointL, 3>{PointL{103, 206}, PointL{117, 206}, PointL{110, 220}}));
    EXPECT_EQ(a.GetHandleCount(), 2);
    EXPECT_EQ(a.GetHandlePoint(1), (PointL{10, 20}));
    EXPECT_EQ(a.GetHandlePoint(2), (PointL{110, 220}));
    EXPECT_EQ(a.GetHandlePoint(3), (PointL{0, 0}));
    EXPECT_EQ(a.HitTestHandle(112, 222), 2);
}

TEST(ArrowCaption, StoredHeadPointsBeyondTheScreenAreDroppedByLoadOnly) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    w::CaptionEntry e = w::captionEntryOf(2, r(0, 0, 100, 100), 1);
    w::ArrowFields f = std::get<w::ArrowFields>(e.fields);
    f.style = 2;
    f.head = {PointL{screen.width() + 1, 5}, PointL{-screen.width(), -screen.height() - 1},
              PointL{INT_MIN, screen.height()}};
    f.start = {-5000, 7};
    f.end = {900000, 8};
    e.fields = f;
    LoadedSection current(sectionOf({e}));
    auto& a = current.as<CArrowCaption>(0);
    EXPECT_EQ(a.m_aptHead,
              (std::array<PointL, 3>{PointL{0, 5}, PointL{-screen.width(), 0}, PointL{0, screen.height()}}));
    EXPECT_EQ(a.m_nArrowStyle, 2);
    EXPECT_EQ(a.m_ptStart, (PointL{-5000, 7})); // line end points are not guarded
    EXPECT_EQ(a.m_ptEnd, (PointL{900000, 8}));
    EXPECT_TRUE(a.m_strText.isEmpty());
    // LoadCompat is Load: guarded; LoadShort keeps the points.
    LoadedSection compat(sectionOf({e}, w::CaptionLayout::LoadFromCount));
    EXPECT_EQ(compat.as<CArrowCaption>(0).m_aptHead[0], (PointL{0, 5}));
    LoadedSection oldest(sectionOf({e}, w::CaptionLayout::LoadOldest));
    EXPECT_EQ(oldest.as<CArrowCaption>(0).m_aptHead, f.head);
}

TEST(ArrowCaption, HitTestOfHeadLineAndHandles) {
    CArrowCaption a(r(0, 0, 10, 10));
    a.m_ptStart = {100, 100};
    a.m_ptEnd = {200, 100};
    a.ComputeGeometry();
    auto at = [&](int x, int y) { return a.HitTestRect(r(x, y, x + 1, y + 1)); };
    EXPECT_TRUE(at(195, 103));  // inside the head
    EXPECT_TRUE(at(150, 102));  // on the squares along the line
    EXPECT_FALSE(at(150, 106)); // below them
    EXPECT_FALSE(at(150, 95));
    EXPECT_TRUE(at(98, 98)); // the start handle
    EXPECT_FALSE(at(300, 100));
    // Vertical: the spanned rectangle, widened to 10 pixels.
    a.m_ptStart = {50, 10};
    a.m_ptEnd = {50, 110};
    a.ComputeGeometry();
    EXPECT_TRUE(at(54, 60));
    EXPECT_FALSE(at(55, 60));
    EXPECT_TRUE(at(45, 60));
    EXPECT_FALSE(at(44, 60));
}

TEST(PointerCaptions, DefaultsFromTheConstructorsRectangle) {
    const RectL box = r(100, 100, 300, 200);
    for (int32_t type : {7, 8, 9}) {
        auto c = createCaptionOfType(type, box);
        auto* p = dynamic_cast<PointerMembers*>(c.get());
        ASSERT_TRUE(p) << type;
        EXPECT_EQ(p->m_nPointerParam, 5);
        EXPECT_EQ(p->m_ptPointerAnchor, (PointL{200, 150}));
        EXPECT_EQ(p->m_ptPointerTip, (PointL{180, 150}));
        EXPECT_EQ(p->m_ptPointerBase1, (PointL{200, 100}));
        EXPECT_EQ(p->m_ptPointerBase2, (PointL{200, 200}));
        EXPECT_EQ(p->m_sizeTipOffset, (SizeL{80, 50}));
        // Inside the box: the shape is the box's.
        CaptionShape s = c->GetShape();
        EXPECT_TRUE(s.hasPointer);
        EXPECT_EQ(s.pointer, (std::array<PointL, 3>{PointL{180, 150}, PointL{200, 100}, PointL{200, 200}}));
    }
}

TEST(PointerCaptions, ALevelBaseIsNudgedApart) {
    CPointerBoxCaption c(r(100, 100, 300, 200));
    c.m_ptPointerTip = {400, 300};
    c.m_ptPointerBase1 = {200, 150};
    c.m_ptPointerBase2 = {250, 150};
    EXPECT_EQ(c.GetShape().pointer,
              (std::array<PointL, 3>{PointL{400, 300}, PointL{200, 149}, PointL{250, 151}}));
    c.m_ptPointerBase2 = {250, 152};
    EXPECT_EQ(c.GetShape().pointer[1], (PointL{200, 150}));
    // The pointer hits where it leaves the box.
    EXPECT_TRUE(c.HitTestRect(r(330, 238, 331, 239)));
    EXPECT_FALSE(c.HitTestRect(r(330, 160, 331, 161)));
    EXPECT_EQ(c.GetHandlePoint(10), (PointL{400, 300}));
}

TEST(PointerCaptions, TheRoundedPointerBoxFieldsPutTheCornerBetweenTipAndBase) {
    w::CaptionEntry e = w::captionEntryOf(8, r(492, 427, 915, 608), 3);
    w::Bytes fields;
    for (int32_t v : {60, 703, 517, 510, 354, 50, 50, 703, 577, 703, 457})
        w::appendU32(fields, uint32_t(v));
    e.rawFields = fields;
    for (auto layout :
         {w::CaptionLayout::Load, w::CaptionLayout::LoadFromCount, w::CaptionLayout::LoadOldest}) {
        LoadedSection s(sectionOf({e, w::captionEntryOf(0, r(0, 0, 1, 1), 4)}, layout));
        ASSERT_TRUE(s.complete);
        auto& c = s.as<CRoundPointerBoxCaption>(0);
        EXPECT_EQ(c.m_nPointerParam, 60);
        EXPECT_EQ(c.m_ptPointerAnchor, (PointL{703, 517}));
        EXPECT_EQ(c.m_ptPointerTip, (PointL{510, 354}));
        EXPECT_EQ(c.m_sizeCorner, (SizeL{50, 50}));
        EXPECT_EQ(c.m_ptPointerBase1, (PointL{703, 577}));
        EXPECT_EQ(c.m_ptPointerBase2, (PointL{703, 457}));
        EXPECT_EQ(c.m_sizeTipOffset, (SizeL{18, -73}));
        EXPECT_EQ(s.at(1).m_nId, 4);
    }
}

TEST(BoxCaptions, HandleCountsAndTheExtraHandles) {
    const RectL box = r(100, 100, 300, 200);
    const int counts[] = {8, 8, 2, 9, 10, 9, 10, 10, 11, 10};
    for (int32_t type = 0; type <= 9; ++type)
        EXPECT_EQ(createCaptionOfType(type, box)->GetHandleCount(), counts[type]);
    CRoundBoxCaption round(r(300, 200, 100, 100)); // normalised for the corner handle
    EXPECT_EQ(round.GetHandlePoint(10), (PointL{275, 175}));
    CRoundPointerBoxCaption roundPointer(box);
    roundPointer.m_sizeCorner = {30, 20};
    EXPECT_EQ(roundPointer.GetHandlePoint(10), (PointL{285, 190}));
    EXPECT_EQ(roundPointer.GetHandlePoint(11), (PointL{180, 150}));
    CEllipsePointerBoxCaption ellipsePointer(box);
    EXPECT_EQ(ellipsePointer.GetHandlePoint(10), (PointL{180, 150}));
    CTitledBoxCaption titled(box);
    titled.m_rectTitle = r(300, 131, 100, 100);
    EXPECT_EQ(titled.GetHandlePoint(10), (PointL{200, 131}));
}

TEST(BoxCaptions, TheShadowOrDepthHandle) {
    struct Row {
        int32_t shadow, depth, shadowCorner, depthCorner;
        PointL h9;
    } rows[] = {
        {0, 0, 1, 0, {0, 0}},     {1, 0, 0, 0, {310, 110}}, {1, 0, 1, 0, {310, 210}},
        {1, 0, 2, 0, {110, 210}}, {1, 0, 3, 0, {110, 110}}, {1, 1, 1, 2, {310, 210}},
        {0, 1, 1, 0, {320, 80}},  {0, 1, 1, 2, {120, 180}},
    };
    for (const Row& row : rows) {
        CTextBoxCaption c(r(100, 100, 300, 200));
        c.m_bShadow = row.shadow;
        c.m_bDepth = row.depth;
        c.m_nShadowHandleCorner = row.shadowCorner;
        c.m_nDepthCorner = row.depthCorner;
        EXPECT_EQ(c.GetHandlePoint(9), row.h9)
            << row.shadow << row.depth << row.shadowCorner << row.depthCorner;
    }
}

TEST(BoxCaptions, HitsOnDepthAndShadowSetTheirFlags) {
    CTextBoxCaption c(r(100, 100, 300, 200));
    c.m_bDepth = 1; // corner 0, vector (20, -20)
    c.DrawDepth(nullptr);
    auto at = [&](int x, int y) { return c.HitTestRect(r(x, y, x + 1, y + 1)); };
    EXPECT_TRUE(at(305, 90)); // in the moved box
    EXPECT_EQ(c.m_bDepthHandleHit, 1);
    // With the flag set only handle 9 is tested.
    EXPECT_EQ(c.HitTestHandle(100, 100), 0);
    EXPECT_EQ(c.HitTestHandle(320, 80), 9);
    EXPECT_TRUE(at(150, 150)); // inside: both flags cleared
    EXPECT_EQ(c.m_bDepthHandleHit, 0);
    EXPECT_EQ(c.HitTestHandle(100, 100), 1);
    EXPECT_FALSE(at(330, 150));
    c.m_bDepth = 0;
    c.m_bShadow = 1;
    EXPECT_TRUE(at(305, 205));
    EXPECT_EQ(c.m_bShadowHandleHit, 1);
    EXPECT_FALSE(at(400, 400));
    EXPECT_EQ(c.m_bShadowHandleHit, 0);
}

TEST(TitledBoxCaption, BothTextRectangles) {
    FixedLines m;
    CTitledBoxCaption c(r(100, 100, 300, 200));
    c.m_rectTitle = r(100, 100, 300, 130);
    c.m_rectBody = r(100, 130, 300, 200);
    c.m_rectText = r(1, 1, 1, 1);
    // Empty title and text: lines centred in the bar and the body, spanning m_rect inset by 4.
    EXPECT_EQ(c.GetTextRect(m), r(104, 157, 296, 173));
    EXPECT_EQ(c.m_rectTitleText, r(104, 107, 296, 123));
    EXPECT_EQ(m.lastFormat, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(c.m_rectText, r(1, 1, 1, 1));
    c.m_strTitle = "Title";
    c.m_strText = "a\r\nb";
    EXPECT_EQ(c.GetTextRect(m), r(104, 149, 296, 181));
    EXPECT_EQ(c.m_rectText, r(104, 149, 296, 181));
    EXPECT_EQ(c.m_rectTitleText, r(104, 107, 296, 123)); // (22 - 16) / 2 = 3 below 104
}

TEST(CurvedBoxes, TextRectangles) {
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
        if (auto* rb = dynamic_cast<CRoundBoxCaption*>(c.get())) rb->m_sizeCorner = row.corner;
        if (auto* rp = dynamic_cast<CRoundPointerBoxCaption*>(c.get())) rp->m_sizeCorner = row.corner;
        c->m_strText = "text";
        EXPECT_EQ(c->GetTextRect(m), row.result) << row.type;
        EXPECT_EQ(c->m_rectText, row.rectText) << row.type;
        EXPECT_EQ(c->m_rect, row.normalised) << row.type;
        EXPECT_EQ(m.lastFormat, 0x2C11u);
        EXPECT_EQ(m.lastRect, row.rectText);
    }
    // An empty text: the base's line, measured without DT_EDITCONTROL.
    FixedLines m;
    CRoundBoxCaption c(r(100, 100, 300, 200));
    c.m_rectText = r(9, 9, 9, 9);
    EXPECT_EQ(c.GetTextRect(m), r(104, 142, 296, 158));
    EXPECT_EQ(m.lastFormat, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(c.m_rectText, r(9, 9, 9, 9));
}

TEST(CurvedBoxes, OutlinesAndTheirMovedCopies) {
    using K = CaptionOutline::Kind;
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
        EXPECT_EQ(c->GetShape().outline, row.shape) << row.name;
        EXPECT_EQ(c->GetDepthCopy(), row.copy) << row.name;
        EXPECT_EQ(c->GetShape().hasPointer, row.type >= 7) << row.name;
    }
}

TEST(DepthShading, TheFaceColoursOfTheRectangularDepth) {
    EXPECT_EQ(ShadeColor(0, 10, 0x123456), 0xFFFFFFu);
    EXPECT_EQ(ShadeColor(10, 10, 0x123456), 0x123456u);
    EXPECT_EQ(ShadeColor(1e9, 10, 0x123456), 0u);
    EXPECT_EQ(ShadeColor(5, 0, 0x123456), 0x123456u); // no reference: unchanged
    struct Row {
        COLORREF line;
        int32_t corner;
        COLORREF face1, face2;
    } rows[] = {
        {0x0000FF, 0, 0x00007C, 0x6E6EFF}, // right RGB(124, 0, 0), top RGB(255, 110, 110)
        {0x0000FF, 1, 0x00007C, 0x00005C}, // bottom RGB(92, 0, 0)
        {0x0000FF, 3, 0x2626FF, 0x6E6EFF}, // left RGB(255, 38, 38)
        {0x808080, 0, 0x414141, 0xB7B7B7}, // grey: right 65, top 183
        {0x808080, 2, 0x939393, 0x323232}, // left 147, bottom 50
    };
    for (const Row& row : rows) {
        CTextBoxCaption c(r(100, 100, 300, 200));
        c.m_crLine = row.line;
        c.m_nDepthCorner = row.corner;
        DepthGeometry g = c.GetDepthGeometry();
        ASSERT_EQ(g.pieces.size(), 2u);
        EXPECT_EQ(g.pieces[0].color, row.face1) << std::hex << row.line << " corner " << row.corner;
        EXPECT_EQ(g.pieces[1].color, row.face2) << std::hex << row.line << " corner " << row.corner;
    }
}

TEST(DepthGeometryOf, RectangularFacesAndRegion) {
    CTextBoxCaption c(r(100, 100, 300, 200));
    c.m_nDepthX = 0;
    c.m_nDepthY = 0; // at corner 0 drawn as (1, -1)
    DepthGeometry g = c.GetDepthGeometry();
    ASSERT_TRUE(g.hasRegion);
    EXPECT_EQ(g.pieces[0].points,
              (std::array<PointL, 4>{PointL{300, 200}, PointL{300, 100}, PointL{301, 99}, PointL{301, 199}}));
    EXPECT_EQ(g.region,
              (std::array<PointL, 4>{PointL{300, 200}, PointL{301, 199}, PointL{101, 99}, PointL{100, 100}}));
    EXPECT_EQ(c.m_nDepthX, 0); // the members are not changed
    // The region is the band joining the box and its moved copy along the diagonal.
    c.m_nDepthX = 20;
    c.m_nDepthY = -20;
    c.DrawDepth(nullptr);
    EXPECT_TRUE(c.m_rgnDepth.contains(QPoint(210, 140)));
    EXPECT_FALSE(c.m_rgnDepth.contains(QPoint(210, 160)));
    EXPECT_FALSE(c.m_rgnDepth.contains(QPoint(210, 120)));
    // A corner outside 0..3 paints nothing and keeps the region.
    c.m_nDepthCorner = 4;
    EXPECT_TRUE(c.GetDepthGeometry().pieces.empty());
    c.DrawDepth(nullptr);
    EXPECT_TRUE(c.m_rgnDepth.contains(QPoint(210, 140)));
}

TEST(DepthGeometryOf, EllipticSweeps) {
    CEllipseBoxCaption c(r(100, 100, 300, 200));
    c.m_crLine = 0x0000FF;
    // Corner 0, straight up: the tangent point (a, 0); the whole upper half is swept.
    c.m_nDepthCorner = 0;
    c.m_nDepthX = 0;
    c.m_nDepthY = -20;
    DepthGeometry g = c.GetDepthGeometry();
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
    c.m_nDepthCorner = 1;
    c.m_nDepthX = -5;
    c.m_nDepthY = 10;
    g = c.GetDepthGeometry();
    ASSERT_FALSE(g.pieces.empty());
    for (const DepthPiece& p : g.pieces)
        EXPECT_EQ(p.points[1], offsetPoint(p.points[0], 0, 10));
    EXPECT_EQ(g.region[0], (PointL{100, 150}));
    // A slanted vector: tangent points where the depth direction touches the ellipse.
    c.m_nDepthCorner = 1;
    c.m_nDepthX = 10;
    c.m_nDepthY = 10;
    g = c.GetDepthGeometry();
    // t = 1, S = sqrt(100^2 + 50^2) = 111.8: x0 = trunc(-10000 / 111.8) = -89, y0 = trunc(-89 + 111.8) = 22.
    EXPECT_EQ(g.region[0], (PointL{111, 172}));
    EXPECT_EQ(g.region[3], (PointL{289, 128}));
    EXPECT_EQ(g.pieces.size(), size_t(100 + 89) + size_t(100 - 89));
}

TEST(DepthGeometryOf, RoundedRim) {
    CRoundBoxCaption c(r(100, 100, 300, 200));
    c.m_crLine = 0x808080;
    c.m_nDepthCorner = 0;
    c.m_nDepthX = 20;
    c.m_nDepthY = -3; // dy > -5: T1 = (0, -r); the first arc gets no step
    ASSERT_TRUE(c.IsRoundedMode());
    DepthGeometry g = c.GetDepthGeometry();
    // Face 1, the middle arc (25 steps), face 2, the last arc (25 steps).
    ASSERT_EQ(g.pieces.size(), 52u);
    EXPECT_EQ(g.pieces[0].points,
              (std::array<PointL, 4>{PointL{125, 100}, PointL{145, 97}, PointL{295, 97}, PointL{275, 100}}));
    EXPECT_EQ(g.pieces[26].points[0], (PointL{300, 125}));
    EXPECT_EQ(g.pieces[26].points[3], (PointL{300, 175}));
    EXPECT_EQ(g.pieces.back().points[3], (PointL{300, 175}));
    // The rim runs from the top of the top-left arc to the bottom of the bottom-right arc.
    EXPECT_EQ(g.region,
              (std::array<PointL, 4>{PointL{125, 100}, PointL{145, 97}, PointL{295, 197}, PointL{275, 200}}));
    // The colours come from the distance to the light point (-12, -21) of radius 25.
    const PointL p = g.pieces[1].points[3]; // first step of the middle arc: x' = 1
    const double d = std::sqrt(double((1 + 12) * (1 + 12)) + double((p.y - 125 + 21) * (p.y - 125 + 21)));
    EXPECT_EQ(g.pieces[1].color, ShadeColor(d, 25, 0x808080));
    // In ellipse mode the elliptic depth is used.
    c.m_rect = r(100, 100, 140, 200);
    EXPECT_FALSE(c.IsRoundedMode());
    EXPECT_EQ(c.GetDepthGeometry().pieces.size(), ellipticDepth(c).pieces.size());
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
        if (row.name == std::string("ellipse of height 0")) c->m_rect = r(0, 0, 100, 0);
        if (auto* rb = dynamic_cast<CRoundBoxCaption*>(c.get())) rb->m_sizeCorner = row.corner;
        if (auto* rp = dynamic_cast<CRoundPointerBoxCaption*>(c.get())) rp->m_sizeCorner = row.corner;
        c->m_nDepthCorner = row.depthCorner;
        c->m_nDepthX = row.dx;
        c->m_nDepthY = row.dy;
        c->m_rgnDepth = QRegion(1, 2, 3, 4);
        DepthGeometry g = c->GetDepthGeometry();
        EXPECT_TRUE(g.pieces.empty()) << row.name;
        EXPECT_FALSE(g.hasRegion) << row.name;
        c->DrawDepth(nullptr);
        EXPECT_EQ(c->m_rgnDepth, QRegion(1, 2, 3, 4)) << row.name;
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
    m.lineHeight = INT_MAX;
    for (const RectL& rect : rects)
        for (int32_t v : values)
            for (int32_t type = 0; type <= 9; ++type) {
                const int32_t opposite = v == INT_MIN ? INT_MAX : -v;
                auto c = createCaptionOfType(type, rect);
                c->m_nLineWidth = v;
                c->m_nDepthX = v;
                c->m_nDepthY = opposite;
                c->m_nShadowX = v;
                c->m_nShadowY = v;
                c->m_bDepth = 1;
                c->m_bShadow = v & 1;
                c->m_nDepthCorner = (v & 3);
                c->m_strText = v & 1 ? "x" : "";
                if (auto* a = dynamic_cast<CArrowCaption*>(c.get())) {
                    a->m_ptStart = {v, opposite};
                    a->m_ptEnd = {rect.right, rect.top};
                    a->m_nArrowStyle = 2;
                    a->ComputeGeometry();
                }
                if (auto* rb = dynamic_cast<CRoundBoxCaption*>(c.get())) rb->m_sizeCorner = {v, v};
                c->GetTextRect(m);
                c->DrawDepth(nullptr);
                const QRect window(-int(kCoordinateLimit), -int(kCoordinateLimit), 2 * int(kCoordinateLimit),
                                   2 * int(kCoordinateLimit));
                EXPECT_TRUE(c->m_rgnDepth.isEmpty() || window.contains(c->m_rgnDepth.boundingRect()))
                    << "type " << type << " value " << v;
                c->GetShape();
                c->GetDepthCopy();
                for (int n = 0; n <= 12; ++n)
                    c->GetHandleRect(n);
                c->HitTestRect(r(0, 0, 1, 1));
                c->HitTestRect(r(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
                for (const PointL& p :
                     {PointL{INT_MIN, INT_MAX}, PointL{rect.left, rect.top}, PointL{0, 0}}) {
                    const int handle = c->HitTestHandle(p.x, p.y);
                    EXPECT_GE(handle, 0) << "type " << type << " value " << v;
                    EXPECT_LE(handle, c->GetHandleCount()) << "type " << type << " value " << v;
                }
            }
}

TEST(StoredImages, AdoptionFreeCacheAndDrawById) {
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    CCaption c(r(0, 0, 6, 4));
    c.m_hImageDib = w::packedBitmap(picture, 24);
    c.m_hMaskDib = w::packedBitmap(picture, 1);
    c.Draw(nullptr, nullptr, false, false);
    ASSERT_TRUE(c.m_pImageBitmap && c.m_pMaskBitmap);
    EXPECT_EQ(c.m_pImageBitmap->pixel(2, 2) & 0xFFFFFF, 0x0AC81Eu);
    EXPECT_EQ(c.m_bDirty, 0);
    c.FreeCache();
    EXPECT_FALSE(c.m_pImageBitmap);
    EXPECT_FALSE(c.m_pMaskBitmap);
    EXPECT_EQ(c.m_bDirty, 1);
    EXPECT_TRUE(c.HasStoredImages());
    c.Draw(nullptr, nullptr, false, false);
    EXPECT_TRUE(c.m_pImageBitmap);
    EXPECT_EQ(c.m_bDirty, 0);
    // Without stored images a caption stays dirty after its Draw; DrawById marks it drawn.
    CaptionLayer layer;
    layer.m_listCaptions.push_back(std::make_unique<CTextBoxCaption>(r(0, 0, 5, 5)));
    layer.m_listCaptions.back()->m_nId = 9;
    layer.m_listCaptions.back()->Draw(nullptr, nullptr, false, false);
    EXPECT_EQ(layer.m_listCaptions.back()->m_bDirty, 1);
    layer.DrawById(nullptr, 9, nullptr, false, false);
    EXPECT_EQ(layer.m_listCaptions.back()->m_bDirty, 0);
    layer.DrawById(nullptr, 10, nullptr, false, false); // no such caption: nothing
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
    first.layer.Save(saved);
    OpenBytes again(saved);
    CaptionLayer second;
    ASSERT_TRUE(second.Load(again.file));
    EXPECT_EQ(again.file.pos(), int64_t(saved.size()));
    ASSERT_EQ(second.m_listCaptions.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        CCaption& a = first.at(i);
        CCaption& b = *second.m_listCaptions[i];
        EXPECT_EQ(a.RecordBytes(), b.RecordBytes()) << i;
        EXPECT_EQ(a.m_strText, b.m_strText) << i;
    }
    auto& t = dynamic_cast<CTitledBoxCaption&>(*second.m_listCaptions[6]);
    EXPECT_EQ(t.m_strTitle, QByteArray("Title"));
    EXPECT_EQ(t.m_crTitleText, 0x00FF00u);
}
