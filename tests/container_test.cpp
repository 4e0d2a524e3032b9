// The movie container: trailer, header, signature and version tests, the header copy, the
// dispatch table, compressed blocks, and damaged program files.
#include "movie/compressed_block.h"
#include "movie/dispatch.h"
#include "movie/movie_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "playback/movie_document.h"
#include "tools/writer/movie_writer.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <random>

using namespace zp;
namespace w = zp::writer;

namespace {

// A program file of a few kilobytes standing in for the player's own program.
w::Bytes fakeProgram() {
    // The byte at i is i * 7 + 3 modulo 256, so the 4096 bytes repeat every 256 and hold neither a
    // signature nor a run of "z". Tests that read the program as a trailer or as a movie thus meet
    // the same wrong bytes on each run.
    w::Bytes p(4096);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(i * 7 + 3);
    return p;
}

// Two 16 by 8 frames that differ in the single pixel (3, 5). Tests rely on these numbers: two
// frames, and a recorded rectangle of 0, 0, 16, 8.
w::Bytes smallFrameTrack() {
    QImage a(16, 8, QImage::Format_RGB32), b;
    a.fill(qRgb(10, 20, 30));
    b = a.copy();
    b.setPixel(3, 5, qRgb(200, 0, 0));
    return w::frameTrackSection(w::frameTrackFromImages({a, b}, 32));
}

// A complete movie without captions or sound. The caption and sound sections are laid out for the
// version in the header, so the header has to be made first; the frame section is the same bytes
// whatever the version.
w::Bytes minimalMovie(int major = 3, int minor = 0) {
    w::MovieRecipe recipe;
    recipe.header = w::makeHeader(major, minor, "Didevoz Irizi Ver. 3.0, Ent.", QString::fromUtf8("제작자"),
                                  "2015-05-04, 17:15:46", QString::fromUtf8("설명입니다"));
    double v = recipe.header.version();
    recipe.captions = w::emptyCaptionSection(v, 4);
    recipe.sound = w::silentSoundSection(v);
    recipe.frames = smallFrameTrack();
    return w::movieBytes(recipe);
}

// Fixture that writes a program file, loads it through a real MovieDocument and records what would
// have been shown to the user. One document serves all loads of a test, so a later load also has
// to replace what an earlier one left, even after a refusal.
class Container : public ::testing::Test {
protected:
    void SetUp() override {
        installUiSink(&sink);
        path = tempFolder() + "/program.bin";
    }
    void TearDown() override {
        // The document is closed while the sink is still installed, so anything it reports on
        // closing is still recorded. The sink is then uninstalled before the fixture that owns it
        // is destroyed.
        doc.close();
        installUiSink(nullptr);
    }
    // Clears the sink first, so the messages and notices seen afterwards belong to this load
    // alone. A failed write is recorded as a test failure but does not stop the load. The result
    // is false for a refused file.
    bool load(const w::Bytes& file) {
        sink.clear();
        EXPECT_TRUE(w::writeFile(path, file));
        return doc.loadMovieFrom(path);
    }
    // Comparing the whole list with a one-element list checks the number of messages and their
    // text at once.
    QStringList messageTexts() const {
        QStringList t;
        for (const auto& m : sink.messages())
            t << m.text;
        return t;
    }
    // Declared before the document: members are destroyed in reverse order, so the sink outlives
    // it.
    RecordingSink sink;
    MovieDocument doc;
    QString path;
};

} // namespace

TEST_F(Container, SelfRunningMovieLoadsWithItsHeaderAndCopy) {
    w::Bytes program = fakeProgram();
    w::Bytes movie = minimalMovie();
    w::Bytes file = w::selfRunning(program, movie);
    // The trailer: the program's size, then sixteen "z".
    ASSERT_EQ(file.size(), program.size() + movie.size() + 20);
    // The stored size doubles as the offset of the movie: with a 4096-byte program the movie
    // starts at byte 4096.
    EXPECT_EQ(le32(file.data() + program.size() + movie.size()), program.size());
    EXPECT_EQ(std::string(file.end() - 16, file.end()), std::string(16, 'z'));

    ASSERT_TRUE(load(file));
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_EQ(doc.path, path);
    EXPECT_EQ(doc.header.signatureText(), "Didevoz Irizi Ver. 3.0, Ent.");
    EXPECT_EQ(doc.header.producerText(), QString::fromUtf8("제작자"));
    EXPECT_EQ(doc.header.createdText(), "2015-05-04, 17:15:46");
    EXPECT_EQ(doc.header.descriptionText(), QString::fromUtf8("설명입니다"));
    EXPECT_EQ(doc.version, 3.0);
    EXPECT_EQ(doc.header.versionMajor, 3);
    EXPECT_EQ(doc.headerCopySize, 268u);
    EXPECT_EQ(doc.captionLayer.m_effectCount, 5);
    // The loading notice was shown with string 472 and removed.
    EXPECT_EQ(sink.notices(), QStringList{loadText(472)});
    EXPECT_FALSE(sink.noticeShown());
    // Version 3.0 reads its frames in the background. The frame count, the recorded rectangle and
    // the file position are settled only once the loader is joined; the header and caption checks
    // above do not depend on it.
    doc.frameTrack.joinLoader();
    EXPECT_EQ(doc.frameTrack.frameCount(), 2);
    EXPECT_EQ(doc.frameTrack.header().recordedRect, (RectL{0, 0, 16, 8}));
    // The frame track ended exactly where the trailer begins.
    EXPECT_EQ(doc.movieFile->pos(), int64_t(program.size() + movie.size()));
}

TEST_F(Container, HeaderCopyInflatesTo268BytesAndReplacesTheHeader) {
    // The two headers differ in the producer alone, so the producer's text tells which of them the
    // document ended up with.
    MovieHeader h = w::makeHeader(3, 0, "Didevoz Irizi Ver. 3.0, Ent.", "outer");
    MovieHeader inner = w::makeHeader(3, 0, "Didevoz Irizi Ver. 3.0, Ent.", "inner");
    w::Bytes copy = w::compressedBlock(w::headerBytes(inner));
    uint8_t out[268];
    // A block is a 4-byte little-endian length followed by the zlib stream, hence the data at
    // offset 4 and the length from offset 0.
    ASSERT_TRUE(inflateBlock(copy.data() + 4, le32(copy.data()), out, sizeof out));
    w::MovieRecipe recipe;
    recipe.header = h;
    recipe.headerCopyBlock = copy;
    recipe.frames = smallFrameTrack();
    ASSERT_TRUE(load(w::selfRunning(fakeProgram(), w::movieBytes(recipe))));
    EXPECT_EQ(doc.header.producerText(), "inner");

    // A damaged copy is not reported: the header read first stays.
    w::Bytes damaged = copy;
    // Bytes 10 and 11 of the block are bytes 6 and 7 of the stream, behind the length and the
    // two-byte zlib header. The length stays right and only the packed data is spoiled; XOR with
    // 0xFF is certain to change both bytes.
    damaged[10] ^= 0xFF;
    damaged[11] ^= 0xFF;
    recipe.headerCopyBlock = damaged;
    ASSERT_TRUE(load(w::selfRunning(fakeProgram(), w::movieBytes(recipe))));
    EXPECT_EQ(doc.header.producerText(), "outer");
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(Container, SignatureTest) {
    // Other text may follow the accepted words. One missing letter ("Zephr", "Compac") or a
    // different case is enough for a refusal.
    struct Case {
        const char* signature;
        bool accepted;
    } cases[] = {{"Didevoz Irizi Ver. 3.0, Ent.", true},
                 {"Zephra Movie 1.0", true},
                 {"Compact Movie", true},
                 {"Zephr", false},
                 {"Compac", false},
                 {"didevoz irizi", false},
                 {"", false}};
    for (const Case& c : cases) {
        w::MovieRecipe recipe;
        recipe.header = w::makeHeader(3, 0, c.signature);
        recipe.frames = smallFrameTrack();
        bool ok = load(w::selfRunning(fakeProgram(), w::movieBytes(recipe)));
        EXPECT_EQ(ok, c.accepted) << c.signature;
        if (!c.accepted) {
            // An ASSERT, because the lines below index the first message and need it to exist.
            ASSERT_EQ(sink.messages().size(), 1u) << c.signature;
            EXPECT_EQ(sink.messages()[0].text, loadText(32789));
            EXPECT_EQ(sink.messages()[0].caption, "Zephra");
            EXPECT_EQ(sink.messages()[0].style, unsigned(MB_ICONERROR));
            EXPECT_EQ(sink.messages()[0].owner, MessageOwner::Document);
            // The refusal comes before the loading notice is put up, so there is none to remove.
            EXPECT_TRUE(sink.notices().isEmpty());
        }
    }
}

TEST_F(Container, VersionsAndTheirOutcomes) {
    // 1.50 is 1.5; 3.1 is refused with 32790; -1.0 is older than every layout.
    EXPECT_EQ(versionFromFields(1, 50), 1.5);
    // The minor number is read as the digits after the decimal point, not as a count of
    // hundredths: 5 and 50 both give 1.5, and minor 25 gives 1.25, which sorts before 1.3.
    EXPECT_EQ(versionFromFields(1, 5), 1.5);
    EXPECT_EQ(versionFromFields(1, 55), 1.55);
    EXPECT_EQ(versionFromFields(-1, 0), -1.0);
    EXPECT_EQ(versionFromFields(3, -5), 3.0); // "3.-5" reads as 3.

    EXPECT_FALSE(load(w::selfRunning(fakeProgram(), minimalMovie(3, 1))));
    ASSERT_EQ(messageTexts(), QStringList{loadText(32790)});
    EXPECT_EQ(sink.messages()[0].style, unsigned(MB_ICONWARNING));
    // A refused version differs from a bad signature: a warning owned by the main window instead
    // of an error owned by the document. The path is kept, but no frame records are read.
    EXPECT_EQ(sink.messages()[0].owner, MessageOwner::Main);
    EXPECT_FALSE(sink.noticeShown());
    EXPECT_EQ(doc.path, path);
    EXPECT_EQ(doc.frameTrack.recordCount(), 0);

    ASSERT_TRUE(load(w::selfRunning(fakeProgram(), minimalMovie(1, 50))));
    EXPECT_EQ(doc.version, 1.5);
    EXPECT_TRUE(sink.messages().empty());

    ASSERT_TRUE(load(w::selfRunning(fakeProgram(), minimalMovie(-1, 0))));
    EXPECT_EQ(doc.readers.captions, CaptionReader::LoadOldest);
}

TEST_F(Container, VersionTwoLoadsTheCurrentFramesSynchronously) {
    ASSERT_TRUE(load(w::selfRunning(fakeProgram(), minimalMovie(2, 0))));
    EXPECT_EQ(doc.readers.captions, CaptionReader::LoadFromLinkFlag);
    // No joinLoader here: the frames must be complete when the load returns, which is what this
    // test is about.
    EXPECT_FALSE(doc.frameTrack.loadState().loaderRunning());
    EXPECT_EQ(doc.frameTrack.frameCount(), 2);
}

TEST(Dispatch, EveryRowOfTheTable) {
    using C = CaptionReader;
    using S = SoundLayout;
    using F = FrameLayout;
    struct Row {
        // The version goes in as its two header fields, so each row tests the conversion to a
        // number as well as the choice of readers.
        int major, minor;
        bool refused;
        C captions;
        S sound;
        // In these rows a sound failure ends the load from 1.5 on. Background loading is not a
        // matter of newer or older: it holds up to 1.5, is off from 1.55 to 2.0 and returns with
        // 3.0.
        bool soundEnds;
        F frames;
        bool background;
    } rows[] = {
        {3, 1, true, C::None, S::None, false, F::None, false},
        {4, 0, true, C::None, S::None, false, F::None, false},
        {3, 0, false, C::Load, S::V30, true, F::V30, true},
        {0, 9, false, C::LoadOldest, S::Below095, false, F::Below095, true},
        {0, 94, false, C::LoadOldest, S::Below095, false, F::Below095, true},
        {-1, 0, false, C::LoadOldest, S::Below095, false, F::Below095, true},
        {0, 95, false, C::LoadFromCount, S::V095To14, false, F::V095, true},
        {1, 0, false, C::LoadFromCount, S::V095To14, false, F::V10, true},
        {1, 1, false, C::LoadFromCount, S::V095To14, false, F::V11, true},
        {1, 2, false, C::LoadFromCount, S::V095To14, false, F::V12, true},
        {1, 25, false, C::LoadFromImageFlag, S::V095To14, false, F::V125, true},
        {1, 3, false, C::LoadFromImageFlag, S::V095To14, false, F::V13, true},
        {1, 4, false, C::LoadFromImageFlag, S::V095To14, false, F::V14, true},
        {1, 5, false, C::LoadFromImageFlag, S::V15To155, true, F::V15, true},
        {1, 50, false, C::LoadFromImageFlag, S::V15To155, true, F::V15, true},
        {1, 55, false, C::LoadFromImageFlag, S::V15To155, true, F::V155To16, false},
        {1, 6, false, C::LoadFromImageFlag, S::V16To30, true, F::V155To16, false},
        {1, 7, false, C::LoadFromImageFlag, S::V16To30, true, F::V17To18, false},
        {1, 8, false, C::LoadFromLinkFlag, S::V16To30, true, F::V17To18, false},
        {1, 85, false, C::LoadFromLinkFlag, S::V16To30, true, F::V30, false},
        {2, 0, false, C::LoadFromLinkFlag, S::V16To30, true, F::V30, false},
        {1, 9, false, C::LoadFromLinkFlag, S::V16To30, true, F::V30, false},
    };
    for (const Row& r : rows) {
        double v = versionFromFields(r.major, r.minor);
        SectionReaders s = readersForVersion(v);
        SCOPED_TRACE(testing::Message() << r.major << "." << r.minor);
        EXPECT_EQ(s.refused, r.refused);
        // The remaining columns of a refused row are only placeholders and are not compared.
        if (r.refused) continue;
        EXPECT_EQ(s.captions, r.captions);
        EXPECT_EQ(s.sound, r.sound);
        EXPECT_EQ(s.soundFailureEndsLoad, r.soundEnds);
        EXPECT_EQ(s.frames, r.frames);
        EXPECT_EQ(s.background, r.background);
    }
    // 1.05 is "any other version": the current frame layout, synchronously.
    SectionReaders s = readersForVersion(1.05);
    // 1.05 lies between 1.0 and 1.1, which both use LoadFromCount, yet it takes neither
    // neighbour's readers. A version absent from the table is not rounded to the nearest row.
    EXPECT_EQ(s.captions, C::LoadFromLinkFlag);
    EXPECT_EQ(s.frames, F::V30);
    EXPECT_FALSE(s.background);
}

TEST_F(Container, BadProgramFilesEndInTheMessageAndAnEmptyDocument) {
    // No movie at all: whatever the program ends with is taken as the trailer.
    EXPECT_FALSE(load(fakeProgram()));
    // The last 20 bytes of the fake program begin with 77 7E 85 8C, which as a little-endian
    // offset is 0x8C857E77, far outside a 4096-byte file.
    EXPECT_EQ(messageTexts(), QStringList{loadText(32789)});

    // A trailer offset beyond the end, or pointing into the trailer.
    w::Bytes good = w::selfRunning(fakeProgram(), minimalMovie());
    // The trailer takes the last 20 bytes, so size - 19 is one byte inside it. The other two
    // values are the largest 32-bit offset and the exact end of the file.
    for (uint32_t offset : {0xFFFFFFFFu, uint32_t(good.size()), uint32_t(good.size() - 19)}) {
        w::Bytes bad = good;
        put32(bad.data() + bad.size() - 20, offset);
        EXPECT_FALSE(load(bad)) << offset;
        EXPECT_EQ(messageTexts(), QStringList{loadText(32789)});
    }
    // An offset before the movie's start lands in the program: no signature there.
    w::Bytes early = good;
    // Only the four offset bytes change; the sixteen "z" stay. Offset 100 is inside the 4096-byte
    // program, so the range is acceptable and the signature test has to refuse it.
    put32(early.data() + early.size() - 20, 100);
    EXPECT_FALSE(load(early));

    // Files shorter than a trailer, and an empty file.
    EXPECT_FALSE(load(w::Bytes(19, 'z')));
    EXPECT_FALSE(load(w::Bytes()));
    EXPECT_EQ(doc.frameTrack.recordCount(), 0);

    // A file that does not exist: false, no message, no path.
    sink.clear();
    // Called directly, since load() would create the file first. The empty path also shows that
    // the path of the earlier loads is dropped.
    EXPECT_FALSE(doc.loadMovieFrom(tempFolder() + "/missing.bin"));
    EXPECT_TRUE(doc.path.isEmpty());
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(Container, AMovieCutAnywhereLoadsOrFailsCleanly) {
    w::Bytes program = fakeProgram();
    w::Bytes movie = minimalMovie();
    // Cut the movie at every length through the header, the copy and the sections; the trailer
    // still points at the movie.
    for (size_t cut = 0; cut <= movie.size(); cut += (cut < 400 ? 1 : 7)) {
        // The trailer is appended after the cut, so a section that reads too far runs into the
        // trailer's bytes before it meets the end of the file.
        w::Bytes part(movie.begin(), movie.begin() + long(cut));
        bool ok = load(w::selfRunning(program, part));
        // Joined even when the load failed: the next round rewrites the same file, and the checks
        // below read what the loader thread fills in.
        doc.frameTrack.joinLoader();
        SCOPED_TRACE(cut);
        // The signature begins with the seven letters "Didevoz", so with fewer than 7 bytes the
        // load has to fail. From 7 on both outcomes are allowed, within the limits below.
        if (cut < 7) {
            EXPECT_FALSE(ok);
        } else if (ok) {
            EXPECT_LE(doc.frameTrack.recordCount(), 2);
            // The file position may pass the cut by one byte at most.
            EXPECT_LE(doc.movieFile->pos(), int64_t(program.size() + cut) + 1);
        }
        EXPECT_LE(sink.messages().size(), 1u);
    }
}

TEST(CompressedBlocks, InflateAndDeflate) {
    // Values repeat every 17 bytes, so the data packs well and deflateBlock can succeed with it.
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i % 17);
    w::Bytes stream = w::zlibStream(data.data(), data.size());
    std::vector<uint8_t> out(data.size());
    EXPECT_TRUE(inflateBlock(stream.data(), stream.size(), out.data(), out.size()));
    EXPECT_EQ(out, data);
    // More room than needed is fine; less is a failure; a cut stream fails.
    std::vector<uint8_t> roomy(data.size() + 100);
    EXPECT_TRUE(inflateBlock(stream.data(), stream.size(), roomy.data(), roomy.size()));
    // Room for 4999 of the 5000 bytes: one byte too few must already fail.
    EXPECT_FALSE(inflateBlock(stream.data(), stream.size(), out.data(), out.size() - 1));
    EXPECT_FALSE(inflateBlock(stream.data(), stream.size() / 2, out.data(), out.size()));
    // An empty or null source is an ordinary failure that returns false.
    EXPECT_FALSE(inflateBlock(stream.data(), 0, out.data(), out.size()));
    EXPECT_FALSE(inflateBlock(nullptr, 10, out.data(), out.size()));

    std::vector<uint8_t> packed;
    uint32_t len = 0;
    ASSERT_TRUE(deflateBlock(data.data(), data.size(), packed, len, 9));
    // The vector is trimmed to the packed length, so its size and len agree after a success.
    EXPECT_EQ(packed.size(), len);
    std::vector<uint8_t> back(data.size());
    EXPECT_TRUE(inflateBlock(packed.data(), len, back.data(), back.size()));
    EXPECT_EQ(back, data);
    // Level 1 on a fast processor compresses as level 4.
    std::vector<uint8_t> one;
    ASSERT_TRUE(deflateBlock(data.data(), data.size(), one, len, 1));
    w::Bytes level4 = w::zlibStream(data.data(), data.size(), 4);
    w::Bytes level1 = w::zlibStream(data.data(), data.size(), 1);
    // The streams are compared byte for byte. The second byte of a zlib header records a class of
    // level, which differs between 1 and 4, so the two cannot be mistaken for each other.
    EXPECT_EQ(one, fastProcessor() ? level4 : level1);

    // Random data does not fit in its own size; the buffer stays allocated.
    std::mt19937 rng(7);
    // A zlib stream adds a 2-byte header, a 4-byte checksum and block overhead, so 100 random
    // bytes need more than 100. The fixed seed gives the same noise on each run.
    std::vector<uint8_t> noise(100);
    for (auto& b : noise)
        b = uint8_t(rng());
    std::vector<uint8_t> dst;
    EXPECT_FALSE(deflateBlock(noise.data(), noise.size(), dst, len, 6));
    EXPECT_EQ(dst.size(), 100u);
}
