// Shapes drawn with pens and brushes: inside-frame outlines of every width, the null pen and brush,
// centred wide pens, ellipses, polygons, thin lines without their last pixel and wide lines with
// round ends, and shapes from extreme values, which stay within the bitmap and finish at once.
#include "platform/gdi/bitmap.h"
#include "platform/gdi/draw.h"

#include <QImage>
#include <climits>
#include <gtest/gtest.h>
#include <string>

using namespace zp::gdi;

namespace {

constexpr ColorRef kPen = RGB(255, 0, 0);
constexpr ColorRef kBrush = RGB(0, 0, 255);

// The bitmap as rows of 'p' (pen), 'b' (brush), '.' (untouched white) and '?' (anything else).
std::string picture(const QImage& img) {
    std::string s;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const ColorRef c = colorOfPixel(img.pixel(x, y));
            s += c == kPen ? 'p' : c == kBrush ? 'b' : c == RGB(255, 255, 255) ? '.' : '?';
        }
        s += '\n';
    }
    return s;
}

struct Canvas {
    QImage image;
    DeviceContext dc;
    Canvas(int w, int h) : image(createBitmap(w, h)), dc(&image) {
        image.fill(0xFFFFFFFF);
        dc.selectBrush(Brush::solid(kBrush));
    }
};

} // namespace

TEST(Shapes, RectanglesWithEveryKindOfPen) {
    struct Row {
        const char* name;
        Pen pen;
        Brush brush;
        int l, t, r, b;
        const char* expected;
    } rows[] = {
        {"inside frame of 2",
         {PS_INSIDEFRAME, 2, kPen},
         Brush::solid(kBrush),
         1,
         1,
         9,
         6,
         "..........\n.pppppppp.\n.pppppppp.\n.ppbbbbpp.\n.pppppppp.\n.pppppppp.\n..........\n"},
        {"width 0 draws one pixel wide",
         {PS_INSIDEFRAME, 0, kPen},
         Brush::solid(kBrush),
         1,
         1,
         9,
         6,
         "..........\n.pppppppp.\n.pbbbbbbp.\n.pbbbbbbp.\n.pbbbbbbp.\n.pppppppp.\n..........\n"},
        {"null brush leaves the inside",
         {PS_INSIDEFRAME, 1, kPen},
         Brush::null(),
         1,
         1,
         9,
         6,
         "..........\n.pppppppp.\n.p......p.\n.p......p.\n.p......p.\n.pppppppp.\n..........\n"},
        {"null pen fills one pixel less to the right and at the bottom",
         {PS_NULL, 1, kPen},
         Brush::solid(kBrush),
         1,
         1,
         9,
         6,
         "..........\n.bbbbbbb..\n.bbbbbbb..\n.bbbbbbb..\n.bbbbbbb..\n..........\n..........\n"},
        {"a solid pen of 3 is centred on the edges",
         {PS_SOLID, 3, kPen},
         Brush::solid(kBrush),
         2,
         2,
         8,
         5,
         "..........\n.pppppppp.\n.pppppppp.\n.pppppppp.\n.pppppppp.\n.pppppppp.\n..........\n"},
        {"inverted corners are normalised",
         {PS_INSIDEFRAME, 1, kPen},
         Brush::null(),
         9,
         6,
         1,
         1,
         "..........\n.pppppppp.\n.p......p.\n.p......p.\n.p......p.\n.pppppppp.\n..........\n"},
        {"a pen wider than the box fills it",
         {PS_INSIDEFRAME, INT_MAX, kPen},
         Brush::solid(kBrush),
         1,
         1,
         9,
         6,
         "..........\n.pppppppp.\n.pppppppp.\n.pppppppp.\n.pppppppp.\n.pppppppp.\n..........\n"},
    };
    for (const Row& row : rows) {
        Canvas c(10, 7);
        c.dc.selectPen(row.pen);
        c.dc.selectBrush(row.brush);
        EXPECT_TRUE(rectangle(c.dc, row.l, row.t, row.r, row.b));
        EXPECT_EQ(picture(c.image), row.expected) << row.name;
    }
}

TEST(Shapes, EllipsesAndPolygons) {
    Canvas c(6, 6);
    c.dc.selectPen({PS_INSIDEFRAME, 1, kPen});
    ellipse(c.dc, 1, 1, 5, 5);
    EXPECT_EQ(picture(c.image), "......\n..pp..\n.pbbp.\n.pbbp.\n..pp..\n......\n");

    // The logical origin applies; an inside-frame band of 2 on a 6 x 6 circle leaves a 2 x 2 middle.
    Canvas d(8, 8);
    d.dc.setViewportOrigin(-10, -20);
    d.dc.selectPen({PS_INSIDEFRAME, 2, kPen});
    ellipse(d.dc, 11, 21, 17, 27);
    EXPECT_EQ(picture(d.image),
              "........\n..pppp..\n.pppppp.\n.ppbbpp.\n.ppbbpp.\n.pppppp.\n..pppp..\n........\n");

    // A polygon without an outline: the pixels whose centre is inside (the depth faces' way).
    Canvas e(7, 5);
    e.dc.selectPen({PS_NULL, 0, 0});
    const QPoint quad[] = {{1, 0}, {6, 0}, {6, 5}, {1, 5}};
    polygon(e.dc, quad, 4);
    EXPECT_EQ(picture(e.image), ".bbbbb.\n.bbbbb.\n.bbbbb.\n.bbbbb.\n.bbbbb.\n");
    // With a pen the outline is drawn over the fill.
    Canvas f(5, 5);
    f.dc.selectPen({PS_SOLID, 1, kPen});
    const QPoint square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    polygon(f.dc, square, 4);
    EXPECT_EQ(picture(f.image), "ppppp\npbbbp\npbbbp\npbbbp\nppppp\n");
}

TEST(Shapes, LinesThinAndWide) {
    struct Row {
        const char* name;
        int width;
        int x0, y0, x1, y1;
        const char* expected; // over 10 x 6
    } rows[] = {
        {"a thin line leaves out its last pixel", 1, 2, 1, 8, 1,
         "..........\n..pppppp..\n..........\n..........\n..........\n..........\n"},
        {"drawn backwards it leaves out the other end", 1, 8, 1, 2, 1,
         "..........\n...pppppp.\n..........\n..........\n..........\n..........\n"},
        {"a diagonal", 1, 0, 0, 5, 5,
         "p.........\n.p........\n..p.......\n...p......\n....p.....\n..........\n"},
        {"a steep line rounds its columns", 1, 0, 0, 2, 6,
         "p.........\np.........\n.p........\n.p........\n.p........\n..p.......\n"},
        {"a zero-length thin line draws nothing", 1, 4, 4, 4, 4,
         "..........\n..........\n..........\n..........\n..........\n..........\n"},
        {"width 4: every pixel within 2 of the segment, round ends", 4, 3, 3, 6, 3,
         "..........\n..ppppp...\n.ppppppp..\n.ppppppp..\n..ppppp...\n..........\n"},
        {"width 2 around a point: a dot", 2, 4, 3, 4, 3,
         "..........\n..........\n...pp.....\n...pp.....\n..........\n..........\n"},
    };
    for (const Row& row : rows) {
        Canvas c(10, 6);
        c.dc.selectPen({PS_INSIDEFRAME, row.width, kPen});
        EXPECT_TRUE(drawLine(c.dc, row.x0, row.y0, row.x1, row.y1));
        EXPECT_EQ(picture(c.image), row.expected) << row.name;
    }
    Canvas n(4, 4);
    n.dc.selectPen({PS_NULL, 5, kPen});
    drawLine(n.dc, 0, 0, 3, 3);
    EXPECT_EQ(picture(n.image), "....\n....\n....\n....\n") << "the null pen draws no line";
}

TEST(Shapes, ExtremeValuesPaintOnlyTheBitmap) {
    // Each of these would take billions of steps if it were not cut to the bitmap first.
    Canvas c(16, 9);
    c.dc.selectPen({PS_SOLID, 1, kPen});
    drawLine(c.dc, INT_MIN, 4, INT_MAX, 4);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(colorOfPixel(c.image.pixel(x, 4)), kPen) << x;
    drawLine(c.dc, INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX);
    c.dc.selectPen({PS_INSIDEFRAME, INT_MAX, kPen});
    drawLine(c.dc, -3000000000LL, 0, 3000000000LL, 1);
    Canvas e(16, 9);
    e.dc.selectPen({PS_INSIDEFRAME, 3, kPen});
    ellipse(e.dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(colorOfPixel(e.image.pixel(8, 4)), kBrush) << "the middle of a huge ellipse is its inside";
    rectangle(e.dc, INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN);
    const QPoint far[] = {{INT_MIN, INT_MIN}, {INT_MAX, 0}, {0, INT_MAX}};
    e.dc.selectPen({PS_SOLID, 7, kPen});
    polygon(e.dc, far, 3, WINDING);
    // A context without a bitmap draws nothing and says so.
    DeviceContext none;
    EXPECT_FALSE(rectangle(none, 0, 0, 5, 5));
    EXPECT_FALSE(drawLine(none, 0, 0, 5, 5));
    EXPECT_TRUE(logicalBounds(none).isEmpty());
    // The bitmap's pixels in logical coordinates.
    c.dc.setViewportOrigin(5, -7);
    EXPECT_EQ(logicalBounds(c.dc), QRect(-5, 7, 16, 9));
}
