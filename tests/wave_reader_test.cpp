// The WAV file reader: files made by sox and espeak-ng, the refusals and their codes, extended
// formats and chunks before the data, positioning by whole sample frames, and damaged files.
#include "sound/wave_file_reader.h"
#include "tests/sound_test_media.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zp;
using namespace zp::testmedia;
namespace w = zp::writer;

namespace {

// A sound made by a tool, with the samples sox extracts from it.
struct Sound {
    // The path that tests hand to the reader's open().
    QString path;
    // Every byte of the file as the tool wrote it, so a test can patch or cut a copy and leave the
    // original intact.
    Bytes file;
    // The same sound converted to headerless raw data by sox. It is the expected result of
    // reading, and it is obtained without the reader under test.
    Bytes samples;
};

// The tool output shared by the tests. The Sound members carry their bytes because tests compare
// and damage them; the QString members are bare paths, since those files only have to be refused.
struct Media {
    Sound tone8;    // 8 bits, mono, 8000 Hz, 0.25 s
    Sound tone16m;  // 16 bits, mono, 11025 Hz, 0.2 s
    Sound tone16s;  // 16 bits, stereo, 22050 Hz, 0.5 s
    Sound speech;   // espeak-ng's file
    Sound streamed; // espeak-ng writing to a pipe: its chunk sizes claim far more than the file holds
    QString extensible, alaw, adpcm, gsm, au, aiff;
};

// Runs the tool, then keeps the file and its raw samples in memory. Without toStdout the arguments
// must themselves name scratch(name) as the output, because that is the path read back afterwards;
// with toStdout they name no output and the path goes to runTool instead.
Sound makeSound(const QString& name, const QString& tool, const QStringList& args, bool toStdout = false) {
    Sound s;
    s.path = scratch(name);
    // Removing the old file first means that a tool which fails cannot leave the result of an
    // earlier run to be taken for a new one.
    QFile::remove(s.path);
    runTool(tool, args, toStdout ? s.path : QString());
    s.file = w::readFile(s.path);
    QString raw = scratch(name + ".raw");
    // Raw output has no header, so these bytes can be compared directly with what the data chunk
    // delivers.
    runTool("sox", {s.path, "-t", "raw", raw});
    s.samples = w::readFile(raw);
    return s;
}

// Makes a 0.05 s mono tone at 8000 Hz. The options must stand before the path, as sox applies them
// to the file name that follows. The name matters too: sox picks the container from the extension,
// which is how tone.au and tone.aiff come to be no WAV files.
QString makeWithSox(const QString& name, const QStringList& options) {
    QString path = scratch(name);
    runTool("sox", QStringList{"-n", "-r", "8000", "-c", "1"} + options +
                       QStringList{path, "synth", "0.05", "sine", "440"});
    return path;
}

const Media& media() {
    // A function-local static is built on the first call only, so the tools run once per process
    // and references into the result stay valid until the program ends.
    static const Media m = [] {
        Media m;
        m.tone8 = makeSound(
            "tone8.wav", "sox",
            {"-n", "-r", "8000", "-c", "1", "-b", "8", scratch("tone8.wav"), "synth", "0.25", "sine", "440"});
        m.tone16m = makeSound("tone16m.wav", "sox",
                              {"-n", "-r", "11025", "-c", "1", "-b", "16", scratch("tone16m.wav"), "synth",
                               "0.2", "sine", "300"});
        m.tone16s = makeSound("tone16s.wav", "sox",
                              {"-n", "-r", "22050", "-c", "2", "-b", "16", scratch("tone16s.wav"), "synth",
                               "0.5", "sine", "440"});
        m.speech =
            makeSound("speech.wav", "espeak-ng", {"-w", scratch("speech.wav"), "Sound for the reader"});
        m.streamed = makeSound("streamed.wav", "espeak-ng", {"--stdout", "Streamed sound"}, true);
        m.extensible = makeWithSox("ext24.wav", {"-b", "24"});
        m.alaw = makeWithSox("alaw.wav", {"-e", "a-law"});
        m.adpcm = makeWithSox("adpcm.wav", {"-e", "ima-adpcm"});
        m.gsm = makeWithSox("gsm.wav", {"-e", "gsm-full-rate"});
        m.au = makeWithSox("tone.au", {});
        m.aiff = makeWithSox("tone.aiff", {});
        return m;
    }();
    return m;
}

// A WAV file of our own layout: the chunks are given whole, in order.
Bytes riffWave(const std::vector<Bytes>& chunks) {
    Bytes body = bytesOf("WAVE");
    for (const Bytes& c : chunks)
        w::append(body, c);
    Bytes out = bytesOf("RIFF");
    // The RIFF size counts everything after its own field, form type included, so it can be
    // written only once the body is complete. With no chunks it would be 4.
    w::appendU32(out, uint32_t(body.size()));
    w::append(out, body);
    return out;
}

// The 16 bytes of a PCM format, then `extra` bytes of an extended format.
Bytes pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& extra = {}, uint16_t tag = 1) {
    Bytes f;
    w::appendU16(f, tag);
    w::appendU16(f, channels);
    w::appendU32(f, rate);
    // Bytes per second are frames per second times bytes per frame: 22050 Hz, 2 channels and 16
    // bits give 22050 * 2 * 2 = 88200. The division by 8 drops a remainder, so the bits should be
    // a multiple of 8.
    w::appendU32(f, rate * channels * (bits / 8));
    w::appendU16(f, uint16_t(channels * (bits / 8)));
    w::appendU16(f, bits);
    w::append(f, extra);
    return f;
}

// Writes the bytes under a scratch name and returns the path. The check is an EXPECT because a
// fatal ASSERT cannot be used in a function that returns a value; a failed write is recorded and
// the test goes on.
QString writeScratch(const QString& name, const Bytes& bytes) {
    QString path = scratch(name);
    EXPECT_TRUE(w::writeFile(path, bytes));
    return path;
}

// Collects data from the current position, not from the start, so it also serves after a seek. The
// loop ends at the first read of 0 bytes, which can mean the end or a failure; a caller that cares
// must look at lastError(). The piece must not be 0.
Bytes readAll(WaveFileReader& r, uint32_t piece) {
    Bytes out;
    std::vector<uint8_t> buf(piece);
    for (;;) {
        uint32_t got = r.read(buf.data(), piece);
        if (got == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    return out;
}

// Offsets in a canonical 44-byte header.
constexpr size_t kRiffSize = 4, kFormType = 8, kFmtSize = 16, kTag = 20, kChannels = 22, kRate = 24,
                 kBits = 34, kDataId = 36, kDataSize = 40, kHeader = 44;

} // namespace

TEST(WaveReader, ToolFilesGiveTheirFormatAndExactlyTheirSamples) {
    struct Case {
        const char* name;
        const Sound& sound;
        uint32_t channels, bits, rate, bytesPerSec;
        // 8-bit WAV samples are unsigned with their middle at 128, while 16-bit samples are signed
        // and rest at 0.
        uint8_t silence;
    };
    const Media& m = media();
    const Case cases[] = {
        {"8-bit mono", m.tone8, 1, 8, 8000, 8000, 128},
        {"16-bit mono", m.tone16m, 1, 16, 11025, 22050, 0},
        {"16-bit stereo", m.tone16s, 2, 16, 22050, 88200, 0},
        {"espeak-ng", m.speech, 1, 16, 22050, 44100, 0},
        {"espeak-ng to a pipe", m.streamed, 1, 16, 22050, 44100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no expected samples, the comparisons below could pass without any sound having been
        // made.
        ASSERT_FALSE(c.sound.samples.empty());
        WaveFileReader r;
        ASSERT_TRUE(r.open(c.sound.path)) << r.lastError();
        EXPECT_EQ(r.lastError(), 0u);
        EXPECT_EQ(r.channels(), c.channels);
        EXPECT_EQ(r.bitsPerSample(), c.bits);
        EXPECT_EQ(r.samplesPerSec(), c.rate);
        EXPECT_EQ(r.bytesPerSec(), c.bytesPerSec);
        EXPECT_EQ(r.silenceByte(), c.silence);
        ASSERT_NE(r.format(), nullptr);
        EXPECT_EQ(r.format()->formatTag, 1);
        EXPECT_EQ(r.format()->extraSize, 0);
        // For the file written to a pipe, this holds only if the size claimed in the header is cut
        // down to what the file really contains.
        EXPECT_EQ(r.dataSize(), c.sound.samples.size());
        // The product is formed in 64 bits, since more than 4294967 bytes times 1000 would
        // overflow 32. For the stereo tone, 44100 * 1000 / 88200 gives 500 ms.
        EXPECT_EQ(r.durationMs(), uint32_t(uint64_t(r.dataSize()) * 1000 / c.bytesPerSec));
        EXPECT_EQ(r.position(), 0u);
        EXPECT_EQ(r.remaining(), r.dataSize());
        // Pieces that do not divide the data: the last read is short, the next one delivers 0.
        EXPECT_EQ(readAll(r, 997), c.sound.samples);
        EXPECT_EQ(r.remaining(), 0u);
        EXPECT_EQ(r.position(), r.dataSize());
        uint8_t b;
        // Reading at the end delivers 0 bytes and leaves the error at 0, which tells a normal end
        // from a failed read.
        EXPECT_EQ(r.read(&b, 1), 0u);
        EXPECT_EQ(r.lastError(), 0u);
    }
    // Half a second at 22050 frames of 4 bytes is 44100 bytes. Later tests use this figure as a
    // literal, so a change to the tone must be carried over to them.
    EXPECT_EQ(media().tone16s.samples.size(), 44100u);
}

TEST(WaveReader, RefusedFilesTellWhyAndHoldNothing) {
    const Media& m = media();
    const Bytes& base = m.tone16s.file;
    // Each change works on a fresh copy of the stereo file. Only the named field is altered: with
    // the bits patched to 7, for instance, the byte rate stored in the header is still that of the
    // intact file.
    auto damaged = [&](const char* name, auto change) {
        Bytes b = base;
        change(b);
        return writeScratch(name, b);
    };
    QString fifo = scratch("fifo.wav");
    ::unlink(QFile::encodeName(fifo).constData());
    // mkfifo fails if the name exists, hence the unlink before it. A plain blocking open of a FIFO
    // for reading waits until a writer appears, so the reader has to refuse this path without
    // waiting or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        const char* name;
        QString path;
        // In these cases 259 stands for a path that gives no regular file, 272 for another
        // container, 265 for a header or chunk that is absent or cut short, and 261 for a format
        // that is incomplete or not accepted.
        uint32_t code;
    };
    // All files are written while this array is built, before the first is opened, so each needs a
    // name of its own.
    const Case cases[] = {
        {"missing file", scratch("none.wav"), 259},
        {"folder", tempFolder(), 259},
        {"FIFO without a writer", fifo, 259},
        {"empty name", QString(), 259},
        {"Sun audio", m.au, 272},
        {"AIFF", m.aiff, 272},
        {"RIFF of another form", damaged("avi.wav", [](Bytes& b) { std::memcpy(&b[kFormType], "AVI ", 4); }),
         272},
        {"big-endian RIFF", damaged("rifx.wav", [](Bytes& b) { std::memcpy(&b[0], "RIFX", 4); }), 272},
        {"four bytes", writeScratch("four.wav", bytesOf("RIFF")), 265},
        {"RIFF without form type", writeScratch("ten.wav", slice(base, 0, 10)), 265},
        {"no fmt chunk", damaged("nofmt.wav", [](Bytes& b) { std::memcpy(&b[12], "fmx ", 4); }), 265},
        {"WAVE_FORMAT_EXTENSIBLE (sox, 24 bits)", m.extensible, 261},
        {"A-law", m.alaw, 261},
        {"IMA ADPCM", m.adpcm, 261},
        {"GSM in WAV", m.gsm, 261},
        {"IEEE float tag", damaged("float.wav", [](Bytes& b) { patch16(b, kTag, 3); }), 261},
        {"fmt chunk of 14 bytes", damaged("fmt14.wav", [](Bytes& b) { patch32(b, kFmtSize, 14); }), 261},
        {"file ends in the format", writeScratch("cutfmt.wav", slice(base, 0, 30)), 261},
        {"4 bits", damaged("bits4.wav", [](Bytes& b) { patch16(b, kBits, 4); }), 261},
        {"0 bits", damaged("bits0.wav", [](Bytes& b) { patch16(b, kBits, 0); }), 261},
        // Formats whose byte rate comes out 0.
        {"7 bits", damaged("bits7.wav", [](Bytes& b) { patch16(b, kBits, 7); }), 261},
        {"5 bits", damaged("bits5.wav", [](Bytes& b) { patch16(b, kBits, 5); }), 261},
        {"no channels", damaged("ch0.wav", [](Bytes& b) { patch16(b, kChannels, 0); }), 261},
        {"rate 0", damaged("rate0.wav", [](Bytes& b) { patch32(b, kRate, 0); }), 261},
        // A byte rate beyond 32 bits.
        {"huge format",
         damaged("huge.wav",
                 [](Bytes& b) {
                     // The bits are a multiple of 8 here, so the size of the result is what
                     // counts: 65535 channels * 8191 bytes * 4294967295 Hz is about 2.3e18, which
                     // fits 64 bits but not 32.
                     patch16(b, kChannels, 0xFFFF), patch32(b, kRate, 0xFFFFFFFF), patch16(b, kBits, 0xFFF8);
                 }),
         261},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFileReader r;
        EXPECT_FALSE(r.open(c.path));
        EXPECT_EQ(r.lastError(), c.code);
        EXPECT_FALSE(r.isOpen());
        EXPECT_EQ(r.format(), nullptr);
        EXPECT_EQ(r.silenceByte(), 0);
        uint8_t b[4];
        EXPECT_EQ(r.read(b, sizeof b), 0u);
        // Without an open file even a seek to the very start must fail.
        EXPECT_FALSE(r.seekData(0));
    }
}

// Builds files chunk by chunk to show that the reader finds fmt and data in either order, steps
// over chunks it does not need, and honours the pad byte after an odd size.
TEST(WaveReader, ExtendedFormatsAndChunksAroundTheDataAreWalked) {
    // Real samples in layouts sox does not write.
    const Bytes& s16 = media().tone16m.samples;
    const Bytes s8 = slice(media().tone8.samples, 0, 1001); // odd: the data chunk is padded
    Bytes info = bytesOf("INFO");
    w::append(info, chunk("ICMT", bytesOf("hello"))); // odd body, padded
    Bytes list = bytesOf("LIST");
    // The size is 4 for INFO, 8 for the inner header and 5 for "hello", together 17. The body
    // appended next has 18 bytes, and its last one serves as the pad that an odd-sized chunk needs
    // before the next header.
    w::appendU32(list, 4 + 8 + 5); // the LIST chunk itself has an odd size
    w::append(list, info);
    Bytes extensibleTail(22, 0);
    put16(&extensibleTail[0], 22);

    struct Case {
        const char* name;
        Bytes file;
        uint32_t channels, bits, rate;
        Bytes samples;
    };
    // A format chunk holds 16 bytes plus the extra ones, so {0, 0} makes 18 and {7} makes 17, the
    // latter followed by a pad byte. The reader must move on by the stated size and not assume 16.
    const Case cases[] = {
        {"fmt of 18 bytes", riffWave({chunk("fmt ", pcmFormat(1, 11025, 16, {0, 0})), chunk("data", s16)}), 1,
         16, 11025, s16},
        {"fmt of 40 bytes with the PCM tag",
         riffWave({chunk("fmt ", pcmFormat(1, 11025, 16, extensibleTail)), chunk("data", s16)}), 1, 16, 11025,
         s16},
        {"fmt of odd size", riffWave({chunk("fmt ", pcmFormat(1, 11025, 16, {7})), chunk("data", s16)}), 1,
         16, 11025, s16},
        {"JUNK before fmt, LIST and fact before data",
         riffWave({chunk("JUNK", Bytes(28, 0)), chunk("fmt ", pcmFormat(1, 11025, 16)), list,
                   chunk("fact", Bytes(4, 1)), chunk("data", s16)}),
         1, 16, 11025, s16},
        {"data before fmt", riffWave({chunk("data", s16), chunk("fmt ", pcmFormat(1, 11025, 16))}), 1, 16,
         11025, s16},
        {"odd data followed by a chunk",
         riffWave({chunk("fmt ", pcmFormat(1, 8000, 8)), chunk("data", s8), list}), 1, 8, 8000, s8},
        {"empty data",
         riffWave({chunk("fmt ", pcmFormat(2, 22050, 16)), chunk("data", {})}),
         2,
         16,
         22050,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFileReader r;
        // The same file name is rewritten in each round; the previous reader is gone by then, as
        // it lives inside the loop body.
        ASSERT_TRUE(r.open(writeScratch("layout.wav", c.file))) << r.lastError();
        EXPECT_EQ(r.channels(), c.channels);
        EXPECT_EQ(r.bitsPerSample(), c.bits);
        EXPECT_EQ(r.samplesPerSec(), c.rate);
        EXPECT_EQ(r.dataSize(), c.samples.size());
        EXPECT_EQ(readAll(r, 4096), c.samples);
    }
}

// An offset is rounded down to a multiple of the frame size and limited to the end of the data. In
// 16-bit stereo a frame has 4 bytes, so 6 becomes 4 and 3 becomes 0; landing inside a frame would
// mix up channels or sample halves.
TEST(WaveReader, SeekDataLandsOnWholeSampleFrames) {
    const Media& m = media();
    struct Case {
        const char* name;
        const Sound& sound;
        uint32_t offset, position;
    };
    const uint32_t stereoEnd = uint32_t(m.tone16s.samples.size());
    const Case cases[] = {
        {"8-bit mono: every byte is a frame", m.tone8, 3, 3},
        {"16-bit mono: even", m.tone16m, 3, 2},
        {"16-bit mono: 0", m.tone16m, 1, 0},
        {"16-bit stereo: 3 is in the first frame", m.tone16s, 3, 0},
        {"16-bit stereo: 6 is in the second frame", m.tone16s, 6, 4},
        {"16-bit stereo: a frame start", m.tone16s, 4000, 4000},
        {"at the end", m.tone16s, stereoEnd, stereoEnd},
        {"beyond the end", m.tone16s, 0xFFFFFFFF, stereoEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFileReader r;
        ASSERT_TRUE(r.open(c.sound.path));
        // Reading first moves the position away from 0. Otherwise a seek that did nothing would
        // pass the cases expecting 0, and one that counted from the current position would go
        // unnoticed.
        ASSERT_TRUE(r.read(std::vector<uint8_t>(100).data(), 100));
        ASSERT_TRUE(r.seekData(c.offset));
        EXPECT_EQ(r.position(), c.position);
        EXPECT_EQ(r.remaining(), r.dataSize() - c.position);
        // The data itself is compared as well, so a position that is reported correctly while the
        // file stands elsewhere is caught.
        EXPECT_EQ(readAll(r, 1000), slice(c.sound.samples, c.position));
    }
}

TEST(WaveReader, DamagedSizesNeverReadBeyondTheFile) {
    const Bytes& base = media().tone16s.file;
    const Bytes& samples = media().tone16s.samples;
    auto with = [&](auto change) {
        Bytes b = base;
        change(b);
        return b;
    };
    Bytes huge = chunk("LIST", Bytes(8, 0));
    patch32(huge, 4, 0xFFFFFFFF);
    // The oversized chunk goes between fmt and data, at byte 36. Its 8 zero bytes matter: a walk
    // in 32 bits would go from 44 by 0xFFFFFFFF plus a pad byte back to 44, take the zeros for an
    // empty chunk and reach the data header at 52. The expected 265 rules out such a wrap.
    Bytes hugeChunkFirst = slice(base, 0, 36);
    w::append(hugeChunkFirst, huge);
    w::append(hugeChunkFirst, slice(base, 36));

    struct Case {
        const char* name;
        Bytes file;
        Bytes samples;      // what the reader delivers
        uint32_t lastError; // after Open
    };
    // A data size past the end of the file is cut to what is there, whereas a skipped chunk that
    // reaches too far ends the search. A RIFF size of 28 ends the form at 28 + 8 = 36, exactly
    // where the data header begins, so no data is found.
    const Case cases[] = {
        {"data size 0xffffffff", with([](Bytes& b) { patch32(b, kDataSize, 0xFFFFFFFF); }), samples, 0},
        {"data size beyond the file", with([](Bytes& b) { patch32(b, kDataSize, 44100 + 1000); }), samples,
         0},
        {"RIFF size 0xffffffff", with([](Bytes& b) { patch32(b, kRiffSize, 0xFFFFFFFF); }), samples, 0},
        {"cut in the data, not on a frame", slice(base, 0, kHeader + 1001), slice(samples, 0, 1001), 0},
        {"cut after the data header", slice(base, 0, kHeader), {}, 0},
        {"a chunk of 0xffffffff bytes hides the data", hugeChunkFirst, {}, 265},
        {"fmt size 0xffffffff hides the data",
         with([](Bytes& b) { patch32(b, kFmtSize, 0xFFFFFFFF); }),
         {},
         265},
        {"no data chunk", with([](Bytes& b) { std::memcpy(&b[kDataId], "dat ", 4); }), {}, 265},
        {"RIFF size ends before the data", with([](Bytes& b) { patch32(b, kRiffSize, 28); }), {}, 265},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFileReader r;
        // Opening succeeds in all these cases, even without a data chunk, because the format was
        // read. The lack of data shows only in lastError().
        ASSERT_TRUE(r.open(writeScratch("damaged.wav", c.file)));
        EXPECT_EQ(r.lastError(), c.lastError);
        EXPECT_EQ(r.dataSize(), c.samples.size());
        EXPECT_EQ(r.remaining(), c.samples.size());
        // 88200 is the byte rate of the stereo tone. The 1001 bytes of the cut file last 11.3 ms,
        // reported as 11.
        EXPECT_EQ(r.durationMs(), uint32_t(c.samples.size() * 1000 / 88200));
        EXPECT_EQ(readAll(r, 4096), c.samples);
        // A seek past the end works if a data chunk was found, even an empty one as in the file
        // cut after its data header; without the chunk it fails.
        EXPECT_EQ(r.seekData(0xFFFFFFFF), c.lastError == 0);
        EXPECT_LE(r.position(), r.dataSize());
        // In the file cut to 1001 data bytes, reading ends at 1001 but the seek above settles on
        // 1000, the last whole frame. Without that seek this check would fail.
        EXPECT_EQ(r.position() % 4, 0u);
    }
}

TEST(WaveReader, EveryPrefixOfAFileOpensOrFailsWithItsCode) {
    const Bytes& base = media().tone16s.file;
    // The range starts with an empty file and runs 16 bytes past the 44-byte header, so every
    // boundary inside the header is crossed and a few samples follow.
    for (size_t n = 0; n <= 60; ++n) {
        SCOPED_TRACE(n);
        WaveFileReader r;
        bool opened = r.open(writeScratch("prefix.wav", slice(base, 0, n)));
        // The RIFF header needs 12 bytes, the fmt chunk header 8 more, the format 16 more, the
        // data chunk header 8 more.
        uint32_t code = n < 20 ? 265 : n < 36 ? 261 : n < 44 ? 265 : 0;
        // From 36 bytes on the format is complete, which is enough to open; between 36 and 43 the
        // file opens with 265 because the data header is not whole.
        EXPECT_EQ(opened, n >= 36);
        EXPECT_EQ(r.lastError(), code);
        // The condition keeps the unsigned subtraction from wrapping for prefixes shorter than the
        // header.
        EXPECT_EQ(r.dataSize(), n > 44 ? n - 44 : 0);
    }
}

TEST(WaveReader, DurationIsTruncatedAndSaturates) {
    struct Case {
        const char* name;
        uint16_t channels, bits;
        uint32_t rate, dataSize, durationMs;
    };
    // At 176400 bytes per second, 100 bytes last 0.57 ms and give 0. At 1 byte per second, 5000000
    // bytes last 5000000000 ms, more than 32 bits hold, so the result stays at the largest value
    // and does not wrap.
    const Case cases[] = {
        {"truncated", 1, 8, 1000, 1501, 1501},
        {"below a millisecond", 2, 16, 44100, 100, 0},
        {"beyond 32 bits of milliseconds", 1, 8, 1, 5000000, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = chunk("data", {});
        // The size field, at offset 4 of the chunk, is set by hand because the chunk was built
        // empty.
        patch32(data, 4, c.dataSize);
        // The RIFF size here covers only the headers and ends where the samples begin. The full
        // data size is still expected, so once the data header has been found, it is the file's
        // length that limits the data and not the RIFF size.
        Bytes file = riffWave({chunk("fmt ", pcmFormat(c.channels, c.rate, c.bits)), data});
        QString path = writeScratch("duration.wav", file);
        // The samples are a hole in a sparse file.
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(file.size() + c.dataSize)), 0);
        WaveFileReader r;
        ASSERT_TRUE(r.open(path));
        EXPECT_EQ(r.dataSize(), c.dataSize);
        EXPECT_EQ(r.durationMs(), c.durationMs);
    }
}

// One reader goes through all the steps, so their order matters: each step checks what the one
// before it left behind.
TEST(WaveReader, ReopenCloseAndAFileThatShrinks) {
    const Media& m = media();
    WaveFileReader r;
    ASSERT_TRUE(r.open(m.tone8.path));
    EXPECT_EQ(r.silenceByte(), 128);

    // A second file replaces everything the first one left, also without a data chunk.
    Bytes noData = m.tone16s.file;
    std::memcpy(&noData[kDataId], "dat ", 4);
    ASSERT_TRUE(r.open(writeScratch("nodata.wav", noData)));
    EXPECT_EQ(r.dataSize(), 0u);
    EXPECT_EQ(r.durationMs(), 0u);
    EXPECT_EQ(r.silenceByte(), 0);
    uint8_t b[16];
    EXPECT_EQ(r.read(b, sizeof b), 0u);

    // Closed: the format is gone, the figures stay, nothing is read.
    ASSERT_TRUE(r.open(m.tone16s.path));
    r.close();
    EXPECT_FALSE(r.isOpen());
    EXPECT_EQ(r.silenceByte(), 0);
    // This is the size of the stereo file opened last, kept after closing.
    EXPECT_EQ(r.dataSize(), 44100u);
    EXPECT_EQ(r.read(b, sizeof b), 0u);
    // Each failing call stores its own code: reading while closed gives 261, and the seek that
    // follows replaces it with 263.
    EXPECT_EQ(r.lastError(), 261u);
    EXPECT_FALSE(r.seekData(0));
    EXPECT_EQ(r.lastError(), 263u);

    // A file cut while it is open: the read that reaches past its new end delivers nothing.
    Bytes longer = riffWave({chunk("fmt ", pcmFormat(2, 22050, 16)), chunk("data", Bytes(200000, 7))});
    QString path = writeScratch("shrinks.wav", longer);
    ASSERT_TRUE(r.open(path));
    // The file is shortened by its path while the reader still holds it open, so the reader keeps
    // the size it found when opening.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 100000), 0);
    // The seek is checked against that earlier size of 200000 and therefore succeeds, although the
    // file now ends before this point. 150000 is a multiple of the 4-byte frame, so it is not
    // rounded.
    ASSERT_TRUE(r.seekData(150000));
    EXPECT_EQ(r.read(b, sizeof b), 0u);
    EXPECT_EQ(r.lastError(), 261u);
    // A failed read must leave the position where it was, so that position and remaining bytes
    // still agree with what was delivered.
    EXPECT_EQ(r.position(), 150000u);
}
