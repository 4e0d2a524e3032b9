// Drawing frame-band rows onto a 1920 x 1080 canvas, the hot path of band decoding: 32-bit rows
// (one copy per row), 24-, 16- and 8-bit rows (converted). Prints MB/s of band rows read and whole
// canvases per second. Also the full-canvas copy and the doubling stretch of the presentation (MB/s
// of the source canvas).
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace zp::gdi;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

using Clock = std::chrono::steady_clock;

// Labels the run with MB/s of the given bytes per iteration and canvases per second.
void label(benchmark::State& state, Clock::time_point start, double bytesPerIteration) {
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds <= 0) return;
    double n = double(state.iterations());
    char text[96];
    std::snprintf(text, sizeof text, "%.0f MB/s, %.0f canvases/s", n * bytesPerIteration / 1e6 / seconds,
                  n / seconds);
    state.SetLabel(text);
}

QImage noisyCanvas() {
    QImage img = createBitmap(kWidth, kHeight);
    std::mt19937 rng(1);
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            line[x] = 0xFF000000u | (rng() & 0xFFFFFF);
    }
    return img;
}

void drawRows(benchmark::State& state) {
    int bits = int(state.range(0));
    std::vector<uint8_t> packed = bitmapToDib(noisyCanvas(), bits);
    DibInfo info;
    if (!parsePackedDib(packed.data(), packed.size(), info)) {
        state.SkipWithError("no packed bitmap");
        return;
    }
    const uint8_t* rows = packed.data() + info.bitsOffset;
    size_t rowBytes = size_t(info.imageBytes());
    QImage canvas = createBitmap(kWidth, kHeight);
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawDibRows(canvas, 0, 0, info, rows, rowBytes));
        benchmark::ClobberMemory();
    }
    label(state, start, double(rowBytes));
}
BENCHMARK(drawRows)->Arg(32)->Arg(24)->Arg(16)->Arg(8)->Unit(benchmark::kMicrosecond);

void copyCanvas(benchmark::State& state) {
    QImage src = noisyCanvas(), dst = createBitmap(kWidth, kHeight);
    DeviceContext s(&src), d(&dst);
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        bitBlt(d, 0, 0, kWidth, kHeight, &s, 0, 0, uint32_t(state.range(0)));
        benchmark::ClobberMemory();
    }
    label(state, start, double(kWidth) * kHeight * 4);
}
BENCHMARK(copyCanvas)->Arg(SRCCOPY)->Arg(SRCINVERT)->Unit(benchmark::kMicrosecond);

void stretchCanvasDouble(benchmark::State& state) {
    QImage src = noisyCanvas(), dst = createBitmap(2 * kWidth, 2 * kHeight);
    DeviceContext s(&src), d(&dst);
    d.setStretchMode(COLORONCOLOR);
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        stretchBlt(d, 0, 0, 2 * kWidth, 2 * kHeight, &s, 0, 0, kWidth, kHeight, SRCCOPY);
        benchmark::ClobberMemory();
    }
    label(state, start, double(kWidth) * kHeight * 4);
}
BENCHMARK(stretchCanvasDouble)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
