// Drawing the captions: the render of the box kinds (order, depth faces and their shading, shadow,
// mask), the transparent blit and its zoomed form with the scaled copies, the direct style of
// outlines and arrows, stored images, the titled box's bar, the curved kinds' text rectangles and
// outlines, values that must stay harmless, the engine's caption calls, a whole pass of the player
// against still frames, and the captions of `zephra-movie make` scripts.
#include "captions/arrow_caption.h"
#include "captions/caption_drawing.h"
#include "captions/caption_layer.h"
#include "captions/rect_caption.h"
#include "captions/round_box_caption.h"
#include "captions/round_pointer_box_caption.h"
#include "captions/text_box_caption.h"
#include "captions/titled_box_caption.h"
#include "movie/bitmap_utils.h"
#include "movie/frame_band.h"
#include "platform/codepage.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/region.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "playback/caption_calls.h"
#include "playback/clock.h"
#include "playback/movie_document.h"
#include "playback/presenter.h"
#include "tests/caption_test_support.h"
#include "tests/simulated_clock.h"
#include "tools/movie_script.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

using namespace zp;
using namespace captiontest;
using gdi::RGB;

namespace {

RectL r(int32_t l, int32_t t, int32_t rr, int32_t b) {
    return {l, t, rr, b};
}

// A picture whose every pixel differs from its neighbours, so that a blit that touches a pixel it
// should not is seen.
QImage texture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + 3) & 0xFF, (y * 13 + 5) & 0xFF, ((x + y) * 5) & 0xFF));
    return img;
}

gdi::ColorRef colourAt(const QImage& img, int x, int y) {
    return gdi::colorOfPixel(img.pixel(x, y));
}

// The caption's image and mask at a movie point.
gdi::ColorRef imageAt(const Caption& c, int x, int y) {
    return colourAt(*c.m_image, x - c.m_bounds.left, y - c.m_bounds.top);
}
bool maskAt(const Caption& c, int x, int y) {
    return colourAt(*c.m_mask, x - c.m_bounds.left, y - c.m_bounds.top) == RGB(255, 255, 255);
}

// Draws the caption once onto a scratch canvas (rendering its image and mask).
void render(Caption& c, int w = 400, int h = 300) {
    QImage canvas = texture(w, h);
    gdi::DeviceContext dc(&canvas);
    c.draw(&dc, nullptr, false, false);
}

LOGFONTA font(int32_t height, int32_t weight = 400) {
    LOGFONTA f;
    f.lfHeight = height;
    f.lfWeight = weight;
    f.lfCharSet = gdi::HANGUL_CHARSET;
    const QByteArray face = toCp949(QString::fromUtf8("굴림"));
    std::memcpy(f.lfFaceName.data(), face.constData(), size_t(face.size()));
    return f;
}

::testing::AssertionResult samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(BoxRender, TheDepthFacesInTheirShades) {
    // Pure red and mid grey at each corner: each face is painted in shadeColor(c, 10, line) and
    // is covered by the mask.
    struct Row {
        ColorRef line;
        int32_t corner, dx, dy;
        PointL face1, face2;
        ColorRef colour1, colour2;
    } rows[] = {
        {0x0000FF, 0, 20, -20, {310, 150}, {200, 90}, RGB(124, 0, 0), RGB(255, 110, 110)},
        {0x0000FF, 1, 20, 20, {310, 160}, {200, 210}, RGB(124, 0, 0), RGB(92, 0, 0)},
        {0x0000FF, 2, -20, 20, {90, 160}, {200, 210}, RGB(255, 38, 38), RGB(92, 0, 0)},
        {0x0000FF, 3, -20, -20, {90, 140}, {200, 90}, RGB(255, 38, 38), RGB(255, 110, 110)},
        {0x808080, 0, 20, -20, {310, 150}, {200, 90}, RGB(65, 65, 65), RGB(183, 183, 183)},
        {0x808080, 1, 20, 20, {310, 160}, {200, 210}, RGB(65, 65, 65), RGB(50, 50, 50)},
        {0x808080, 2, -20, 20, {90, 160}, {200, 210}, RGB(147, 147, 147), RGB(50, 50, 50)},
        {0x808080, 3, -20, -20, {90, 140}, {200, 90}, RGB(147, 147, 147), RGB(183, 183, 183)},
    };
    for (const Row& row : rows) {
        TextBoxCaption c(r(100, 100, 300, 200));
        c.m_bounds = r(60, 60, 340, 240);
        c.m_lineColor = row.line;
        c.m_fillColor = 0xFFFFFF;
        c.m_hasDepth = 1;
        c.m_depthCorner = row.corner;
        c.m_depthX = row.dx;
        c.m_depthY = row.dy;
        render(c);
        EXPECT_EQ(imageAt(c, row.face1.x, row.face1.y), row.colour1)
            << std::hex << row.line << " corner " << row.corner;
        EXPECT_EQ(imageAt(c, row.face2.x, row.face2.y), row.colour2)
            << std::hex << row.line << " corner " << row.corner;
        EXPECT_TRUE(maskAt(c, row.face1.x, row.face1.y) && maskAt(c, row.face2.x, row.face2.y));
        // The opposite side casts nothing.
        const int farX = row.dx > 0 ? 80 : 320, farY = row.dy > 0 ? 80 : 220;
        EXPECT_FALSE(maskAt(c, farX, farY));
        EXPECT_EQ(imageAt(c, farX, farY), RGB(255, 255, 255));
    }
    // A depth vector of (0, 0) at corner 0 is drawn as (1, -1): one pixel to the right and above,
    // covered by the mask as every face is.
    TextBoxCaption flat(r(100, 100, 300, 200));
    flat.m_bounds = r(90, 90, 310, 210);
    flat.m_hasDepth = 1;
    flat.m_depthX = flat.m_depthY = 0;
    render(flat);
    EXPECT_TRUE(maskAt(flat, 300, 150));
    EXPECT_TRUE(maskAt(flat, 200, 99));
    EXPECT_FALSE(maskAt(flat, 301, 150));
    EXPECT_FALSE(maskAt(flat, 200, 98));
}

TEST(BoxRender, TheImageIsWhiteWhereverTheMaskIsBlack) {
    // Otherwise the second blit (AND) would darken the frame outside the caption. The rectangular
    // kinds, with depth vectors inside and outside their corner's quadrant, with and without shadow.
    // (The curved kinds' rim reaches one pixel beyond their moved outline, whose copy in the mask is
    // one pixel smaller: that fringe is theirs by design.)
    struct Vector {
        int32_t corner, dx, dy;
    } vectors[] = {{0, 20, -20}, {1, 14, 9},  {2, -9, 14}, {3, -20, -20},
                   {0, 0, 0},    {1, -5, 10}, {2, 7, -7},  {3, 30, 0}};
    for (int32_t type : {3, 6, 7})
        for (const Vector& v : vectors)
            for (int shadow = 0; shadow < 2; ++shadow) {
                auto c = createCaptionOfType(type, r(60, 60, 200, 160));
                c->m_bounds = r(20, 20, 260, 220);
                c->m_hasDepth = 1;
                c->m_depthCorner = v.corner;
                c->m_depthX = v.dx;
                c->m_depthY = v.dy;
                c->m_hasShadow = shadow;
                c->m_lineColor = 0x3366CC;
                c->m_fillColor = 0xCCEEFF;
                c->m_lineWidth = 2;
                render(*c);
                int stray = 0;
                for (int y = 20; y < 220; ++y)
                    for (int x = 20; x < 260; ++x)
                        stray += !maskAt(*c, x, y) && imageAt(*c, x, y) != 0xFFFFFF;
                EXPECT_EQ(stray, 0) << "type " << type << " corner " << v.corner << " (" << v.dx << ", "
                                    << v.dy << ") shadow " << shadow;
            }
}

TEST(BoxRender, ShadowOverDepthThenFillFrameAndText) {
    TextBoxCaption c(r(100, 100, 300, 200));
    c.m_bounds = r(90, 90, 340, 240);
    c.m_lineWidth = 3;
    c.m_lineColor = 0xFF0000; // blue
    c.m_fillColor = 0x00FFFF; // yellow
    c.m_shadowColor = 0x204060;
    c.m_hasDepth = 1;
    c.m_depthCorner = 1;
    c.m_depthX = c.m_depthY = 20;
    c.m_hasShadow = 1;
    render(c);
    EXPECT_EQ(imageAt(c, 200, 150), 0x00FFFFu) << "fill";
    for (int x : {100, 101, 102})
        EXPECT_EQ(imageAt(c, x, 150), 0xFF0000u) << "frame, " << x;
    EXPECT_EQ(imageAt(c, 103, 150), 0x00FFFFu);
    EXPECT_EQ(imageAt(c, 305, 150), 0x204060u) << "the shadow is painted over the depth face";
    EXPECT_EQ(imageAt(c, 301, 105), shadeColor(std::sqrt(232.0), 10, 0xFF0000))
        << "a face pixel the shadow misses";
    EXPECT_EQ(imageAt(c, 95, 95), 0xFFFFFFu);
    EXPECT_FALSE(maskAt(c, 95, 95));
    EXPECT_TRUE(maskAt(c, 325, 225)) << "the shadow of the moved copy";
    EXPECT_FALSE(maskAt(c, 331, 231));
    // The text is drawn in its colour inside its rectangle only.
    TextBoxCaption t(r(100, 100, 300, 200));
    t.m_bounds = t.m_rect;
    t.m_fillColor = 0xFFFFFF;
    t.m_textColor = 0x0000FF;
    t.m_font = font(-16);
    t.m_text = "Hello";
    render(t);
    QRect inked;
    for (int y = 100; y < 200; ++y)
        for (int x = 100; x < 300; ++x)
            if (imageAt(t, x, y) == 0x0000FF) inked |= QRect(x, y, 1, 1);
    ASSERT_FALSE(inked.isEmpty());
    const QRect text = drawingRect(t.m_textRect);
    EXPECT_TRUE(text.contains(inked))
        << "text rectangle " << text.x() << "," << text.y() << " " << text.width() << "x" << text.height();
    const int lh = QFontMetrics(gdi::createFontIndirect(t.m_font)).height();
    EXPECT_EQ(t.m_textRect, r(104, 104 + (92 - lh) / 2, 296, 104 + (92 - lh) / 2 + lh));
}

TEST(BoxRender, MaskCoverageWithShadowAndWithoutDepth) {
    TextBoxCaption c(r(100, 100, 200, 160));
    c.m_bounds = r(90, 90, 230, 180);
    c.m_hasShadow = 1;
    c.m_shadowX = 15;
    c.m_shadowY = 8;
    render(c);
    const QRegion covered = QRegion(100, 100, 100, 60).united(QRegion(115, 108, 100, 60));
    for (int y = 90; y < 180; ++y)
        for (int x = 90; x < 230; ++x)
            ASSERT_EQ(maskAt(c, x, y), covered.contains(QPoint(x, y))) << x << ", " << y;
    // Drawn, the caption changes exactly the covered pixels.
    QImage before = texture(260, 200), after = before;
    gdi::DeviceContext dc(&after);
    c.draw(&dc, nullptr, false, false);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 260; ++x) {
            const bool inside = x >= 90 && x < 230 && y >= 90 && y < 180 && covered.contains(QPoint(x, y));
            if (inside)
                ASSERT_EQ(colourAt(after, x, y), imageAt(c, x, y)) << x << ", " << y;
            else
                ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << ", " << y;
        }
}

TEST(BoxRender, PointersAndCurvedOutlines) {
    // A level base is nudged apart: the first corner up, the second down.
    PointerBoxCaption p(r(100, 100, 300, 140));
    p.m_bounds = r(90, 90, 310, 260);
    p.m_pointerTip = {225, 250};
    p.m_pointerBase1 = {200, 150};
    p.m_pointerBase2 = {250, 150};
    render(p);
    EXPECT_TRUE(maskAt(p, 201, 149)) << "above the level base: the raised first corner";
    EXPECT_FALSE(maskAt(p, 249, 150)) << "below the level base: the lowered second corner";
    EXPECT_TRUE(maskAt(p, 225, 240));
    // A pointer box freshly made renders as a text box: its triangle lies inside.
    PointerBoxCaption fresh(r(100, 100, 300, 200));
    TextBoxCaption box(r(100, 100, 300, 200));
    for (Caption* c : {static_cast<Caption*>(&fresh), static_cast<Caption*>(&box)}) {
        c->m_hasShadow = 1;
        c->m_bounds = r(90, 90, 320, 220);
        render(*c);
    }
    EXPECT_TRUE(samePixels(*fresh.m_image, *box.m_image));
    EXPECT_TRUE(samePixels(*fresh.m_mask, *box.m_mask));
    // The ellipse of a balloon on (0, 0, 100, 50) spans x -1..100 and y 0..49; that of an ellipse
    // box on the same rectangle x 0..100 and y 0..50.
    const QRect clip(-50, -50, 300, 300);
    EXPECT_EQ(shapeRegion(EllipsePointerBoxCaption(r(0, 0, 100, 50)).getShape(), clip).boundingRect(),
              QRect(QPoint(-1, 0), QPoint(100, 49)));
    EXPECT_EQ(shapeRegion(EllipseBoxCaption(r(0, 0, 100, 50)).getShape(), clip).boundingRect(),
              QRect(QPoint(0, 0), QPoint(100, 50)));
    // In ellipse mode the rounded balloon's ellipse is one pixel larger at its left and top.
    const QRect rounded = shapeRegion(RoundBoxCaption(r(10, 10, 50, 110)).getShape(), clip).boundingRect();
    RoundPointerBoxCaption balloon(r(10, 10, 50, 110));
    balloon.m_pointerTip = balloon.m_pointerBase1 = balloon.m_pointerBase2 = {30, 60};
    const QRect roundedBalloon = shapeRegion(balloon.getShape(), clip).boundingRect();
    EXPECT_EQ(roundedBalloon.adjusted(1, 1, 0, 0), rounded);
    // A rounded box 40 wide with the default corners is drawn, framed and extruded as an ellipse.
    RoundBoxCaption narrow(r(100, 100, 140, 200));
    EllipseBoxCaption ellipse(r(100, 100, 140, 200));
    for (Caption* c : {static_cast<Caption*>(&narrow), static_cast<Caption*>(&ellipse)}) {
        c->m_bounds = r(90, 80, 170, 210);
        c->m_hasDepth = 1;
        c->m_depthCorner = 0;
        c->m_depthX = 15;
        c->m_depthY = -12;
        c->m_lineColor = 0x336699;
        c->m_lineWidth = 2;
        render(*c);
    }
    EXPECT_TRUE(samePixels(*narrow.m_image, *ellipse.m_image));
    EXPECT_TRUE(samePixels(*narrow.m_mask, *ellipse.m_mask));
    // The rim nearest the light point is the lightest: the top of the curve, not its far end.
    EXPECT_GT(shadeColor(0, 20, 0x336699) & 0xFF, 0x99u);
}

TEST(BoxRender, TextRectanglesOfTheCurvedKindsThroughTheDevice) {
    QImage canvas = gdi::createBitmap(10, 10);
    gdi::DeviceContext dc(&canvas);
    dc.selectFont(gdi::createFontIndirect(font(-14)));
    DeviceTextMeasure measure(dc);
    RoundBoxCaption c(r(100, 100, 300, 200));
    c.m_text = "x";
    const RectL got = c.getTextRect(measure);
    EXPECT_EQ(c.m_textRect, r(107, 107, 292, 192)) << "inset 50 * 0.5 - 50 * 0.3535 = 7.325, truncated";
    const int lh = QFontMetrics(dc.font()).height();
    EXPECT_EQ(got.bottom - got.top, lh);
    EXPECT_EQ(got.top, 107 + (192 - (107 + lh)) / 2);
    // Two lines of text are two line heights.
    TextBoxCaption t(r(0, 0, 200, 100));
    t.m_text = "one\r\ntwo";
    const RectL two = t.getTextRect(measure);
    EXPECT_EQ(two.bottom - two.top, 2 * lh);
    EXPECT_EQ(two.left, 4);
    EXPECT_EQ(two.right, 196);
}

TEST(TitledBox, BarTitleAndMask) {
    TitledBoxCaption c(r(100, 100, 300, 220));
    c.m_bounds = r(90, 90, 330, 250);
    c.m_titleRect = r(100, 100, 300, 130);
    c.m_bodyRect = r(100, 130, 300, 220);
    c.m_lineColor = 0xFF0000; // blue bar
    c.m_fillColor = 0xFFFFFF;
    c.m_titleTextColor = 0xFFFFFF;
    c.m_font = font(-12);
    c.m_titleFont = font(-18, 700);
    c.m_title = "Title";
    c.m_text = "Body";
    c.m_hasShadow = 1;
    render(c);
    // The bar covers its whole rectangle, frame included, apart from the white title text, which
    // lies inside the title's rectangle.
    int white = 0;
    for (int y = 100; y < 130; ++y)
        for (int x = 100; x < 300; ++x) {
            const ColorRef p = imageAt(c, x, y);
            if (p == 0xFFFFFF) {
                ++white;
                ASSERT_TRUE(rectContains(c.m_titleTextRect, x, y)) << x << ", " << y;
            } else {
                ASSERT_EQ(p, 0xFF0000u) << x << ", " << y;
            }
        }
    EXPECT_GT(white, 10);
    // The title's rectangle was measured in the title's font, the body's in the caption's.
    EXPECT_EQ(c.m_titleTextRect.bottom - c.m_titleTextRect.top,
              QFontMetrics(gdi::createFontIndirect(c.m_titleFont)).height());
    EXPECT_EQ(c.m_textRect.bottom - c.m_textRect.top,
              QFontMetrics(gdi::createFontIndirect(c.m_font)).height());
    EXPECT_TRUE(c.m_textRect.top >= 130);
    // The mask is that of a text box with the same rectangle, depth and shadow.
    TextBoxCaption box(r(100, 100, 300, 220));
    box.m_bounds = c.m_bounds;
    box.m_hasShadow = 1;
    render(box);
    EXPECT_TRUE(samePixels(*c.m_mask, *box.m_mask));
    // An empty title still paints the bar.
    TitledBoxCaption empty(r(0, 0, 100, 60));
    empty.m_titleRect = r(0, 0, 100, 20);
    empty.m_bodyRect = r(0, 20, 100, 60);
    empty.m_lineColor = 0x00FF00;
    render(empty);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(imageAt(empty, x, y), 0x00FF00u) << x << ", " << y;
}

TEST(TransparentBlit, ZoomedAtTheMovieSizeIsThePlainDrawingMoved) {
    // clang-format off
    struct Row {
        int32_t type;
        RectL rect;
    } rows[] = {
        {3, r(40, 40, 150, 100)},
        {4, r(40, 40, 200, 120)},
        {5, r(30, 30, 90, 70)},
        {6, r(60, 50, 220, 170)},
        {7, r(40, 40, 160, 110)},
        {8, r(100, 60, 260, 160)},
        {9, r(50, 90, 250, 200)},
    };
    // clang-format on
    CaptionLayer layer;
    layer.m_movieArea = r(0, 100, 320, 340); // 320 x 240
    for (const Row& row : rows) {
        auto c = createCaptionOfType(row.type, row.rect);
        c->m_layer = &layer;
        c->m_bounds = inflatedRect(row.rect, 25, 25);
        c->m_hasShadow = 1;
        c->m_hasDepth = 1;
        c->m_lineColor = 0x2060A0;
        c->m_fillColor = 0xE0F0FF;
        c->m_text = "zoom";
        c->m_font = font(-12);
        QImage plain = texture(320, 240);
        gdi::DeviceContext p(&plain);
        c->draw(&p, nullptr, false, false);
        // The zoomed target holds the plain one's picture where the movie area is shown.
        QImage zoomed = texture(400, 300);
        {
            gdi::DeviceContext to(&zoomed), from(nullptr);
            QImage base = texture(320, 240);
            from.selectBitmap(&base);
            gdi::bitBlt(to, 30, 40, 320, 240, &from, 0, 0, gdi::SRCCOPY);
        }
        const QImage untouched = zoomed;
        gdi::DeviceContext z(&zoomed);
        const RectL D = r(30, 40, 350, 280);
        c->draw(&z, &D, false, false);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const bool inside = x >= 30 && x < 350 && y >= 40 && y < 280;
                const uint32_t want = inside ? plain.pixel(x - 30, y - 40) : untouched.pixel(x, y);
                ASSERT_EQ(zoomed.pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF)
                    << "type " << row.type << " at " << x << ", " << y;
            }
        // The scaled copies are kept while the destination stays, remade when it changes.
        EXPECT_EQ(c->m_scaledFor, D);
        const qint64 kept = c->m_scaledImage.cacheKey();
        c->draw(&z, &D, false, false);
        EXPECT_EQ(c->m_scaledImage.cacheKey(), kept);
        const RectL twice = r(0, 0, 640, 480);
        QImage big(640, 480, QImage::Format_RGB32);
        gdi::DeviceContext b(&big);
        c->draw(&b, &twice, false, false);
        EXPECT_EQ(c->m_scaledFor, twice);
        EXPECT_EQ(c->m_scaledImage.width(), int(float(c->m_bounds.width()) * 2.0f));
        // Freeing the cache drops both, and the next draw renders again.
        c->freeCache();
        EXPECT_TRUE(c->m_scaledImage.isNull() && !c->m_image);
        c->draw(&p, nullptr, false, false);
        EXPECT_TRUE(c->m_image && !c->m_image->isNull());
    }
    // A layer whose movie area is empty still scales (divisor 1).
    CaptionLayer none;
    TextBoxCaption c(r(0, 0, 4, 4));
    c.m_layer = &none;
    QImage img = texture(40, 40);
    gdi::DeviceContext dc(&img);
    const RectL D = r(0, 0, 8, 8);
    c.draw(&dc, &D, false, false);
    EXPECT_EQ(c.m_scaledImage.size(), QSize(32, 32));
}

TEST(DirectStyle, OutlinesAndTheirZoomedPens) {
    auto leftBand = [](const QImage& img, int y) {
        int n = 0;
        while (n < img.width() && colourAt(img, n, y) == 0x0000FF)
            ++n;
        return n;
    };
    CaptionLayer layer;
    layer.m_movieArea = r(0, 0, 100, 80);
    struct Row {
        int32_t type, width;
        bool zoomed;
        int band;
    } rows[] = {
        // clang-format off
        {0, 6, false, 6},
        {0, 6, true,  1},
        {0, 7, true,  2},
        {0, 1, false, 1},
        {1, 9, true,  2},
        {1, 5, false, 5},
        // clang-format on
    };
    for (const Row& row : rows) {
        auto c = createCaptionOfType(row.type, r(0, 0, 100, 80));
        c->m_layer = &layer;
        c->m_lineWidth = row.width;
        c->m_lineColor = 0x0000FF;
        QImage img(100, 80, QImage::Format_RGB32);
        img.fill(0xFFFFFFFF);
        gdi::DeviceContext dc(&img);
        const RectL D = r(0, 0, 100, 80);
        c->draw(&dc, row.zoomed ? &D : nullptr, false, false);
        EXPECT_EQ(leftBand(img, 40), row.band) << "type " << row.type << " width " << row.width;
        EXPECT_EQ(colourAt(img, 50, 40), 0xFFFFFFu) << "no fill";
    }
    // A zoomed figure: the corner mapped, the sides scaled.
    RectCaption z(r(10, 20, 30, 60));
    z.m_layer = &layer;
    z.m_lineColor = 0x0000FF;
    QImage img(300, 300, QImage::Format_RGB32);
    img.fill(0xFFFFFFFF);
    gdi::DeviceContext dc(&img);
    const RectL D = r(5, 5, 205, 165); // 2 x 2
    z.draw(&dc, &D, false, false);
    EXPECT_EQ(colourAt(img, 25, 45), 0x0000FFu);
    EXPECT_EQ(colourAt(img, 64, 124), 0x0000FFu);
    EXPECT_EQ(colourAt(img, 65, 125), 0xFFFFFFu);
    EXPECT_EQ(colourAt(img, 24, 44), 0xFFFFFFu);
}

TEST(DirectStyle, ArrowsDrawTheirWorkedHeads) {
    struct Row {
        const char* name;
        PointL start, end;
        int32_t style;
        std::vector<PointL> painted, clear;
    } rows[] = {
        {"horizontal, head at the end",
         {100, 100},
         {200, 100},
         1,
         {{150, 99}, {150, 100}, {193, 100}, {195, 100}, {189, 105}, {189, 94}},
         {{150, 101}, {150, 98}, {201, 100}, {98, 100}, {189, 108}}},
        {"vertical, pointing down",
         {50, 10},
         {50, 110},
         1,
         {{50, 50}, {44, 97}, {55, 97}, {50, 108}},
         {{50, 111}, {42, 97}, {58, 97}}},
        {"two heads",
         {50, 110},
         {50, 10},
         2,
         {{50, 12}, {50, 108}, {50, 60}, {45, 22}, {45, 98}},
         {{50, 9}, {50, 111}}},
        {"no head: the round end covers the end point",
         {100, 100},
         {200, 100},
         0,
         {{200, 100}, {100, 99}},
         {{202, 100}, {195, 103}}},
        {"style 3 draws nothing", {100, 100}, {200, 100}, 3, {}, {{150, 100}, {195, 100}}},
    };
    for (const Row& row : rows) {
        ArrowCaption a(r(0, 0, 10, 10));
        a.m_start = row.start;
        a.m_end = row.end;
        a.m_arrowStyle = row.style;
        a.m_lineColor = 0x0000FF;
        QImage img(260, 160, QImage::Format_RGB32);
        img.fill(0xFFFFFFFF);
        gdi::DeviceContext dc(&img);
        a.draw(&dc, nullptr, false, false);
        for (PointL p : row.painted)
            EXPECT_EQ(colourAt(img, p.x, p.y), 0x0000FFu) << row.name << ": (" << p.x << ", " << p.y << ")";
        for (PointL p : row.clear)
            EXPECT_EQ(colourAt(img, p.x, p.y), 0xFFFFFFu) << row.name << ": (" << p.x << ", " << p.y << ")";
    }
    // In a zoomed view only the line is drawn, with a thin pen.
    CaptionLayer layer;
    layer.m_movieArea = r(0, 0, 260, 160);
    ArrowCaption a(r(0, 0, 10, 10));
    a.m_layer = &layer;
    a.m_start = {100, 100};
    a.m_end = {200, 100};
    a.m_lineWidth = 4;
    a.m_lineColor = 0x0000FF;
    QImage img(260, 160, QImage::Format_RGB32);
    img.fill(0xFFFFFFFF);
    gdi::DeviceContext dc(&img);
    const RectL D = r(0, 0, 260, 160);
    a.draw(&dc, &D, false, false);
    EXPECT_EQ(colourAt(img, 150, 100), 0x0000FFu);
    EXPECT_EQ(colourAt(img, 150, 99), 0xFFFFFFu) << "one pixel wide";
    EXPECT_EQ(colourAt(img, 188, 104), 0xFFFFFFu) << "no head";
}

TEST(StoredImages, AdoptedNeverRenderedAndTheMaskIsWhereTheCaptionCovers) {
    // The stored picture differs from what a render would paint, so adoption shows.
    // As a producer stores it, the image is white wherever the mask is black.
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    QImage mask(60, 40, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    for (int y = 10; y < 30; ++y)
        for (int x = 5; x < 25; ++x) {
            mask.setPixel(x, y, 1);
            image.setPixel(x, y, qRgb(0, 160, 0));
        }
    w::CaptionEntry e = w::captionEntryOf(3, r(20, 30, 80, 70), 5);
    e.text = "never rendered";
    e.images = w::ImagesBlock{1, w::pictureOf(image, 24), w::pictureOf(mask, 1)};
    LoadedSection s(sectionOf({e}, w::CaptionLayout::Load, 1));
    ASSERT_TRUE(s.complete);
    Caption& c = s.at(0);
    ASSERT_TRUE(c.hasStoredImages());
    for (int pass = 0; pass < 2; ++pass) {
        QImage before = texture(120, 100), after = before;
        gdi::DeviceContext dc(&after);
        s.layer.drawById(&dc, 5, nullptr, false, false);
        EXPECT_EQ(c.m_dirty, 0);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) {
                const bool covered = x >= 25 && x < 45 && y >= 40 && y < 60;
                ASSERT_EQ(after.pixel(x, y) & 0xFFFFFF, covered ? 0x00A000u : before.pixel(x, y) & 0xFFFFFF)
                    << "pass " << pass << " at " << x << ", " << y;
            }
        // The stored images survive the cache being freed, and are adopted again.
        c.freeCache();
        EXPECT_TRUE(c.hasStoredImages());
    }
}

TEST(HostileValues, DrawingStaysHarmlessForEveryKind) {
    // Rectangles, bounds, widths and vectors at the ends of the range; every draw returns, makes no
    // bitmap beyond the limits, and a rendered kind (3 to 9) paints no pixel outside its bounds.
    const RectL rects[] = {r(INT_MIN, INT_MIN, INT_MAX, INT_MAX), r(INT_MAX, INT_MAX, INT_MIN, INT_MIN),
                           r(5, 5, 5, 5), r(10, 10, 60, 40)};
    const RectL bounds[] = {r(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
                            r(0, 0, 64, 48),
                            r(60, 40, 0, 0),
                            r(INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX),
                            r(-(1 << 30), 0, -(1 << 30) + 10, 10),
                            r(0, 0, 1 << 24, 1 << 24)};
    const int32_t values[] = {INT_MIN, -1, 0, 7, INT_MAX};
    const RectL destinations[] = {r(0, 0, 64, 48), r(0, 0, 0, 0), r(64, 48, 0, 0), r(0, 0, INT_MAX, INT_MAX),
                                  r(INT_MIN, INT_MIN, INT_MAX, INT_MAX)};
    CaptionLayer layer;
    layer.m_movieArea = r(0, 0, 64, 48);
    int64_t painted = 0; // pixels the rendered kinds paint inside their bounds: the check has teeth
    for (int32_t type = 0; type <= 9; ++type)
        for (const RectL& rect : rects)
            for (const RectL& b : bounds)
                for (int32_t v : values) {
                    auto c = createCaptionOfType(type, rect);
                    c->m_layer = &layer;
                    c->m_bounds = b;
                    c->m_lineWidth = v;
                    c->m_hasDepth = 1;
                    c->m_hasShadow = 1;
                    c->m_depthCorner = v & 3;
                    c->m_depthX = v;
                    c->m_depthY = v == INT_MIN ? INT_MAX : -v;
                    c->m_shadowX = v;
                    c->m_shadowY = v;
                    c->m_text = "text";
                    c->m_font.lfHeight = v;
                    if (auto* a = dynamic_cast<ArrowCaption*>(c.get())) {
                        a->m_start = {v, rect.top};
                        a->m_end = {rect.right, v};
                        a->m_arrowStyle = 2;
                    }
                    if (auto* rb = dynamic_cast<RoundBoxCaption*>(c.get())) rb->m_cornerSize = {v, v};
                    if (auto* rp = dynamic_cast<RoundPointerBoxCaption*>(c.get()))
                        rp->m_cornerSize = {v, v == INT_MIN ? INT_MAX : -v};
                    if (auto* t = dynamic_cast<TitledBoxCaption*>(c.get())) {
                        t->m_titleRect = rect;
                        t->m_bodyRect = b;
                        t->m_title = "t";
                        t->m_titleFont.lfHeight = v;
                    }
                    QImage canvas = texture(64, 48);
                    const QImage before = canvas;
                    gdi::DeviceContext dc(&canvas);
                    dc.setViewportOrigin(0, 3);
                    c->draw(&dc, nullptr, false, false);
                    if (type >= 3) {
                        // The bounds in canvas pixels (the viewport origin moves them 3 down).
                        const RectL nb = normalizedRect(b);
                        int outside = 0;
                        for (int y = 0; y < canvas.height(); ++y)
                            for (int x = 0; x < canvas.width(); ++x) {
                                const bool inBounds = x >= int64_t(nb.left) && x < int64_t(nb.right) &&
                                                      y - 3 >= int64_t(nb.top) && y - 3 < int64_t(nb.bottom);
                                const bool changed = canvas.pixel(x, y) != before.pixel(x, y);
                                if (!inBounds && changed) ++outside;
                                if (inBounds && changed) ++painted;
                            }
                        ASSERT_EQ(outside, 0) << "type " << type << " value " << v << " bounds " << b.left
                                              << "," << b.top << "," << b.right << "," << b.bottom;
                    }
                    for (const RectL& d : destinations)
                        c->draw(&dc, &d, false, false);
                    ASSERT_LE(c->renderedBytes(), uint64_t(4) * 4 * uint64_t(c->renderPixelLimit()));
                }
    EXPECT_GT(painted, 0);
}

TEST(HostileValues, OversizedCaptionsShowNothing) {
    // Bounds beyond the pixel limit of the layer: no bitmap is made and the target is left alone.
    CaptionLayer layer;
    layer.m_movieArea = r(0, 0, 64, 48);
    TextBoxCaption c(r(0, 0, 5000, 5000));
    c.m_layer = &layer;
    c.m_bounds = c.m_rect;
    ASSERT_GT(int64_t(5000) * 5000, c.renderPixelLimit());
    QImage before = texture(64, 48), after = before;
    gdi::DeviceContext dc(&after);
    c.draw(&dc, nullptr, false, false);
    EXPECT_TRUE(after == before);
    EXPECT_EQ(c.renderedBytes(), 0u);
    EXPECT_EQ(c.m_dirty, 0) << "not tried again on every frame";
}

TEST(HostileValues, RenderedPicturesAreAccountedAndBounded) {
    CaptionLayer layer;
    layer.m_movieArea = r(0, 0, 64, 48);
    auto c = std::make_unique<TextBoxCaption>(r(0, 0, 40, 30));
    c->m_layer = &layer;
    QImage canvas = texture(64, 48);
    gdi::DeviceContext dc(&canvas);
    const RectL twice = r(0, 0, 128, 96);
    c->draw(&dc, nullptr, false, false);
    EXPECT_EQ(layer.renderedImageBytes(), uint64_t(40 * 30 * 4 * 2));
    c->draw(&dc, &twice, false, false);
    EXPECT_EQ(layer.renderedImageBytes(), c->renderedBytes());
    EXPECT_EQ(c->renderedBytes(), uint64_t(40 * 30 * 4 * 2 + 80 * 60 * 4 * 2));
    c->freeCache();
    EXPECT_EQ(layer.renderedImageBytes(), 0u);
    c->draw(&dc, nullptr, false, false);
    c.reset();
    EXPECT_EQ(layer.renderedImageBytes(), 0u) << "a caption destroyed gives back what it held";
    // With the budget spent, a caption shows nothing and adopts no stored picture.
    layer.changeRenderedBytes(int64_t(CaptionLayer::kRenderedImageBudget));
    TextBoxCaption late(r(0, 0, 40, 30));
    late.m_layer = &layer;
    late.m_storedImage = w::packedBitmap(texture(40, 30), 24);
    late.m_storedMask = w::packedBitmap(texture(40, 30), 24);
    QImage before = canvas;
    late.draw(&dc, nullptr, false, false);
    EXPECT_TRUE(canvas == before);
    EXPECT_EQ(late.renderedBytes(), 0u);
    layer.changeRenderedBytes(-int64_t(CaptionLayer::kRenderedImageBudget));
    // A stored picture larger than the render limit is left to the caption to render itself.
    QImage huge(3000, 2000, QImage::Format_Mono);
    huge.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    huge.fill(1);
    TextBoxCaption stored(r(0, 0, 40, 30));
    stored.m_layer = &layer;
    stored.m_fillColor = 0x00FF00;
    stored.m_storedImage = w::packedBitmap(huge, 1);
    stored.m_storedMask = stored.m_storedImage;
    ASSERT_GT(int64_t(3000) * 2000, stored.renderPixelLimit());
    stored.draw(&dc, nullptr, false, false);
    ASSERT_TRUE(stored.m_image);
    EXPECT_EQ(stored.m_image->size(), QSize(40, 30)) << "rendered from its fields";
    EXPECT_EQ(colourAt(canvas, 20, 15), 0x00FF00u);
}

namespace {

// A layer of captions of the given types, ids 1, 2, ...; type 12 is made as a rectangle caption,
// as the interactive caption derives from it.
struct TestLayer {
    CaptionLayer layer;
    Caption* add(int32_t type, const RectL& rect, int32_t start, int32_t count, ColorRef colour) {
        auto c = createCaptionOfType(type == 12 ? 0 : type, rect);
        c->m_type = type;
        c->m_startFrame = start;
        c->m_frameCount = count;
        c->m_id = int32_t(layer.m_captions.size()) + 1;
        c->m_lineColor = colour;
        c->m_fillColor = colour;
        c->m_bounds = rect;
        c->m_layer = &layer;
        layer.m_captions.push_back(std::move(c));
        return layer.m_captions.back().get();
    }
};

} // namespace

TEST(EngineCalls, FrameCaptionsInOrderAndTheInteractiveStop) {
    TestLayer t;
    t.add(3, r(0, 0, 20, 20), 0, 10, 0x0000FF);   // id 1: a red box
    t.add(3, r(10, 10, 30, 30), 0, 10, 0x00FF00); // id 2: a green box over it
    t.add(12, r(40, 0, 60, 20), 5, 3, 0xFF0000);  // id 3: interactive, from frame 5
    t.add(3, r(40, 30, 60, 40), 0, 10, 0x00FFFF); // id 4
    FrameTrackHeader h;
    h.recordedRect = r(0, 20, 64, 68); // the recorded area starts at screen row 20
    FrameSchedule rec;
    rec.captionIds = {1, 2, 3, 4, 99}; // 99: no such caption, skipped
    struct Row {
        const char* name;
        int frame;
        bool interactive, halts, interactiveDrawn, fourthDrawn;
    } rows[] = {
        {"interactive movie, the interactive caption's first frame", 5, true, true, true, false},
        // Drawing it would arm it (and halt the movie) where the pass does not halt.
        {"not its first frame", 6, true, false, false, true},
        {"not an interactive movie", 5, false, false, true, true},
    };
    for (const Row& row : rows) {
        QImage composite(64, 70, QImage::Format_RGB32);
        composite.fill(0xFFFFFFFF);
        EXPECT_EQ(drawFrameCaptions(t.layer, composite, h, rec, row.frame, nullptr, row.interactive),
                  row.halts)
            << row.name;
        EXPECT_EQ(colourAt(composite, 5, 25), 0x0000FFu) << row.name << ": movie row 5 is screen row 25";
        EXPECT_EQ(colourAt(composite, 15, 35), 0x00FF00u) << row.name << ": later captions over earlier ones";
        EXPECT_EQ(colourAt(composite, 40, 25) == 0xFF0000u, row.interactiveDrawn)
            << row.name << ": the interactive caption is drawn";
        EXPECT_EQ(colourAt(composite, 50, 55) == 0x00FFFFu, row.fourthDrawn) << row.name;
    }
    // A late frame: only the interactive caption that begins there is drawn, and the pass halts.
    QImage composite(64, 70, QImage::Format_RGB32);
    composite.fill(0xFFFFFFFF);
    EXPECT_FALSE(haltAtInteractive(t.layer, composite, h, rec, 5, false));
    EXPECT_FALSE(haltAtInteractive(t.layer, composite, h, rec, 6, true));
    EXPECT_EQ(colourAt(composite, 40, 25), 0xFFFFFFu);
    EXPECT_TRUE(haltAtInteractive(t.layer, composite, h, rec, 5, true));
    EXPECT_EQ(colourAt(composite, 40, 25), 0xFF0000u);
    EXPECT_EQ(colourAt(composite, 5, 25), 0xFFFFFFu) << "nothing else is drawn";
}

TEST(EngineCalls, RepaintsTriggersAndReleases) {
    TestLayer t;
    Caption* early = t.add(3, r(0, 0, 20, 20), 0, 2, 0x0000FF);
    Caption* wide = t.add(3, r(10, 10, 30, 30), 1, 5, 0x00FF00);
    t.add(12, r(40, 0, 60, 20), 1, 3, 0xFF0000);
    FrameTrackHeader h;
    h.recordedRect = r(0, 0, 64, 48);
    QImage composite(64, 48, QImage::Format_RGB32);
    composite.fill(0xFFFFFFFF);
    drawRepaintCaptions(t.layer, composite, h, 1, true);
    EXPECT_EQ(colourAt(composite, 15, 15), 0x00FF00u) << "list order";
    EXPECT_EQ(colourAt(composite, 5, 5), 0x0000FFu);
    EXPECT_EQ(colourAt(composite, 40, 5), 0xFFFFFFu)
        << "interactive captions are not repainted in an interactive movie";
    drawRepaintCaptions(t.layer, composite, h, 1, false);
    EXPECT_EQ(colourAt(composite, 40, 5), 0xFF0000u);
    composite.fill(0xFFFFFFFF);
    drawRepaintCaptions(t.layer, composite, h, 2, false);
    EXPECT_EQ(colourAt(composite, 5, 5), 0xFFFFFFu) << "no longer due";
    // A trigger draws the caption with the trigger flag and marks it drawn.
    Caption* later = t.add(3, r(0, 30, 10, 40), 0, 1, 0x123456);
    triggerCaption(t.layer, composite, h, later->m_id);
    EXPECT_EQ(later->m_dirty, 0);
    EXPECT_EQ(colourAt(composite, 5, 35), 0x123456u);
    // Releasing frees the captions that ended before the frame.
    releaseCaptionCaches(t.layer, 3);
    EXPECT_FALSE(early->m_image) << "ended on 2";
    EXPECT_TRUE(wide->m_image);
    EXPECT_FALSE(later->m_image);
}

namespace {

class Recorder : public FramePresenter {
public:
    void present(const QImage& composite, const QRect& source, const QSize& viewSize, int frame,
                 uint32_t) override {
        QImage picture;
        copyPresentedBlock(composite, source, viewSize, picture);
        std::lock_guard g(lock);
        frames.push_back({frame, picture});
    }
    QSize clientSize() const override { return {96, 72}; }
    std::mutex lock;
    std::vector<std::pair<int, QImage>> frames;
};

class EndWatcher : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == WM_PLAYER_ENDED) {
            ended = true;
            reachedEnd = static_cast<MessageEvent*>(e)->wParam != 0;
            return true;
        }
        return QObject::event(e);
    }
    bool ended = false, reachedEnd = false;
};

QString captionMovie() {
    std::vector<QImage> pictures;
    for (int i = 0; i < 6; ++i) {
        QImage img = texture(96, 72);
        for (int y = 0; y < 72; ++y)
            img.setPixel((i * 11) % 96, y, qRgb(255, 0, 255));
        pictures.push_back(img);
    }
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(w::frameTrackFromImages(pictures, 32, std::vector<int32_t>(6, 100)));
    std::vector<w::CaptionEntry> entries;
    w::CaptionEntry a = w::captionEntryOf(3, r(5, 5, 45, 35), 1, 1, 2); // frames 1, 2
    a.common.fill = 0x80FFFF;
    a.common.shadow = 1;
    a.common.rectBounds = r(5, 5, 60, 50);
    a.text = "A";
    w::CaptionEntry b = w::captionEntryOf(0, r(30, 20, 80, 60), 2, 2, 3); // frames 2..4, over A
    b.common.line = 0x0000FF;
    w::CaptionEntry c = w::captionEntryOf(2, r(60, 10, 90, 50), 3, 0, 6);
    c.common.line = 0xFF0000;
    entries = {a, b, c};
    recipe.captions = w::captionSection(sectionOf(entries));
    const QString path = tempFolder() + "/caption-pass.zmv";
    EXPECT_TRUE(w::writeFile(path, w::movieBytes(recipe)));
    return path;
}

bool waitFor(EndWatcher& watcher) {
    QElapsedTimer t;
    t.start();
    while (!watcher.ended) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

TEST(EnginePass, PresentedFramesAreTheStillFramesWithTheirCaptions) {
    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(captionMovie()));
    doc.frameTrack.joinLoader();
    doc.clockForTests = std::make_shared<SimulatedClock>();
    Recorder view;
    EndWatcher watcher;
    doc.setOwnerWindow(&watcher);
    doc.startPlayback(&view, nullptr, &watcher, true, false, false);
    ASSERT_TRUE(waitFor(watcher));
    EXPECT_TRUE(watcher.reachedEnd);
    ASSERT_EQ(view.frames.size(), 6u);
    for (const auto& [frame, picture] : view.frames) {
        QImage still(96, 72, QImage::Format_RGB32);
        doc.renderFrame(&still, frame, true, false, -1, false);
        EXPECT_TRUE(samePixels(picture, still)) << "frame " << frame;
        QImage bare(96, 72, QImage::Format_RGB32);
        doc.renderFrame(&bare, frame, false, false, -1, false);
        EXPECT_FALSE(samePixels(picture, bare)) << "frame " << frame << " shows captions";
    }
    // Frame 3 no longer shows A (its ending cleaned the picture), frame 2 does.
    EXPECT_EQ(colourAt(view.frames[2].second, 8, 8), gdi::RGB(255, 255, 128));
    EXPECT_NE(colourAt(view.frames[3].second, 8, 8), gdi::RGB(255, 255, 128));
    doc.close();
}

TEST(EnginePass, CaptionsOfEveryKindEndingAtTheirFramesLeaveNoTrace) {
    // Overlapping captions of the drawn kinds, with shadows, depth and text, each ending on a
    // frame of its own: a frame where captions end is cleaned only where they drew, and every
    // presented frame still equals its still frame. A second pass resumes in the middle.
    std::vector<QImage> pictures;
    for (int i = 0; i < 12; ++i) {
        // Only the bottom rows change: the bands never cover the captions.
        QImage img = texture(96, 72);
        for (int x = 0; x < 96; ++x)
            img.setPixel(x, 68, qRgb(20 * i, 200, 40));
        pictures.push_back(img);
    }
    w::MovieRecipe recipe;
    recipe.frames =
        w::frameTrackSection(w::frameTrackFromImages(pictures, 32, std::vector<int32_t>(12, 100)));
    std::vector<w::CaptionEntry> entries;
    for (int32_t type = 0; type <= 9; ++type) {
        const int32_t x = 4 + type * 8, y = 4 + (type % 4) * 12;
        w::CaptionEntry e =
            w::captionEntryOf(type, r(x, y, x + 30, y + 24), type + 1, type % 3, 2 + type % 5);
        e.common.fill = 0x40A0F0 + 0x1000 * uint32_t(type);
        e.common.line = 0x102030 * uint32_t(type + 1);
        e.common.rectBounds = r(x - 8, y - 8, x + 44, y + 38);
        e.common.shadow = type % 2;
        e.common.depth = type % 3 == 0;
        e.text = "Ab";
        entries.push_back(e);
    }
    recipe.captions = w::captionSection(sectionOf(entries));
    const QString path = tempFolder() + "/caption-endings.zmv";
    ASSERT_TRUE(w::writeFile(path, w::movieBytes(recipe)));

    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(path));
    doc.frameTrack.joinLoader();
    auto clock = std::make_shared<SimulatedClock>();
    doc.clockForTests = clock;
    auto check = [&](Recorder& view) {
        for (const auto& [frame, picture] : view.frames) {
            QImage still(96, 72, QImage::Format_RGB32);
            doc.renderFrame(&still, frame, true, false, -1, false);
            EXPECT_TRUE(samePixels(picture, still)) << "frame " << frame;
        }
    };
    {
        Recorder view;
        EndWatcher watcher;
        doc.setOwnerWindow(&watcher);
        doc.startPlayback(&view, nullptr, &watcher, true, false, false);
        ASSERT_TRUE(waitFor(watcher));
        ASSERT_EQ(view.frames.size(), 12u);
        check(view);
    }
    {
        // From a still frame in the middle, as after a pause: the captions the still drew end in
        // the pass that follows.
        QImage still(96, 72, QImage::Format_RGB32);
        doc.renderFrame(&still, 3, true, false, -1, false);
        doc.position = 3;
        doc.pass.currentFrame.store(3);
        Recorder view;
        EndWatcher watcher;
        doc.setOwnerWindow(&watcher);
        doc.startPlayback(&view, nullptr, &watcher, true, false, false);
        ASSERT_TRUE(waitFor(watcher));
        ASSERT_EQ(view.frames.size(), 9u);
        check(view);
    }
    doc.close();
}

TEST(EnginePass, WhatACaptionDrawsLiesInsideTheExtentRecordedForIt) {
    // Every kind, plain and zoomed, with shadow and depth: no pixel changes outside the rectangle
    // the drawing layer recorded for the caption.
    CaptionLayer layer;
    layer.m_movieArea = r(0, 0, 96, 72);
    const RectL zoom = r(0, 0, 192, 144);
    for (int32_t type = 0; type <= 9; ++type)
        for (bool zoomed : {false, true})
            for (int variant = 0; variant < 3; ++variant) {
                auto c = createCaptionOfType(type, r(20, 18, 60, 50));
                c->m_layer = &layer;
                c->m_id = 1;
                c->m_bounds = variant == 2 ? r(20, 18, 60, 50) : r(8, 6, 76, 66);
                c->m_hasShadow = variant == 1;
                c->m_hasDepth = variant != 1;
                c->m_lineWidth = 1 + variant * 3;
                c->m_fillColor = 0x30C0F0;
                c->m_lineColor = 0x802010;
                c->m_text = "Hello";
                if (auto* a = dynamic_cast<ArrowCaption*>(c.get())) {
                    a->m_start = {20, 18};
                    a->m_end = {60, 50};
                    a->m_arrowStyle = variant;
                }
                QImage canvas = texture(192, 150);
                const QImage before = canvas.copy();
                FrameTrackHeader h;
                h.recordedRect = r(0, 6, 96, 78); // captions drawn six rows down
                FrameSchedule due;
                due.captionIds = {1};
                layer.m_captions.clear();
                layer.m_captions.push_back(std::move(c));
                CaptionExtents extents;
                drawFrameCaptions(layer, canvas, h, due, 0, zoomed ? &zoom : nullptr, false, &extents);
                const QRect recorded = extents.count(1) ? extents[1] : QRect();
                int changed = 0, outside = 0;
                for (int y = 0; y < canvas.height(); ++y)
                    for (int x = 0; x < canvas.width(); ++x)
                        if (canvas.pixel(x, y) != before.pixel(x, y)) {
                            ++changed;
                            outside += !recorded.contains(x, y);
                        }
                EXPECT_GT(changed, 0)
                    << "kind " << type << (zoomed ? " zoomed" : "") << " variant " << variant;
                EXPECT_EQ(outside, 0)
                    << "kind " << type << (zoomed ? " zoomed" : "") << " variant " << variant;
                // Cleaning the recorded rectangle restores the picture.
                QImage clean = makeCleanCanvas(canvas.width(), canvas.height());
                copyCompositeToClean(before, clean, before.rect());
                FrameSchedule none;
                refreshEndedCaptions(extents, none, clean, canvas);
                EXPECT_TRUE(samePixels(canvas, before)) << "kind " << type;
                EXPECT_TRUE(extents.empty());
            }
}

TEST(EnginePass, AnInteractiveCaptionHaltsThePassOnItsFirstFrame) {
    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(captionMovie()));
    doc.frameTrack.joinLoader();
    // No interactive captions are read yet: one is put in the list the way the loader will.
    auto interactive = std::make_unique<RectCaption>(r(10, 40, 40, 70));
    interactive->m_type = 12;
    interactive->m_startFrame = 3;
    interactive->m_frameCount = 2;
    interactive->m_id = 9;
    interactive->m_layer = &doc.captionLayer;
    doc.captionLayer.m_captions.push_back(std::move(interactive));
    doc.captionLayer.buildSchedule(doc.frameTrack.recordCount(), true);
    doc.clockForTests = std::make_shared<SimulatedClock>();
    Recorder view;
    EndWatcher watcher;
    doc.setOwnerWindow(&watcher);
    doc.startPlayback(&view, nullptr, &watcher, true, false, false);
    ASSERT_TRUE(waitFor(watcher));
    EXPECT_FALSE(watcher.reachedEnd);
    std::vector<int> shown;
    for (const auto& f : view.frames)
        shown.push_back(f.first);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2})) << "frame 3 is not presented";
    doc.close();
}

namespace {

// Writes a script with every kind into a folder of its own; returns its path.
QString writeScript(const QJsonArray& captions) {
    const QString dir = tempFolder() + "/script";
    QDir().mkpath(dir);
    texture(320, 240).save(dir + "/screen.png");
    QJsonObject root;
    root["frames"] = QJsonArray{QJsonObject{{"image", "screen.png"}, {"repeat", 3}}};
    root["captions"] = captions;
    QFile f(dir + "/movie.json");
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(root).toJson());
    return dir + "/movie.json";
}

} // namespace

TEST(MovieScript, CaptionsOfEveryKindWithAndWithoutStoredImages) {
    QJsonArray list;
    for (int type = 0; type <= 9; ++type) {
        QJsonObject c{{"type", type},
                      {"rect", QJsonArray{10 + 20 * type, 20, 120 + 20 * type, 90}},
                      {"startFrame", type % 3},
                      {"frameCount", 2},
                      {"text", QString::fromUtf8("글 %1\nline two").arg(type)},
                      {"fill", "#ffffc0"},
                      {"line", "#0000ff"},
                      {"storeImages", type % 2 == 0}};
        if (type >= 3) c["shadow"] = QJsonObject{{"x", 6}, {"y", 5}};
        if (type == 3 || type == 6 || type == 8) c["depth"] = QJsonObject{{"corner", 1}, {"x", 8}, {"y", 8}};
        if (type == 2) {
            c["from"] = QJsonArray{50, 150};
            c["to"] = QJsonArray{150, 200};
        }
        if (type == 6) c["title"] = "Title";
        if (type == 7 || type == 9) c["tip"] = QJsonArray{60, 180};
        list.append(c);
    }
    writer::Bytes bytes;
    QString error;
    ASSERT_TRUE(movieFromScript(writeScript(list), &bytes, &error)) << error.toStdString();
    const QString path = tempFolder() + "/script.zmv";
    ASSERT_TRUE(w::writeFile(path, bytes));
    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(path));
    doc.frameTrack.joinLoader();
    const auto& captions = doc.captionLayer.m_captions;
    ASSERT_EQ(captions.size(), 10u);
    EXPECT_EQ(doc.captionLayer.m_hasImages, 1);
    for (int type = 0; type <= 9; ++type) {
        Caption& c = *captions[size_t(type)];
        EXPECT_EQ(c.m_type, type);
        EXPECT_EQ(c.m_id, type + 1);
        EXPECT_EQ(c.m_startFrame, type % 3);
        EXPECT_EQ(c.m_lineColor, 0xFF0000u) << "#0000ff is blue";
        EXPECT_EQ(c.m_fillColor, 0xC0FFFFu);
        EXPECT_EQ(c.hasStoredImages(), type % 2 == 0) << type;
        if (type >= 3) {
            EXPECT_EQ(c.textForDisplay(), QString::fromUtf8("글 %1\r\nline two").arg(type));
            EXPECT_GE(c.m_bounds.right, c.m_rect.right + 6) << "the bounds hold the shadow";
        }
        if (!c.hasStoredImages() || type <= 2) continue;
        // The stored pictures are what the player renders.
        const QImage storedImage = makeBitmap(c.m_storedImage), storedMask = makeBitmap(c.m_storedMask);
        c.m_storedImage.clear();
        c.m_storedMask.clear();
        c.freeCache();
        render(c, 320, 240);
        EXPECT_TRUE(samePixels(*c.m_image, storedImage)) << type;
        EXPECT_TRUE(samePixels(*c.m_mask, storedMask)) << type;
    }
    // An outline's stored mask is its figure in white.
    const QImage outlineMask = makeBitmap(captions[0]->m_storedMask);
    EXPECT_EQ(colourAt(outlineMask, 0, 30), RGB(255, 255, 255));
    EXPECT_EQ(colourAt(outlineMask, 50, 30), RGB(0, 0, 0));
    doc.close();
    // Mistakes are reported in one line.
    for (const QJsonObject& bad :
         {QJsonObject{{"type", 10}, {"rect", QJsonArray{0, 0, 1, 1}}},
          QJsonObject{{"type", 3}, {"rect", QJsonArray{0, 0, 1}}},
          QJsonObject{{"type", 3}, {"rect", QJsonArray{0, 0, 1, 1}}, {"fill", "red"}}}) {
        EXPECT_FALSE(movieFromScript(writeScript(QJsonArray{bad}), &bytes, &error));
        EXPECT_TRUE(error.startsWith("caption 0")) << error.toStdString();
    }
}

namespace {

// A presenter that copies only what changed, as the movie window does, keeping each picture.
class ChangeRecorder : public FramePresenter {
public:
    struct Frame {
        int frame;
        QRegion changed;
        bool whole;
        bool copiedWhole;
        QRegion repaint;
        QImage picture;
    };
    void present(const QImage&, const QRect&, const QSize&, int, uint32_t) override {
        ADD_FAILURE() << "the pass presents changes to a presenter that takes them";
    }
    bool presentsChanges() const override { return true; }
    void presentChange(const FrameChange& change) override {
        const QRegion repaint = picture.present(change);
        std::lock_guard g(lock);
        frames.push_back(
            {change.frame, change.changed, change.whole, picture.lastWhole(), repaint, picture.copy()});
    }
    QSize clientSize() const override { return {96, 72}; }
    ViewPicture picture;
    std::mutex lock;
    std::vector<Frame> frames;
};

// A stripe of rows that moves, the standard cursor moving (and standing still once), the logo,
// and captions from frame 3 on that overlap the stripe and each other and end at their frames.
QString changingMovie() {
    constexpr int kFrames = 12;
    std::vector<QImage> pictures;
    for (int i = 0; i < kFrames; ++i) {
        QImage img = texture(96, 72);
        const int top = (i * 7) % 60;
        for (int y = top; y < top + 3; ++y)
            for (int x = 0; x < 96; ++x)
                img.setPixel(x, y, qRgb(250, 20 * i, 40));
        pictures.push_back(img);
    }
    w::FrameTrackRecipe track = w::frameTrackFromImages(pictures, 32, std::vector<int32_t>(kFrames, 100));
    for (int i = 0; i < kFrames; ++i) {
        const int step = i == 6 ? 5 : i;
        track.frames[size_t(i)].cursor = {1, 1, 8 + step * 6, 30 + step * 2};
    }
    LogoRecord logo;
    logo.corner = 3;
    track.logo = logo;
    QImage logoImage(12, 8, QImage::Format_RGB32);
    logoImage.fill(qRgb(10, 200, 90));
    track.logoImage = w::packedBitmap(logoImage, 24);
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(track);
    w::CaptionEntry a = w::captionEntryOf(3, r(5, 5, 45, 35), 1, 3, 2); // frames 3, 4
    a.common.fill = 0x80FFFF;
    a.common.shadow = 1;
    a.common.rectBounds = r(5, 5, 60, 50);
    a.text = "A";
    w::CaptionEntry b = w::captionEntryOf(0, r(30, 20, 80, 60), 2, 4, 3); // frames 4..6, over A
    b.common.line = 0x0000FF;
    w::CaptionEntry c = w::captionEntryOf(2, r(60, 10, 90, 50), 3, 5, 6); // frames 5..10
    c.common.line = 0xFF0000;
    recipe.captions = w::captionSection(sectionOf({a, b, c}));
    const QString path = tempFolder() + "/changing-pass.zmv";
    EXPECT_TRUE(w::writeFile(path, w::movieBytes(recipe)));
    return path;
}

QRegion differing(const QImage& a, const QImage& b) {
    QRegion r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) r += QRect(x, y, 1, 1);
    return r;
}

} // namespace

TEST(EnginePass, AFrameHandsOverWhatItChangedAndThePicturesAreTheStillFrames) {
    // The bands are decoded onto the clean canvas only: the presenter reads what the overlays did
    // not draw on from there. Each picture it makes from the changed blocks alone
    // is the still frame with cursor, captions and logo.
    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(changingMovie()));
    doc.frameTrack.joinLoader();
    doc.clockForTests = std::make_shared<SimulatedClock>();
    const FrameTrack& t = doc.frameTrack;
    const QSize canvas(96, 72);
    auto check = [&](ChangeRecorder& view, int first, const QImage& afterPass) {
        // Between passes the composite is the whole picture again, with the cursor erased (and
        // what was drawn over it).
        {
            QImage still(96, 72, QImage::Format_RGB32);
            doc.renderFrame(&still, 11, true, false, -1, true);
            const QRect cursor = cursorBlock(cursorPosition(t.header(), t.frame(11).cursor), canvas);
            EXPECT_TRUE((differing(afterPass, still) - cursor).isEmpty());
            EXPECT_FALSE(differing(afterPass, still).isEmpty()) << "the logo lies under the last cursor";
        }
        ASSERT_EQ(view.frames.size(), size_t(12 - first));
        for (size_t k = 0; k < view.frames.size(); ++k) {
            const ChangeRecorder::Frame& f = view.frames[k];
            ASSERT_EQ(f.frame, first + int(k));
            QImage still(96, 72, QImage::Format_RGB32);
            doc.renderFrame(&still, f.frame, true, true, -1, true);
            EXPECT_TRUE(samePixels(f.picture, still)) << "frame " << f.frame;
            // The first frame of a pass is copied whole, then only what changed.
            EXPECT_EQ(f.whole, k == 0) << f.frame;
            EXPECT_EQ(f.copiedWhole, k == 0) << f.frame;
            if (k == 0) {
                EXPECT_EQ(f.repaint, QRegion(QRect(QPoint(0, 0), canvas)));
                continue;
            }
            // Every pixel that differs from the picture before lies in what the frame changed,
            // and so in what is repainted.
            const QRegion moved = differing(view.frames[k - 1].picture, f.picture);
            EXPECT_TRUE((moved - f.changed).isEmpty()) << "frame " << f.frame;
            EXPECT_EQ(f.repaint, f.changed) << f.frame;
            // Before the captions: exactly the bands' rows, the cursor where it was and where it
            // is, and the logo.
            QRegion expected;
            for (const FrameBand& b : t.frame(f.frame).bands)
                expected += QRect(0, b.top, 96, b.height);
            expected += cursorBlock(cursorPosition(t.header(), t.frame(f.frame - 1).cursor), canvas);
            expected += cursorBlock(cursorPosition(t.header(), t.frame(f.frame).cursor), canvas);
            expected += logoBlock(t, canvas);
            if (f.frame < 3)
                EXPECT_EQ(f.changed, expected) << "frame " << f.frame;
            else
                EXPECT_TRUE((expected - f.changed).isEmpty()) << "frame " << f.frame;
        }
    };
    {
        ChangeRecorder view;
        EndWatcher watcher;
        doc.setOwnerWindow(&watcher);
        doc.startPlayback(&view, nullptr, &watcher, true, false, true);
        ASSERT_TRUE(waitFor(watcher));
        EXPECT_TRUE(watcher.reachedEnd);
        check(view, 0, doc.pass.composite.copy());
    }
    {
        // From a still frame in the middle: the still replaces the picture, and the pass begins
        // whole again.
        ChangeRecorder view;
        QImage still(96, 72, QImage::Format_RGB32);
        doc.renderFrame(&still, 4, true, true, -1, true);
        view.picture.replace(still);
        doc.position = 4;
        doc.pass.currentFrame.store(4);
        EndWatcher watcher;
        doc.setOwnerWindow(&watcher);
        doc.startPlayback(&view, nullptr, &watcher, true, false, true);
        ASSERT_TRUE(waitFor(watcher));
        check(view, 4, doc.pass.composite.copy());
    }
    doc.close();
}
