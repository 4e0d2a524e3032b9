// Regions of the drawing layer: which pixels the figures hold (small figures drawn out by hand,
// larger ones against the figures' definitions), the fill modes of polygons, combining, moving,
// filling and framing, and figures from values at the ends of the 64-bit range.
#include "captions/caption_geometry.h" // polygonContainsPixel: an independent test of a pixel centre
#include "platform/gdi/bitmap.h"
#include "platform/gdi/region.h"

#include <QImage>
#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zp;
using namespace zp::gdi;

namespace {

// The region drawn as rows of '#' and '.' over the window (x0, y0, w, h).
std::string picture(const QRegion& r, int x0, int y0, int w, int h) {
    std::string s;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x)
            s += r.contains(QPoint(x, y)) ? '#' : '.';
        s += '\n';
    }
    return s;
}

int64_t pixelCount(const QRegion& r) {
    int64_t n = 0;
    for (const QRect& rect : r)
        n += int64_t(rect.width()) * rect.height();
    return n;
}

// Every pixel of the window is in the region exactly when the definition says so.
::testing::AssertionResult matches(const QRegion& r, const QRect& window,
                                   const std::function<bool(int, int)>& inside) {
    for (int y = window.top(); y <= window.bottom(); ++y)
        for (int x = window.left(); x <= window.right(); ++x)
            if (r.contains(QPoint(x, y)) != inside(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << (inside(x, y) ? "missing" : "extra");
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Regions, SmallFiguresPixelByPixel) {
    struct Row {
        const char* name;
        QRegion region;
        const char* expected; // over (0, 0, 10, 6)
    } rows[] = {
        {"rectangle, right and bottom exclusive", createRectRgn(1, 1, 4, 3),
         "..........\n.###......\n.###......\n..........\n..........\n..........\n"},
        {"inverted rectangle is normalised", createRectRgn(4, 3, 1, 1),
         "..........\n.###......\n.###......\n..........\n..........\n..........\n"},
        {"circle of 4 x 4: corners whose centre lies outside are left out", createEllipticRgn(0, 0, 4, 4),
         ".##.......\n####......\n####......\n.##.......\n..........\n..........\n"},
        {"2 x 2 ellipse is full", createEllipticRgn(0, 0, 2, 2),
         "##........\n##........\n..........\n..........\n..........\n..........\n"},
        {"rounded rectangle with 4 x 4 corners", createRoundRectRgn(0, 0, 10, 6, 4, 4),
         ".########.\n##########\n##########\n##########\n##########\n.########.\n"},
        {"a corner of size 0 is square", createRoundRectRgn(0, 0, 10, 6, 0, 7),
         "##########\n##########\n##########\n##########\n##########\n##########\n"},
        {"triangle: pixels whose centre lies inside or on the edge",
         [] {
             const QPoint t[] = {{0, 0}, {6, 0}, {0, 6}};
             return createPolygonRgn(t, 3, ALTERNATE);
         }(),
         "######....\n#####.....\n####......\n###.......\n##........\n#.........\n"},
        {"fewer than three points hold nothing",
         [] {
             const QPoint t[] = {{0, 0}, {6, 6}};
             return createPolygonRgn(t, 2, WINDING);
         }(),
         "..........\n..........\n..........\n..........\n..........\n..........\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(picture(row.region, 0, 0, 10, 6), row.expected) << row.name;
}

TEST(Regions, LargerFiguresFollowTheirDefinitions) {
    // An ellipse holds the pixels whose centre satisfies the ellipse's equation.
    const double cx = 37.5, cy = 21, a = 30.5, b = 17;
    EXPECT_TRUE(matches(createEllipticRgn(7, 4, 68, 38), QRect(0, 0, 80, 45), [&](int x, int y) {
        const double u = (x + 0.5 - cx) / a, v = (y + 0.5 - cy) / b;
        return u * u + v * v <= 1;
    }));
    // A rounded rectangle: the box, less what the corner ellipses cut off.
    const int L = 3, T = 2, R = 61, B = 40, w = 24, h = 16;
    EXPECT_TRUE(matches(createRoundRectRgn(L, T, R, B, w, h), QRect(0, 0, 70, 45), [&](int x, int y) {
        if (x < L || x >= R || y < T || y >= B) return false;
        const double px = x + 0.5, py = y + 0.5;
        const double ex = px < L + w / 2.0 ? L + w / 2.0 : (px > R - w / 2.0 ? R - w / 2.0 : px);
        const double ey = py < T + h / 2.0 ? T + h / 2.0 : (py > B - h / 2.0 ? B - h / 2.0 : py);
        const double u = (px - ex) / (w / 2.0), v = (py - ey) / (h / 2.0);
        return u * u + v * v <= 1;
    }));
    // A corner ellipse as large as the box: the rounded rectangle is the ellipse.
    EXPECT_EQ(createRoundRectRgn(0, 0, 40, 20, 400, 300), createEllipticRgn(0, 0, 40, 20));
    // Polygons in both fill modes against an independent point-in-polygon test.
    const PointL star[] = {{50, 2}, {79, 90}, {4, 35}, {96, 35}, {21, 90}};
    QPoint points[5];
    for (int i = 0; i < 5; ++i)
        points[i] = QPoint(star[i].x, star[i].y);
    for (bool winding : {false, true}) {
        const QRegion r = createPolygonRgn(points, 5, winding ? WINDING : ALTERNATE);
        EXPECT_TRUE(matches(r, QRect(0, 0, 100, 95), [&](int x, int y) {
            return polygonContainsPixel(star, 5, x, y, winding);
        })) << (winding ? "winding" : "alternate");
        // The pentagon in the middle is wound twice: filled only by the winding rule.
        EXPECT_EQ(r.contains(QPoint(50, 50)), winding);
    }
}

TEST(Regions, TheEllipseExtentsOfTheCurvedBalloons) {
    // The ellipse of a balloon on (0, 0, 100, 50): its box (-1, 0, 101, 50); that of a box caption
    // on the same rectangle: (0, 0, 101, 51).
    EXPECT_EQ(createEllipticRgn(-1, 0, 101, 50).boundingRect(), QRect(QPoint(-1, 0), QPoint(100, 49)));
    EXPECT_EQ(createEllipticRgn(0, 0, 101, 51).boundingRect(), QRect(QPoint(0, 0), QPoint(100, 50)));
}

TEST(Regions, FiguresFromExtremeValuesStayInsideTheirWindow) {
    const QRect window(-20, -10, 50, 40);
    struct Row {
        const char* name;
        QRegion region;
        bool fillsWindow;
    } rows[] = {
        {"rectangle", createRectRgn(INT64_MIN / 4, INT64_MIN / 4, INT64_MAX / 4, INT64_MAX / 4, window),
         true},
        {"ellipse", createEllipticRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX, window), true},
        {"rounded", createRoundRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MIN, window), true},
        {"far away", createEllipticRgn(INT_MAX - 10, 0, INT_MAX, 10, window), false},
        {"the middle of a huge triangle",
         [&] {
             const QPoint t[] = {{INT_MIN, INT_MIN}, {INT_MAX, 0}, {INT_MIN, INT_MAX}};
             return createPolygonRgn(t, 3, WINDING, window);
         }(),
         true},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(window.contains(row.region.boundingRect()) || row.region.isEmpty()) << row.name;
        EXPECT_EQ(row.region == QRegion(window), row.fillsWindow) << row.name;
    }
    // Without a clip the default window applies.
    EXPECT_EQ(createRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX), QRegion(defaultRegionWindow()));
}

TEST(Regions, CombiningAndMoving) {
    const QRegion a = createRectRgn(0, 0, 10, 10), b = createRectRgn(5, 0, 15, 10);
    struct Row {
        int mode;
        int64_t pixels;
        int type;
    } rows[] = {
        {RGN_AND, 50, SIMPLEREGION},  {RGN_OR, 150, SIMPLEREGION},   {RGN_XOR, 100, COMPLEXREGION},
        {RGN_DIFF, 50, SIMPLEREGION}, {RGN_COPY, 100, SIMPLEREGION},
    };
    for (const Row& row : rows) {
        QRegion d;
        EXPECT_EQ(combineRgn(d, a, b, row.mode), row.type) << row.mode;
        EXPECT_EQ(pixelCount(d), row.pixels) << row.mode;
    }
    QRegion d = a;
    EXPECT_EQ(combineRgn(d, a, b, 99), REGION_ERROR);
    EXPECT_EQ(d, a) << "an unknown mode leaves the destination";
    QRegion none;
    EXPECT_EQ(combineRgn(none, a, a, RGN_DIFF), NULLREGION);

    QRegion m = a;
    EXPECT_EQ(offsetRgn(m, -3, 4), SIMPLEREGION);
    EXPECT_EQ(m.boundingRect(), QRect(-3, 4, 10, 10));
    // Moved out of the coordinate range, a region becomes empty rather than wrapping around.
    EXPECT_EQ(offsetRgn(m, INT64_MAX / 2, 0), NULLREGION);
    EXPECT_TRUE(m.isEmpty());
}

TEST(Regions, FramesLieInsideTheOutline) {
    struct Row {
        const char* name;
        QRegion region;
        int64_t width, height;
        int64_t pixels;
    } rows[] = {
        {"1 x 1 frame of a rectangle", createRectRgn(0, 0, 10, 8), 1, 1, 32},
        {"2 wide, 1 high", createRectRgn(0, 0, 10, 8), 2, 1, 44},
        {"4 wide leaves two middle columns", createRectRgn(0, 0, 10, 8), 4, 1, 68},
        {"half the width or more: all of it", createRectRgn(0, 0, 10, 8), 5, 1, 80},
        {"huge frames: all of it", createRectRgn(0, 0, 10, 8), INT64_MAX, INT64_MAX, 80},
        {"width 0 paints nothing", createRectRgn(0, 0, 10, 8), 0, 3, 0},
        {"negative height paints nothing", createRectRgn(0, 0, 10, 8), 3, -1, 0},
    };
    for (const Row& row : rows) {
        const QRegion f = frameRegion(row.region, row.width, row.height);
        EXPECT_EQ(pixelCount(f), row.pixels) << row.name;
        EXPECT_TRUE(f.subtracted(row.region).isEmpty()) << row.name << ": the frame stays inside";
    }
    // Where two figures join, the united region has no frame along the joint.
    const QRegion box = createRectRgn(0, 0, 10, 4);
    const QRegion joined = box.united(createRectRgn(0, 4, 4, 10));
    const QRegion f = frameRegion(joined, 1, 1);
    EXPECT_FALSE(f.contains(QPoint(2, 3))) << "above the leg: inside the joined figure";
    EXPECT_TRUE(f.contains(QPoint(6, 3))) << "beside the leg: on the outline";
    EXPECT_TRUE(f.contains(QPoint(4, 3))) << "the inner corner";
    EXPECT_TRUE(frameRegion(box, 1, 1).contains(QPoint(2, 3)));
}

TEST(Regions, FillingThroughTheViewportOrigin) {
    QImage colour = createBitmap(8, 6);
    colour.fill(0xFFFFFFFF);
    DeviceContext dc(&colour);
    dc.setViewportOrigin(-100, -200); // logical (100, 200) is pixel (0, 0)
    EXPECT_TRUE(fillRgn(dc, createRectRgn(101, 201, 103, 202), Brush::solid(RGB(255, 0, 0))));
    EXPECT_EQ(colour.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(colour.pixel(2, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(colour.pixel(3, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(colour.pixel(1, 2) & 0xFFFFFF, 0xFFFFFFu);
    // A null brush paints nothing; parts outside the bitmap are left out.
    EXPECT_TRUE(fillRgn(dc, createRectRgn(0, 0, 1000, 1000), Brush::null()));
    EXPECT_EQ(colour.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(fillRgn(dc, createRectRgn(-5000, -5000, 5000, 5000), Brush::solid(RGB(0, 0, 255))));
    EXPECT_EQ(colour.pixel(7, 5) & 0xFFFFFF, 0x0000FFu);
    // On a monochrome bitmap a colour becomes the nearer of black and white.
    QImage mono = createMonoBitmap(8, 2);
    DeviceContext mdc(&mono);
    frameRgn(mdc, createRectRgn(0, 0, 8, 2), Brush::solid(RGB(250, 240, 200)), 1, 1);
    EXPECT_EQ(mono.pixelIndex(3, 1), 1);
    fillRgn(mdc, createRectRgn(0, 0, 4, 1), Brush::solid(RGB(90, 20, 20)));
    EXPECT_EQ(mono.pixelIndex(3, 0), 0);
    // A context without a bitmap cannot be painted.
    DeviceContext none;
    EXPECT_FALSE(fillRgn(none, createRectRgn(0, 0, 1, 1), Brush::solid(0)));
}
