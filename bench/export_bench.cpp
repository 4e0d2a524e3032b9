// Export of the common 1920 x 1080 recording to MP4 as a multiple of real time: one export with
// one encoder thread, one export with the machine's threads, and as many exports at a time as the
// machine has threads. Beside each, in the same run, ffmpeg encoding the same decoded frames from
// raw input with the same settings (H.264 "faster", still-image tuning, CRF 18, BT.709, +faststart,
// 30 frames a second), so that the figures say whether our decoding and rendering hold the
// encoder up. Prints the figures and the machine's load.
#include "bench/bench_support.h"
#include "export/export_job.h"
#include "export/played_movie.h"
#include "platform/audio/audio_output.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "playback/movie_document.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace zp;
using namespace zp::exporter;

namespace {

// Other work on the machine distorts the timings, so the load is printed with them. Fewer than
// three samples print nothing.
void printLoad(const char* when) {
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load %s: %.1f %.1f %.1f (1, 5, 15 min) on %u threads\n", when, load[0], load[1], load[2],
                    std::thread::hardware_concurrency());
}

// Returns the seconds the export itself reports. A failure ends the whole program, since every
// later ratio would lack its base.
double ourExport(const QString& movie, const QString& out, int threads, uint32_t* durationMs) {
    ExportOptions o;
    o.container = Container::Mp4;
    o.output = out;
    o.threads = threads;
    ExportProgress progress;
    std::atomic<bool> cancel{false};
    ExportResult r = exportMovie(movie, o, &progress, cancel);
    if (!r.ok) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(r.error));
        std::exit(1);
    }
    *durationMs = r.durationMs;
    return r.seconds;
}

// The presented pictures, raw, one after the other; their rate when they are evenly spaced.
int rawFrames(const QString& movie, const QString& raw, double* seconds) {
    MovieDocument doc;
    doc.loadBareMovie(movie);
    // Waits for the loader, so that loading stays out of the time measured below.
    doc.frameTrack.joinLoader();
    QFile f(raw);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    std::vector<uint32_t> times;
    PictureSink sink = [&](uint32_t t, const QImage& picture) {
        times.push_back(t);
        // Written row by row, because a scan line may carry padding that the raw format has no
        // room for. The writes fall within the timed run.
        for (int y = 0; y < picture.height(); ++y)
            f.write(reinterpret_cast<const char*>(picture.constScanLine(y)), qint64(picture.width()) * 4);
        return true;
    };
    std::atomic<bool> cancel{false};
    QElapsedTimer t;
    t.start();
    PlayResult played = playMovie(doc, PlayOptions{}, sink, nullptr, cancel);
    *seconds = double(t.elapsed()) / 1000.0;
    // Zero tells the caller there is no usable raw input; a step needs at least two pictures.
    if (!played.ok || times.size() < 2) return 0;
    uint32_t step = times[1] - times[0];
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] - times[i - 1] != step) return 0;
    // ffmpeg is given one whole rate. A step of 100 ms gives 10; 33 ms does not divide 1000 and
    // gives 0. Step 0 is ruled out before the division.
    return step > 0 && 1000 % step == 0 ? int(1000 / step) : 0;
}

// The width and height must be those of the pictures in the raw file, which has no header to check
// them against. Returns 0 on failure, which the report takes as no figure.
double ffmpegEncode(const QString& raw, int rate, int width, int height, const QString& out, int threads) {
    QStringList args = {"-v",
                        "error",
                        "-y",
                        "-f",
                        "rawvideo",
                        "-pix_fmt",
                        "bgr0",
                        "-video_size",
                        QString("%1x%2").arg(width).arg(height),
                        "-framerate",
                        QString::number(rate),
                        "-i",
                        raw,
                        "-r",
                        "30",
                        "-vf",
                        "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                        "-c:v",
                        "libx264",
                        "-preset",
                        "faster",
                        "-tune",
                        "stillimage",
                        "-crf",
                        "18",
                        "-color_primaries",
                        "bt709",
                        "-color_trc",
                        "bt709",
                        "-colorspace",
                        "bt709",
                        "-movflags",
                        "+faststart"};
    // With 0 the options are left out and ffmpeg picks its own thread counts.
    if (threads > 0)
        args << "-threads" << QString::number(threads) << "-filter_threads" << QString::number(threads);
    args << out;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer t;
    // Started before the process, so ffmpeg's start-up counts too.
    t.start();
    p.start("ffmpeg", args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed (scripts/setup installs it)\n");
        return 0;
    }
    return double(t.elapsed()) / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    audio::useOutput(audio::OutputKind::Null);
    QGuiApplication app(argc, argv);
    installFontSubstitutions();
    QString movie = bench::commonRecording();
    if (movie.isEmpty()) {
        std::printf(
            "the common recording (../shared/bench/recording-a.zmv) is not there: nothing to measure\n");
        // A missing recording is no failure, so scripts that run all benchmarks go on.
        return 0;
    }
    ExportSession session;
    QString dir = tempFolder() + "/zephra-export-bench";
    // Clears what an interrupted run may have left.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    printLoad("before");

    uint32_t durationMs = 0;
    double rawSeconds = 0;
    // Held in memory where /dev/shm exists, so the disk does not slow either side. A 1920 x 1080
    // picture takes 8,294,400 bytes, so 100 pictures need about 829 MB.
    QString raw = (QFile::exists("/dev/shm") ? QString("/dev/shm") : dir) + "/zephra-export-bench.bgr0";
    int rate = rawFrames(movie, raw, &rawSeconds);
    // Loaded again only for the picture size that ffmpeg must be told.
    MovieDocument probe;
    probe.loadBareMovie(movie);
    probe.frameTrack.joinLoader();
    int width = int(probe.frameTrack.header().recordedRect.width());
    int height = int(probe.frameTrack.header().recordedRect.height());

    double one = ourExport(movie, dir + "/one.mp4", 1, &durationMs);
    double all = ourExport(movie, dir + "/all.mp4", 0, &durationMs);
    // The base of all real-time factors: 60 s of movie exported in 12 s is 5.0x.
    double movieSeconds = durationMs / 1000.0;
    std::printf("%s: %d x %d, %.1f s of movie\n", qPrintable(QFileInfo(movie).fileName()), width, height,
                movieSeconds);
    std::printf("decoding and rendering alone (the frames played, no encoding): %.2f s, %.1fx real time\n",
                rawSeconds, movieSeconds / rawSeconds);
    double ffOne = 0, ffAll = 0;
    if (rate > 0) {
        ffOne = ffmpegEncode(raw, rate, width, height, dir + "/ff-one.mp4", 1);
        ffAll = ffmpegEncode(raw, rate, width, height, dir + "/ff-all.mp4", 0);
    } else {
        std::printf("the pictures are not evenly spaced: no raw input for ffmpeg\n");
    }
    // Removed before the parallel exports, which would otherwise run with that much less memory.
    QFile::remove(raw);
    // A ratio above 1 means the export took longer than ffmpeg: 12 s against 10 s prints 1.20.
    auto line = [&](const char* what, double ours, double theirs) {
        std::printf("%-34s export %6.2f s %6.1fx real time", what, ours, movieSeconds / ours);
        if (theirs > 0)
            std::printf(" | ffmpeg from raw %6.2f s %6.1fx | export / ffmpeg %.2f", theirs,
                        movieSeconds / theirs, ours / theirs);
        std::printf("\n");
    };
    line("one job, one encoder thread:", one, ffOne);
    line("one job, the machine's threads:", all, ffAll);

    // As many exports at a time as the machine has threads.
    int jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    // atoi turns text that is no number into 0, which becomes one job.
    if (const char* n = std::getenv("ZEPHRA_BENCH_EXPORT_JOBS")) jobs = std::max(1, std::atoi(n));
    std::vector<std::pair<QString, ExportOptions>> work;
    for (int i = 0; i < jobs; ++i) {
        ExportOptions o;
        o.container = Container::Mp4;
        // All jobs read the same movie, so each needs an output name of its own.
        o.output = dir + QString("/copy%1.mp4").arg(i);
        work.emplace_back(movie, o);
    }
    std::vector<ExportProgress> progress(work.size());
    std::atomic<bool> cancel{false};
    QElapsedTimer t;
    t.start();
    std::vector<ExportResult> results = exportAll(work, jobs, progress, cancel);
    // Wall time of the whole batch; the jobs overlap, so their own seconds cannot be added up.
    double wall = double(t.elapsed()) / 1000.0;
    int ok = 0;
    for (const ExportResult& r : results)
        ok += r.ok ? 1 : 0;
    // The speed counts every job, so it holds only when the ok count equals the jobs. Sixteen
    // exports of 60 s in 80 s give 12.0x.
    std::printf("%d exports at a time (%d ok): %.2f s for %.0f s of movie, %.1fx real time\n", jobs, ok, wall,
                movieSeconds * jobs, movieSeconds * jobs / wall);
    printLoad("after");
    QDir(dir).removeRecursively();
    return 0;
}
