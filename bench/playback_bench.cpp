// Playback timing on 1920 x 1080 desktop recordings: how close to their due times frames are
// released and the processor time a pass uses, for the hold (one sleep to the due time) beside the
// former one (sleep to 4 ms before, then yield) and a continuous busy poll, with the machine idle
// and with every core busy (frames whose own work ran past their due time are counted apart); what
// presenting a frame costs when only what changed is copied and repainted, beside copying and
// repainting it whole; the band path (each band decoded onto the clean canvas only) beside
// libdeflate's inflate alone and the former decoding onto both canvases, on one core; and still
// frames after seeks, by plain replay and by the visible bands.
//
// --figures-only prints the figures of the common recording and skips the parts that need the
// 3,000-frame recording of our own (made under Xvfb on the first run).
#include "bench/bench_support.h"
#include "movie/compressed_block.h"
#include "movie/frame_band.h"
#include "platform/ticks.h"
#include "playback/clock.h"
#include "playback/movie_document.h"
#include "playback/pass_state.h"
#include "playback/player_thread.h"
#include "playback/presenter.h"
#include "playback/still_frame.h"

#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace zp;

namespace {

// The frame image buffer of the renderings here (one thread).
FrameImageBuffer g_scratch;

using Steady = std::chrono::steady_clock;

enum class Hold { Sleep, SleepThenYield, BusyPoll };

// The tick count, holding frames as asked, recording how late each release came after its due time.
class MeasuredClock : public TickClock {
public:
    explicit MeasuredClock(Hold hold) : m_hold(hold) {}
    bool holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) override {
        // A frame whose work ran past its due time is not held: it is counted, not measured.
        if (now() - start >= due) {
            ++overran;
            return !stop.load();
        }
        bool ok = true;
        switch (m_hold) {
        case Hold::Sleep: ok = TickClock::holdUntil(start, due, stop); break;
        case Hold::SleepThenYield: ok = formerHold(start, due, stop); break;
        case Hold::BusyPoll:
            while (now() - start < due)
                if (stop.load()) {
                    ok = false;
                    break;
                }
            break;
        }
        // The due tick began at a known moment of the steady clock.
        const int64_t ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
        const int32_t ms = int32_t(uint32_t(ns / 1000000) - (start + due));
        errorsMs.push_back(double(ms) + double(ns % 1000000) / 1e6);
        return ok;
    }
    std::vector<double> errorsMs;
    int overran = 0;

private:
    // The hold as it was: naps of at most 10 ms until 4 ms before the due time, then yields.
    bool formerHold(uint32_t start, uint32_t due, const std::atomic<bool>& stop) {
        for (;;) {
            if (stop.load()) return false;
            const uint32_t elapsed = now() - start;
            if (elapsed >= due) return true;
            const uint32_t left = due - elapsed;
            if (left > 4)
                std::this_thread::sleep_for(std::chrono::milliseconds(left - 4 < 10 ? left - 4 : 10));
            else
                std::this_thread::yield();
        }
    }
    Hold m_hold;
};

double cpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Presents as the movie window does, into a window-sized picture standing for its backing store:
// only what changed is copied into the back buffer and painted, or (whole) every frame all of it.
class WindowPresenter : public FramePresenter {
public:
    WindowPresenter(QSize size, bool changes)
        : m_size(size), m_changes(changes), m_window(size, QImage::Format_RGB32) {}
    void present(const QImage& composite, const QRect& source, const QSize& viewSize, int,
                 uint32_t) override {
        const auto t0 = Steady::now();
        m_picture.presentWhole(composite, source, viewSize);
        paint(QRegion(QRect(QPoint(0, 0), viewSize)));
        account(t0, 1.0);
    }
    bool presentsChanges() const override { return m_changes; }
    void presentChange(const FrameChange& change) override {
        const auto t0 = Steady::now();
        const QRegion part = m_picture.present(change);
        paint(part);
        double area = 0;
        for (const QRect& r : part)
            area += double(r.width()) * r.height();
        account(t0, area / (double(m_size.width()) * m_size.height()));
    }
    QSize clientSize() const override { return m_size; }
    double seconds = 0, areaShare = 0;
    int frames = 0;

private:
    void paint(const QRegion& part) {
        m_picture.paint([&](const QImage& front) {
            QPainter p(&m_window);
            for (const QRect& r : part)
                p.drawImage(r.topLeft(), front, r);
        });
    }
    void account(Steady::time_point t0, double share) {
        seconds += std::chrono::duration<double>(Steady::now() - t0).count();
        areaShare += share;
        ++frames;
    }
    QSize m_size;
    bool m_changes;
    ViewPicture m_picture;
    QImage m_window;
};

struct PassFigures {
    double medianMs = 0, p99Ms = 0, maxMs = 0, cpuPerSecond = 0;
    int overran = 0;
};

void playPass(MovieDocument& doc, std::shared_ptr<PlaybackClock> clock, FramePresenter* view) {
    auto request = std::make_unique<PlaybackRequest>();
    request->track = &doc.frameTrack;
    request->pass = &doc.pass;
    request->view = view;
    request->clock = std::move(clock);
    request->drawCursor = true;
    doc.pass.currentFrame.store(0);
    const RectL& r = doc.frameTrack.header().recordedRect;
    doc.pass.viewRect = {0, 0, int32_t(r.width()), int32_t(r.height())};
    doc.player.start(std::move(request));
    doc.player.join();
}

PassFigures timedPass(MovieDocument& doc, Hold hold, int busyThreads, int passes) {
    auto clock = std::make_shared<MeasuredClock>(hold);
    const FrameTrackHeader& h = doc.frameTrack.header();
    WindowPresenter view(QSize(int(h.recordedRect.width()), int(h.recordedRect.height())), true);
    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    for (int k = 0; k < busyThreads; ++k)
        busy.emplace_back([&] {
            volatile uint64_t x = 0;
            while (!done.load(std::memory_order_relaxed))
                x = x + 1;
        });
    const double cpu0 = cpuSeconds();
    const auto t0 = Steady::now();
    for (int k = 0; k < passes; ++k)
        playPass(doc, clock, &view);
    const double wall = std::chrono::duration<double>(Steady::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    done.store(true);
    for (std::thread& t : busy)
        t.join();
    std::vector<double> e = clock->errorsMs;
    std::sort(e.begin(), e.end());
    PassFigures f;
    if (!e.empty()) {
        f.medianMs = e[e.size() / 2];
        f.p99Ms = e[std::min(e.size() - 1, size_t(double(e.size()) * 0.99))];
        f.maxMs = e.back();
    }
    f.overran = clock->overran;
    // With busy threads the process's time is theirs too.
    f.cpuPerSecond = busyThreads ? -1 : cpu / wall;
    return f;
}

void holdFigures(const QString& movie, int frames) {
    MovieDocument doc;
    doc.loadBareMovie(movie);
    doc.frameTrack.joinLoader();
    const int n = doc.frameTrack.frameCount();
    if (n <= 0) return;
    for (int i = 0; i < n; ++i)
        doc.frameTrack.frame(i).duration = 40;
    // The recording is played over until the frames asked for have been held.
    const int passes = std::max(1, (frames + n - 1) / n);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("playback: %d passes of the %d frames of the recording at 40 ms, presenting what changed; "
                "busy: %d threads spinning beside the pass\n",
                passes, n, cores);
    std::printf("  %-34s %10s %10s %10s %14s %8s\n", "release after the due time", "median ms", "p99 ms",
                "max ms", "cpu s per s", "overran");
    struct Row {
        const char* name;
        Hold hold;
        int busy;
    } rows[] = {{"sleep to the due time, idle", Hold::Sleep, 0},
                {"former sleep then yield, idle", Hold::SleepThenYield, 0},
                {"continuous busy poll, idle", Hold::BusyPoll, 0},
                {"sleep to the due time, busy", Hold::Sleep, cores},
                {"former sleep then yield, busy", Hold::SleepThenYield, cores}};
    for (const Row& r : rows) {
        const PassFigures f = timedPass(doc, r.hold, r.busy, passes);
        if (f.cpuPerSecond >= 0)
            std::printf("  %-34s %10.3f %10.3f %10.3f %14.4f %8d\n", r.name, f.medianMs, f.p99Ms, f.maxMs,
                        f.cpuPerSecond, f.overran);
        else
            std::printf("  %-34s %10.3f %10.3f %10.3f %14s %8d\n", r.name, f.medianMs, f.p99Ms, f.maxMs, "-",
                        f.overran);
        std::fflush(stdout);
    }
}

// A clock that moves only when a frame is held: the pass goes as fast as it can, every frame on time.
class TimelineClock : public PlaybackClock {
public:
    uint32_t now() override { return m_now.load(); }
    bool holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) override {
        if (int32_t(start + due - m_now.load()) > 0) m_now.store(start + due);
        return !stop.load();
    }

private:
    std::atomic<uint32_t> m_now{0};
};

// The cost of presenting each frame of the recording (as fast as the pass can go).
void presentFigures(const QString& movie) {
    MovieDocument doc;
    doc.loadBareMovie(movie);
    doc.frameTrack.joinLoader();
    const FrameTrackHeader& h = doc.frameTrack.header();
    const QSize size(int(h.recordedRect.width()), int(h.recordedRect.height()));
    std::printf("presenting a frame (copy into the back buffer and paint), %d frames:\n",
                doc.frameTrack.frameCount());
    for (bool changes : {true, false}) {
        WindowPresenter warm(size, changes), view(size, changes);
        playPass(doc, std::make_shared<TimelineClock>(), &warm);
        playPass(doc, std::make_shared<TimelineClock>(), &view);
        std::printf("  %-44s %8.3f ms per frame, %5.1f %% of the picture\n",
                    changes ? "what changed (copied and repainted)" : "whole (copied and repainted, former)",
                    view.frames ? 1000 * view.seconds / view.frames : 0.0,
                    view.frames ? 100 * view.areaShare / view.frames : 0.0);
    }
    std::fflush(stdout);
}

// The band path on one core: every band of the recording decoded as a pass decodes it.
void bandFigures(const QString& movie) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    sched_setaffinity(0, sizeof one, &one);
    MovieDocument doc;
    doc.loadBareMovie(movie);
    doc.frameTrack.joinLoader();
    FrameTrack& t = doc.frameTrack;
    PassState pass;
    pass.prepareCanvases(t);
    std::vector<uint8_t> out(t.imageBufferSize());
    uint64_t bytes = 0;
    const size_t row = dibRowBytes(t.descriptorWidth(), t.bitCount());
    for (int i = 0; i < t.frameCount(); ++i)
        for (const FrameBand& b : t.frame(i).bands)
            bytes += row * b.height;
    auto timed = [&](auto&& work) {
        double best = 1e9;
        for (int rep = 0; rep < 7; ++rep) {
            const auto t0 = Steady::now();
            for (int i = 0; i < t.frameCount(); ++i)
                for (const FrameBand& b : t.frame(i).bands)
                    work(b);
            best = std::min(best, std::chrono::duration<double>(Steady::now() - t0).count());
        }
        return double(bytes) / 1e6 / best;
    };
    const double inflate =
        timed([&](const FrameBand& b) { inflateBlock(t.bandData(b), b.length, out.data(), b.pixelSize); });
    const double single = timed([&](const FrameBand& b) {
        bool touched = false; // as the pass: straight into the clean canvas, put back on a failure
        applyBand(t, g_scratch, b, nullptr, &pass.clean, &touched);
        pass.markRowsBehind(b.top, b.height);
    });
    const double both =
        timed([&](const FrameBand& b) { applyBand(t, g_scratch, b, &pass.composite, &pass.clean); });
    std::printf("band path on one core, %d frames (%.0f MB of rows):\n", t.frameCount(), double(bytes) / 1e6);
    std::printf("  %-44s %8.0f MB/s\n", "libdeflate's inflate alone", inflate);
    std::printf("  %-44s %8.0f MB/s  %.3f x inflate\n", "onto the clean canvas only (the pass)", single,
                single / inflate);
    std::printf("  %-44s %8.0f MB/s  %.3f x inflate\n", "onto both canvases (former)", both, both / inflate);
    std::fflush(stdout);
    sched_setaffinity(0, sizeof all, &all);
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
    // The movies here play without sound: no device is opened.
    if (qEnvironmentVariableIsEmpty("ZEPHRA_AUDIO_OUTPUT")) qputenv("ZEPHRA_AUDIO_OUTPUT", "null");
    bool figuresOnly = false;
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--figures-only") == 0) {
            figuresOnly = true;
            std::memmove(argv + k, argv + k + 1, sizeof(char*) * size_t(argc - k));
            --argc;
            break;
        }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    int frames = 600;
    if (const char* n = std::getenv("ZEPHRA_BENCH_FRAMES")) frames = std::max(10, std::atoi(n));
    // The figures of the presentation: on the common recording, or ours when it is not there.
    QString common = bench::commonRecording();
    if (common.isEmpty() && !figuresOnly) common = bench::ownRecording(3000);
    if (common.isEmpty()) {
        std::fprintf(stderr, "no recording: the common one is not there\n");
        return 1;
    }
    std::printf("recording: %s\n", qPrintable(common));
    holdFigures(common, frames);
    presentFigures(common);
    bandFigures(common);
    if (figuresOnly) return 0;
    g_movie = bench::ownRecording(3000);
    if (g_movie.isEmpty()) {
        std::fprintf(stderr, "no recording could be made\n");
        return 1;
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
