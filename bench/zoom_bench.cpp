// The zoomed movie window on one core: a 1920 x 1080 recording fitted to 2560 x 1440 (bilinear)
// and doubled to 3840 x 2160 (nearest pixel), beside the plain present of the recorded size (the
// copy a pass makes of each presented frame). The 2x stretch (the nearest-pixel stretch by tables
// of source columns and rows, as the zoom and a stretched present make it) is shown beside a plain
// copy of a picture of the target's size and beside the blits' colour-on-colour stretch. The movie window's
// paint makes the zoomed picture right in the window's backing picture; the "ViaPicture" cases show the paint
// of a painter that does not draw into memory, which makes a picture of its own and copies it over.
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/nearest.h"
#include "playback/presenter.h"
#include "ui/zoom.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>

using namespace zp;

namespace {

QImage recording() {
    // A screen: flat areas with text-like noise in places.
    QImage img(1920, 1080, QImage::Format_RGB32);
    img.fill(qRgb(236, 236, 236));
    std::mt19937 rng(7);
    for (int y = 0; y < 1080; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < 1920; ++x)
            if ((x / 240 + y / 120) % 3 == 0) line[x] = 0xFF000000u | (rng() & 0xFFFFFF);
    }
    return img;
}

void label(benchmark::State& state) {
    state.SetLabel("ms per frame in the counters' time column");
}

void plainPresent(benchmark::State& state) {
    const QImage composite = recording();
    QImage target;
    const QRect source(0, 0, 1920, 1080);
    for (auto _ : state) {
        copyPresentedBlock(composite, source, source.size(), target);
        benchmark::ClobberMemory();
    }
    label(state);
}

void zoomed(benchmark::State& state, QSize to, bool nearest, bool paint) {
    const QImage src = recording();
    QImage dst(to, QImage::Format_RGB32), window(to, QImage::Format_RGB32);
    for (auto _ : state) {
        zoomPicture(src, dst, nearest);
        if (paint) {
            QPainter p(&window);
            p.drawImage(QPoint(0, 0), dst);
        }
        benchmark::ClobberMemory();
    }
    label(state);
}

void fitSmooth(benchmark::State& s) {
    zoomed(s, QSize(2560, 1440), false, false);
}
void fitSmoothViaPicture(benchmark::State& s) {
    zoomed(s, QSize(2560, 1440), false, true);
}
void doubleNearest(benchmark::State& s) {
    zoomed(s, QSize(3840, 2160), true, false);
}
void doubleNearestViaPicture(benchmark::State& s) {
    zoomed(s, QSize(3840, 2160), true, true);
}
void fitNearest(benchmark::State& s) {
    zoomed(s, QSize(2560, 1440), true, false);
}

// The 2x stretch of a 1920 x 1080 frame, and its floor: copying a 3840 x 2160 picture.
void stretch2x(benchmark::State& state) {
    const QImage src = recording();
    QImage dst(3840, 2160, QImage::Format_RGB32);
    for (auto _ : state) {
        gdi::stretchNearest(src, dst);
        benchmark::ClobberMemory();
    }
    label(state);
}
void copyOfTarget(benchmark::State& state) {
    QImage from(3840, 2160, QImage::Format_RGB32), to(3840, 2160, QImage::Format_RGB32);
    from.fill(qRgb(236, 236, 236));
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
        benchmark::ClobberMemory();
    }
    label(state);
}
void stretch2xByBlit(benchmark::State& state) {
    QImage src = recording();
    QImage dst(3840, 2160, QImage::Format_RGB32);
    for (auto _ : state) {
        gdi::DeviceContext to(&dst), from(&src);
        to.setStretchMode(gdi::COLORONCOLOR);
        gdi::stretchBlt(to, 0, 0, 3840, 2160, &from, 0, 0, 1920, 1080, gdi::SRCCOPY);
        benchmark::ClobberMemory();
    }
    label(state);
}
void stretchFitByTable(benchmark::State& state) {
    const QImage src = recording();
    QImage dst(2560, 1440, QImage::Format_RGB32);
    for (auto _ : state) {
        gdi::stretchNearest(src, dst);
        benchmark::ClobberMemory();
    }
    label(state);
}
void copyOfFitTarget(benchmark::State& state) {
    QImage from(2560, 1440, QImage::Format_RGB32), to(2560, 1440, QImage::Format_RGB32);
    from.fill(qRgb(236, 236, 236));
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
        benchmark::ClobberMemory();
    }
    label(state);
}

} // namespace

BENCHMARK(plainPresent)->Unit(benchmark::kMillisecond);
BENCHMARK(fitSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(fitSmoothViaPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(doubleNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(doubleNearestViaPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(fitNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(stretch2x)->Unit(benchmark::kMillisecond);
BENCHMARK(copyOfTarget)->Unit(benchmark::kMillisecond);
BENCHMARK(stretch2xByBlit)->Unit(benchmark::kMillisecond);
BENCHMARK(stretchFitByTable)->Unit(benchmark::kMillisecond);
BENCHMARK(copyOfFitTarget)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The painter's drawing stays on this thread.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
