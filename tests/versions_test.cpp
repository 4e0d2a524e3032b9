// Movies of every format version: one fixture per row of the version table, made from the same
// real screenshots, plays the same pictures; the rules of the earlier layouts.
#include "movie/dispatch.h"
#include "movie/frame_band.h"
#include "platform/paths.h"
#include "playback/movie_document.h"
#include "playback/still_frame.h"
#include "tests/support/caption_writer.h"
#include "tools/writer/movie_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace zp;
namespace w = zp::writer;

namespace {

// The frame image buffer of the renderings here (one thread).
FrameImageBuffer g_scratch;

// The minor part holds the digits after the point, not a running number: {1, 25} is 1.25 and lies
// between {1, 2} and {1, 3}.
struct Version {
    int major, minor;
};
// Every row of the version table that loads.
const Version kVersions[] = {{3, 0}, {0, 9}, {0, 95}, {1, 0}, {1, 1}, {1, 2}, {1, 25}, {1, 3},
                             {1, 4}, {1, 5}, {1, 55}, {1, 6}, {1, 7}, {1, 8}, {1, 85}};

// The pictures are read from disk again on each call. All are brought to one 32-bit format, the
// same one the canvases here use.
std::vector<QImage> screens() {
    std::vector<QImage> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(QImage(QString(ZEPHRA_SOURCE_DIR) + QString("/tests/data/screens/terminal-%1.png").arg(i))
                        .convertToFormat(QImage::Format_RGB32));
    return v;
}

// Each section is written by the rules of the version: the captions and the sound from the number
// in the finished header, the frames from the reader the version table names. A later call with
// the same name replaces the file, so a document should be done with it by then.
QString writeVersion(const QString& name, Version v, const w::FrameTrackRecipe& track) {
    w::MovieRecipe recipe;
    recipe.header = w::makeHeader(
        v.major, v.minor, versionFromFields(v.major, v.minor) >= 1.5 ? "Compact Movie" : "Zephra Movie");
    double version = recipe.header.version();
    recipe.captions = w::emptyCaptionSection(version);
    recipe.sound = w::silentSoundSection(version);
    recipe.frames = w::frameTrackSectionFor(readersForVersion(version).frames, track);
    QString path = tempFolder() + "/" + name;
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // function has to return the path.
    EXPECT_TRUE(w::writeFile(path, w::movieBytes(recipe)));
    return path;
}

// Eight frames of 120 ms with one shared cursor shape and a logo. Versions that cannot store some
// of this get the same recipe, so one set of expectations serves all rows, with exceptions by
// layout.
w::FrameTrackRecipe screenTrack() {
    w::FrameTrackRecipe t = w::frameTrackFromImages(screens(), 24, {120, 120, 120, 120, 120, 120, 120, 120});
    QImage shape(32, 32, QImage::Format_RGB32);
    shape.fill(Qt::white);
    // Draws a black triangle in the upper left: row 0 has one pixel, and row 15 has columns 0 to
    // 7. The test reads one pixel inside it and one outside.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x <= y / 2; ++x)
            shape.setPixel(x, y, qRgb(0, 0, 0));
    // The mask is twice as high as the shape. The triangle is repeated in its first 16 rows, and
    // everything else, the whole lower half included, stays white.
    QImage mask(32, 64, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x <= y / 2; ++x)
            mask.setPixel(x, y, qRgb(0, 0, 0));
    t.shapes.push_back({77, w::packedBitmap(shape, 24), w::packedBitmap(mask, 1)});
    // Every frame refers to the shape by its id, 77, and the cursor moves 20 pixels a frame, from
    // x 40 to x 180.
    for (size_t i = 0; i < t.frames.size(); ++i)
        t.frames[i].cursor = {0, 77, int32_t(40 + 20 * i), 60};
    QImage logo(40, 16, QImage::Format_RGB32);
    logo.fill(qRgb(0, 128, 255));
    LogoRecord rec;
    // Corner 2 differs from the 1 expected of the 1.3 layout, so the test can tell a stored corner
    // from a fixed one.
    rec.corner = 2;
    std::strcpy(rec.link, "https://example.org/logo");
    t.logo = rec;
    t.logoImage = w::packedBitmap(logo, 24);
    return t;
}

// Pixel equality, whatever colour space the pictures are tagged with.
bool samePixels(const QImage& a, const QImage& b) {
    // Sizes are compared first so that the loops never read outside the second picture. The top
    // byte of each pixel is masked off, since it carries no colour in a 32-bit RGB picture.
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) return false;
    return true;
}

// Rebuilds frame n the slow way: a black canvas, then the bands of all frames from 0 up to and
// including n. Each call starts afresh, so no result depends on an earlier one. The track's loader
// has to be joined before.
QImage replay(FrameTrack& t, int n) {
    const FrameTrackHeader& h = t.header();
    QImage canvas(int(h.recordedRect.width()), h.canvasHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    applyAllBands(t, g_scratch, 0, n, canvas);
    return canvas;
}

} // namespace

// One recipe goes through every layout, so a difference between versions can only come from how
// that version is written and read. Pictures are checked twice, by replaying the bands and by
// rendering a still frame.
TEST(Versions, EveryVersionPlaysTheSamePictures) {
    std::vector<QImage> source = screens();
    w::FrameTrackRecipe track = screenTrack();
    for (Version v : kVersions) {
        SCOPED_TRACE(testing::Message() << v.major << "." << v.minor);
        QString path = writeVersion(QString("v%1_%2.zmv").arg(v.major).arg(v.minor), v, track);
        MovieDocument doc;
        ASSERT_TRUE(doc.loadBareMovie(path));
        FrameLayout layout = doc.readers.frames;
        // The loader may or may not have finished by now, and either state is right. What must not
        // happen is that loading never started or failed.
        EXPECT_EQ(doc.frameTrack.loadState().loaderRunning() || doc.frameTrack.loadState().ready(), true);
        // The frames, shapes and logo are looked at only after the join, so the checks do not
        // depend on timing.
        doc.frameTrack.joinLoader();
        FrameTrack& t = doc.frameTrack;
        ASSERT_EQ(t.frameCount(), 8);
        EXPECT_EQ(t.header().frameCount, 8);
        for (int n = 0; n < 8; ++n)
            EXPECT_TRUE(samePixels(replay(t, n), source[size_t(n)])) << "frame " << n;
        // The recorded cursor shape is there in every layout, white where it is transparent.
        const CursorShape* shape = t.cursorShape(77);
        ASSERT_NE(shape, nullptr);
        // (0, 0) lies in the black triangle, and (20, 20) lies below its last row, 15.
        EXPECT_EQ(shape->image.pixel(0, 0) & 0xFFFFFF, 0u);
        EXPECT_EQ(shape->image.pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);
        // The logo exists from 1.3 on; 1.3 always puts it at the top right.
        bool logo = layout >= FrameLayout::V13;
        EXPECT_EQ(t.hasLogoImage(), logo);
        if (logo) {
            EXPECT_EQ(t.logo().corner, layout == FrameLayout::V13 ? 1 : 2);
        }
        // The link is compared only from this layout on. For the earlier ones the test expects
        // nothing about it.
        if (layout >= FrameLayout::V15) {
            EXPECT_STREQ(t.logo().link, "https://example.org/logo");
        }
        EXPECT_EQ(t.logo().mail[0], 0);
        // Eight frames of 120 ms.
        EXPECT_EQ(t.totalPlayTime(), 960u);
        // The still frame of the last frame equals the replay, cursor and logo aside.
        QImage still(480, 270, QImage::Format_RGB32);
        doc.renderFrame(&still, 7, false, false, -1, false);
        EXPECT_TRUE(samePixels(still, source[7]));
    }
}

// The durations stand on both sides of the cap: 3000 must survive in every version, while 4500
// becomes 50 except under the current rules. The pauses have both signs, to show that the sign is
// kept where pauses are stored.
TEST(Versions, PausesDurationsAndAbsentBandsOfTheEarlierLayouts) {
    w::FrameTrackRecipe t =
        w::frameTrackFromImages({screens()[0], screens()[1], screens()[2]}, 24, {100, 4500, 3000});
    t.frames[0].pause = -2000;
    t.frames[1].pause = 2000;
    // An absent band before the real one: nothing is stored for it and the next header follows.
    w::Band absent;
    absent.absent = true;
    absent.top = 5;
    absent.height = 3;
    // The absent band goes in front, so a reader that took bytes for it would misread the real
    // bands after it. The expected counts are computed after this insertion, hence their minus 1.
    t.frames[2].bands.insert(t.frames[2].bands.begin(), absent);
    struct Case {
        Version v;
        int32_t pause0, pause1, duration1, bands2;
    } cases[] = {
        {{0, 9}, 0, 0, 50, int(t.frames[2].bands.size()) - 1}, // no pauses stored
        {{0, 95}, -2000, 2000, 50, int(t.frames[2].bands.size()) - 1},
        {{1, 0}, -2000, 2000, 50, int(t.frames[2].bands.size()) - 1},
        {{1, 2}, -2000, 2000, 50, int(t.frames[2].bands.size()) - 1},
        // From 1.25 on bands have no present field: the fixture leaves the absent band out.
        {{1, 25}, -2000, 2000, 50, int(t.frames[2].bands.size()) - 1},
        {{1, 6}, -2000, 2000, 50, int(t.frames[2].bands.size()) - 1},
        {{1, 4}, -2000, 2000, 4500, int(t.frames[2].bands.size()) - 1}, // current rules, no cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.major << "." << c.v.minor);
        // A copy for each case, because the erase below would otherwise remove another band from
        // the shared recipe each time round.
        w::FrameTrackRecipe recipe = t;
        if (versionFromFields(c.v.major, c.v.minor) >= 1.25)
            recipe.frames[2].bands.erase(recipe.frames[2].bands.begin());
        MovieDocument doc;
        // The file name is the same for all cases. Each document ends with its round of the loop,
        // before the next movie is written over it.
        ASSERT_TRUE(doc.loadBareMovie(writeVersion("rules.zmv", c.v, recipe)));
        doc.frameTrack.joinLoader();
        FrameTrack& tr = doc.frameTrack;
        ASSERT_EQ(tr.frameCount(), 3);
        EXPECT_EQ(tr.frame(0).pause, c.pause0);
        EXPECT_EQ(tr.frame(1).pause, c.pause1);
        EXPECT_EQ(tr.frame(1).duration, c.duration1) << "durations above 3000 ms last 50 ms";
        EXPECT_EQ(tr.frame(2).duration, 3000);
        EXPECT_EQ(int(tr.frame(2).bands.size()), c.bands2);
        // The right picture shows that the real bands were read from the right place, which the
        // band count alone would not.
        EXPECT_TRUE(samePixels(replay(tr, 2), screens()[2]));
    }
}

TEST(Versions, KeyBasesLetStillFramesStartLater) {
    // Frame 3 stores key base 2: its still frame is rebuilt from frame 2, whose band covers the
    // whole canvas, so frames 0 and 1 are not needed.
    std::vector<QImage> s = screens();
    w::FrameTrackRecipe t = w::frameTrackFromImages({s[0], s[1], s[2], s[3]}, 24);
    w::Band full;
    full.top = 0;
    full.height = 270;
    // Rows 0 to 269 are the whole height, so nothing drawn earlier can show through.
    full.pixels = w::dibRows(s[2], 0, 270, 24);
    // Replaces the bands made from the difference to frame 1. Frame 2 then needs no earlier frame.
    t.frames[2].bands = {full};
    t.frames[3].keyBase = 2;
    t.frames[0].bands[0].packed = w::Bytes(20, 0x11); // damaged: a replay from 0 would not care
    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(writeVersion("keybase.zmv", {1, 0}, t)));
    doc.frameTrack.joinLoader();
    // Checked before rendering, so that a key base lost in writing or reading is told apart from
    // one the renderer does not use.
    EXPECT_EQ(doc.frameTrack.frame(3).keyBase, 2);
    QImage still(480, 270, QImage::Format_RGB32);
    doc.renderFrame(&still, 3, false, false, -1, false);
    // The expected picture is frame 3 and not its base, so frame 3's own bands must have been
    // applied on top of frame 2.
    EXPECT_TRUE(samePixels(still, s[3]));
}

// Goes through the built program from end to end: make writes the movie, info reads its header
// back, and frame renders one picture. The list of frames is the same for all versions, and only
// the version text in the script changes.
TEST(Versions, TheCompanionToolWritesAndReadsEveryVersion) {
    // One script, made into a movie of each version by `zephra-movie make`.
    QJsonArray frames;
    for (int i = 0; i < 8; ++i)
        frames.append(QJsonObject{
            {"image", QString(ZEPHRA_SOURCE_DIR) + QString("/tests/data/screens/terminal-%1.png").arg(i)},
            {"duration", 120},
            {"cursor", QJsonObject{{"standard", 1}, {"x", 10 * i}, {"y", 20}}}});
    for (Version v : kVersions) {
        SCOPED_TRACE(testing::Message() << v.major << "." << v.minor);
        QString script = tempFolder() + "/version.json";
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{"version", QString("%1.%2").arg(v.major).arg(v.minor)},
                                          {"bitCount", 24},
                                          {"frames", frames}})
                    .toJson());
        // Closing flushes the script to disk before the tool, another process, opens it.
        f.close();
        QString path = tempFolder() + "/tool.zmv";
        QProcess make;
        make.start(ZEPHRA_MOVIE_TOOL, {"make", script, "-o", path});
        ASSERT_TRUE(make.waitForFinished(60000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
        QProcess info;
        info.start(ZEPHRA_MOVIE_TOOL, {"info", path});
        ASSERT_TRUE(info.waitForFinished(30000));
        ASSERT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
        QJsonObject o = QJsonDocument::fromJson(info.readAllStandardOutput()).object();
        EXPECT_EQ(o["frameCount"].toInt(), 8);
        // The version is compared as a number built from the same digits, 1 and 25 giving 1.25, so
        // the test does not depend on how the tool prints it.
        EXPECT_DOUBLE_EQ(o["version"].toDouble(), QString("%1.%2").arg(v.major).arg(v.minor).toDouble());
        QString out = tempFolder() + "/tool-frame.png";
        QProcess frame;
        frame.start(ZEPHRA_MOVIE_TOOL, {"frame", path, "5", "-o", out});
        ASSERT_TRUE(frame.waitForFinished(30000));
        ASSERT_EQ(frame.exitCode(), 0);
        // Frames count from 0, so 5 is the sixth screenshot. The cursor scripted for it at x 50, y
        // 20 must not appear in the picture, which is compared with the bare screenshot.
        EXPECT_TRUE(samePixels(QImage(out).convertToFormat(QImage::Format_RGB32), screens()[5]));
    }
}

// Each row makes a movie with a good sound caption followed by a damaged sound, then runs two
// commands of the tool on it. Both must end with the same status, a single line naming the movie
// and the problem, and an empty-handed runtime folder.
TEST(Versions, TheCompanionToolEndsOnADamagedCaptionSoundWithOneLineStatusTwoAndNoFilesLeft) {
    // Sounds whose packed data does not inflate end the program in these layouts; a good sound
    // caption before them has written its file by then.
    struct Row {
        Version v;
        bool interactive; // the damaged sound is an interactive area's hint, else a sound caption's
        const char* problem;
    } rows[] = {{{3, 0}, true, "압축 해제 에러"},
                {{1, 85}, true, "Zlib Uncompression Error"},
                {{0, 9}, false, "Zlib Uncompression Error"}};
    // The smallest RIFF header: the length 4 counts just the word WAVE, and no chunks follow. It
    // only has to be packed and unpacked, not played.
    const w::Bytes wav = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    QImage frame(32, 16, QImage::Format_RGB32);
    frame.fill(qRgb(10, 120, 200));
    int serial = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.v.major << "." << row.v.minor);
        const double version = versionFromFields(row.v.major, row.v.minor);
        w::CaptionSection section;
        section.layout = w::captionLayoutFor(version);
        // With linked sounds the hint would end after its name, and the damaged stream would never
        // be written.
        section.linkedSounds = 0;
        w::CaptionEntry good = w::captionEntryOf(11, RectL{0, 0, 0, 0}, 1, 0, 1);
        w::SoundFields goodSound;
        goodSound.name = "good.wav";
        goodSound.sound.wav = wav;
        good.fields = goodSound;
        w::CaptionEntry bad;
        if (row.interactive) {
            bad = w::captionEntryOf(12, RectL{0, 0, 10, 10}, 2, 0, 1);
            w::InteractiveFields hint;
            hint.hasSound = 1;
            hint.soundName = "hint.wav";
            hint.sound.wav = wav;
            // Forty bytes of 0x55 are no zlib stream: the low half of the first byte must be 8 for
            // deflate, and here it is 5. The stored sizes stay believable, 12 and 40, so it is the
            // inflating that fails.
            hint.sound.stream = w::Bytes(40, 0x55);
            bad.fields = hint;
        } else {
            bad = w::captionEntryOf(11, RectL{0, 0, 0, 0}, 2, 0, 1);
            w::SoundFields damaged = goodSound;
            damaged.name = "bad.wav";
            damaged.sound.stream = w::Bytes(40, 0x55);
            bad.fields = damaged;
        }
        section.entries = {good, bad};
        w::MovieRecipe recipe;
        recipe.header =
            w::makeHeader(row.v.major, row.v.minor, version >= 1.5 ? "Compact Movie" : "Zephra Movie");
        recipe.captions = w::captionSection(section);
        recipe.sound = w::silentSoundSection(version);
        // Two small equal frames are enough, as the damage is in the captions.
        recipe.frames = w::frameTrackSectionFor(readersForVersion(version).frames,
                                                w::frameTrackFromImages({frame, frame}, 24));
        const QString movie = tempFolder() + QString("/damaged-sound-%1.zmv").arg(serial);
        ASSERT_TRUE(w::writeFile(movie, w::movieBytes(recipe)));
        // A runtime folder of the tool's own, to see what it leaves.
        const QString runtime = tempFolder() + QString("/tool-runtime-%1").arg(serial++);
        ASSERT_TRUE(QDir().mkpath(runtime));
        // A runtime folder is expected to be open to its owner only, as the XDG rules say.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Both commands use the row's one runtime folder, so it must be clean after the first for
        // the second to pass.
        for (const char* command : {"info", "frame"}) {
            SCOPED_TRACE(command);
            QProcess tool;
            // Starts from the suite's own environment, so the tool keeps its other settings and
            // only the runtime folder changes.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_RUNTIME_DIR", runtime);
            tool.setProcessEnvironment(env);
            QStringList args = {command, movie};
            if (QString(command) == "frame")
                args << "0"
                     << "-o" << tempFolder() + "/damaged-sound.png";
            tool.start(ZEPHRA_MOVIE_TOOL, args);
            ASSERT_TRUE(tool.waitForFinished(30000));
            EXPECT_EQ(tool.exitCode(), 2);
            const QString err = QString::fromUtf8(tool.readAllStandardError());
            // Exactly one line break: neither silence nor a second message is accepted.
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
            EXPECT_TRUE(err.startsWith("zephra-movie: " + movie + ": ")) << err.toStdString();
            EXPECT_TRUE(err.contains(QString::fromUtf8(row.problem))) << err.toStdString();
            QStringList left;
            // Hidden entries and subfolders are searched too, so a file left deep in a folder of
            // the tool's own is still found.
            QDirIterator it(runtime, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            // The comma expression first moves to the next entry and then takes that entry's name.
            // Only names starting with zpr or temp- count as left behind; anything else in the
            // folder is ignored.
            while (it.hasNext())
                if (QString name = (it.next(), it.fileName());
                    name.startsWith("zpr") || name.startsWith("temp-"))
                    left << it.filePath();
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        }
    }
}
