// The frame track on a one-hour 1920 x 1080 recording at 10 frames a second (36,000 frames, made
// by the streaming writer and cached): the load until a seek anywhere can be served, the resident
// memory after the load and after playing, and still frames at 1 %, 50 % and 99 %. Then the band
// path on the common recording, on one thread and with the decode-ahead on four, beside ffmpeg's
// QTRLE decoder (one thread) on a QTRLE movie of the same frames, decoded in the same run.
#include "bench/bench_support.h"
#include "movie/frame_band.h"
#include "movie/frame_track.h"
#include "playback/clock.h"
#include "playback/movie_document.h"
#include "playback/player_thread.h"
#include "playback/still_frame.h"
#include "tools/writer/movie_writer.h"
#if __has_include("movie/decode_ahead.h")
#include "movie/decode_ahead.h"
// Set only where the header exists, so the benchmark also builds without it; bandPath then leaves
// pooled at 0 and the last ratio prints as 0.00.
#define ZEPHRA_HAS_DECODE_AHEAD 1
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <zlib.h>

using namespace zp;

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Resident memory from /proc/self/status, in MB: all of it, the anonymous part, the file pages.
struct Resident {
    double total = 0, anon = 0, file = 0;
};
Resident resident() {
    Resident r;
    QFile f("/proc/self/status");
    // Where this file cannot be opened, the three figures stay 0.
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (const QByteArray& line : f.readAll().split('\n')) {
        auto value = [&](const char* key) {
            // The number is the first word after the key, in kB: "VmRSS:  204800 kB" gives 204800
            // / 1024 = 200 MB.
            return line.mid(int(qstrlen(key))).trimmed().split(' ')[0].toDouble() / 1024;
        };
        if (line.startsWith("VmRSS:")) r.total = value("VmRSS:");
        if (line.startsWith("RssAnon:")) r.anon = value("RssAnon:");
        if (line.startsWith("RssFile:")) r.file = value("RssFile:");
    }
    return r;
}

void printResident(const char* when, double canvasMB) {
    Resident r = resident();
    // Three canvases are a fixed yardstick, not a measured count. With a canvas of 7.9 MB and 50
    // MB anonymous, the remainder is about 26.3 MB; it goes negative when less than three canvases
    // is resident.
    std::printf(
        "  resident %-26s %8.1f MB (anonymous %7.1f MB = %5.2f canvases + %6.1f MB; file pages %7.1f MB)\n",
        when, r.total, r.anon, 3.0, r.anon - 3 * canvasMB, r.file);
}

// Sorts its own copy, so the caller's order survives. An even count gives the upper of the two
// middle values: {1, 2, 3, 4} gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A clock that lets every frame through at once.
class NoWaitClock : public PlaybackClock {
public:
    uint32_t now() override { return 0; }
    // Never sleeps, but still turns false once stop is set.
    bool holdUntil(uint32_t, uint32_t, const std::atomic<bool>& stop) override { return !stop.load(); }
};

void longMovie(const QString& path) {
    std::printf("one-hour movie: %s, %.0f MB\n", qPrintable(QFileInfo(path).fileName()),
                double(QFileInfo(path).size()) / 1e6);
    std::vector<double> loads;
    // The first load is reported apart, since the later ones can find the file's pages already in
    // memory. Each run takes a new document, so nothing loaded carries over.
    for (int run = 0; run < 4; ++run) {
        auto t0 = Clock::now();
        MovieDocument doc;
        doc.loadBareMovie(path);
        // Without this wait the time would end when loadBareMovie returns, not when the loader is
        // done.
        doc.frameTrack.joinLoader();
        loads.push_back(msSince(t0));
        doc.close();
    }
    // Needs at least two runs: with one, the warm range would be empty and min_element would
    // return an end iterator that must not be read.
    std::printf("  load until a seek anywhere is served: first %.0f ms, warm median %.0f ms (min %.0f)\n",
                loads[0], median({loads.begin() + 1, loads.end()}),
                *std::min_element(loads.begin() + 1, loads.end()));
    // This document stays open to the end of the function, so each resident figure below includes
    // it.
    MovieDocument doc;
    doc.loadBareMovie(path);
    doc.frameTrack.joinLoader();
    FrameTrack& t = doc.frameTrack;
    const int frames = t.frameCount();
    size_t bands = 0;
    for (int i = 0; i < frames; ++i)
        bands += t.frame(i).bands.size();
    const FrameTrackHeader& h = t.header();
    const double canvasMB = double(h.recordedRect.width()) * h.canvasHeight * 4 / 1048576.0;
    std::printf("  %d frames, %zu bands; a canvas is %.1f MB\n", frames, bands, canvasMB);
    printResident("after the load:", canvasMB);
    QImage canvas(int(h.recordedRect.width()), h.canvasHeight, QImage::Format_RGB32);
    FrameImageBuffer buffer;
    std::printf("  %-10s %12s %12s %12s\n", "seek to", "median ms", "min ms", "max ms");
    for (int percent : {1, 50, 99}) {
        // Counted on the last index, so the result stays inside the track: of 36,000 frames, 1 %
        // is frame 359, 50 % is 17,999 and 99 % is 35,639. The product is taken in 64 bits so that
        // long tracks do not overflow it.
        const int frame = int(int64_t(frames - 1) * percent / 100);
        std::vector<double> ms;
        for (int run = 0; run < 15; ++run) {
            // Cleared before the clock starts: each run begins from the same picture and the fill
            // is not measured.
            canvas.fill(Qt::black);
            auto t0 = Clock::now();
            applyVisibleBands(t, buffer, 0, frame, canvas);
            ms.push_back(msSince(t0));
        }
        std::printf("  %-10s %12.2f %12.2f %12.2f\n", (std::to_string(percent) + " %").c_str(), median(ms),
                    *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    }
    printResident("after the seeks:", canvasMB);
    // A pass over 3,000 frames from the middle, without waiting for due times.
    {
        auto request = std::make_unique<PlaybackRequest>();
        // The request holds plain pointers into doc, so doc must outlive the pass; the join below
        // sees to that.
        request->track = &t;
        request->pass = &doc.pass;
        request->startFrame = frames / 2;
        request->endFrame = frames / 2 + 3000;
        request->clock = std::make_shared<NoWaitClock>();
        // Stored before the start, so that the pass's position already agrees with startFrame.
        doc.pass.currentFrame.store(frames / 2);
        auto t0 = Clock::now();
        doc.player.start(std::move(request));
        // Blocks until the player thread is done; without it only the start would be timed.
        doc.player.join();
        std::printf("  3,000 frames played from the middle in %.0f ms\n", msSince(t0));
    }
    printResident("after playing:", canvasMB);
}

// Every frame's picture, written raw to ffmpeg, which makes a QTRLE movie of them.
bool makeQtrle(MovieDocument& doc, const QString& out) {
    FrameTrack& t = doc.frameTrack;
    const FrameTrackHeader& h = t.header();
    QImage composite(int(h.recordedRect.width()), h.canvasHeight, QImage::Format_RGB32);
    composite.fill(Qt::black);
    QProcess ff;
    // Format_RGB32 lies in memory as B, G, R, filler on a little-endian machine, hence bgra for
    // the input. The size given here must match the bytes written per frame, as raw video carries
    // no frame marks.
    ff.start("ffmpeg", {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                        QString("%1x%2").arg(composite.width()).arg(composite.height()), "-r", "10", "-i",
                        "-", "-c:v", "qtrle", "-pix_fmt", "rgb24", out});
    if (!ff.waitForStarted()) return false;
    FrameImageBuffer buffer;
    for (int i = 0; i < t.frameCount(); ++i) {
        // Bands repaint only parts of the picture, so the composite is kept from frame to frame
        // and the frames must be taken in order from 0.
        for (const FrameBand& b : t.frame(i).bands)
            applyBand(t, buffer, b, &composite, nullptr);
        // At 4 bytes a pixel the rows have no padding, so the whole image can go out in one write.
        ff.write(reinterpret_cast<const char*>(composite.constBits()), composite.sizeInBytes());
        // QProcess queues writes in memory. Waiting above 64 MiB, about eight frames of 1920 x
        // 1080, keeps a long movie from piling up there.
        while (ff.bytesToWrite() > (64 << 20))
            ff.waitForBytesWritten(-1);
    }
    // The end of its input tells ffmpeg to finish the movie; without it the wait below would not
    // end.
    ff.closeWriteChannel();
    return ff.waitForFinished(-1) && ff.exitCode() == 0;
}

// Returns the fastest of three runs, or 0 as soon as one fails. The null output discards the
// decoded frames, so no encoding or writing of a file is timed.
double ffmpegDecodeSeconds(const QString& movie) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QProcess ff;
        QElapsedTimer timer;
        // Started before the process, so ffmpeg's start-up counts in the time.
        timer.start();
        ff.start("ffmpeg", {"-v", "error", "-threads", "1", "-i", movie, "-f", "null", "-"});
        if (!ff.waitForFinished(-1) || ff.exitCode() != 0) return 0;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

void bandPath(const QString& name, const QString& path, const QString& cache) {
    MovieDocument doc;
    doc.loadBareMovie(path);
    doc.frameTrack.joinLoader();
    FrameTrack& t = doc.frameTrack;
    const int frames = t.frameCount();
    const FrameTrackHeader& h = t.header();
    QImage composite(int(h.recordedRect.width()), h.canvasHeight, QImage::Format_RGB32);
    QImage clean = makeCleanCanvas(composite.width(), composite.height());
    composite.fill(Qt::black);
    clean.fill(Qt::black);
    FrameImageBuffer buffer;
    // Aims at about 2,000 frames a round with at least two passes: 300 frames give 6 passes, 5,000
    // give 2. The inner max avoids a division by zero on an empty track.
    const int passes = std::max(2, 2000 / std::max(1, frames));
    auto run = [&](auto&& applyFrame) {
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            auto t0 = Clock::now();
            for (int p = 0; p < passes; ++p)
                for (int i = 0; i < frames; ++i)
                    applyFrame(i);
            // The fastest round counts, as the one least disturbed by other work on the machine.
            best = std::min(best, msSince(t0) / 1000);
        }
        // Frames a second: 300 frames in 6 passes with a best round of 0.9 s give 2,000.
        return double(frames) * passes / best;
    };
    std::printf("band path on %s (%d frames of %d x %d), frames a second:\n", qPrintable(name), frames,
                composite.width(), composite.height());
    const double serial = run([&](int i) {
        for (const FrameBand& b : t.frame(i).bands)
            applyBand(t, buffer, b, &composite, &clean);
    });
    std::printf("  %-44s %10.0f\n", "ours, one thread (both canvases)", serial);
    double pooled = 0;
#ifdef ZEPHRA_HAS_DECODE_AHEAD
    // Created after the serial measurement, so that its threads cannot disturb that one. The
    // calling thread is the fourth of the label.
    DecodeAhead ahead(t, 3);
    pooled = run([&](int i) {
        for (size_t b = 0; b < t.frame(i).bands.size(); ++b)
            ahead.applyBand(i, b, buffer, &composite, &clean);
    });
    std::printf("  %-44s %10.0f\n", "ours, decode-ahead on 4 threads", pooled);
#endif
    const QString mov = cache + "/" + QFileInfo(path).completeBaseName() + "-qtrle.mov";
    // An existing movie is reused on its name alone; delete it when the recording behind that name
    // changes.
    if (!QFile::exists(mov) && !makeQtrle(doc, mov)) {
        std::printf("  (no QTRLE movie could be made with ffmpeg)\n");
        return;
    }
    const double seconds = ffmpegDecodeSeconds(mov);
    // 0 means that ffmpeg failed; leaving here avoids dividing by it.
    if (seconds <= 0) return;
    const double ff = double(frames) / seconds;
    std::printf("  %-44s %10.0f\n", "ffmpeg QTRLE, -threads 1 (process, best of 3)", ff);
    // Above 1 means ours is faster: 3,000 against 1,500 frames a second prints 2.00.
    std::printf("  %-44s %10.2f x one thread, %.2f x the decode-ahead\n", "ffmpeg against ours:", serial / ff,
                pooled / ff);
}

// A zlib stream of n zero bytes, made a piece at a time.
std::vector<uint8_t> zeroStream(uint64_t n) {
    std::vector<uint8_t> out;
    z_stream z{};
    deflateInit(&z, 9);
    // One zeroed MiB is fed again and again, so the input never has to exist whole.
    std::vector<uint8_t> zeros(1 << 20, 0), piece(1 << 16);
    uint64_t left = n;
    int flush = Z_NO_FLUSH;
    // The body runs at least once, so n = 0 still yields a complete, empty stream. For 1.5 MiB the
    // first turn feeds 1 MiB without a flush and the second feeds the rest with Z_FINISH.
    do {
        const size_t take = size_t(std::min<uint64_t>(left, zeros.size()));
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = zeros.data();
        z.avail_in = uInt(take);
        do {
            z.next_out = piece.data();
            z.avail_out = uInt(piece.size());
            deflate(&z, flush);
            // A full piece can mean that deflate holds more output, so the loop repeats until some
            // room is left over.
            out.insert(out.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Movies that claim a canvas of side x side pixels, with one band per frame whose stream inflates
// to the whole canvas of zeros (a 1,000-fold zlib bomb).
void writeHostile(const QString& dir) {
    namespace w = zp::writer;
    for (int side : {16000, 20000}) {
        w::FrameTrackRecipe recipe = w::trackOfPictures(side, side);
        // Widened before multiplying: a side of 20,000 gives 1,600,000,000 bytes, but from 23,171
        // on the product would pass the 32-bit signed range.
        const uint64_t bytes = uint64_t(side) * uint64_t(side) * 4;
        recipe.header.imageSize = int32_t(std::min<uint64_t>(INT32_MAX, 40 + bytes));
        w::Band b;
        b.top = 0;
        // The height field has 16 bits and pixelSize 32, so a side above 32,767 would no longer
        // fit the latter.
        b.height = uint16_t(side);
        b.packed = zeroStream(bytes);
        b.pixelSize = uint32_t(bytes);
        w::Frame f;
        f.bands.push_back(b);
        recipe.frames = {f, f};
        w::MovieRecipe movie;
        movie.frames = w::frameTrackSection(recipe);
        const QString path = dir + QString("/bomb-%1.zmv").arg(side);
        w::writeFile(path, w::movieBytes(movie));
        std::printf("%s: %.0f KB\n", qPrintable(path), double(QFileInfo(path).size()) / 1024);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Without a directory after it, the option is not taken and the benchmark runs as usual.
    if (argc > 2 && QByteArray(argv[1]) == "--hostile") {
        QCoreApplication app(argc, argv);
        writeHostile(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    // Must come before the QGuiApplication, which picks its platform plugin when constructed. A
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString cache = qEnvironmentVariable("ZEPHRA_BENCH_CACHE");
    if (cache.isEmpty()) cache = QString(ZEPHRA_BENCH_BINARY_DIR) + "/bench-data";
    QDir().mkpath(cache);
    const bool onlyBands = argc > 1 && QByteArray(argv[1]) == "--bands";
    if (!onlyBands) {
        QString movie = qEnvironmentVariable("ZEPHRA_BENCH_LONG_MOVIE");
        if (movie.isEmpty()) movie = bench::ownRecording(36000);
        if (movie.isEmpty()) {
            std::fprintf(stderr, "no one-hour movie could be made\n");
            return 1;
        }
        longMovie(movie);
        // Shows the long movie's figures before the band path starts, even when stdout is a
        // buffered pipe.
        std::fflush(stdout);
    }
    // An empty path skips the band path, and the exit code is still 0.
    if (QString common = bench::commonRecording(); !common.isEmpty()) bandPath("recording-a", common, cache);
    return 0;
}
