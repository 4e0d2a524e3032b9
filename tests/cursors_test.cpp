// Standard cursor images for drawing into movie frames: the installed theme's pictures placed on the
// Windows hot spots, lookups in small themes written here with libXcursor, and the built-in arrow.
#include "platform/cursors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include <X11/Xcursor/Xcursor.h>

using namespace zp;

namespace {

bool solid(QRgb pixel) {
    return qAlpha(pixel) >= 0x80;
}

// The picture as drawn at a recorded corner (0, 0), in a canvas with 16 pixels of margin on every
// side: canvas point (16 + x, 16 + y) is box point (x, y).
QImage drawnAtCorner(const StandardCursorImage& c) {
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    for (int y = 0; y < c.image.height(); ++y)
        for (int x = 0; x < c.image.width(); ++x)
            canvas.setPixel(16 + c.offset.x() + x, 16 + c.offset.y() + y, c.image.pixel(x, y));
    return canvas;
}

// Solid pixels of the drawn picture, in box coordinates.
std::vector<QPoint> solidPoints(const StandardCursorImage& c) {
    std::vector<QPoint> points;
    const QImage drawn = drawnAtCorner(c);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (solid(drawn.pixel(x, y))) points.push_back(QPoint(x - 16, y - 16));
    return points;
}

QRect solidBox(const StandardCursorImage& c) {
    QRect box;
    for (QPoint p : solidPoints(c))
        box |= QRect(p, QSize(1, 1));
    return box;
}

int anyAlphaOutsideBox(const StandardCursorImage& c) {
    const QImage drawn = drawnAtCorner(c);
    int count = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            if (!inside && qAlpha(drawn.pixel(x, y)) != 0) ++count;
        }
    return count;
}

// One frame of a cursor file: a nominal size, a square picture of that size and a hot spot.
struct Frame {
    int size;
    QPoint hot;
    std::vector<QPoint> opaque;     // black, fully opaque pixels; all else transparent
    std::vector<QPoint> faint = {}; // black, a quarter opaque (a soft shadow)
};

// Writes an Xcursor file with libXcursor itself.
bool writeCursorFile(const QString& path, const std::vector<Frame>& frames) {
    XcursorImages* images = XcursorImagesCreate(int(frames.size()));
    if (images == nullptr) return false;
    for (const Frame& f : frames) {
        XcursorImage* image = XcursorImageCreate(f.size, f.size);
        image->size = XcursorDim(f.size);
        image->xhot = XcursorDim(f.hot.x());
        image->yhot = XcursorDim(f.hot.y());
        std::fill(image->pixels, image->pixels + f.size * f.size, 0u);
        for (QPoint p : f.opaque)
            image->pixels[p.y() * f.size + p.x()] = 0xFF000000u;
        for (QPoint p : f.faint)
            image->pixels[p.y() * f.size + p.x()] = 0x40000000u; // premultiplied
        images->images[images->nimage++] = image;
    }
    const bool saved = XcursorFilenameSaveImages(QFile::encodeName(path).constData(), images) != 0;
    XcursorImagesDestroy(images);
    return saved;
}

// A folder of themes written by the tests.
class ThemeFolder {
public:
    ThemeFolder() { EXPECT_TRUE(dir_.isValid()); }
    QString path() const { return dir_.path(); }
    void addCursor(const QString& theme, const QString& name, const std::vector<Frame>& frames) {
        ASSERT_TRUE(QDir(path()).mkpath(theme + "/cursors"));
        ASSERT_TRUE(writeCursorFile(path() + "/" + theme + "/cursors/" + name, frames));
    }
    void addIndex(const QString& theme, const QByteArray& text) {
        ASSERT_TRUE(QDir(path()).mkpath(theme));
        QFile f(path() + "/" + theme + "/index.theme");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void addFile(const QString& relative, const QByteArray& bytes) {
        QFile f(path() + "/" + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    CursorThemeSearch search(QStringList themes) const { return {{path()}, std::move(themes)}; }

private:
    QTemporaryDir dir_;
};

// A single opaque pixel at the hot spot of a 32 × 32 frame.
Frame dotAt(QPoint hot) {
    return {32, hot, {hot}};
}

} // namespace

// ---- the installed theme ----

TEST(StandardCursors, EveryIndexGivesA32By32PictureFromTheInstalledTheme) {
    for (int i = 0; i < kStandardCursorCount; ++i) {
        SCOPED_TRACE(i);
        const StandardCursorImage& c = standardCursorImage(i);
        ASSERT_TRUE(c.valid);
        EXPECT_EQ(c.image.size(), QSize(32, 32));
        EXPECT_EQ(c.image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_FALSE(c.builtIn) << "setup installs a cursor theme; no picture should need the stand-in";
        EXPECT_GT(solidPoints(c).size(), 20u);
        EXPECT_EQ(anyAlphaOutsideBox(c), 0) << "the picture must stay inside the box the overlay restores";
    }
}

TEST(StandardCursors, IndicesOutsideTheTableGiveNothing) {
    for (int i : {-1, 15, 16, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(standardCursorImage(i).valid);
        EXPECT_TRUE(standardCursorImage(i).image.isNull());
        EXPECT_FALSE(loadStandardCursorImage(i, defaultCursorThemeSearch()).valid);
        EXPECT_FALSE(builtInCursorImage(i).valid);
    }
}

TEST(StandardCursors, PointerTipsLandWhereTheWindowsTipsWere) {
    // The top-most solid pixel of each pointer is its tip.
    struct Case {
        int index;
        QPoint tip;
    };
    for (Case k : {Case{kCursorArrow, {0, 0}}, Case{kCursorAppStarting, {0, 0}},
                   Case{kCursorUpArrow, {16, 0}}, Case{kCursorHand, {5, 0}}}) {
        SCOPED_TRACE(k.index);
        const std::vector<QPoint> points = solidPoints(standardCursorImage(k.index));
        ASSERT_FALSE(points.empty());
        const QPoint top = points.front(); // row by row, left to right
        EXPECT_LE(std::abs(top.y() - k.tip.y()), 2);
        EXPECT_LE(std::abs(top.x() - k.tip.x()), k.index == kCursorHand ? 4 : 2);
    }
    // The arrows point down and to the right of their tip: nothing solid left of it or above it.
    for (int i : {kCursorArrow, kCursorAppStarting}) {
        const QRect box = solidBox(standardCursorImage(i));
        EXPECT_LE(box.left(), 1);
        EXPECT_LE(box.top(), 1);
        EXPECT_GE(box.width(), 10);
        EXPECT_GE(box.height(), 16);
    }
}

TEST(StandardCursors, CentredCursorsSitOnTheMiddleOfTheBox) {
    for (int i : {kCursorCross, kCursorIBeam, kCursorNo, kCursorSize, kCursorSizeAll, kCursorSizeNESW,
                  kCursorSizeNS, kCursorSizeNWSE, kCursorSizeWE, kCursorWait}) {
        SCOPED_TRACE(i);
        const QRect box = solidBox(standardCursorImage(i));
        const double cx = (box.left() + box.right() + 1) / 2.0, cy = (box.top() + box.bottom() + 1) / 2.0;
        EXPECT_NEAR(cx, 16.0, 2.0);
        EXPECT_NEAR(cy, 16.0, 2.0);
    }
    // The I-beam is a tall narrow bar, the cross reaches out evenly in four directions.
    const QRect beam = solidBox(standardCursorImage(kCursorIBeam));
    EXPECT_GT(beam.height(), 2 * beam.width());
    const QRect cross = solidBox(standardCursorImage(kCursorCross));
    EXPECT_NEAR(cross.width(), cross.height(), 2);
}

TEST(StandardCursors, DoubleArrowsPointTheirOwnWays) {
    // Solid pixels on each diagonal band, and the extent along each axis, tell the arrows apart.
    auto diagonalBalance = [](int index) { // > 0: along top-left to bottom-right
        int balance = 0;
        for (QPoint p : solidPoints(standardCursorImage(index))) {
            const int dx = p.x() - 16, dy = p.y() - 16;
            if (dx * dy > 0) ++balance;
            if (dx * dy < 0) --balance;
        }
        return balance;
    };
    EXPECT_GT(diagonalBalance(kCursorSizeNWSE), 20);
    EXPECT_LT(diagonalBalance(kCursorSizeNESW), -20);
    const QRect ns = solidBox(standardCursorImage(kCursorSizeNS));
    const QRect we = solidBox(standardCursorImage(kCursorSizeWE));
    EXPECT_GT(ns.height() * 3, ns.width() * 4); // DMZ's: 19 wide, 28 tall
    EXPECT_GT(we.width() * 3, we.height() * 4);
    const QRect all = solidBox(standardCursorImage(kCursorSizeAll));
    EXPECT_GE(all.width(), 20);
    EXPECT_GE(all.height(), 20);
}

TEST(StandardCursors, OneCachedPictureIsSharedByEveryThread) {
    int mismatches = 0;
    std::vector<const StandardCursorImage*> seen(8 * kStandardCursorCount, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &seen] {
            for (int k = 0; k < kStandardCursorCount; ++k) {
                const int i = (k + t) % kStandardCursorCount;
                seen[size_t(t * kStandardCursorCount + i)] = &standardCursorImage(i);
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < kStandardCursorCount; ++i)
            if (seen[size_t(t * kStandardCursorCount + i)] != &standardCursorImage(i)) ++mismatches;
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(standardCursorImage(kCursorArrow).image.constBits(),
              standardCursorImage(kCursorArrow).image.constBits());
}

// ---- the built-in arrow ----

TEST(StandardCursors, NoThemeGivesTheBuiltInArrowForEveryIndex) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const CursorThemeSearch search{{empty.path()}, {"DMZ-White", "default", "Adwaita"}};
    for (int i = 0; i < kStandardCursorCount; ++i) {
        SCOPED_TRACE(i);
        const StandardCursorImage c = loadStandardCursorImage(i, search);
        ASSERT_TRUE(c.valid);
        EXPECT_TRUE(c.builtIn);
        EXPECT_TRUE(c.sourceFile.isEmpty());
        EXPECT_EQ(c.image.size(), QSize(32, 32));
        EXPECT_EQ(anyAlphaOutsideBox(c), 0);
        // The arrow's tip points at the cursor's hot spot, as far as the whole arrow fits the box.
        const QRect box = solidBox(c);
        const QPoint hot = windowsCursorHotSpot(i);
        EXPECT_EQ(box.left(), hot.x());
        EXPECT_EQ(box.top(), std::min(hot.y(), 32 - box.height()));
    }
}

TEST(StandardCursors, BuiltInArrowIsWhiteInsideAClosedBlackOutline) {
    const StandardCursorImage c = builtInCursorImage(kCursorArrow);
    ASSERT_TRUE(c.valid);
    EXPECT_EQ(c.offset, QPoint(0, 0));
    const QImage& im = c.image;
    EXPECT_EQ(im.pixel(0, 0), 0xFF000000u) << "the tip is the image's top-left pixel";
    int white = 0, black = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = im.pixel(x, y);
            ASSERT_TRUE(p == 0xFF000000u || p == 0xFFFFFFFFu || p == 0u) << x << "," << y;
            if (p == 0xFF000000u) ++black;
            if (p != 0xFFFFFFFFu) continue;
            ++white;
            // A white pixel never touches transparency: the outline is closed.
            for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QPoint n = QPoint(x, y) + d;
                ASSERT_TRUE(QRect(0, 0, 32, 32).contains(n));
                EXPECT_NE(im.pixel(n), 0u) << x << "," << y;
            }
        }
    EXPECT_GT(white, 40);
    EXPECT_GT(black, 30);
    // The arrow head widens downwards; the tail hangs to the lower right.
    EXPECT_EQ(solidBox(c), QRect(0, 0, 11, 19));
}

// ---- lookups in themes written here ----

TEST(CursorThemeLookup, TheThemesHotSpotLandsOnTheWindowsHotSpot) {
    // A dot at the hot spot of a 32 × 32 picture is drawn exactly on the Windows hot spot.
    ThemeFolder themes;
    themes.addCursor("T", "xterm", {dotAt({7, 20})});
    themes.addCursor("T", "left_ptr", {dotAt({9, 4})});
    themes.addCursor("T", "hand2", {dotAt({12, 3})});
    themes.addCursor("T", "center_ptr", {dotAt({10, 10})});
    struct Case {
        int index;
        QPoint expected;
    };
    for (Case k : {Case{kCursorIBeam, {16, 16}}, Case{kCursorArrow, {0, 0}}, Case{kCursorHand, {5, 0}},
                   Case{kCursorUpArrow, {16, 0}}}) {
        SCOPED_TRACE(k.index);
        const StandardCursorImage c = loadStandardCursorImage(k.index, themes.search({"T"}));
        ASSERT_FALSE(c.builtIn);
        EXPECT_EQ(solidPoints(c), std::vector<QPoint>{k.expected});
    }
}

TEST(CursorThemeLookup, NearestSizeIsTakenAndScaledOnlyWhenItIsNot32) {
    ThemeFolder themes;
    // Three sizes in one file, each marking its own row: the 32 one is used as it is.
    themes.addCursor("T", "xterm",
                     {{24, {12, 12}, {{0, 3}}}, {32, {16, 16}, {{0, 5}}}, {48, {24, 24}, {{0, 7}}}});
    const StandardCursorImage exact = loadStandardCursorImage(kCursorIBeam, themes.search({"T"}));
    EXPECT_EQ(solidPoints(exact), std::vector<QPoint>{QPoint(0, 5)});
    EXPECT_EQ(exact.offset, QPoint(0, 0));

    // Only 64: halved, hot spot with it. A 4 × 4 block at the hot spot becomes a 2 × 2 block on (16, 16).
    std::vector<QPoint> block;
    for (int y = 40; y < 44; ++y)
        for (int x = 20; x < 24; ++x)
            block.push_back({x, y});
    themes.addCursor("U", "xterm", {{64, {20, 40}, block}});
    const StandardCursorImage halved = loadStandardCursorImage(kCursorIBeam, themes.search({"U"}));
    EXPECT_EQ(halved.image.size(), QSize(32, 32));
    EXPECT_EQ(solidBox(halved), QRect(16, 16, 2, 2));

    // Only 16: doubled, a 4 × 4 block at the hot spot becoming about 8 × 8 on (16, 16).
    block.clear();
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            block.push_back({x, y});
    themes.addCursor("V", "xterm", {{16, {4, 4}, block}});
    const QRect doubled = solidBox(loadStandardCursorImage(kCursorIBeam, themes.search({"V"})));
    EXPECT_NEAR(doubled.left(), 16, 1);
    EXPECT_NEAR(doubled.top(), 16, 1);
    EXPECT_NEAR(doubled.width(), 8, 1);
    EXPECT_NEAR(doubled.height(), 8, 1);
}

TEST(CursorThemeLookup, APictureThatWouldStickOutIsMovedBackIntoTheBox) {
    ThemeFolder themes;
    // A hand whose thumb sits 12 pixels left of its finger tip (Windows' hand: 5): moved right by 7
    // rather than cut.
    themes.addCursor("T", "hand2", {{32, {14, 2}, {{14, 2}, {14, 10}, {2, 12}}}});
    const StandardCursorImage hand = loadStandardCursorImage(kCursorHand, themes.search({"T"}));
    EXPECT_EQ(solidPoints(hand), (std::vector<QPoint>{{12, 0}, {12, 8}, {0, 10}}));
    EXPECT_EQ(anyAlphaOutsideBox(hand), 0);

    // A faint shadow left of an arrow's tip is no reason to move it: it is cleared instead.
    themes.addCursor("S", "left_ptr", {{32, {6, 6}, {{6, 6}}, {{3, 6}, {6, 3}}}});
    const StandardCursorImage shadowed = loadStandardCursorImage(kCursorArrow, themes.search({"S"}));
    EXPECT_EQ(solidPoints(shadowed), std::vector<QPoint>{QPoint(0, 0)});
    EXPECT_EQ(anyAlphaOutsideBox(shadowed), 0);
}

TEST(CursorThemeLookup, InheritedThemesAreSearchedAndLoopsEnd) {
    ThemeFolder themes;
    themes.addIndex("Child", "[Icon Theme]\nName=Child\nInherits=Missing, Base\n");
    themes.addCursor("Base", "crosshair", {dotAt({15, 15})});
    const StandardCursorImage c = loadStandardCursorImage(kCursorCross, themes.search({"Child"}));
    EXPECT_FALSE(c.builtIn);
    EXPECT_EQ(c.sourceFile, themes.path() + "/Base/cursors/crosshair");

    themes.addIndex("A", "[Icon Theme]\nInherits=B\n");
    themes.addIndex("B", "[Icon Theme]\nInherits=A\n");
    EXPECT_TRUE(loadStandardCursorImage(kCursorCross, themes.search({"A"})).builtIn);
}

TEST(CursorThemeLookup, ThemesAreTriedInOrderAndLooseNamesOnlyAfterAll) {
    ThemeFolder themes;
    themes.addCursor("First", "xterm", {dotAt({16, 16})});
    themes.addCursor("Second", "text", {dotAt({16, 16})});
    EXPECT_EQ(loadStandardCursorImage(kCursorIBeam, themes.search({"First", "Second"})).sourceFile,
              themes.path() + "/First/cursors/xterm");
    EXPECT_EQ(loadStandardCursorImage(kCursorIBeam, themes.search({"Second", "First"})).sourceFile,
              themes.path() + "/Second/cursors/text");

    // "fleur" may be a grabbing hand: a later theme's "size_all" wins over it.
    themes.addCursor("Fist", "fleur", {dotAt({16, 16})});
    themes.addCursor("Arrows", "size_all", {dotAt({16, 16})});
    EXPECT_EQ(loadStandardCursorImage(kCursorSizeAll, themes.search({"Fist", "Arrows"})).sourceFile,
              themes.path() + "/Arrows/cursors/size_all");
    EXPECT_EQ(loadStandardCursorImage(kCursorSizeAll, themes.search({"Fist"})).sourceFile,
              themes.path() + "/Fist/cursors/fleur");
}

TEST(CursorThemeLookup, AFileThatIsNoCursorIsPassedOver) {
    ThemeFolder themes;
    ASSERT_TRUE(QDir(themes.path()).mkpath("T/cursors"));
    themes.addFile("T/cursors/xterm", "not a cursor file at all");
    themes.addFile("T/cursors/text", QByteArray("Xcur\x10\x00\x00\x00\x00\x00\x01\x00\xff\xff\xff\x7f", 16));
    themes.addCursor("T", "ibeam", {dotAt({16, 16})});
    const StandardCursorImage c = loadStandardCursorImage(kCursorIBeam, themes.search({"T"}));
    EXPECT_EQ(c.sourceFile, themes.path() + "/T/cursors/ibeam");
    EXPECT_TRUE(loadStandardCursorImage(kCursorIBeam, themes.search({"../T", ""})).builtIn);
}

TEST(CursorThemeLookup, DefaultSearchFollowsTheEnvironment) {
    const QByteArray oldPath = qgetenv("XCURSOR_PATH"), oldTheme = qgetenv("XCURSOR_THEME");
    const bool hadPath = qEnvironmentVariableIsSet("XCURSOR_PATH");
    const bool hadTheme = qEnvironmentVariableIsSet("XCURSOR_THEME");
    qputenv("XCURSOR_PATH", "~/mine:/opt/icons::/usr/share/icons");
    qputenv("XCURSOR_THEME", "Adwaita");
    const CursorThemeSearch set = defaultCursorThemeSearch();
    EXPECT_EQ(set.folders, (QStringList{QDir::homePath() + "/mine", "/opt/icons", "/usr/share/icons"}));
    EXPECT_EQ(set.themes, (QStringList{"Adwaita", "DMZ-White", "default"}));
    qunsetenv("XCURSOR_PATH");
    qunsetenv("XCURSOR_THEME");
    const CursorThemeSearch unset = defaultCursorThemeSearch();
    EXPECT_TRUE(unset.folders.contains("/usr/share/icons"));
    EXPECT_TRUE(unset.folders.contains(QDir::homePath() + "/.icons"));
    EXPECT_EQ(unset.themes.value(0), "DMZ-White");
    if (hadPath) qputenv("XCURSOR_PATH", oldPath);
    if (hadTheme) qputenv("XCURSOR_THEME", oldTheme);
}
