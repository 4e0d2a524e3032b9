// The frame track read in place from the mapped file (and a file cut while it loads), seeks through
// the row index against a full replay, the decode-ahead against applying each band in turn, and
// the canvas limits.
#include "movie/decode_ahead.h"
#include "movie/file_mapping.h"
#include "movie/frame_band.h"
#include "movie/frame_track.h"
#include "movie/worker_pool.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/ui_sink.h"
#include "playback/movie_document.h"
#include "playback/still_frame.h"
#include "tools/writer/movie_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

using namespace zp;
namespace w = zp::writer;

namespace {

// Writes a movie holding just this frame track to the temp folder and returns its path. A file of
// the same name is replaced, so a test that truncates its movie gets an uncut copy by calling this
// again. A failed write is reported but the path still comes back.
QString writeMovie(const QString& name, const w::FrameTrackRecipe& frames) {
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(frames);
    QString path = tempFolder() + "/" + name;
    EXPECT_TRUE(w::writeFile(path, w::movieBytes(recipe)));
    return path;
}

// Frames of one to four bands each, at random rows and of random heights, filled with noise (so
// that the streams are long) or with one colour; every 97th band's stream is damaged, so that it
// draws nothing and the rows show the band before it.
w::FrameTrackRecipe scatteredBands(int frames, int width, int height, bool noise, unsigned seed = 7) {
    // A fixed seed makes equal arguments give equal movies, so the thresholds and cut points in
    // the tests below meet the same bands on each run.
    std::mt19937 rng(seed);
    QImage canvas(width, height, QImage::Format_RGB32);
    w::FrameTrackRecipe recipe = w::trackOfPictures(width, height);
    int count = 0;
    for (int i = 0; i < frames; ++i) {
        w::Frame f;
        f.duration = 100;
        // Frame 0 is one band over the whole canvas, so from then on every row has been drawn at
        // least once and a replay from the start leaves no row at the fill colour.
        const int bands = i == 0 ? 1 : 1 + int(rng() % 4);
        for (int k = 0; k < bands; ++k) {
            // The band stays inside the canvas: with height 64 and top 60, rows is 1 plus a
            // remainder below min(4, 22), so 1 to 4, and the band ends at row 64 at the latest.
            const int top = i == 0 ? 0 : int(rng() % unsigned(height));
            const int rows =
                i == 0 ? height : 1 + int(rng() % unsigned(std::min(height - top, height / 3 + 1)));
            const QRgb colour = qRgb(int(rng() % 256), int(rng() % 256), i % 256);
            for (int y = top; y < top + rows; ++y)
                for (int x = 0; x < width; ++x)
                    canvas.setPixel(x, y, noise ? QRgb(rng()) | 0xFF000000u : colour);
            w::Band b;
            b.top = uint16_t(top);
            b.height = uint16_t(rows);
            const w::Bytes pixels = w::dibRows(canvas, top, rows, 32);
            b.packed = w::zlibStream(pixels.data(), pixels.size());
            b.pixelSize = uint32_t(pixels.size());
            // The count runs on across frames, so bands 97, 194 and so on are hit wherever they
            // fall. The byte is flipped after compression and pixelSize keeps the undamaged size,
            // so only the stream itself is wrong.
            if (++count % 97 == 0) (*b.packed)[b.packed->size() / 2] ^= 0x5A;
            f.bands.push_back(std::move(b));
        }
        recipe.frames.push_back(std::move(f));
    }
    return recipe;
}

// A movie with its loader already joined, so tests read the frame count and bands without racing
// the loading. A refused movie is reported by the expectation, but the object still exists.
struct Loaded {
    MovieDocument doc;
    explicit Loaded(const QString& path) {
        EXPECT_TRUE(doc.loadBareMovie(path));
        doc.frameTrack.joinLoader();
    }
    FrameTrack& track() { return doc.frameTrack; }
    // A fresh canvas of the movie's size. The odd fill colour marks rows that no band has written,
    // so a stray or missing row shows up when two canvases are compared.
    QImage canvas() const {
        const FrameTrackHeader& h = doc.frameTrack.header();
        QImage c(int(h.recordedRect.width()), h.canvasHeight, QImage::Format_RGB32);
        c.fill(qRgb(9, 8, 7));
        return c;
    }
};

// Counts differing rows, not pixels. Pictures of different sizes give -1, so a comparison with 0
// fails for them too.
int differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        n += std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0;
    return n;
}

} // namespace

TEST(FileMapping, APageLostUnderTheMappingReadsAsZerosAndMarksItDamaged) {
    const QString path = tempFolder() + "/mapped.bin";
    const long page = sysconf(_SC_PAGESIZE);
    ASSERT_TRUE(w::writeFile(path, w::Bytes(size_t(page) * 3, 0xAB)));
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto m = FileMapping::map(fd, uint64_t(page) * 3);
    ::close(fd);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->bytes(uint64_t(page) * 2, 10)[0], 0xAB);
    EXPECT_FALSE(m->damaged());
    // One page of three is left. Touching the other two directly would normally raise SIGBUS,
    // which is what the raw read further down provokes.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), page), 0);
    // Checked accesses see the cut; an access past it that was not checked reads zeros.
    EXPECT_EQ(m->bytes(uint64_t(page) * 2, 10), nullptr);
    EXPECT_NE(m->bytes(0, uint64_t(page)), nullptr);
    // Asked before the raw read, so the checked accesses above must already have noticed the
    // shorter file.
    EXPECT_TRUE(m->damaged());
    // Volatile forces the load to happen; it falls in the third page, past the cut.
    volatile const uint8_t* lost = m->data() + page * 2 + 5;
    EXPECT_EQ(*lost, 0);
    EXPECT_EQ(m->data()[0], 0xAB);
}

TEST(FileMapping, AMovieCutWhileItLoadsEndsTheLoadAtTheCut) {
    // 400 frames of noise, about 3 MB: the cut comes between the loader's looks at the file's size,
    // so that both the look and a lost page end the load.
    const w::FrameTrackRecipe recipe = scatteredBands(400, 96, 40, true);
    struct Cut {
        int atRecord;
        double keep; // of the file's length
    };
    // Both cuts fall ahead of the loader: record 60 of 400 is about 15% of the way through a file
    // cut to 40%, and record 5 about 1% into one cut to 3%. That is why at least atRecord frames
    // must survive.
    for (Cut cut : {Cut{60, 0.4}, Cut{5, 0.03}}) {
        SCOPED_TRACE(cut.keep);
        const double keep = cut.keep;
        const QString path = writeMovie("cut.zmv", recipe);
        const qint64 size = QFileInfo(path).size();
        MovieDocument doc;
        // Set before the load starts, or record 5 could already have passed. The lambda holds
        // references to locals of this loop, so the loader is joined before they go. A failed
        // ASSERT inside it leaves only the lambda, not the test.
        doc.frameTrack.setLoaderProbe([&](int i) {
            if (i == cut.atRecord) {
                ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(double(size) * keep)), 0);
            }
        });
        ASSERT_TRUE(doc.loadBareMovie(path));
        doc.frameTrack.joinLoader();
        FrameTrack& t = doc.frameTrack;
        EXPECT_GE(t.frameCount(), cut.atRecord);
        EXPECT_LT(t.frameCount(), 400);
        // The file's header says 400; after the cut it has to agree with the frames really loaded.
        EXPECT_EQ(t.header().frameCount, t.frameCount());
        EXPECT_TRUE(t.mapping()->damaged());
        // Every frame loaded lies wholly inside what is left, and draws as the same movie uncut.
        Loaded whole(writeMovie("whole.zmv", recipe));
        QImage got = whole.canvas(), want = whole.canvas();
        FrameImageBuffer a, b;
        for (int i = 0; i < t.frameCount(); ++i) {
            for (const FrameBand& band : t.frame(i).bands) {
                EXPECT_LE(band.offset + band.length, uint64_t(double(size) * keep));
                applyBand(t, a, band, &got, nullptr);
            }
            for (const FrameBand& band : whole.track().frame(i).bands)
                applyBand(whole.track(), b, band, &want, nullptr);
        }
        EXPECT_EQ(differences(got, want), 0);
    }
}

TEST(FileMapping, BandsCutAwayAfterTheLoadDrawNothing) {
    const QString path = writeMovie("after.zmv", scatteredBands(200, 96, 40, true));
    Loaded m(path);
    FrameTrack& t = m.track();
    ASSERT_EQ(t.frameCount(), 200);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), QFileInfo(path).size() / 2), 0);
    int drawn = 0, refused = 0;
    QImage canvas = m.canvas();
    FrameImageBuffer buffer;
    for (int i = 0; i < t.frameCount(); ++i)
        for (const FrameBand& band : t.frame(i).bands)
            (applyBand(t, buffer, band, &canvas, nullptr) ? drawn : refused)++;
    // 200 frames average 2.5 bands, so about 500 in all and roughly 250 on each side of the cut,
    // which leaves ample room above 100. The refused ones include the few that scatteredBands
    // damaged.
    EXPECT_GT(drawn, 100);
    EXPECT_GT(refused, 100);
    // The still frames still come out (of the bands that are left).
    QImage still = m.canvas();
    applyVisibleBands(t, buffer, 0, 199, still);
}

TEST(SeekIndex, StillFramesEqualAFullReplayAtEveryPosition) {
    // Over 3,000 bands: the index keeps states along the way, and seeks start from the nearest.
    Loaded m(writeMovie("scattered.zmv", scatteredBands(1300, 40, 64, false)));
    FrameTrack& t = m.track();
    ASSERT_EQ(t.frameCount(), 1300);
    ASSERT_EQ(t.rowIndex().rows(), 64);
    WorkerPool serial(0), parallel(3);
    QImage replay = m.canvas();
    FrameImageBuffer buffer;
    int next = 0;
    std::vector<int> positions = {0, 1, 2, 3, 17, 511, 512, 513, 700, 1023, 1024, 1025, 1299};
    for (int p = 40; p < 1300; p += 53)
        positions.push_back(p);
    // The replay canvas only moves forward, applying each frame once, so the positions must rise.
    std::sort(positions.begin(), positions.end());
    for (int p : positions) {
        for (; next <= p; ++next)
            for (const FrameBand& b : t.frame(next).bands)
                applyBand(t, buffer, b, &replay, nullptr);
        for (WorkerPool* pool : {&serial, &parallel}) {
            // Each seek gets a new canvas; a reused one could hide a row the seek failed to draw.
            QImage seek = m.canvas();
            applyVisibleBands(t, buffer, 0, p, seek, pool);
            ASSERT_EQ(differences(seek, replay), 0) << "frame " << p << " on " << pool->width() << " threads";
        }
    }
    // From a later first frame onto a picture already there: only the rows those frames write.
    struct Range {
        int first, last;
    };
    // These ranges leave out frame 0, so rows that no band in the range writes must keep the fill
    // colour. A seek that reached back before the first frame would paint them and differ from the
    // plain replay.
    for (Range r : std::vector<Range>{{600, 900}, {1024, 1024}, {1, 1299}, {1298, 1299}}) {
        QImage base = m.canvas(), seek = m.canvas();
        applyAllBands(t, buffer, r.first, r.last, base);
        applyVisibleBands(t, buffer, r.first, r.last, seek, &parallel);
        EXPECT_EQ(differences(seek, base), 0) << r.first << ".." << r.last;
    }
}

TEST(DecodeAhead, AppliesWhatApplyingEachBandInTurnDraws) {
    struct Case {
        const char* name;
        w::FrameTrackRecipe recipe;
    };
    std::vector<QImage> screens;
    for (int i = 0; i < 8; ++i)
        screens.push_back(
            QImage(QString(ZEPHRA_SOURCE_DIR) + QString("/tests/data/screens/terminal-%1.png").arg(i)));
    std::vector<Case> cases = {
        {"32 bits, damaged bands", scatteredBands(600, 48, 40, true)},
        {"8 bits", w::frameTrackFromImages(screens, 8)},
        {"24 bits", w::frameTrackFromImages(screens, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded m(writeMovie("ahead.zmv", c.recipe));
        FrameTrack& t = m.track();
        const int n = t.frameCount();
        ASSERT_GT(n, 4);
        QImage composite = m.canvas(), clean = makeCleanCanvas(composite.width(), composite.height());
        QImage aheadComposite = composite, aheadClean = clean;
        // aheadClean was copied before this fill, so it needs the same one for the two to start
        // equal.
        clean.fill(qRgb(1, 1, 1));
        aheadClean.fill(qRgb(1, 1, 1));
        FrameImageBuffer a, b;
        // Declared after the loaded movie, so it is destroyed before the track it was given.
        DecodeAhead ahead(t, 3, 6, 64 << 10);
        // In order, then with jumps (a seek inside a pass), as a pass applies them.
        std::vector<int> order;
        // The first half runs without gaps, then multiples of 5 are left out: 8 frames give 0 1 2
        // 3 4 6 7, and 600 give 540. Both sides skip the same frames, so their pictures stay
        // comparable.
        for (int i = 0; i < n; ++i)
            if (i < n / 2 || i % 5 != 0) order.push_back(i);
        for (int i : order) {
            for (size_t k = 0; k < t.frame(i).bands.size(); ++k) {
                // The results must agree as well as the pixels: a damaged band has to be refused
                // on both paths, not just leave the same picture.
                const bool one = applyBand(t, a, t.frame(i).bands[k], &composite, &clean);
                const bool other = ahead.applyBand(i, k, b, &aheadComposite, &aheadClean);
                ASSERT_EQ(one, other) << "frame " << i << " band " << k;
            }
            ASSERT_EQ(differences(composite, aheadComposite), 0) << "frame " << i;
            ASSERT_EQ(differences(clean, aheadClean), 0) << "frame " << i;
        }
    }
}

// Loads each movie in this process and again through the command line tool, expecting the same
// verdict from both. The last case sits exactly on the width limit and must load.
TEST(CanvasLimits, MoviesClaimingMoreThanAnyScreenAreRefusedBeforeTheirCanvases) {
    struct Case {
        const char* name;
        int width, height, descriptorWidth;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"20000 x 20000 with a zlib bomb", 20000, 20000, 20000, true},
        {"wider than 16384", 16385, 8, 16385, true},
        {"taller than 16384", 8, 16385, 8, true},
        {"a descriptor wider than any canvas", 64, 8, 40000, true},
        {"16384 wide, 4 rows", 16384, 4, 16384, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w::FrameTrackRecipe recipe = w::trackOfPictures(c.width, c.height);
        recipe.descriptor = w::frameDescriptor(c.descriptorWidth, 32);
        // Worked out in 64 bits and clamped to the field. The largest case, 20000 x 4 x 20000,
        // comes to 1,600,000,000 and still fits, so none of these is clamped.
        recipe.header.imageSize =
            int32_t(std::min<int64_t>(INT32_MAX, 40 + int64_t(c.descriptorWidth) * 4 * c.height));
        // The band claims every row: 16 MB of zeros make a stream of 16 KB.
        const w::Bytes zeros(size_t(16) << 20, 0);
        w::Frame f;
        w::Band b;
        b.top = 0;
        b.height = uint16_t(std::min(c.height, 65535));
        b.packed = w::zlibStream(zeros.data(), zeros.size(), 9);
        // The claimed size differs from the 16,777,216 bytes the stream inflates to in every case:
        // far more for 20000 x 20000, but only 262,144 for the accepted movie, which must still
        // load and render.
        b.pixelSize = uint32_t(std::min<int64_t>(UINT32_MAX, int64_t(c.descriptorWidth) * 4 * c.height));
        f.bands.push_back(b);
        recipe.frames = {f, f};
        const QString path = writeMovie("large.zmv", recipe);
        RecordingSink sink;
        // The sink lives on the stack, so it is taken out again once the loader has been joined.
        // An ASSERT between the two calls would return early and leave a dangling pointer
        // installed.
        installUiSink(&sink);
        MovieDocument doc;
        const bool loaded = doc.loadBareMovie(path);
        doc.frameTrack.joinLoader();
        installUiSink(nullptr);
        EXPECT_EQ(loaded, !c.refused);
        if (c.refused) {
            ASSERT_FALSE(sink.messages().empty());
            EXPECT_EQ(sink.messages().back().text, loadText(32789));
            EXPECT_EQ(doc.frameTrack.frameCount(), 0);
            // A null composite shows that the refusal came before any canvas was allocated.
            EXPECT_TRUE(doc.pass.composite.isNull());
        } else {
            EXPECT_EQ(doc.frameTrack.frameCount(), 2);
        }
        QProcess tool;
        tool.start(ZEPHRA_MOVIE_TOOL, {"frame", path, "1", "-o", tempFolder() + "/large.png"});
        ASSERT_TRUE(tool.waitForFinished(60000));
        if (c.refused) {
            EXPECT_EQ(tool.exitCode(), 2);
            // The text is compared with its whitespace collapsed, because the tool prints the
            // player's message on one line.
            EXPECT_TRUE(
                QString::fromUtf8(tool.readAllStandardError()).contains(loadText(32789).simplified()));
        } else {
            EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        }
    }
}
