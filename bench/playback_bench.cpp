// Playback timing on a 1920 x 1080 desktop recording of 3,000 frames: how close to their due times
// frames are released, the processor time a pass uses (against holding by a continuous busy poll),
// and still frames after seeks, by plain replay and by the visible bands.
#include "bench/bench_support.h"
#include "movie/frame_band.h"
#include "platform/ticks.h"
#include "playback/clock.h"
#include "playback/movie_document.h"
#include "playback/player_thread.h"
#include "playback/still_frame.h"

#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace zp;

namespace {

// The frame image buffer of the renderings here (one thread).
FrameImageBuffer g_scratch;

// Records, for every hold, how late the release came after the due time.
class MeasuredClock : public PlaybackClock {
public:
    explicit MeasuredClock(bool busy) : m_busy(busy) {}
    uint32_t now() override {
        using namespace std::chrono;
        return uint32_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() / 1000);
    }
    bool holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) override {
        bool ok;
        if (m_busy) {
            // Polling the clock continuously without sleeping.
            ok = true;
            while (now() - start < due) {
                if (stop.load()) {
                    ok = false;
                    break;
                }
            }
        } else {
            ok = PlaybackClock::holdUntil(start, due, stop);
        }
        using namespace std::chrono;
        double nowUs = double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
        double dueUs = (double(start) + double(due)) * 1000.0;
        errorsMs.push_back((nowUs - dueUs) / 1000.0);
        return ok;
    }
    std::vector<double> errorsMs;

private:
    bool m_busy;
};

double cpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct PassFigures {
    double medianMs, p99Ms, maxMs, cpuPerSecond;
};

PassFigures playPass(MovieDocument& doc, int frames, bool busy) {
    auto clock = std::make_shared<MeasuredClock>(busy);
    auto request = std::make_unique<PlaybackRequest>();
    request->track = &doc.frameTrack;
    request->pass = &doc.pass;
    request->endFrame = frames;
    request->clock = clock;
    request->drawCursor = true;
    doc.pass.currentFrame.store(0);
    double cpu0 = cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    doc.player.start(std::move(request));
    doc.player.join();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = cpuSeconds() - cpu0;
    std::vector<double> e = clock->errorsMs;
    std::sort(e.begin(), e.end());
    PassFigures f{};
    if (!e.empty()) {
        f.medianMs = e[e.size() / 2];
        f.p99Ms = e[std::min(e.size() - 1, size_t(double(e.size()) * 0.99))];
        f.maxMs = e.back();
    }
    f.cpuPerSecond = cpu / wall;
    return f;
}

QString g_movie;

// How long a start of playback right after loading waits beyond the moment the loader has made the
// track ready (its fourth record), over repeated loads in the background. The loader is held for
// 5 ms at its third record, as a slow disk would, so that the start always has to wait.
void startAfterLoad() {
    using Clock = std::chrono::steady_clock;
    // waited: the start of playback's wait on the load state; polled: the same wait done the way
    // it once was, testing the ready flag every millisecond.
    std::vector<double> waited, polled;
    for (int run = 0; run < 80; ++run) {
        const bool poll = run % 2 == 1;
        MovieDocument doc;
        std::atomic<Clock::time_point::rep> readyAt{0};
        doc.frameTrack.setLoaderProbe([&](int i) {
            if (i == 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Before record 4 is read, records 0 to 3 are published and the track is ready.
            if (i == 4) readyAt.store(Clock::now().time_since_epoch().count());
        });
        doc.loadBareMovie(g_movie);
        if (poll)
            while (!doc.frameTrack.loadState().ready())
                sleepMs(1);
        QRect dest(0, 0, 16, 16);
        doc.startPlayback(nullptr, &dest, nullptr, false, false, false);
        auto started = Clock::now().time_since_epoch().count();
        doc.stop();
        doc.waitForPlayerThread();
        auto ready = readyAt.load();
        if (ready) (poll ? polled : waited).push_back(std::max(0.0, double(started - ready) / 1e3));
        doc.close();
    }
    auto report = [](const char* name, std::vector<double>& v) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        std::printf(
            "start right after a load, %-22s %8.1f us median %8.1f us p90 beyond the loader's ready\n", name,
            v[v.size() / 2], v[v.size() * 9 / 10]);
    };
    report("waiting on the state:", waited);
    report("polling every 1 ms:", polled);
    std::fflush(stdout);
}

void stillFrame(benchmark::State& state, bool visible) {
    static MovieDocument* doc = [] {
        auto* d = new MovieDocument;
        d->loadBareMovie(g_movie);
        d->frameTrack.joinLoader();
        return d;
    }();
    FrameTrack& t = doc->frameTrack;
    int last = t.frameCount() - 1;
    int frame = int(int64_t(state.range(0)) * last / 100);
    QImage canvas(int(t.header().recordedRect.width()), t.header().canvasHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        canvas.fill(Qt::black);
        if (visible)
            applyVisibleBands(t, g_scratch, 0, frame, canvas);
        else
            applyAllBands(t, g_scratch, 0, frame, canvas);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_movie = bench::ownRecording(3000);
    if (g_movie.isEmpty()) {
        std::fprintf(stderr, "no recording could be made\n");
        return 1;
    }
    int frames = 500;
    if (const char* n = std::getenv("ZEPHRA_BENCH_FRAMES")) frames = std::max(10, std::atoi(n));
    {
        MovieDocument doc;
        doc.loadBareMovie(g_movie);
        doc.frameTrack.joinLoader();
        // 40 ms frames: the pass lasts frames x 40 ms.
        for (int i = 0; i < doc.frameTrack.frameCount(); ++i)
            doc.frameTrack.frame(i).m_nDuration = 40;
        std::printf("playback of %d frames of 40 ms from a %d-frame 1920 x 1080 recording\n", frames,
                    doc.frameTrack.frameCount());
        PassFigures held = playPass(doc, frames, false);
        PassFigures busy = playPass(doc, frames, true);
        std::printf("%-28s %10s %10s %10s %16s\n", "hold", "median ms", "p99 ms", "max ms", "cpu s per s");
        std::printf("%-28s %10.3f %10.3f %10.3f %16.3f\n", "sleep, then poll briefly", held.medianMs,
                    held.p99Ms, held.maxMs, held.cpuPerSecond);
        std::printf("%-28s %10.3f %10.3f %10.3f %16.3f\n", "continuous busy poll", busy.medianMs, busy.p99Ms,
                    busy.maxMs, busy.cpuPerSecond);
        std::fflush(stdout);
    }
    startAfterLoad();
    for (int p : {10, 50, 100}) {
        benchmark::RegisterBenchmark(("still_frame/plain_replay/" + std::to_string(p) + "%").c_str(),
                                     stillFrame, false)
            ->Arg(p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("still_frame/visible_bands/" + std::to_string(p) + "%").c_str(),
                                     stillFrame, true)
            ->Arg(p)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
