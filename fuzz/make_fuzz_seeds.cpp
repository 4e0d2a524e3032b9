// Writes starting inputs for every fuzz target into <folder>/<target>/: movies, sections and
// blocks of every layout made with the movie and caption writers, around real media made by the
// real tools (sox WAV files, toast GSM frames, ImageMagick bitmaps). Usage: make_fuzz_seeds <folder>
#include "captions/caption_layer.h"
#include "movie/dispatch.h"
#include "movie/movie_header.h"
#include "tests/support/caption_writer.h"
#include "tools/writer/movie_writer.h"
#include "tools/writer/sound_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace w = zp::writer;
using w::Bytes;
using zp::RectL;

namespace {

// Root folder of the output, set once by main before the first generator runs; seed makes one
// subfolder in it for each target.
QString g_out;
// Scratch folder for the files the tools write. It belongs to the QTemporaryDir in main, so
// nothing in it outlives a normal return.
QString g_media;
int g_written = 0;

// Names must differ within a target, since target and name alone make up the path. A failed write
// ends the program, so the closing count in main is printed only when every seed was written.
void seed(const char* target, const QString& name, const Bytes& bytes) {
    const QString dir = g_out + "/" + target;
    QDir().mkpath(dir);
    if (!w::writeFile(dir + "/" + name, bytes)) {
        std::fprintf(stderr, "make_fuzz_seeds: %s/%s cannot be written\n", target, qPrintable(name));
        std::exit(1);
    }
    ++g_written;
}

// Puts the target's selector byte in front of a section. The braces matter: they make a vector of
// one element holding first, where parentheses would make one of first zero bytes.
Bytes prefixed(uint8_t first, const Bytes& rest) {
    Bytes b{first};
    w::append(b, rest);
    return b;
}

// Runs a real tool; its standard output goes to stdoutFile when one is given. Ends the program
// when the tool is missing or fails (scripts/setup installs them).
void run(const QString& program, const QStringList& args, const QString& stdoutFile = QString()) {
    QProcess p;
    // The redirection has to be set before start, as it has no effect on a process already
    // running. Standard error stays on its pipe for the message below.
    if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
    p.start(program, args);
    // waitForFinished is false both when the program could not be started and when it runs longer
    // than 60 seconds. The exit code means something only after a normal exit, so the exit status
    // is tested first.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "make_fuzz_seeds: %s %s failed: %s\n", qPrintable(program),
                     qPrintable(args.join(' ')), p.readAllStandardError().constData());
        std::exit(1);
    }
}

QString media(const QString& name) {
    return g_media + "/" + name;
}

// Short sounds from sox: a tone and noise in the formats the WAV reader meets.
struct Wave {
    const char* name;
    // sox applies format options to the file named next, so these go before the output path; the
    // effect goes after it.
    QStringList format;
    QStringList effect;
};
// Some entries are taken by position: smallWave uses entry 0, and soundSections also uses 1 and 2.
// New formats can be added at the end, where waveFiles picks them up by itself.
const Wave kWaves[] = {
    {"tone-s16-mono-8k",
     {"-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer"},
     {"synth", "0.02", "sine", "440"}},
    {"tone-u8-mono-11k",
     {"-r", "11025", "-c", "1", "-b", "8", "-e", "unsigned-integer"},
     {"synth", "0.02", "sine", "300"}},
    {"noise-s16-stereo-22k",
     {"-r", "22050", "-c", "2", "-b", "16", "-e", "signed-integer"},
     {"synth", "0.01", "whitenoise"}},
    {"tone-s24-mono-44k",
     {"-r", "44100", "-c", "1", "-b", "24", "-e", "signed-integer"},
     {"synth", "0.005", "sine", "1000"}},
    {"tone-s32-stereo-48k",
     {"-r", "48000", "-c", "2", "-b", "32", "-e", "signed-integer"},
     {"synth", "0.003", "sine", "500"}},
    {"tone-float-mono-8k",
     {"-r", "8000", "-c", "1", "-b", "32", "-e", "floating-point"},
     {"synth", "0.01", "sine", "200"}},
    {"tone-alaw-mono-8k", {"-r", "8000", "-c", "1", "-e", "a-law"}, {"synth", "0.01", "sine", "200"}},
    {"tone-ulaw-mono-8k", {"-r", "8000", "-c", "1", "-e", "u-law"}, {"synth", "0.01", "sine", "200"}},
    {"tone-ima-adpcm-8k", {"-r", "8000", "-c", "1", "-e", "ima-adpcm"}, {"synth", "0.05", "sine", "200"}},
    {"tone-s16-6ch-8k",
     {"-r", "8000", "-c", "6", "-b", "16", "-e", "signed-integer"},
     {"synth", "0.005", "sine", "200"}},
};

// Makes each sound once and reads it back from the scratch folder on later calls, which matters
// because smallWave is asked for again and again. The comment variant has a file name of its own
// so that neither is served for the other.
Bytes soxWave(const Wave& wv, bool comment = false) {
    const QString path = media(QString(wv.name) + (comment ? "-comment" : "") + ".wav");
    if (!QFile::exists(path)) {
        QStringList args = {"-n"};
        if (comment)
            args << "--comment"
                 << "made for the fuzzer";
        args << wv.format << path << wv.effect;
        run("sox", args);
    }
    return w::readFile(path);
}

// The small plain sound most sections carry: 20 ms of a tone, 8 kHz, 16 bits, mono.
Bytes smallWave() {
    return soxWave(kWaves[0]);
}

struct Gsm {
    Bytes frames;
    // Size in bytes of the samples before compression, not of frames. For 0.04 s, 320 samples of 2
    // bytes make 640, while frames holds 2 frames of 33 bytes, 66 in all.
    uint32_t dataSize = 0;
};

// toast's frames of a short tone (samples of 8 kHz, 16 bits, mono).
Gsm toastFrames(double seconds, const char* name) {
    const QString raw = media(QString(name) + ".raw"), gsm = media(QString(name) + ".gsm");
    run("sox", {"-n", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw, "synth",
                QString::number(seconds), "sine", "300-900"});
    // -l tells toast that the input is linear 16-bit samples, and -c sends the frames to standard
    // output, which run stores in the gsm file.
    run("toast", {"-l", "-c", raw}, gsm);
    return {w::readFile(gsm), uint32_t(w::readFile(raw).size())};
}

// A 14-byte file header gone: the packed bitmap ImageMagick wrote as a BMP file.
Bytes magickBitmap(const QString& name, const QStringList& options) {
    const QString path = media(name + ".bmp");
    QStringList args = {"-size", "9x7", "gradient:red-blue", "-fill", "yellow", "-draw", "point 2,2"};
    args << options << path;
    run("convert", args);
    Bytes b = w::readFile(path);
    return Bytes(b.begin() + 14, b.end());
}

// The pixels depend only on the arguments. Pixel (2, 1) with seed 1 has red 80 + 70 = 150, green
// 50 and blue 3 * 30 + 1 = 91; & 255 wraps larger values into a byte.
QImage picture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb((x * 40 + seed * 70) & 255, (y * 50) & 255, ((x ^ y) * 30 + seed) & 255));
    return image;
}

// Pure black and white, so turning it into 1 bit loses nothing. Pixels whose x + y is a multiple
// of 3 are black: x = 0, 3, 6 in the first row, 2, 5, 8 in the second.
QImage monoPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// --- packed bitmaps ---------------------------------------------------------------------------

void packedBitmaps() {
    const QImage image = picture(9, 7, 1);
    // Parameters: the point, a raster operation (0xCC: copy, 0x88: and, 0x66: invert) and the mode.
    const uint8_t params[][4] = {{0, 0, 0xCC, 0}, {3, 250, 0x88, 1}, {251, 5, 0x66, 2}, {12, 12, 0xEE, 3}};
    // Counts across both loops, so the four parameter sets keep rotating: the five writer bitmaps
    // take sets 0, 1, 2, 3, 0 and the first ImageMagick one goes on with set 1.
    int n = 0;
    for (int bits : {1, 4, 8, 24, 32}) {
        Bytes b(params[n % 4], params[n % 4] + 4);
        w::append(b, w::packedBitmap(bits == 1 ? monoPicture(9, 7) : image, bits));
        seed("fuzz_packed_bitmap", QString("writer-%1bit").arg(bits), b);
        ++n;
    }
    const std::pair<const char*, QStringList> magick[] = {
        {"bmp3-1bit", {"-monochrome", "BMP3:"}},
        {"bmp3-4bit", {"-colors", "16", "-type", "Palette", "-define", "bmp:format=bmp3", "-depth", "4"}},
        {"bmp3-8bit", {"-colors", "200", "-type", "Palette", "-define", "bmp:format=bmp3"}},
        {"bmp3-8bit-rle",
         {"-colors", "200", "-type", "Palette", "-compress", "RLE", "-define", "bmp:format=bmp3"}},
        {"bmp3-24bit", {"-type", "TrueColor", "-define", "bmp:format=bmp3"}},
        {"bmp4-16bit-565", {"-define", "bmp:subtype=RGB565"}},
        {"bmp4-32bit-alpha", {"-alpha", "set", "-type", "TrueColorAlpha"}},
    };
    for (const auto& [name, options] : magick) {
        QStringList opts = options;
        // "BMP3:" prefixes the output name; the others name the format with a define.
        bool prefix = !opts.isEmpty() && opts.last().endsWith(':');
        // takeLast drops the prefix from the options, as it would otherwise reach convert as an
        // argument of its own. bmp3-1bit ends up with "BMP3:" before its path, the others with
        // "BMP:".
        QString format = prefix ? opts.takeLast() : QString("BMP:");
        const QString path = media(QString(name) + ".bmp");
        QStringList args = {"-size", "9x7", "gradient:red-blue", "-fill", "yellow", "-draw", "point 2,2"};
        args << opts << format + path;
        run("convert", args);
        const Bytes file = w::readFile(path);
        Bytes b(params[n % 4], params[n % 4] + 4);
        if (file.size() > 14) w::append(b, file.data() + 14, file.size() - 14);
        seed("fuzz_packed_bitmap", QString("magick-") + name, b);
        ++n;
    }
}

// --- WAV files and GSM blocks -----------------------------------------------------------------

void waveFiles() {
    for (const Wave& wv : kWaves)
        seed("fuzz_wave_reader", QString("sox-") + wv.name, soxWave(wv));
    seed("fuzz_wave_reader", "sox-tone-s16-mono-8k-comment", soxWave(kWaves[0], true));
    // ffmpeg's files carry a LIST chunk before the data.
    const QString path = media("ffmpeg-list.wav");
    run("ffmpeg",
        {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=300:duration=0.01:sample_rate=8000",
         "-metadata", "title=fuzz", "-c:a", "pcm_s16le", path});
    seed("fuzz_wave_reader", "ffmpeg-list", w::readFile(path));
}

void gsmBlocks() {
    // At 8 kHz a GSM frame covers 160 samples: 0.04 s is 320 samples, so 2 frames and 640 bytes of
    // samples; 0.2 s is 1600, so 10 frames and 3200 bytes.
    const Gsm shortTone = toastFrames(0.04, "gsm-short"), longer = toastFrames(0.2, "gsm-long");
    seed("fuzz_gsm_block", "toast-2-frames", w::gsmSoundBlock({shortTone.frames, shortTone.dataSize}));
    seed("fuzz_gsm_block", "toast-10-frames", w::gsmSoundBlock({longer.frames, longer.dataSize}));
    // Claims more samples than the frames hold, and fewer.
    seed("fuzz_gsm_block", "toast-claims-more", w::gsmSoundBlock({shortTone.frames, shortTone.dataSize * 2}));
    seed("fuzz_gsm_block", "toast-claims-less", w::gsmSoundBlock({longer.frames, longer.dataSize / 3}));
    seed("fuzz_gsm_block", "toast-8-bits",
         w::gsmSoundBlock({shortTone.frames, shortTone.dataSize, {}, 1, 8, 8000}));
}

// --- sound sections ---------------------------------------------------------------------------

// The layouts in the order of the sound-section target's first byte.
constexpr zp::SoundLayout kSoundLayouts[] = {zp::SoundLayout::Below095, zp::SoundLayout::V095To14,
                                             zp::SoundLayout::V15To155, zp::SoundLayout::V16To30,
                                             zp::SoundLayout::V30};

void soundSections() {
    const Bytes wave = smallWave();
    const Gsm gsm = toastFrames(0.04, "gsm-section");
    // i picks the layout and also goes into the first byte of the seed, so the two have to stay in
    // step. The bound has to follow the length of kSoundLayouts.
    for (int i = 0; i < 5; ++i) {
        const zp::SoundLayout layout = kSoundLayouts[i];
        const QString stem = QString("layout%1-").arg(i);
        seed("fuzz_sound_section", stem + "silent", prefixed(uint8_t(i), w::soundSection({}, layout)));
        w::SoundSectionRecipe s;
        s.hasNarration = true;
        // s is filled step by step: the next seed is written with the narration alone, then the
        // same recipe gets the other tracks for the all-tracks seed.
        s.narration = w::deflateSoundBlock(wave);
        seed("fuzz_sound_section", stem + "narration", prefixed(uint8_t(i), w::soundSection(s, layout)));
        s.hasBackground = s.hasEffects = true;
        s.background = w::deflateSoundBlock(soxWave(kWaves[1]));
        s.effects = {w::deflateSoundBlock(wave), std::nullopt, w::deflateSoundBlock(soxWave(kWaves[2]))};
        s.narrationVolume = 3;
        s.backgroundVolume = -2;
        // The first byte is i + 5 here, 5 to 9 for the five layouts, where the other seeds of this
        // function use 0 to 4.
        seed("fuzz_sound_section", stem + "all-tracks", prefixed(uint8_t(i + 5), w::soundSection(s, layout)));
        w::SoundSectionRecipe g;
        g.hasNarration = g.hasBackground = true;
        g.gsmCompressed = true;
        g.narration = w::gsmSoundBlock({gsm.frames, gsm.dataSize});
        g.background = w::gsmSoundBlock({gsm.frames, gsm.dataSize / 2});
        seed("fuzz_sound_section", stem + "gsm", prefixed(uint8_t(i), w::soundSection(g, layout)));
        w::SoundSectionRecipe ext;
        ext.hasNarration = ext.hasBackground = ext.hasEffects = true;
        ext.narrationEmbedded = ext.backgroundEmbedded = ext.effectsEmbedded = false;
        ext.effects = {Bytes(), Bytes()};
        seed("fuzz_sound_section", stem + "external", prefixed(uint8_t(i), w::soundSection(ext, layout)));
    }
}

// --- caption sections -------------------------------------------------------------------------

constexpr w::CaptionLayout kCaptionLayouts[] = {
    w::CaptionLayout::Load, w::CaptionLayout::LoadFromLinkFlag, w::CaptionLayout::LoadFromImageFlag,
    w::CaptionLayout::LoadFromCount, w::CaptionLayout::LoadOldest};

// One entry of the kind with its own fields filled in.
w::CaptionEntry entryOf(int type, int id, bool packedSounds) {
    // Place and size vary with the type, but the rectangle never turns empty: over types 0 to 12
    // the width is at least 36 (type 4: 16 to 52) and the height at least 28 (type 2: 8 to 36).
    const RectL rect{4 + 3 * (type % 5), 4 + 2 * (type % 3), 44 + 2 * type, 34 + type};
    w::CaptionEntry e = w::captionEntryOf(type, rect, id, type % 4, 3);
    e.text = QString::fromUtf8(type % 2 ? "안녕 caption" : "Line one\r\nline two");
    e.common.depth = type % 3 == 0;
    e.common.shadow = type % 2;
    e.common.fill = 0x20A0F0u + uint32_t(type);
    switch (type) {
    case 2: {
        w::ArrowFields a;
        a.start = {rect.left, rect.top};
        a.end = {rect.right, rect.bottom};
        a.head = {{{rect.right - 8, rect.bottom - 2},
                   {rect.right, rect.bottom},
                   {rect.right - 2, rect.bottom - 8}}};
        e.fields = a;
        break;
    }
    case 7:
    case 9: {
        w::PointerFields p;
        p.anchor = {rect.left, rect.top};
        // The tip lies outside the rectangle, up and to the left. For type 7 the corner is (10,
        // 6), so the tip is (0, -4), with a negative coordinate.
        p.tip = {rect.left - 10, rect.top - 10};
        p.base1 = {rect.left + 5, rect.top};
        p.base2 = {rect.left, rect.top + 5};
        e.fields = p;
        break;
    }
    case 4: e.fields = w::CornerFields{{12, 10}}; break;
    case 8: {
        w::RoundPointerFields p;
        p.anchor = {rect.left, rect.top};
        p.tip = {rect.right + 10, rect.bottom + 10};
        p.corner = {10, 10};
        p.base1 = {rect.right - 6, rect.bottom};
        p.base2 = {rect.right, rect.bottom - 6};
        e.fields = p;
        break;
    }
    case 6: {
        w::TitledFields t;
        // The divider is 12 below the top, and title and body meet there without overlap: for type
        // 6 the title spans y 4 to 16 and the body 16 to 40.
        t.divider = {0, 12};
        t.body = {rect.left, rect.top + 12, rect.right, rect.bottom};
        t.title = {rect.left, rect.top, rect.right, rect.top + 12};
        t.titleText = t.title;
        t.titleString = QString::fromUtf8("제목");
        e.fields = t;
        break;
    }
    case 10: {
        w::ImageFields f;
        // The icon and the bitmap are both filled in, whichever kind the id selects; id 11, which
        // the callers use for this type, gives kind 1 and originalSize 0.
        f.kind = id % 2;
        f.iconMask = w::pictureOf(monoPicture(32, 32), 1);
        f.iconColor = w::pictureOf(picture(32, 32, id), 4);
        f.bitmap = w::pictureOf(picture(12, 9, id), 24);
        f.hasMask = 1;
        f.mask = w::pictureOf(monoPicture(12, 9), 1);
        f.originalSize = id % 3 == 0;
        f.size = {12, 9};
        e.fields = f;
        break;
    }
    case 11: {
        w::SoundFields s;
        s.name = "click.wav";
        s.sound.wav = smallWave();
        e.fields = s;
        break;
    }
    case 12: {
        w::InteractiveFields f;
        f.trigger = id % 2 ? 0x100030u : 0x200020u;
        f.partnerId = 1;
        f.key = 0x41;
        f.hasSound = 1;
        f.soundName = "hint.wav";
        // Has to agree with linkedSounds of the section: callers pass true where that is 0 and
        // false where it is 1.
        f.packed = packedSounds;
        f.sound.wav = smallWave();
        e.fields = f;
        break;
    }
    default: break;
    }
    e.images = w::ImagesBlock{1, w::pictureOf(picture(rect.right - rect.left, 4, type), 24),
                              w::pictureOf(monoPicture(rect.right - rect.left, 4), 1)};
    return e;
}

void captionSections() {
    for (int l = 0; l < 5; ++l) {
        // l is both the index in kCaptionLayouts and the selector byte, so reordering that table
        // changes which layout goes with each byte.
        const w::CaptionLayout layout = kCaptionLayouts[l];
        const QString stem = QString("layout%1-").arg(l);
        // Every kind alone, then a few of them in one section with and without the images block.
        for (int type = 0; type <= 12; ++type) {
            w::CaptionSection s;
            s.layout = layout;
            s.linkedSounds = 0;
            s.entries = {entryOf(type, type + 1, true)};
            seed("fuzz_caption_section", stem + QString("kind%1").arg(type),
                 prefixed(uint8_t(l), w::captionSection(s)));
        }
        for (int images : {0, 1}) {
            w::CaptionSection s;
            s.layout = layout;
            s.imagesFlag = images;
            s.linkedSounds = images;
            s.effectCounter = 2;
            for (int type : {2, 6, 10, 12})
                s.entries.push_back(entryOf(type, type + 1, !images));
            s.entries.push_back(entryOf(12, 21, !images));
            seed("fuzz_caption_section", stem + QString("several-kinds-images%1").arg(images),
                 prefixed(uint8_t(l), w::captionSection(s)));
        }
    }
}

// --- image captions' pictures -----------------------------------------------------------------

// The image-caption target's input: 8 parameter bytes (see fuzz_image_caption.cpp), the split
// point and two packed bitmaps.
Bytes imageInput(uint8_t flags, uint8_t width, uint8_t height, int8_t cx, int8_t cy, const Bytes& first,
                 const Bytes& second) {
    // cx and cy are signed and stored as their two's complement byte, -1 as 255. The three zeros
    // fill the parameters up to 8 bytes.
    Bytes b = {flags, width, height, uint8_t(cx), uint8_t(cy), 0, 0, 0};
    // The length of first is the split point. It is kept in 16 bits, so first has to stay below
    // 65536 bytes; the pictures used here are at most 32 x 32.
    w::appendU16(b, uint16_t(first.size()));
    w::append(b, first);
    w::append(b, second);
    return b;
}

void imageCaptions() {
    const Bytes mono = w::packedBitmap(monoPicture(32, 32), 1);
    const Bytes colour4 = w::packedBitmap(picture(32, 32, 2), 4);
    const Bytes colour8 = w::packedBitmap(picture(16, 16, 3), 8);
    const Bytes colour24 = w::packedBitmap(picture(12, 9, 4), 24);
    const Bytes mask = w::packedBitmap(monoPicture(12, 9), 1);
    const Bytes rle = magickBitmap("image-rle8", {"-colors", "64", "-type", "Palette", "-compress", "RLE",
                                                  "-define", "bmp:format=bmp3"});
    const Bytes magick565 = magickBitmap("image-565", {"-define", "bmp:subtype=RGB565"});
    for (uint8_t layout = 0; layout < 5; ++layout) {
        const QString stem = QString("layout%1-").arg(layout);
        // flags: bits 0-2 the layout, bit 3 a bitmap (else an icon), bit 4 its mask, bit 5 original
        // size, bit 6 the images block, bit 7 a text.
        seed("fuzz_image_caption", stem + "icon", imageInput(layout, 40, 40, 32, 32, mono, colour4));
        seed("fuzz_image_caption", stem + "icon-8bit",
             imageInput(layout | 0x80, 20, 50, 16, 16, mono, colour8));
        // layout is below 5, so it stays clear of bits 3 to 7. Layout 2 gives 2 + 8 + 16 + 64 =
        // 90, or 0x5A.
        seed("fuzz_image_caption", stem + "bitmap-masked",
             imageInput(layout | 0x08 | 0x10 | 0x40, 24, 18, 12, 9, colour24, mask));
        seed("fuzz_image_caption", stem + "bitmap-original-size",
             imageInput(layout | 0x08 | 0x20 | 0x80, 30, 20, 9, 7, rle, magick565));
    }
}

// --- frame tracks -----------------------------------------------------------------------------

w::FrameTrackRecipe smallTrack(int bits, bool extras) {
    // The second frame repeats the first except for one pixel, and the third differs from both in
    // each pixel, as its red is shifted by 5 * 70 = 350, which wraps to 94. The track thus holds a
    // tiny change and a full one.
    std::vector<QImage> frames = {picture(16, 8, 0), picture(16, 8, 0), picture(16, 8, 5)};
    frames[1].setPixel(3, 2, qRgb(255, 255, 255));
    w::FrameTrackRecipe t = w::frameTrackFromImages(frames, bits, {100, 150, 200});
    if (extras) {
        // 77 ties the shape to the cursors: each frame's cursor below carries the same number, so
        // the two have to be changed together.
        t.shapes.push_back(
            {77, w::packedBitmap(monoPicture(8, 8), 24), w::packedBitmap(monoPicture(8, 16), 1)});
        for (size_t i = 0; i < t.frames.size(); ++i)
            t.frames[i].cursor = {0, 77, int32_t(2 + i), 3};
        zp::LogoRecord logo;
        logo.corner = 2;
        std::snprintf(logo.link, sizeof logo.link, "https://example.org/logo");
        t.logo = logo;
        t.logoImage = w::packedBitmap(picture(6, 4, 9), 24);
        // Indexes 1 and 2 need the track to hold three frames, one for each image given above.
        t.frames[2].pause = 1;
        t.frames[1].event = 2;
    }
    return t;
}

void frameTracks() {
    for (int layout = 1; layout <= 12; ++layout)
        for (int bits : {8, 24}) {
            const bool extras = bits == 24;
            seed("fuzz_frame_track", QString("layout%1-%2bit").arg(layout).arg(bits),
                 prefixed(uint8_t(layout),
                          w::frameTrackSectionFor(zp::FrameLayout(layout), smallTrack(bits, extras))));
        }
}

// --- whole movies -----------------------------------------------------------------------------

struct Version {
    // The parts stay separate numbers, and versionFromFields turns them into the value to compare.
    // Comparing minor directly would put {1, 25} after {1, 3}, while the table below lists them in
    // rising order as 1.25 and 1.3.
    int major, minor;
};
const Version kVersions[] = {{3, 0}, {0, 9}, {0, 95}, {1, 0}, {1, 1}, {1, 2}, {1, 25}, {1, 3},
                             {1, 4}, {1, 5}, {1, 55}, {1, 6}, {1, 7}, {1, 8}, {1, 85}};

void movies() {
    for (const Version v : kVersions) {
        w::MovieRecipe recipe;
        recipe.header =
            w::makeHeader(v.major, v.minor,
                          zp::versionFromFields(v.major, v.minor) >= 1.5 ? "Compact Movie" : "Zephra Movie",
                          QString::fromUtf8("제작자"), "2004-01-02", "a movie for the fuzzer");
        const double version = recipe.header.version();
        // Sound and frame layouts come from the same header version that goes into the movie, so
        // the sections fit the header; a layout chosen by hand here could contradict it.
        const zp::SectionReaders readers = zp::readersForVersion(version);
        w::CaptionSection captions;
        captions.layout = w::captionLayoutFor(version);
        captions.linkedSounds = 0;
        for (int type : {0, 3, 10, 11})
            captions.entries.push_back(entryOf(type, type + 1, true));
        recipe.captions = w::captionSection(captions);
        w::SoundSectionRecipe sound;
        sound.hasNarration = sound.hasEffects = true;
        sound.narration = w::deflateSoundBlock(smallWave());
        sound.effects = {w::deflateSoundBlock(smallWave())};
        recipe.sound = w::soundSection(sound, readers.sound);
        recipe.frames = w::frameTrackSectionFor(readers.frames, smallTrack(24, true));
        // The bytes are made here because captions and sound of the same recipe are replaced below
        // for the bare seed, which keeps the header and the frames.
        const Bytes movie = w::movieBytes(recipe);
        const QString name = QString("v%1_%2").arg(v.major).arg(v.minor);
        seed("fuzz_container", name + "-self-running", w::selfRunning(Bytes(64, 0x90), movie));
        // A silent movie without captions.
        recipe.captions = w::emptyCaptionSection(version);
        recipe.sound = w::silentSoundSection(version);
        seed("fuzz_container", name + "-bare-self-running",
             w::selfRunning(Bytes(16, 0xCC), w::movieBytes(recipe)));
    }
    w::MovieRecipe noCopy;
    noCopy.headerCopy = false;
    noCopy.frames = w::frameTrackSection(smallTrack(8, false));
    seed("fuzz_container", "v3_0-without-header-copy",
         w::selfRunning(Bytes(16, 0x90), w::movieBytes(noCopy)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    g_out = QString::fromLocal8Bit(argv[1]);
    // Has to live until the last generator is done, since its destructor deletes the media files.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    g_media = scratch.path();
    // The generators pass nothing to each other and their media names do not clash, so their order
    // is free; a sound needed by several is made by whichever asks first.
    packedBitmaps();
    waveFiles();
    gsmBlocks();
    soundSections();
    captionSections();
    imageCaptions();
    frameTracks();
    movies();
    std::printf("%d seeds in %s\n", g_written, argv[1]);
    return 0;
}
