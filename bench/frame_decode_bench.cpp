// Frame-track loading and band decoding on 1920 x 1080 recordings: the load against a plain read
// of the same bytes, band decoding onto both canvases against its floors (the inflate alone and a
// plain copy of the decoded rows).
#include "bench/bench_support.h"
#include "movie/compressed_block.h"
#include "movie/frame_band.h"
#include "movie/frame_track.h"
#include "playback/movie_document.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace zp;

namespace {

// The frame image buffer of the renderings here (one thread).
FrameImageBuffer g_scratch;

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The file goes through one 1 MiB buffer, each piece overwriting the last, so the time covers the
// reading and not the keeping of the bytes. Opening, allocating the buffer and closing are inside
// it too.
double readWholeFile(const QString& path) {
    auto t0 = Clock::now();
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::vector<char> buf(1 << 20);
    // read() gives 0 at the end of the file and -1 on an error; either ends the loop.
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
    return seconds(t0, Clock::now());
}

// The constructor does the loading and sets up the canvases, so a benchmark that builds a Movie
// before its state loop keeps both out of the measured time.
struct Movie {
    MovieDocument doc;
    QImage composite, clean;
    uint64_t decodedBytes = 0; // rows x row size of every band
    int frames = 0;
    explicit Movie(const QString& path) {
        doc.loadBareMovie(path);
        // The loader has to be finished before the frames are counted and their bands summed
        // below.
        doc.frameTrack.joinLoader();
        FrameTrack& t = doc.frameTrack;
        const FrameTrackHeader& h = t.header();
        composite = QImage(int(h.recordedRect.width()), h.canvasHeight, QImage::Format_RGB32);
        clean = makeCleanCanvas(composite.width(), composite.height());
        frames = t.frameCount();
        size_t row = dibRowBytes(t.descriptorWidth(), t.bitCount());
        // With rows of 7,680 bytes, a band of 100 rows adds 768,000 bytes. The throughput counters
        // divide this sum by time.
        for (int i = 0; i < frames; ++i)
            for (const FrameBand& b : t.frame(i).bands)
                decodedBytes += row * b.height;
    }
};

void loadTrack(benchmark::State& state, QString path) {
    double loadSum = 0, readSum = 0;
    for (auto _ : state) {
        // The plain read comes first in each iteration, which leaves the file's pages likely to be
        // cached when the load starts.
        double read = readWholeFile(path);
        auto t0 = Clock::now();
        MovieDocument doc;
        doc.loadBareMovie(path);
        doc.frameTrack.joinLoader();
        double load = seconds(t0, Clock::now());
        // Reports the load alone: the plain read and the destruction of doc stay out of the
        // iteration time.
        state.SetIterationTime(load);
        loadSum += load;
        readSum += read;
    }
    state.counters["read_ms"] = readSum / double(state.iterations()) * 1000;
    // A ratio of sums, not a mean of ratios: loads of 0.2 and 0.4 s over reads of 0.1 and 0.1 s
    // give 3.
    state.counters["load_to_read"] = loadSum / readSum;
}

void applyBands(benchmark::State& state, QString path) {
    Movie m(path);
    FrameTrack& t = m.doc.frameTrack;
    for (auto _ : state) {
        // Bands are applied in frame order, and the canvases carry over from one pass to the next.
        for (int i = 0; i < m.frames; ++i)
            for (const FrameBand& b : t.frame(i).bands)
                applyBand(t, g_scratch, b, &m.composite, &m.clean);
        // Makes the compiler treat the written memory as observed, so it can't drop the stores.
        benchmark::ClobberMemory();
    }
    double perPass = 1.0 / double(state.iterations());
    // The value is for one pass; the library multiplies it by the iterations and divides by the
    // time. 500 MB over 10 passes in 2 s shows as 2,500.
    state.counters["decoded_MBps"] =
        benchmark::Counter(double(m.decodedBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames_per_s"] =
        benchmark::Counter(double(m.frames), benchmark::Counter::kIsIterationInvariantRate);
    (void)perPass;
}

void inflateOnly(benchmark::State& state, QString path) {
    Movie m(path);
    FrameTrack& t = m.doc.frameTrack;
    // One buffer serves every band, each inflate overwriting the one before, so no canvas is
    // touched.
    std::vector<uint8_t> out(t.imageBufferSize());
    for (auto _ : state) {
        for (int i = 0; i < m.frames; ++i)
            for (const FrameBand& b : t.frame(i).bands)
                inflateBlock(t.bandData(b), b.length, out.data(), b.pixelSize);
        benchmark::ClobberMemory();
    }
    state.counters["decoded_MBps"] =
        benchmark::Counter(double(m.decodedBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void rowCopy(benchmark::State& state, QString path) {
    Movie m(path);
    FrameTrack& t = m.doc.frameTrack;
    std::vector<uint8_t> src(t.imageBufferSize(), 0x5A);
    size_t row = dibRowBytes(t.descriptorWidth(), t.bitCount());
    // The smaller size keeps each copy inside both rows: 1,920 pixels at 24 bits take 5,760 bytes,
    // while the 32-bit canvas row has 7,680.
    size_t copy = std::min<size_t>(row, size_t(m.composite.bytesPerLine()));
    for (auto _ : state) {
        // Rows below the canvas are skipped: on 1,080 rows, a band at top 1,070 with height 20
        // copies 10.
        for (int i = 0; i < m.frames; ++i)
            for (const FrameBand& b : t.frame(i).bands)
                for (int r = 0; r < b.height && b.top + r < m.composite.height(); ++r)
                    std::memcpy(m.composite.scanLine(b.top + r), src.data() + row * size_t(r), copy);
        benchmark::ClobberMemory();
    }
    state.counters["decoded_MBps"] =
        benchmark::Counter(double(m.decodedBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::pair<std::string, QString>> inputs;
    // An empty path leaves that recording out, and no benchmarks are registered for it.
    if (QString common = bench::commonRecording(); !common.isEmpty())
        inputs.emplace_back("recording-a", common);
    if (QString own = bench::ownRecording(300); !own.isEmpty()) inputs.emplace_back("desktop-300", own);
    for (auto& [name, path] : inputs) {
        // Manual time is needed here because loadTrack sets its own iteration times.
        benchmark::RegisterBenchmark(("load/" + name).c_str(), loadTrack, path)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("apply_both_canvases/" + name).c_str(), applyBands, path)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2);
        benchmark::RegisterBenchmark(("floor_inflate_only/" + name).c_str(), inflateOnly, path)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2);
        benchmark::RegisterBenchmark(("floor_row_copy/" + name).c_str(), rowCopy, path)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2);
    }
    // Registering runs nothing; the benchmarks execute here.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
