// GSM blocks: frames made by toast from espeak-ng speech, decoded sample for sample as untoast
// decodes them, cut to the block's data size; header scans, refusals, blocks cut by the end of the
// file, consumption without output, and exclusive creation of the output file.
#include "movie/movie_file.h"
#include "sound/gsm_block.h"
#include "sound/wave_file_reader.h"
#include "tests/sound_test_media.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace zp;
using namespace zp::testmedia;
namespace w = zp::writer;

namespace {

// A full-rate GSM frame is 33 bytes and stands for 160 samples, which are 320 bytes as 16-bit
// mono. Sizes below are counted in these two units: 10 frames take 330 bytes in the block and give
// 3200 bytes of output.
constexpr size_t kFrame = 33;
constexpr size_t kFramePcm = 320;

// The reference the tests compare with. `untoasted` is the expected output rather than `pcm`,
// because GSM is lossy and the decoded samples differ from those that went in.
struct Speech {
    Bytes pcm;       // 8 kHz 16-bit mono samples given to toast
    Bytes frames;    // toast's GSM frames
    Bytes untoasted; // untoast's samples of those frames
    size_t frameCount = 0;
};

// The tools run once, on the first call, and the result is kept for the tests that follow in the
// same process. Callers copy or slice it, so that damaging a frame in one test does not reach
// another.
const Speech& speech() {
    static const Speech s = [] {
        Speech s;
        QString wav = scratch("gsm-speech.wav"), raw = scratch("gsm-speech.raw"),
                gsm = scratch("gsm-speech.gsm"), ref = scratch("gsm-speech.ref");
        runTool("espeak-ng", {"-w", wav, "Narration stored as GSM frames"});
        // toast with -l takes bare 16-bit samples, so sox drops the wav header and brings the
        // speech to 8 kHz mono first.
        runTool("sox", {wav, "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw});
        runTool("toast", {"-l", "-c", raw}, gsm);
        runTool("untoast", {"-l", "-c", gsm}, ref);
        s.pcm = w::readFile(raw);
        s.frames = w::readFile(gsm);
        s.untoasted = w::readFile(ref);
        // The division drops an incomplete frame at the end; the first test checks the count
        // against the size of untoast's output.
        s.frameCount = s.frames.size() / kFrame;
        return s;
    }();
    return s;
}

// What goes into one block. The defaults describe the format that converts, 8 kHz 16-bit mono PCM,
// so a test sets only what it wants to be different. `beforeFmt` and `beforeData` go in as they
// are, directly ahead of the tags "fmt " and "data", and need not be valid chunks.
struct BlockCase {
    uint32_t dataSize = 0;
    Bytes frames;
    std::optional<uint32_t> gsmSize; // frames.size() when not given
    uint16_t formatTag = 1, channels = 1, bits = 16;
    uint32_t rate = 8000;
    const char* riff = "RIFF";
    const char* wave = "WAVE";
    Bytes beforeFmt, beforeData;
};

// A GSM block as a movie stores it.
Bytes gsmBlock(const BlockCase& s) {
    Bytes b = bytesOf(s.riff);
    // As in a plain wave file, 36 is what follows the size field ahead of the samples: 4 for
    // "WAVE", 24 for the fmt chunk, 8 for the data tag and size. Bytes inserted before fmt or data
    // are not counted in.
    w::appendU32(b, s.dataSize + 36);
    w::append(b, bytesOf(s.wave));
    w::append(b, s.beforeFmt);
    w::append(b, bytesOf("fmt "));
    w::appendU32(b, 16);
    w::appendU16(b, s.formatTag);
    w::appendU16(b, s.channels);
    w::appendU32(b, s.rate);
    // Two bytes per sample whatever `bits` says, so the case with 8 bits differs from a good
    // header in that one field alone.
    w::appendU32(b, s.rate * s.channels * 2);
    w::appendU16(b, uint16_t(s.channels * 2));
    w::appendU16(b, s.bits);
    w::append(b, s.beforeData);
    w::append(b, bytesOf("data"));
    w::appendU32(b, s.dataSize);
    // After the 44 bytes of a wave header come two fields of the block's own: this unused one and
    // the size of the GSM frames. Without inserted bytes the frames therefore start at offset 52.
    w::appendU32(b, 0);
    w::appendU32(b, s.gsmSize.value_or(uint32_t(s.frames.size())));
    w::append(b, s.frames);
    return b;
}

// Bytes of other sections before and after the block in the movie file.
const Bytes kBefore(100, 0x5A);
// Follows the block directly, so a conversion that reads too far runs into these bytes and shows
// it in its end position instead of stopping at the end of the file.
const Bytes kAfter = bytesOf("NEXT SECTION....................");

// `end` is compared with the block's size: it shows whether the movie file is left where the next
// section begins.
struct Converted {
    bool ok = false;
    int64_t end = 0; // the movie file's position afterwards, from the block's start
    Bytes output;    // the written file
};

// Converts the block at its place in a movie file; without output when `toFile` is false.
Converted convert(const Bytes& movie, bool toFile) {
    static int counter = 0;
    QString moviePath = scratch("block.zmv");
    EXPECT_TRUE(w::writeFile(moviePath, movie));
    MovieFile file;
    EXPECT_TRUE(file.open(moviePath));
    file.seek(int64_t(kBefore.size()));
    Converted c;
    // Each conversion gets a new name, because the output is created exclusively and a second one
    // under the same name would fail. The null string of the other branch asks for consumption
    // without output.
    QString out = toFile ? scratch(QString("converted%1.wav").arg(++counter)) : QString();
    c.ok = convertGsmBlock(out, file);
    c.end = file.pos() - int64_t(kBefore.size());
    if (toFile) {
        // Holds for refused blocks too: the output file is there by then, only empty.
        EXPECT_TRUE(QFile::exists(out));
        c.output = w::readFile(out);
    }
    return c;
}

// With `after` false the file ends where the block ends, which the tests of cut blocks need;
// otherwise the missing bytes would be taken from the next section.
Bytes inMovie(const Bytes& block, bool after = true) {
    Bytes m = kBefore;
    w::append(m, block);
    if (after) w::append(m, kAfter);
    return m;
}

} // namespace

TEST(GsmBlock, DecodesLikeUntoastAndCutsTheLastFrame) {
    const Speech& s = speech();
    ASSERT_GT(s.frameCount, 10u);
    ASSERT_EQ(s.untoasted.size(), s.frameCount * kFramePcm);
    // Bytes of output that all frames together give. The speech is shorter than this, so its own
    // size ends inside the last frame and the cut is really exercised.
    const uint32_t covered = uint32_t(s.frameCount * kFramePcm);
    ASSERT_LT(s.pcm.size(), covered); // toast pads the last frame

    struct Case {
        const char* name;
        uint32_t dataSize;
        uint32_t gsmExtra; // gsmSize beyond the whole frames, read over by nobody
    };
    const Case cases[] = {
        {"the speech's own size: the last frame is cut", uint32_t(s.pcm.size()), 0},
        {"exactly the frames", covered, 0},
        {"one byte", 1, 0},
        {"no samples", 0, 0},
        {"more than the frames hold", covered + 4000, 0},
        {"gsmSize not a multiple of 33", uint32_t(s.pcm.size()), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockCase recipe;
        recipe.dataSize = c.dataSize;
        recipe.frames = s.frames;
        recipe.gsmSize = uint32_t(s.frames.size()) + c.gsmExtra;
        Bytes block = gsmBlock(recipe);
        Converted with = convert(inMovie(block), true);
        ASSERT_TRUE(with.ok);
        // The smaller of the two sizes wins. A data size of 1 gives a 45-byte file, and one 4000
        // bytes above `covered` gives `covered` bytes of samples without an error. In each case
        // all the frames are read over, even when no sample is wanted.
        size_t samples = std::min<size_t>(c.dataSize, covered);
        ASSERT_EQ(with.output.size(), 44 + samples);
        EXPECT_EQ(slice(with.output, 44), slice(s.untoasted, 0, samples));
        // The remainder of gsmSize stays unread.
        EXPECT_EQ(with.end, int64_t(block.size()));

        Converted without = convert(inMovie(block), false);
        EXPECT_TRUE(without.ok);
        EXPECT_EQ(without.end, with.end);

        // The written file is one the reader plays.
        QString path = scratch("check.wav");
        QFile::remove(path);
        ASSERT_TRUE(w::writeFile(path, with.output));
        WaveFileReader r;
        ASSERT_TRUE(r.open(path));
        EXPECT_EQ(r.channels(), 1u);
        EXPECT_EQ(r.bitsPerSample(), 16u);
        EXPECT_EQ(r.samplesPerSec(), 8000u);
        // The size the reader reports is that of the samples present, also in the case whose block
        // announces 4000 bytes more.
        EXPECT_EQ(r.dataSize(), samples);
    }
}

TEST(GsmBlock, WrittenHeaderIsTheOneSoxWrites) {
    struct Case {
        const char* rate;
        const char* channels;
    };
    const Case cases[] = {{"8000", "1"}, {"22050", "2"}, {"11025", "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " Hz, " + c.channels + " channels");
        QString path = scratch(QString("sox-%1-%2.wav").arg(c.rate, c.channels));
        QFile::remove(path);
        ASSERT_TRUE(runTool(
            "sox", {"-n", "-r", c.rate, "-c", c.channels, "-b", "16", path, "synth", "0.1", "sine", "440"}));
        Bytes sox = w::readFile(path);
        // Also guards the subtraction of 44 below, which would wrap around for a shorter file.
        ASSERT_GT(sox.size(), 44u);
        QString ours = scratch(QString("ours-%1-%2.wav").arg(c.rate, c.channels));
        QFile::remove(ours);
        WaveOutputFile out;
        ASSERT_TRUE(out.create(ours));
        // The data size comes from sox's own file, so all 44 bytes can be compared, size fields
        // included. For 0.1 seconds of 8 kHz mono that is 800 samples, or 1600 bytes.
        ASSERT_TRUE(writeWaveHeader(&out, QString(c.rate).toUInt(), 16,
                                    uint16_t(QString(c.channels).toUInt()), uint32_t(sox.size() - 44)));
        ASSERT_TRUE(out.close());
        EXPECT_EQ(w::readFile(ours), slice(sox, 0, 44));
    }
    // Without an output file there is nothing to write, and that counts as success; converting
    // without output must be able to succeed as well.
    EXPECT_TRUE(writeWaveHeader(nullptr, 8000, 16, 1, 100));
}

TEST(GsmBlock, HeaderScansAndRefusals) {
    const Speech& s = speech();
    const Bytes someFrames = slice(s.frames, 0, 10 * kFrame);
    // The two sides of the scan limit: a tag is found behind 99 foreign bytes and no longer behind
    // 100. The filler has no letter of either tag, so it cannot start a partial match.
    Bytes junk99(99, 'x'), junk100(100, 'x');
    struct Case {
        const char* name;
        BlockCase recipe;
        bool ok;
    };
    // Builds a good block of 10 frames and the matching 3200 bytes of data size, then lets
    // `change` spoil or extend it, so each row differs from the canonical one in a single respect.
    // In the false start the scan meets "fmtfmt " and has to take the second f as a new beginning,
    // not just as a mismatch.
    auto recipe = [&](auto change) {
        BlockCase b;
        b.dataSize = 10 * kFramePcm;
        b.frames = someFrames;
        change(b);
        return b;
    };
    const Case cases[] = {
        {"canonical", recipe([](BlockCase&) {}), true},
        {"a chunk before fmt", recipe([](BlockCase& b) { b.beforeFmt = chunk("LIST", bytesOf("INFOabcd")); }),
         true},
        {"fmt after a false start", recipe([](BlockCase& b) { b.beforeFmt = bytesOf("fmt"); }), true},
        {"99 bytes before fmt", recipe([&](BlockCase& b) { b.beforeFmt = junk99; }), true},
        {"100 bytes before fmt", recipe([&](BlockCase& b) { b.beforeFmt = junk100; }), false},
        {"a fact chunk before data", recipe([](BlockCase& b) { b.beforeData = chunk("fact", Bytes(4, 9)); }),
         true},
        {"99 bytes before data", recipe([&](BlockCase& b) { b.beforeData = junk99; }), true},
        {"100 bytes before data", recipe([&](BlockCase& b) { b.beforeData = junk100; }), false},
        {"not RIFF", recipe([](BlockCase& b) { b.riff = "RIFX"; }), false},
        {"not WAVE", recipe([](BlockCase& b) { b.wave = "AVI "; }), false},
        {"format tag 0x31", recipe([](BlockCase& b) { b.formatTag = 0x31; }), false},
        {"8 bits per sample", recipe([](BlockCase& b) { b.bits = 8; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = gsmBlock(c.recipe);
        Converted with = convert(inMovie(block), true);
        EXPECT_EQ(with.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(with.end, int64_t(block.size()));
            EXPECT_EQ(slice(with.output, 44), slice(s.untoasted, 0, 10 * kFramePcm));
        } else {
            // Refused before anything is written.
            EXPECT_TRUE(with.output.empty());
        }
        // Reading stops at the same place with and without output, for refused blocks as well.
        EXPECT_EQ(convert(inMovie(block), false).end, with.end);

        QString path = scratch("header.zmv");
        ASSERT_TRUE(w::writeFile(path, block));
        MovieFile file;
        ASSERT_TRUE(file.open(path));
        std::optional<GsmWaveHeader> h = readWaveHeader(file);
        // The header reader accepts 8 bits per sample and reports them; it is the conversion that
        // refuses that block. The other refused rows have 16 bits and must give no header at all.
        EXPECT_EQ(h.has_value(), c.ok || c.recipe.bits != 16);
        if (h) {
            EXPECT_EQ(h->channels, 1);
            EXPECT_EQ(h->samplesPerSec, 8000u);
            EXPECT_EQ(h->bitsPerSample, c.recipe.bits);
            EXPECT_EQ(h->dataSize, c.recipe.dataSize);
        }
    }
}

TEST(GsmBlock, BlocksCutByTheEndOfTheFile) {
    const Speech& s = speech();
    const size_t n = s.frameCount;
    BlockCase full;
    full.dataSize = uint32_t(s.pcm.size());
    full.frames = s.frames;
    const Bytes block = gsmBlock(full);
    // Offset 52 here. Cutting 2 bytes before it leaves half of the GSM size, cutting 6 before it
    // half of the unused field; the data size is complete in both, so a header can still be
    // written.
    const size_t framesStart = block.size() - s.frames.size();

    struct Case {
        const char* name;
        Bytes block;        // what the file holds from the block's start on
        size_t wholeFrames; // frames that are there
    };
    // Announces `gsmSize` bytes but stores only `frames` frames. With 0xFFFFFFFF that is some 130
    // million frames, so decoding has to end with the file and not with the count.
    auto gsmSized = [&](uint32_t gsmSize, size_t frames) {
        BlockCase b = full;
        b.gsmSize = gsmSize;
        b.frames = slice(s.frames, 0, frames * kFrame);
        return gsmBlock(b);
    };
    const Case cases[] = {
        {"gsmSize a few frames beyond the file", gsmSized(uint32_t((n + 5) * kFrame), n), n},
        {"gsmSize 0xffffffff", gsmSized(0xFFFFFFFF, n), n},
        {"cut in the middle of a frame", slice(block, 0, framesStart + 7 * kFrame + 12), 7},
        {"cut before the first frame", slice(block, 0, framesStart), 0},
        {"cut in gsmSize", slice(block, 0, framesStart - 2), 0},
        {"cut in the unused field", slice(block, 0, framesStart - 6), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Converted with = convert(inMovie(c.block, false), true);
        // A cut block reports failure but keeps its output: header plus the samples of the whole
        // frames. Cut 12 bytes into the eighth frame, it gives 7 * 320 = 2240 bytes, and the 12
        // bytes are consumed too.
        EXPECT_FALSE(with.ok);
        // Whatever whole frames the file holds are decoded.
        size_t samples = std::min(c.wholeFrames * kFramePcm, size_t(full.dataSize));
        ASSERT_EQ(with.output.size(), 44 + samples);
        EXPECT_EQ(slice(with.output, 44), slice(s.untoasted, 0, samples));
        EXPECT_EQ(with.end, int64_t(c.block.size()));
        Converted without = convert(inMovie(c.block, false), false);
        EXPECT_FALSE(without.ok);
        EXPECT_EQ(without.end, with.end);
    }
}

TEST(GsmBlock, AFrameTheDecoderRejectsIsSilence) {
    const Speech& s = speech();
    BlockCase recipe;
    recipe.frames = slice(s.frames, 0, 8 * kFrame);
    recipe.dataSize = 8 * kFramePcm;
    // Frame 5 loses its signature nibble.
    recipe.frames[5 * kFrame] &= 0x0F;
    // The frame must not be silent in the reference, or the zeros expected below would prove
    // nothing.
    ASSERT_NE(slice(s.untoasted, 5 * kFramePcm, kFramePcm), Bytes(kFramePcm, 0));
    Converted c = convert(inMovie(gsmBlock(recipe)), true);
    // One rejected frame does not fail the conversion, and it keeps its 320 bytes so that later
    // sound stays in time. Frames 6 and 7 are checked by size only: the decoder carries state from
    // frame to frame, so after a rejected one their samples need not match untoast's.
    EXPECT_TRUE(c.ok);
    ASSERT_EQ(c.output.size(), 44 + 8 * kFramePcm);
    EXPECT_EQ(slice(c.output, 44, 5 * kFramePcm), slice(s.untoasted, 0, 5 * kFramePcm));
    EXPECT_EQ(slice(c.output, 44 + 5 * kFramePcm, kFramePcm), Bytes(kFramePcm, 0));
}

TEST(GsmBlock, OutputIsNeverAnExistingFile) {
    const Speech& s = speech();
    BlockCase recipe;
    recipe.frames = slice(s.frames, 0, 4 * kFrame);
    recipe.dataSize = 4 * kFramePcm;
    Bytes block = gsmBlock(recipe);
    // Two blocks in a row: the first meets an existing file, the second a symlink.
    Bytes movie = kBefore;
    w::append(movie, block);
    w::append(movie, block);
    QString moviePath = scratch("two-blocks.zmv");
    ASSERT_TRUE(w::writeFile(moviePath, movie));

    const Bytes precious = bytesOf("not ours");
    QString existing = scratch("existing.wav"), target = scratch("target.wav"), link = scratch("link.wav");
    // A link left under this name would make symlink() fail.
    QFile::remove(link);
    ASSERT_TRUE(w::writeFile(existing, precious));
    ASSERT_TRUE(w::writeFile(target, precious));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);

    MovieFile file;
    ASSERT_TRUE(file.open(moviePath));
    file.seek(int64_t(kBefore.size()));
    // The block is still read over, so that the next one is found.
    EXPECT_FALSE(convertGsmBlock(existing, file));
    EXPECT_EQ(file.pos(), int64_t(kBefore.size() + block.size()));
    EXPECT_FALSE(convertGsmBlock(link, file));
    // The second conversion started where the first one stopped, so reaching the end of the movie
    // shows that both blocks were consumed whole.
    EXPECT_EQ(file.pos(), int64_t(movie.size()));
    EXPECT_EQ(w::readFile(existing), precious);
    // Writing through the link would have changed this file, not the link, so the target is
    // checked as well.
    EXPECT_EQ(w::readFile(target), precious);

    WaveOutputFile out;
    EXPECT_FALSE(out.create(existing));
    EXPECT_FALSE(out.isOpen());
    // An output that could not be created gets nothing, and the block is consumed.
    file.seek(int64_t(kBefore.size()));
    // This overload is handed an output that is not open: it reports failure, yet moves the movie
    // file on by one block just as the one taking a path does.
    EXPECT_FALSE(convertGsmBlock(&out, file));
    EXPECT_EQ(file.pos(), int64_t(kBefore.size() + block.size()));
}
