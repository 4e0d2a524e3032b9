// zephra-movie export end to end: the files it writes, read back with ffmpeg's libraries and
// ffprobe, hold every picture the player presents at its due time, the sound as the player plays
// it, the chapters and the caption texts; damaged movies export or fail cleanly, and nothing
// unfinished is ever left.
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "playback/movie_document.h"
#include "tests/sound_capture.h"
#include "tests/support/caption_writer.h"
#include "tests/support/sound_writer.h"
#include "tools/writer/movie_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

using namespace zp;
using namespace zp::testmedia;
namespace w = zp::writer;

namespace {

QString folder(const QString& name) {
    QString dir = tempFolder() + "/export-test/" + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

struct ToolRun {
    int status = -1;
    QString err;
};

QProcessEnvironment toolEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZEPHRA_AUDIO_OUTPUT", "null");
    return env;
}

ToolRun tool(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(toolEnvironment());
    p.start(ZEPHRA_MOVIE_TOOL, args);
    ToolRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(300000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The lines the tool wrote to standard error, without Qt's own notes.
QStringList errorLines(const QString& err) {
    QStringList lines;
    for (const QString& l : err.split('\n', Qt::SkipEmptyParts))
        if (!l.startsWith("QStandardPaths:")) lines << l;
    return lines;
}

QJsonObject probe(const QString& file, const QStringList& what) {
    QProcess p;
    p.start("ffprobe", QStringList{"-v", "error", "-of", "json"} + what + QStringList{file});
    EXPECT_TRUE(p.waitForStarted(10000)) << "ffprobe (scripts/setup installs ffmpeg)";
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Every video frame of a file, decoded and converted to 32-bit pictures.
std::vector<QImage> decodeVideo(const QString& file) {
    std::vector<QImage> frames;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(file).constData(), nullptr, nullptr) < 0) return frames;
    avformat_find_stream_info(in, nullptr);
    int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&in);
        return frames;
    }
    const AVCodec* codec = avcodec_find_decoder(in->streams[index]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, in->streams[index]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwsContext* sws = nullptr;
    auto take = [&] {
        while (avcodec_receive_frame(dec, f) >= 0) {
            QImage img(f->width, f->height, QImage::Format_RGB32);
            sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width,
                                       f->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* dst[1] = {img.bits()};
            int lines[1] = {int(img.bytesPerLine())};
            sws_scale(sws, f->data, f->linesize, 0, f->height, dst, lines);
            frames.push_back(img);
        }
    };
    while (av_read_frame(in, pkt) >= 0) {
        if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) take();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
    return frames;
}

// The sound of a file as ffmpeg decodes it: one channel, 16 bits, at the rate.
std::vector<int16_t> decodeSound(const QString& file, int rate) {
    QString raw = file + ".s16";
    runTool("ffmpeg",
            {"-v", "error", "-y", "-i", file, "-ac", "1", "-ar", QString::number(rate), "-f", "s16le", raw});
    return testaudio::samplesOf(w::readFile(raw));
}

// The lag (in samples, within +-range) at which b best matches a, b being a shifted copy of a's
// stretch [from, from + n).
int bestLag(const std::vector<int16_t>& a, size_t from, size_t n, const std::vector<int16_t>& b, int range) {
    double best = -1e300;
    int lag = 0;
    for (int d = -range; d <= range; ++d) {
        double sum = 0;
        for (size_t i = from; i < from + n; ++i) {
            int64_t j = int64_t(i) + d;
            if (j >= 0 && size_t(j) < b.size() && i < a.size()) sum += double(a[i]) * b[size_t(j)];
        }
        if (sum > best) best = sum, lag = d;
    }
    return lag;
}

double rms(const std::vector<int16_t>& s, size_t from, size_t n) {
    double sum = 0;
    size_t end = std::min(s.size(), from + n);
    for (size_t i = from; i < end; ++i)
        sum += double(s[i]) * s[i];
    return end > from ? std::sqrt(sum / double(end - from)) : 0;
}

std::vector<QImage> pictures(int n, int width, int height) {
    std::vector<QImage> v;
    for (int i = 0; i < n; ++i) {
        QImage img(width, height, QImage::Format_RGB32);
        img.fill(qRgb(20 + i * 9 % 200, 40, 60 + i * 5 % 150));
        for (int y = 8; y < 16; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, (y + i * 3) % height, qRgb(250, (i * 37) % 256, 10));
        v.push_back(img);
    }
    return v;
}

// The frames' start times on the timeline of one pass from frame 0 (no exercises).
std::vector<uint32_t> startTimes(const w::FrameTrackRecipe& recipe) {
    std::vector<uint32_t> t;
    uint32_t sum = 0;
    for (const w::Frame& f : recipe.frames) {
        t.push_back(sum);
        sum += uint32_t(f.duration) + uint32_t(std::abs(f.pause));
    }
    t.push_back(sum);
    return t;
}

int64_t ticksBefore(uint32_t ms, int fps = 30) {
    return (int64_t(ms) * fps + 999) / 1000;
}

bool sameRgb(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y) {
        auto* p = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
        auto* q = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((p[x] ^ q[x]) & 0xFFFFFF) return false;
    }
    return true;
}

// Files left in a folder (an unfinished output would be among them).
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The demo, exported losslessly, decodes to the pictures the still-frame renderer (the one behind
// `zephra-movie frame --overlays`) gives for the frame due at each tick, the waiting exercise
// included; its exercise is a chapter and its captions a subtitle stream.
TEST(Export, TheDemoInMatroskaIsEveryFrameAsThePlayerPresentsIt) {
    QString dir = folder("demo");
    QString movie = dir + "/demo.zmv", out = dir + "/demo.mkv";
    ASSERT_EQ(tool({"make", ZEPHRA_DEMO_SCRIPT, "-o", movie}).status, 0);
    ToolRun r = tool({"export", movie, "-o", out, "--hold", "2"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(errorLines(r.err).isEmpty()) << r.err.toStdString();

    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(movie));
    doc.frameTrack.joinLoader();
    const int n = doc.frameTrack.recordCount();
    const int exercise = 125, resume = 126; // the demo's area, and the frame after its range
    std::vector<uint32_t> start(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        start[size_t(i)] = doc.frameTrack.timeBeforeFrame(i);
    // The pass halts at the exercise without presenting it; after the hold the next pass presents
    // the frame after the area's range.
    const uint32_t hold = 2000, halt = start[exercise], shift = halt + hold - start[resume];
    auto shownAt = [&](double t) {
        if (t >= halt && t < halt + hold) return exercise;
        double movieTime = t >= halt + hold ? t - shift : t;
        int i = 0;
        while (i + 1 < n && start[size_t(i) + 1] <= movieTime)
            ++i;
        return i;
    };
    const uint32_t end = start[size_t(n)] + shift;

    std::vector<QImage> decoded = decodeVideo(out);
    ASSERT_EQ(int64_t(decoded.size()), ticksBefore(end));
    std::map<int, QImage> still;
    for (size_t k = 0; k < decoded.size(); ++k) {
        int frame = shownAt(double(k) * 1000.0 / 30.0);
        if (!still.count(frame)) {
            QImage img(decoded[0].size(), QImage::Format_RGB32);
            doc.renderFrame(&img, frame, true, true, -1, true);
            still[frame] = img;
        }
        ASSERT_TRUE(sameRgb(decoded[k], still[frame])) << "tick " << k << ", frame " << frame;
    }

    QJsonObject info = probe(out, {"-show_chapters", "-show_streams"});
    QStringList titles;
    for (const QJsonValue& c : info["chapters"].toArray()) {
        QJsonObject o = c.toObject();
        titles << o["tags"].toObject()["title"].toString();
        if (titles.back() == "Exercise: Continue") {
            EXPECT_EQ(o["start_time"].toString().toDouble(), halt / 1000.0);
            EXPECT_EQ(o["end_time"].toString().toDouble(), (halt + hold) / 1000.0);
        }
    }
    EXPECT_TRUE(titles.contains("Exercise: Continue")) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains(QString::fromUtf8("Zephra 데모"))) << "a titled box's title";
    bool subtitles = false, audio = false;
    for (const QJsonValue& s : info["streams"].toArray()) {
        subtitles |= s.toObject()["codec_name"].toString() == "webvtt";
        audio |= s.toObject()["codec_type"].toString() == "audio";
    }
    EXPECT_TRUE(subtitles);
    EXPECT_TRUE(audio) << "the exercise's hint sound and the sound caption";
}

namespace {

// A movie of 32 frames of 100 ms with a narration spoken by espeak-ng, a titled box and a text box,
// and a pause of 500 ms on frame 10 (the narration stops while the frame is held).
struct NarratedMovie {
    QString path;
    std::vector<int16_t> narration; // 22050 Hz
    uint32_t durationMs = 0;
};

NarratedMovie narratedMovie(const QString& dir) {
    NarratedMovie m;
    QString wav = dir + "/narration.wav";
    runTool("espeak-ng",
            {"-w", wav, "-s", "170", "Every frame as the player presents it, with the sound as played."});
    QString raw = dir + "/narration.s16";
    runTool("sox", {wav, "-r", "22050", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw});
    m.narration = testaudio::samplesOf(w::readFile(raw));
    w::SoundSectionRecipe sound;
    sound.hasNarration = true;
    sound.narration = w::deflateSoundBlock(w::readFile(wav));
    w::FrameTrackRecipe frames = w::frameTrackFromImages(pictures(32, 160, 120), 32);
    frames.frames[10].pause = 500;
    w::CaptionSection captions;
    w::CaptionEntry titled = w::captionEntryOf(6, {10, 10, 150, 70}, 1, 2, 10);
    titled.text = "A body text";
    w::TitledFields tf;
    tf.titleString = QString::fromUtf8("첫 장");
    titled.fields = tf;
    w::CaptionEntry box = w::captionEntryOf(3, {20, 60, 150, 110}, 2, 15, 10);
    box.text = QString::fromUtf8("둘째 줄은\r\nsecond line");
    captions.entries = {titled, box};
    w::MovieRecipe recipe;
    recipe.captions = w::captionSection(captions);
    recipe.sound = w::soundSection(sound, SoundLayout::V30);
    recipe.frames = w::frameTrackSection(frames);
    m.path = dir + "/narrated.zmv";
    EXPECT_TRUE(w::writeFile(m.path, w::movieBytes(recipe)));
    m.durationMs = startTimes(frames).back();
    return m;
}

} // namespace

TEST(Export, AnMp4OfANarratedMovieKeepsTheNarrationOnThePictures) {
    QString dir = folder("narrated");
    NarratedMovie m = narratedMovie(dir);
    ASSERT_GT(m.narration.size(), 22050u * 2) << "a narration of more than two seconds";
    QString out = dir + "/narrated.mp4";
    ToolRun r = tool({"export", m.path, "-o", out, "--vtt"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    QJsonObject info = probe(out, {"-show_chapters", "-show_streams", "-show_format"});
    double duration = info["format"].toObject()["duration"].toString().toDouble();
    EXPECT_NEAR(duration, m.durationMs / 1000.0, 1.0 / 30) << "within one frame";
    QStringList codecs;
    for (const QJsonValue& s : info["streams"].toArray())
        codecs << s.toObject()["codec_name"].toString();
    EXPECT_TRUE(codecs.contains("h264") && codecs.contains("aac") && codecs.contains("mov_text"))
        << codecs.join(' ').toStdString();
    QStringList titles;
    for (const QJsonValue& c : info["chapters"].toArray())
        titles << c.toObject()["tags"].toObject()["title"].toString();
    EXPECT_EQ(titles, (QStringList{QString::fromUtf8("첫 장"), QString::fromUtf8("둘째 줄은")}));
    w::Bytes vttBytes = w::readFile(dir + "/narrated.vtt");
    QString vtt =
        QString::fromUtf8(reinterpret_cast<const char*>(vttBytes.data()), qsizetype(vttBytes.size()));
    EXPECT_TRUE(vtt.startsWith("WEBVTT")) << vtt.toStdString();
    EXPECT_TRUE(vtt.contains(QString::fromUtf8("00:00:02.000 --> 00:00:03.000\n둘째 줄은\nsecond line")))
        << vtt.toStdString();

    // The narration runs from the first frame; it stops while frame 10 (at 1 s) is held and goes
    // on when frame 11 comes, 600 ms later.
    std::vector<int16_t> sound = decodeSound(out, 22050);
    const int ms = 22;      // samples of a millisecond, near enough
    const int range = 1100; // +-50 ms
    int before = bestLag(m.narration, 2000, 18000, sound, range);
    EXPECT_LE(std::abs(before), ms) << "lag " << before << " samples before the pause";
    size_t from = 22050 + 2000; // narration after its first second
    int after = bestLag(m.narration, from, 18000, sound, range + 600 * ms) - 600 * 22050 / 1000;
    EXPECT_LE(std::abs(after), ms) << "lag " << after << " samples after the pause";
    EXPECT_LT(rms(sound, 22050 + 100 * ms, 400 * ms), 50.0) << "silence while the paused frame is held";
}

// Click sounds at the frames of their events, and the background music looping under the whole
// movie at the movie's volume (Matroska: the mix comes back as FLAC, sample for sample).
TEST(Export, EffectSoundsAtTheirFramesAndTheBackgroundLoopsAtItsVolume) {
    QString dir = folder("effects");
    testaudio::Media click = testaudio::soxWave("export-click.wav", 22050, 1, 16, {"0.05", "square", "1000"});
    testaudio::Media music = testaudio::soxWave("export-music.wav", 22050, 1, 16, {"0.7", "sine", "300"});
    w::SoundSectionRecipe sound;
    sound.hasBackground = sound.hasEffects = true;
    sound.background = w::deflateSoundBlock(w::readFile(music.path));
    sound.backgroundVolume = -600; // half the amplitude
    sound.effects = {w::deflateSoundBlock(w::readFile(click.path))};
    w::FrameTrackRecipe frames = w::frameTrackFromImages(pictures(30, 64, 48), 32);
    frames.frames[5].event = 513;  // left button down: the click
    frames.frames[6].event = 514;  // and up: heard already
    frames.frames[20].event = 514; // an up without a down: heard
    w::MovieRecipe recipe;
    recipe.sound = w::soundSection(sound, SoundLayout::V30);
    recipe.frames = w::frameTrackSection(frames);
    QString movie = dir + "/effects.zmv", out = dir + "/effects.mkv";
    ASSERT_TRUE(w::writeFile(movie, w::movieBytes(recipe)));
    ASSERT_EQ(tool({"export", movie, "-o", out}).status, 0);
    std::vector<int16_t> s = decodeSound(out, 48000);
    ASSERT_NEAR(double(s.size()), 3.0 * 48000, 48.0 * 25);
    // The background alone: a 300 Hz tone at half its level, also after its 0.7 s have played.
    const size_t ms = 48;
    double alone = rms(s, 100 * ms, 300 * ms), later = rms(s, 2300 * ms, 300 * ms);
    double full = rms(music.samples, 0, music.samples.size());
    EXPECT_NEAR(alone / full, 0.5, 0.05);
    EXPECT_NEAR(later / full, 0.5, 0.05) << "looping";
    // The clicks: louder stretches at 500 ms and 2000 ms only.
    auto loud = [&](size_t at) { return rms(s, at * ms, 40 * ms) > 1.5 * alone; };
    EXPECT_TRUE(loud(505));
    EXPECT_FALSE(loud(605)) << "the button up after a down plays nothing";
    EXPECT_TRUE(loud(2005));
    EXPECT_FALSE(loud(1205));
    EXPECT_FALSE(loud(440)) << "not before its frame";
}

// A GIF of a small movie: a frame for each picture that differs from the one before, with the
// delays of the frames (a repeated picture and a pause lengthen a frame), and a palette for each of
// its two scenes, so that both keep their colours.
TEST(Export, AGifHasAFrameForEachPictureWithItsDelay) {
    QString dir = folder("gif");
    std::vector<QImage> pics;
    for (int i = 0; i < 6; ++i) {
        QImage img(80, 60, QImage::Format_RGB32);
        // Two scenes of quite different colours.
        img.fill(i < 3 ? qRgb(200, 30 + i * 20, 30) : qRgb(20, 40, 180 + i * 10));
        for (int x = 0; x < 80; ++x)
            img.setPixel(x, 10 + i * 5, qRgb(255, 255, 255));
        pics.push_back(img);
    }
    pics.insert(pics.begin() + 2, pics[1]); // a repeated picture
    w::FrameTrackRecipe frames = w::frameTrackFromImages(pics, 32, {100, 200, 100, 300, 100, 200, 400});
    frames.frames[4].pause = -500; // held 500 ms longer
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(frames);
    QString movie = dir + "/small.zmv", out = dir + "/small.gif";
    ASSERT_TRUE(w::writeFile(movie, w::movieBytes(recipe)));
    ASSERT_EQ(tool({"export", movie, "-o", out}).status, 0);

    // The delays of the graphic control extensions, in hundredths of a second.
    w::Bytes gif = w::readFile(out);
    std::vector<int> delays;
    for (size_t i = 0; i + 8 < gif.size(); ++i)
        if (gif[i] == 0x21 && gif[i + 1] == 0xF9 && gif[i + 2] == 4)
            delays.push_back(gif[i + 4] | gif[i + 5] << 8);
    EXPECT_EQ(delays, (std::vector<int>{10, 30, 30, 60, 20, 40}));
    std::vector<QImage> decoded = decodeVideo(out);
    ASSERT_EQ(decoded.size(), 6u);
    std::vector<int> shown = {0, 1, 3, 4, 5, 6};
    for (size_t k = 0; k < decoded.size(); ++k) {
        QRgb want = pics[size_t(shown[k])].pixel(40, 50), got = decoded[k].pixel(40, 50);
        EXPECT_LE(std::abs(qRed(want) - qRed(got)) + std::abs(qGreen(want) - qGreen(got)) +
                      std::abs(qBlue(want) - qBlue(got)),
                  12)
            << "frame " << k;
        EXPECT_EQ(decoded[k].pixel(5, 10 + shown[k] * 5 - (shown[k] > 2 ? 5 : 0)) | 0xFF000000, 0xFFFFFFFF)
            << k;
    }
}

namespace {

// The demo movie's bytes, made once by the tool.
w::Bytes demoBytes() {
    static w::Bytes bytes = [] {
        QString dir = folder("demo-bytes");
        tool({"make", ZEPHRA_DEMO_SCRIPT, "-o", dir + "/demo.zmv"});
        return w::readFile(dir + "/demo.zmv");
    }();
    return bytes;
}

} // namespace

// Damaged and hostile movies: each exports what the player would show (a file that reads back),
// or fails with one line and status 2; nothing else is left in the output's folder.
TEST(Export, DamagedMoviesExportOrFailCleanly) {
    QString dir = folder("hostile");
    w::Bytes demo = demoBytes();
    ASSERT_GT(demo.size(), 10000u);
    struct Case {
        QString name;
        w::Bytes bytes;
    };
    std::vector<Case> cases;
    for (size_t cut :
         {size_t(0), size_t(5), size_t(100), size_t(300), demo.size() / 8, demo.size() / 2, demo.size() - 3})
        cases.push_back({QString("cut-%1").arg(cut), w::Bytes(demo.begin(), demo.begin() + long(cut))});
    // Bytes of the movie turned over in the sections (the first band streams, the caption
    // section, the frame records).
    for (size_t at : {size_t(600), size_t(2000), demo.size() / 3, demo.size() - 5000}) {
        w::Bytes b = demo;
        for (size_t i = at; i < std::min(b.size(), at + 64); ++i)
            b[i] ^= 0x5A;
        cases.push_back({QString("damaged-%1").arg(at), b});
    }
    {
        // Counts far beyond the file: frames, bands, and a frame held for a month.
        w::FrameTrackRecipe recipe = w::frameTrackFromImages(pictures(4, 32, 24), 32);
        recipe.frameCountFromFrames = false;
        recipe.header.frameCount = 0x7fffffff;
        recipe.frames[1].bandCount = 0x7fffffff;
        w::MovieRecipe m;
        m.frames = w::frameTrackSection(recipe);
        cases.push_back({"huge-counts", w::movieBytes(m)});
        w::FrameTrackRecipe slow = w::frameTrackFromImages(pictures(3, 32, 24), 32);
        slow.frames[1].duration = 0x7fff0000;
        m.frames = w::frameTrackSection(slow);
        cases.push_back({"month-long-frame", w::movieBytes(m)});
        w::FrameTrackRecipe none = w::frameTrackFromImages(pictures(2, 32, 24), 32);
        none.frames[0].endMark = 1;
        m.frames = w::frameTrackSection(none);
        cases.push_back({"end-mark-first", w::movieBytes(m)});
        w::FrameTrackRecipe bad = w::frameTrackFromImages(pictures(3, 32, 24), 32);
        bad.frames[1].bands[0].packed = w::Bytes(40, 0x33); // a band that does not inflate
        m.frames = w::frameTrackSection(bad);
        cases.push_back({"band-stream", w::movieBytes(m)});
    }
    cases.push_back({"garbage", w::Bytes(5000, 0x41)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString sub = folder("hostile/" + c.name);
        QString movie = sub + "/in.zmv", out = sub + "/out/movie.mp4";
        QDir().mkpath(sub + "/out");
        ASSERT_TRUE(w::writeFile(movie, c.bytes));
        ToolRun r = tool({"export", movie, "-o", out, "--quiet"});
        QStringList lines = errorLines(r.err);
        QStringList left = filesIn(sub + "/out");
        if (r.status == 0) {
            EXPECT_EQ(left, QStringList{"movie.mp4"});
            QJsonObject info = probe(out, {"-show_format"});
            EXPECT_GT(info["format"].toObject()["duration"].toString().toDouble(), 0.0);
        } else {
            EXPECT_EQ(r.status, 2) << r.err.toStdString();
            EXPECT_EQ(lines.size(), 1) << r.err.toStdString();
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        }
    }
    // A movie the player refuses gives the player's message.
    ToolRun r = tool({"export", dir + "/missing.zmv", "-o", dir + "/x.mp4"});
    EXPECT_EQ(r.status, 2);
    w::writeFile(dir + "/garbage.exe", w::Bytes(5000, 0x41));
    r = tool({"export", dir + "/garbage.exe", "-o", dir + "/x.mp4"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(loadText(32789).simplified())) << r.err.toStdString();
}

// Several movies at a time into a folder; a bad one among them fails alone.
TEST(Export, SeveralMoviesIntoAFolderAtATime) {
    QString dir = folder("several");
    for (int i = 0; i < 3; ++i) {
        w::MovieRecipe m;
        m.frames = w::frameTrackSection(w::frameTrackFromImages(pictures(5 + i, 48, 32), 32));
        w::writeFile(dir + QString("/movie%1.zmv").arg(i), w::movieBytes(m));
    }
    w::writeFile(dir + "/broken.zmv", w::Bytes(100, 0));
    ToolRun r = tool({"export", dir + "/movie0.zmv", dir + "/broken.zmv", dir + "/movie1.zmv",
                      dir + "/movie2.zmv", "--out-dir", dir + "/out", "--format", "webm", "--jobs", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(errorLines(r.err).size(), 1) << r.err.toStdString();
    QStringList made = filesIn(dir + "/out");
    made.sort();
    EXPECT_EQ(made, (QStringList{"movie0.webm", "movie1.webm", "movie2.webm"}));
    for (int i = 0; i < 3; ++i) {
        QJsonObject info = probe(dir + QString("/out/movie%1.webm").arg(i), {"-show_format"});
        EXPECT_NEAR(info["format"].toObject()["duration"].toString().toDouble(), (5 + i) * 0.1, 1.0 / 30)
            << i;
    }
    // Numbered pictures of one movie.
    r = tool({"export", dir + "/movie0.zmv", "--frames", dir + "/frames", "--fps", "20"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    QStringList pngs = QDir(dir + "/frames").entryList({"*.png"});
    EXPECT_EQ(pngs.size(), 10);
    EXPECT_EQ(pngs.first(), "000000.png");
}

// Ctrl+C stops an export and removes what it wrote.
TEST(Export, AnInterruptedExportLeavesNothing) {
    QString dir = folder("interrupted");
    w::MovieRecipe m;
    w::FrameTrackRecipe frames = w::frameTrackFromImages(pictures(20, 640, 480), 32);
    for (w::Frame& f : frames.frames)
        f.duration = 60000; // twenty minutes of movie
    m.frames = w::frameTrackSection(frames);
    QString movie = dir + "/long.zmv";
    ASSERT_TRUE(w::writeFile(movie, w::movieBytes(m)));
    QDir().mkpath(dir + "/out");
    QProcess p;
    p.setProcessEnvironment(toolEnvironment());
    p.start(ZEPHRA_MOVIE_TOOL, {"export", movie, "-o", dir + "/out/long.mkv"});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Once it writes, interrupt it.
    for (int i = 0; i < 400 && filesIn(dir + "/out").isEmpty(); ++i)
        p.waitForFinished(25);
    ASSERT_FALSE(filesIn(dir + "/out").isEmpty()) << "the export writes under a hidden name as it goes";
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(filesIn(dir + "/out").isEmpty()) << filesIn(dir + "/out").join(' ').toStdString();
}
