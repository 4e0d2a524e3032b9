// The frame track: time conversions, the loader's rules, background loading, band decoding, and
// pictures of real screenshots coming back pixel for pixel.
#include "movie/frame_band.h"
#include "movie/frame_loader.h"
#include "movie/frame_track.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "playback/movie_document.h"
#include "tools/writer/movie_writer.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace zp;
namespace w = zp::writer;

namespace {

// The frame image buffer of the renderings here (one thread).
FrameImageBuffer g_scratch;

// A picture that cannot be read is reported but does not end the test, since EXPECT only records
// the failure. Converting to RGB32 gives every screenshot one layout without alpha, which the
// pixel comparisons further down rely on.
QImage screen(const QString& name) {
    QImage img(QString(ZEPHRA_SOURCE_DIR) + "/tests/data/screens/" + name);
    EXPECT_FALSE(img.isNull()) << name.toStdString();
    return img.convertToFormat(QImage::Format_RGB32);
}

// The number in the file name becomes the frame number, so the order here is the order of the
// track.
std::vector<QImage> terminalScreens() {
    std::vector<QImage> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(screen(QString("terminal-%1.png").arg(i)));
    return v;
}

// The caption and sound sections are built for the version in the header, so the parts of one file
// agree. The version also decides how the movie loads: with the default 3.0 the records are read
// by a background loader, with 1.85 they are all read before the load call returns.
QString writeMovie(const QString& name, const w::FrameTrackRecipe& frames, int major = 3, int minor = 0) {
    w::MovieRecipe recipe;
    recipe.header = w::makeHeader(major, minor);
    recipe.captions = w::emptyCaptionSection(recipe.header.version());
    recipe.sound = w::silentSoundSection(recipe.header.version());
    recipe.frames = w::frameTrackSection(frames);
    QString path = tempFolder() + "/" + name;
    EXPECT_TRUE(w::writeFile(path, w::movieBytes(recipe)));
    return path;
}

// A recipe of n frames of one colour each, each frame a full band.
w::FrameTrackRecipe plainFrames(int n, int width = 8, int height = 4) {
    std::vector<QImage> images;
    for (int i = 0; i < n; ++i) {
        QImage img(width, height, QImage::Format_RGB32);
        // Red moves by 7 modulo 256 from one frame to the next, so neighbours always differ. This
        // matters because frameTrackFromImages stores only changed rows: two equal images in a row
        // would not give a full band. Frame 0 has red 0, and frame 37 wraps to 259 % 256 = 3.
        img.fill(qRgb(i * 7 % 256, 50, 100));
        images.push_back(img);
    }
    return w::frameTrackFromImages(images, 32);
}

// Loads a bare movie completely.
struct Loaded {
    MovieDocument doc;
    // Joining the loader here lets a test read frames and counts without racing the background
    // thread. The document is a member, so references got from track() are valid only while this
    // object lives.
    explicit Loaded(const QString& path) {
        EXPECT_TRUE(doc.loadBareMovie(path));
        doc.frameTrack.joinLoader();
    }
    FrameTrack& track() { return doc.frameTrack; }
};

// Builds the picture of frame n from nothing. A frame holds only what changed, so the bands of all
// frames from 0 to n are applied in order to a black canvas. It uses its own buffer and passes no
// clean canvas, which makes it an independent check on drawing that keeps both. n must be below
// the frame count; with -1 no band is applied.
QImage replay(FrameTrack& t, int n) {
    FrameImageBuffer buffer;
    const FrameTrackHeader& h = t.header();
    QImage canvas(int(h.recordedRect.width()), h.canvasHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    for (int i = 0; i <= n; ++i)
        for (const FrameBand& b : t.frame(i).bands)
            applyBand(t, buffer, b, &canvas, nullptr);
    // Bands are drawn at canvas rows, so the recorded area is cut out from its top row. The canvas
    // was made exactly as wide as that area, hence the cut starts at column 0.
    return canvas.copy(0, h.recordedRect.top, int(h.recordedRect.width()), int(h.recordedRect.height()));
}

} // namespace

TEST(FrameTrackTimes, DurationsPausesAndTheirSums) {
    w::FrameTrackRecipe recipe = plainFrames(3);
    // The three signs are all covered: a sum counts the magnitude of a pause, whether it is
    // negative or positive, while a lookup by time skips the positive one.
    int pauses[] = {-1000, 2000, 0};
    for (int i = 0; i < 3; ++i)
        recipe.frames[size_t(i)].pause = pauses[i];
    Loaded m(writeMovie("times.zmv", recipe));
    FrameTrack& t = m.track();
    // Each frame lasts 100. Before frame 1 that gives 100 + 1000 = 1100, before frame 2 another
    // 100 + 2000 makes 3200, and frame 2 adds its bare 100 for 3300. A number past the end gives
    // the whole sum and a negative one gives 0.
    struct {
        int n;
        uint32_t before;
    } sums[] = {{0, 0}, {1, 1100}, {2, 3200}, {3, 3300}, {99, 3300}, {-5, 0}};
    for (auto c : sums)
        EXPECT_EQ(t.timeBeforeFrame(c.n), c.before) << c.n;
    EXPECT_EQ(t.totalPlayTime(), 3300u);
    // Only negative pauses count when looking a time up.
    // clang-format off
    struct {
        // The answer is the first frame whose preceding sum reaches the time. Without the positive
        // pause those sums are 0, 1100 and 1200, so 1100 still gives frame 1 and 1101 gives frame
        // 2. From 1201 on no frame qualifies, because the last frame's own duration is not
        // counted, and the result is -1.
        int32_t time;
        int frame;
    } lookups[] = {
        {0, 0},
        {1, 1},
        {100, 1},
        {1100, 1},
        {1101, 2},
        {1150, 2},
        {1200, 2},
        {1201, -1},
        {5000, -1},
        {-1, -1},
    };
    // clang-format on
    for (auto c : lookups)
        EXPECT_EQ(t.frameAtTime(c.time), c.frame) << c.time;

    // One frame: its duration plus the magnitude of its pause; the last-frame rule does not apply.
    w::FrameTrackRecipe one = plainFrames(1);
    one.frames[0].duration = 60000;
    one.frames[0].pause = -250;
    Loaded single(writeMovie("one.zmv", one));
    EXPECT_EQ(single.track().timeBeforeFrame(1), 60250u);

    // An emptied track must answer both questions without touching a frame: no frame for time 0,
    // and a sum of 0 even for a number past the end.
    single.track().clear();
    EXPECT_EQ(single.track().frameAtTime(0), -1);
    EXPECT_EQ(single.track().timeBeforeFrame(3), 0u);
}

TEST(FrameTrackTimes, SumsWrapAsUnsigned32Bit) {
    w::FrameTrackRecipe recipe = plainFrames(3);
    recipe.frames[0].duration = INT32_MAX;
    recipe.frames[1].duration = INT32_MAX;
    recipe.frames[1].pause = INT32_MIN;
    recipe.frames[2].duration = INT32_MAX; // the last-frame rule leaves it: 10 × the average is larger
    Loaded m(writeMovie("wrap.zmv", recipe));
    FrameTrack& t = m.track();
    // The true sum is 2 × 2147483647 + 2147483648 = 6442450942, which leaves 2147483646 after
    // wrapping at 2^32. The magnitude of INT32_MIN does not fit an int32_t, so it has to be taken
    // as unsigned.
    EXPECT_EQ(t.timeBeforeFrame(2), uint32_t(uint64_t(INT32_MAX) * 2 + 0x80000000u));
    // The sum before frame 1 is exactly INT32_MAX, so the largest time that can be asked for still
    // finds that frame.
    EXPECT_EQ(t.frameAtTime(INT32_MAX), 1);
}

TEST(FrameLoader, RulesOfTheRecords) {
    // The last frame held more than ten times the average is cut to it.
    w::FrameTrackRecipe recipe = plainFrames(101);
    for (auto& f : recipe.frames)
        f.duration = 50;
    // The average leaves the last frame out: the other 100 frames give 50, and 60000 is above 10 ×
    // 50. Had the last frame been included, the average would be about 643 and the expected 50
    // could not come out.
    recipe.frames.back().duration = 60000;
    // A key-down of key 229 is stored as a different event; other keys stay.
    recipe.frames[3].event = 256;
    recipe.frames[3].eventParam = 229;
    // This record has the same event number with another parameter, which shows that the
    // replacement depends on both values and leaves the parameter alone.
    recipe.frames[4].event = 256;
    recipe.frames[4].eventParam = 65;
    Loaded m(writeMovie("rules.zmv", recipe));
    FrameTrack& t = m.track();
    ASSERT_EQ(t.frameCount(), 101);
    EXPECT_EQ(t.frame(100).duration, 50);
    EXPECT_EQ(t.frame(3).event, 513);
    EXPECT_EQ(t.frame(4).event, 256);
    EXPECT_EQ(t.frame(4).eventParam, 65);

    // A section whose last 25 records are empty: the count stops before the empty run.
    w::FrameTrackRecipe trailing = plainFrames(10);
    // Ten real records and 25 empty ones make 35. The loader gives up after 20 empty ones in a
    // row, hence 30 frames in memory, while the header's count is set back to 10. The two counts
    // therefore differ after loading.
    for (int i = 0; i < 25; ++i) {
        w::Frame f;
        f.duration = 0;
        trailing.frames.push_back(f);
    }
    Loaded e(writeMovie("empty-run.zmv", trailing));
    EXPECT_EQ(e.track().header().frameCount, 10);
    EXPECT_EQ(e.track().frameCount(), 30) << "the empty records read stay in memory";
}

TEST(FrameLoader, CursorShapesFirstFiftyKeptLaterKeysReplace) {
    w::FrameTrackRecipe recipe = plainFrames(2);
    QImage shape(32, 32, QImage::Format_RGB32);
    shape.fill(Qt::white);
    QImage mask(32, 64, QImage::Format_Mono);
    mask.fill(1);
    for (uint32_t k = 1; k <= 60; ++k)
        recipe.shapes.push_back({k, w::packedBitmap(shape, 1), w::packedBitmap(mask, 1)});
    // Fifty records are kept, not fifty keys. The first fifty now hold keys 1 to 5, 1 again, and 7
    // to 50, which is 49 different keys. Key 50 is the last one found, and 51 and 60 belong to
    // dropped records.
    recipe.shapes[5].key = 1; // shape 6 replaces key 1
    Loaded m(writeMovie("shapes.zmv", recipe));
    FrameTrack& t = m.track();
    EXPECT_EQ(t.cursorShapeCount(), 49u);
    EXPECT_NE(t.cursorShape(50), nullptr);
    EXPECT_EQ(t.cursorShape(51), nullptr);
    EXPECT_EQ(t.cursorShape(60), nullptr);
    EXPECT_EQ(t.frameCount(), 2) << "the dropped shapes are read past";
}

TEST(FrameLoader, GrowthRuleOfTheFrameArrays) {
    // The rows fit a step of one eighth of the current capacity, at least 4 and at most 1024: 80
    // grows by 10, 32 by 4, and 16384 by 1024 instead of 2048. A request beyond that step is met
    // exactly, as with 100, and a request below the current capacity changes nothing.
    struct {
        size_t current, requested, grown;
    } cases[] = {{0, 1, 4},      {4, 5, 8},  {32, 33, 36}, {80, 81, 90}, {16384, 16385, 17408},
                 {10, 100, 100}, {10, 5, 10}};
    for (auto c : cases)
        EXPECT_EQ(grownCapacity(c.current, c.requested), c.grown) << c.current;
}

TEST(FrameLoader, LogoRectangleByCorner) {
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    // The recorded area runs from row 10 to row 210, so it is 200 high, and the results are
    // relative to it. Corners 0 to 3 keep a margin of 4: the right edge gives 320 - 40 - 4 = 276
    // and the bottom edge 200 - 20 - 4 = 176. Corner 7 is none of the four and lands at canvas
    // point 500, 500, whose row becomes 490 once the area's top is taken off.
    struct {
        int corner;
        QRect rect;
    } cases[] = {{0, {4, 4, 40, 20}},
                 {1, {320 - 44, 4, 40, 20}},
                 {2, {4, 200 - 24, 40, 20}},
                 {3, {320 - 44, 200 - 24, 40, 20}},
                 {7, {500, 500 - 10, 40, 20}}};
    for (auto c : cases) {
        w::FrameTrackRecipe recipe = plainFrames(1, 320, 210);
        recipe.header.recordedRect = {0, 10, 320, 210};
        LogoRecord rec;
        rec.corner = c.corner;
        std::strcpy(rec.link, "https://example.org/");
        recipe.logo = rec;
        recipe.logoImage = w::packedBitmap(logo, 24);
        Loaded m(writeMovie("logo.zmv", recipe));
        if (!m.track().hasLogoImage()) GTEST_SKIP() << "bitmaps are not made yet";
        EXPECT_EQ(m.track().logoRect(), c.rect) << c.corner;
        EXPECT_STREQ(m.track().logo().link, "https://example.org/");
    }
}

// A logo whose corner lies beyond the int range (a recorded area far above the canvas point it is
// drawn at) keeps a rectangle whose bottom edge is still an int.
TEST(FrameLoader, LogoRectangleBeyondTheIntRange) {
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    w::FrameTrackRecipe recipe = plainFrames(1, 320, 210);
    // Taking this top from row 500 gives 500 + 2^31, which is more than an int can hold, so the
    // row has to be limited. The limit must leave room for the logo's 20 rows as well, because
    // QRect stores the bottom edge, top + height - 1, as an int.
    recipe.header.recordedRect = {0, INT32_MIN, 320, 210};
    LogoRecord rec;
    rec.corner = 7;
    recipe.logo = rec;
    recipe.logoImage = w::packedBitmap(logo, 24);
    Loaded m(writeMovie("far-logo.zmv", recipe));
    if (!m.track().hasLogoImage()) GTEST_SKIP() << "bitmaps are not made yet";
    const QRect r = m.track().logoRect();
    EXPECT_EQ(r.size(), QSize(40, 20));
    // The sum is done in 64 bits so that the check itself cannot overflow.
    EXPECT_EQ(int64_t(r.top()) + r.height() - 1, int64_t(r.bottom()));
    EXPECT_GT(r.top(), 0) << "below the canvas, as the corner lies";
}

TEST(FrameLoader, BackgroundLoadingIsReadyAfterFourRecordsAndSynchronousLoadsEverything) {
    w::FrameTrackRecipe recipe = plainFrames(12);
    QString current = writeMovie("background.zmv", recipe);
    QString older = writeMovie("sync.zmv", recipe, 1, 85);

    // These are declared before the documents because the loader thread uses them through the
    // probe for as long as it runs.
    std::mutex lock;
    std::condition_variable cv;
    int allowed = 0, reached = -1;
    // The loader calls this before it reads record i and is held until i is below allowed. Setting
    // reached first tells the test that all records before i are done.
    auto probe = [&](int i) {
        std::unique_lock g(lock);
        reached = i;
        cv.notify_all();
        cv.wait(g, [&] { return i < allowed; });
    };
    // Raises the limit to n and waits until the loader asks for record n, at which point exactly
    // records 0 to n - 1 have been read. The track has 12 records, so a larger n would never be
    // reached; for those the wait ends at once and the caller joins the loader instead.
    auto allowUpTo = [&](int n) {
        std::unique_lock g(lock);
        allowed = n;
        cv.notify_all();
        cv.wait(g, [&] { return reached >= n || n > 12; });
    };
    {
        MovieDocument doc;
        FrameTrack& t = doc.frameTrack;
        // The probe has to be in place before loading starts. With allowed at 0 the loader then
        // stops at record 0, which makes the checks right after the load call independent of
        // thread timing.
        t.setLoaderProbe(probe);
        ASSERT_TRUE(doc.loadBareMovie(current));
        // The call returned before any record was read.
        EXPECT_EQ(t.frameCount(), 0);
        EXPECT_FALSE(t.loadState().ready());
        // The state is 2 while records are still being loaded and 0 once the loader has finished,
        // although the track counts as ready from the fourth record on.
        EXPECT_EQ(doc.playbackState(), 2);
        EXPECT_EQ(t.recordCount(), 12);
        EXPECT_EQ(t.header().frameCount, 12);
        allowUpTo(3); // records 0..2 read
        EXPECT_FALSE(t.loadState().ready());
        allowUpTo(4); // record 3 read
        EXPECT_TRUE(t.loadState().ready());
        EXPECT_EQ(t.frameCount(), 4);
        allowUpTo(100);
        t.joinLoader();
        EXPECT_EQ(t.frameCount(), 12);
        EXPECT_FALSE(doc.movieFile->isOpen()) << "the loader closes the file at its end";
        EXPECT_EQ(doc.playbackState(), 0);
    }
    {
        // Closing while the loader runs stops it before the next record.
        {
            // The first part left allowed at 100 and reached at the last record. Without this
            // reset the loader would run straight through and allowUpTo(2) would return before it
            // had started.
            std::unique_lock g(lock);
            allowed = 2;
            reached = -1;
        }
        MovieDocument doc;
        FrameTrack& t = doc.frameTrack;
        t.setLoaderProbe(probe);
        ASSERT_TRUE(doc.loadBareMovie(current));
        allowUpTo(2);
        // The loader is held inside the probe, and close() has to wait for it to end. Another
        // thread must therefore open the gate, or the two would wait for each other forever.
        std::thread releaser([&] {
            std::unique_lock g(lock);
            allowed = 100;
            cv.notify_all();
        });
        doc.close();
        releaser.join();
        EXPECT_EQ(t.recordCount(), 0);
        EXPECT_FALSE(t.loadState().loaderRunning());
    }
    {
        MovieDocument doc;
        FrameTrack& t = doc.frameTrack;
        // No probe and no join are needed here: the older version is complete when the call
        // returns, and its file stays open, unlike that of the background loader.
        ASSERT_TRUE(doc.loadBareMovie(older));
        EXPECT_EQ(t.frameCount(), 12);
        EXPECT_TRUE(t.loadState().ready());
        EXPECT_EQ(doc.playbackState(), 0);
        EXPECT_TRUE(doc.movieFile->isOpen());
    }
}

TEST(FrameLoader, DamagedSectionsLoadWhatIsThere) {
    // Each case changes a good recipe of three frames before it is written and then checks what
    // the loader made of it.
    struct Case {
        const char* name;
        std::function<void(w::FrameTrackRecipe&)> damage;
        std::function<void(FrameTrack&)> check;
    };
    std::vector<Case> cases = {
        {"frameCount far beyond the file",
         [](w::FrameTrackRecipe& s) {
             // Without this the writer would put the real number of frames in the header and the
             // damage would be lost.
             s.frameCountFromFrames = false;
             s.header.frameCount = 0x7fffffff;
         },
         [](FrameTrack& t) {
             // Widened to 64 bits because 0x7fffffff + 1 does not fit an int.
             EXPECT_LE(uint64_t(t.recordCount()), uint64_t(t.header().frameCount) + 1);
             EXPECT_LT(t.recordCount(), 40) << "no more records than the file can hold";
             EXPECT_GE(t.frameCount(), 3);
         }},
        {"band count far beyond the file", [](w::FrameTrackRecipe& s) { s.frames[1].bandCount = 0x7fffffff; },
         [](FrameTrack& t) { EXPECT_LE(t.frameCount(), 3); }},
        {"band packed size beyond the file",
         [](w::FrameTrackRecipe& s) { s.frames[2].bands[0].packedSize = 0xfffffff0; },
         [](FrameTrack& t) {
             ASSERT_EQ(t.frameCount(), 3);
             EXPECT_LT(t.frame(2).bands[0].length, 1000u);
         }},
        {"imageSize beyond the canvas", [](w::FrameTrackRecipe& s) { s.header.imageSize = 0x7fffffff; },
         [](FrameTrack& t) {
             EXPECT_LT(t.imageBufferSize(), size_t(16) << 20) << "bounded by what the section can inflate to";
             EXPECT_TRUE(t.canvasFits());
         }},
        {"a canvas no section could fill",
         [](w::FrameTrackRecipe& s) {
             // At 32 bits per pixel this canvas needs 16000 × 16000 × 4 = 1,024,000,000 bytes, far
             // more than the three small frames of the file can supply.
             s.header.canvasWidth = 16000;
             s.header.canvasHeight = 16000;
             s.header.recordedRect = {0, 0, 16000, 16000};
         },
         [](FrameTrack& t) { EXPECT_FALSE(t.canvasFits()); }},
        {"descriptor longer than the buffer", [](w::FrameTrackRecipe& s) { s.descriptor.resize(5000, 0); },
         [](FrameTrack& t) { EXPECT_GE(t.imageBufferSize(), 5000u); }},
        {"negative sizes",
         [](w::FrameTrackRecipe& s) {
             s.header.imageSize = -5;
             s.header.canvasWidth = -8;
             s.header.canvasHeight = -1;
             s.header.recordedRect = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
         },
         [](FrameTrack& t) { EXPECT_EQ(t.frameCount(), 3); }},
    };
    // replay() sizes its canvas from the header, so it runs only where canvasFits() agrees and the
    // recorded area does not start above the canvas. Cases that fail this are tested for loading
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w::FrameTrackRecipe recipe = plainFrames(3);
        c.damage(recipe);
        Loaded m(writeMovie("damaged.zmv", recipe));
        c.check(m.track());
        // Drawing every frame of a damaged track is safe.
        if (m.track().canvasFits() && m.track().header().recordedRect.top >= 0)
            replay(m.track(), m.track().frameCount() - 1);
    }
}

TEST(BandDecoding, BandsThatCannotBeDrawnLeaveTheCanvasAlone) {
    w::FrameTrackRecipe recipe = plainFrames(1);
    w::Band good = recipe.frames[0].bands[0];
    w::Frame f;
    // Every call starts from a fresh copy of the good band, so each bad band has exactly one thing
    // wrong. All six go into one frame, which still loads: the damage shows only when a band is
    // decoded. A good band has 4 rows of 8 pixels at 4 bytes, or 128 bytes.
    auto band = [&](std::function<void(w::Band&)> change) {
        w::Band b = good;
        change(b);
        f.bands.push_back(b);
    };
    band([](w::Band& b) { b.pixelSize = 0x7fffffff; });                  // larger than the buffer
    band([](w::Band& b) { b.height = 400; });                            // rows beyond what inflates
    band([](w::Band& b) { (*b.packed)[b.packed->size() / 2] ^= 0x55; }); // damaged stream
    band([](w::Band& b) { b.packed->resize(b.packed->size() / 2); });    // cut stream
    band([](w::Band& b) { b.packed = w::Bytes(); });                     // no data
    band([](w::Band& b) { b.pixelSize = *b.pixelSize - 1; });            // inflates beyond pixelSize
    recipe.frames.push_back(f);
    Loaded m(writeMovie("bands.zmv", recipe));
    FrameTrack& t = m.track();
    ASSERT_EQ(t.frameCount(), 2);
    QImage canvas(8, 4, QImage::Format_RGB32), clean = makeCleanCanvas(8, 4);
    // This colour is neither black nor the colour of a frame, so a single pixel written by a
    // failed attempt would show.
    canvas.fill(qRgb(1, 2, 3));
    clean.fill(qRgb(1, 2, 3));
    for (const FrameBand& b : t.frame(1).bands)
        EXPECT_FALSE(applyBand(t, g_scratch, b, &canvas, &clean));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(canvas.pixel(x, y), qRgb(1, 2, 3));
            ASSERT_EQ(clean.pixel(x, y), qRgb(1, 2, 3)) << "an attempt that fails leaves no trace";
        }
    // The same buffer has just been through six failures, so this also shows that a failed band
    // does not spoil the next good one.
    EXPECT_TRUE(applyBand(t, g_scratch, t.frame(0).bands[0], &canvas, &clean));
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 50, 100));
}

TEST(BandDecoding, RealScreenshotsComeBackPixelForPixel) {
    std::vector<QImage> screens = terminalScreens();
    for (int bits : {32, 24, 8}) {
        SCOPED_TRACE(bits);
        w::FrameTrackRecipe recipe = w::frameTrackFromImages(screens, bits);
        // Later frames carry only the rows that changed.
        bool partial = false;
        // At least one band must be shorter than the screen. Otherwise every frame could be drawn
        // alone, and the test would not show that changes add up correctly over earlier frames.
        for (size_t i = 1; i < recipe.frames.size(); ++i)
            for (const w::Band& b : recipe.frames[i].bands)
                partial |= b.height < screens[0].height();
        EXPECT_TRUE(partial);
        QString path = writeMovie(QString("screens-%1.zmv").arg(bits), recipe);
        // The expected pictures: the screenshots, reduced to the track's colour table at 8 bits.
        std::vector<QImage> expected;
        for (const QImage& s : screens) {
            if (bits == 8) {
                QImage idx =
                    s.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
                // All frames share one colour table, taken from the first screenshot. Later
                // screenshots are matched to it with the same dither flags, because another table
                // or flag could choose different colours.
                QList<QRgb> table =
                    screens[0]
                        .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither)
                        .colorTable();
                expected.push_back(
                    s.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither)
                        .convertToFormat(QImage::Format_RGB32));
                (void)idx;
            } else {
                expected.push_back(s);
            }
        }
        // Through the companion tool, as a user would look at a frame.
        for (int n = 0; n < int(screens.size()); ++n) {
            QString out = tempFolder() + QString("/frame-%1-%2.png").arg(bits).arg(n);
            QProcess tool;
            tool.start(ZEPHRA_MOVIE_TOOL, {"frame", path, QString::number(n), "-o", out});
            ASSERT_TRUE(tool.waitForFinished(30000));
            ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
            QImage got = QImage(out).convertToFormat(QImage::Format_RGB32);
            // The sizes must agree before the loop below reads both pictures at the same
            // coordinates.
            ASSERT_EQ(got.size(), expected[size_t(n)].size());
            const QImage& want = expected[size_t(n)];
            // The count is raised after the comparison with 0, so fx and fy keep the position of
            // the first difference while the rest are only counted.
            int diffs = 0, fx = -1, fy = -1;
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x)
                    if (got.pixel(x, y) != want.pixel(x, y) && diffs++ == 0) fx = x, fy = y;
            EXPECT_EQ(diffs, 0) << "frame " << n << ": first difference at " << fx << "," << fy;
        }
    }
}

TEST(CompanionTool, InfoDescribesTheMovieAndRefusesOtherFiles) {
    // The eight durations add up to 1400, the play time expected below. The last one, 100, is far
    // below ten times the average of the others, so it is not cut.
    w::FrameTrackRecipe recipe =
        w::frameTrackFromImages(terminalScreens(), 24, {100, 200, 300, 400, 100, 100, 100, 100});
    QString bare = writeMovie("info.zmv", recipe);
    QString program = tempFolder() + "/info-program.bin";
    // The movie is placed behind 1000 bytes of other content, so the tool has to find where it
    // begins. Both files must give the same answers.
    w::writeFile(program, w::selfRunning(w::Bytes(1000, 0x90), w::readFile(bare)));
    for (const QString& file : {bare, program}) {
        QProcess tool;
        tool.start(ZEPHRA_MOVIE_TOOL, {"info", file});
        ASSERT_TRUE(tool.waitForFinished(30000));
        ASSERT_EQ(tool.exitCode(), 0);
        QString json = QString::fromUtf8(tool.readAllStandardOutput());
        EXPECT_TRUE(json.contains("\"frameCount\": 8")) << json.toStdString();
        EXPECT_TRUE(json.contains("\"totalPlayTimeMs\": 1400"));
        EXPECT_TRUE(json.contains("\"bitCount\": 24"));
        EXPECT_TRUE(json.contains("\"version\": 3"));
        EXPECT_TRUE(json.contains("\"recordedRect\": [\n        0,\n        0,\n        480,\n        270"));
    }
    QString junk = tempFolder() + "/junk.bin";
    w::writeFile(junk, w::Bytes(3000, 7));
    QProcess tool;
    tool.start(ZEPHRA_MOVIE_TOOL, {"info", junk});
    ASSERT_TRUE(tool.waitForFinished(30000));
    // A file without a movie gives exit code 2 and exactly one line on the error output.
    EXPECT_EQ(tool.exitCode(), 2);
    QByteArray err = tool.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
}

TEST(BandDecoding, BothCanvasesHoldTheSamePictureWhicheverWayABandIsDecoded) {
    std::vector<QImage> screens = terminalScreens();
    for (int bits : {32, 24}) {
        SCOPED_TRACE(bits);
        w::FrameTrackRecipe recipe = w::frameTrackFromImages(screens, bits);
        // A band whose stream holds one row more than its height: it fits pixelSize but not the rows.
        w::Band& b = recipe.frames[2].bands[0];
        // The height is about to drop by one and must not become 0.
        ASSERT_GT(b.height, 1);
        // Raising the top by the same amount keeps the bottom edge: rows 10 to 14 would become 11
        // to 14 while the stream still holds five rows. The picture is no longer the screenshot,
        // so the canvases are compared with each other and with replay().
        b.height = uint16_t(b.height - 1);
        b.top = uint16_t(b.top + 1);
        Loaded m(writeMovie("both.zmv", recipe));
        FrameTrack& t = m.track();
        QImage composite(480, 270, QImage::Format_RGB32), clean = makeCleanCanvas(480, 270);
        composite.fill(Qt::black);
        clean.fill(Qt::black);
        for (int n = 0; n < t.frameCount(); ++n) {
            for (const FrameBand& band : t.frame(n).bands)
                EXPECT_TRUE(applyBand(t, g_scratch, band, &composite, &clean));
            EXPECT_TRUE(composite == replay(t, n)) << "frame " << n;
            // Whole rows are compared as bytes, so the unused fourth byte of each RGB32 pixel must
            // match too, which a comparison of colours would not notice.
            for (int y = 0; y < 270; ++y)
                ASSERT_EQ(std::memcmp(cleanRow(clean, y), composite.constScanLine(y), 480 * 4), 0)
                    << n << " row " << y;
        }
    }
}
