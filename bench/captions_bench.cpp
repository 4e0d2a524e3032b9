// Drawing captions onto a 1920 x 1080 canvas: the first Draw of a 400 x 200 titled box with depth
// and shadow (render and blit), its later Draws (blit only), the same under a zoomed view (scaled
// copies kept), and the per-frame overhead of 20 due captions of every kind through the engine's
// caption call.
#include "captions/caption_layer.h"
#include "captions/titled_box_caption.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/gdi/bitmap.h"
#include "playback/caption_calls.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace zp;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The face name is stored as code page 949 bytes, in line with the Hangul character set. Negative
// heights ask for a character height in pixels, without the internal leading.
LOGFONTA font(int32_t height, int32_t weight) {
    LOGFONTA f;
    f.lfHeight = height;
    f.lfWeight = weight;
    f.lfCharSet = gdi::HANGUL_CHARSET;
    const QByteArray face = toCp949(QString::fromUtf8("굴림"));
    std::memcpy(f.lfFaceName.data(), face.constData(), size_t(face.size()));
    return f;
}

// The title strip (y 400 to 432) and the body (432 to 600) fill the box exactly; the bounds reach
// 10 pixels further left and up, 30 further right and down. The box keeps a plain pointer to the
// layer, which must outlive it.
std::unique_ptr<TitledBoxCaption> titledBox(CaptionLayer& layer) {
    auto c = std::make_unique<TitledBoxCaption>(RectL{600, 400, 1000, 600});
    c->m_layer = &layer;
    c->m_bounds = {590, 390, 1030, 630};
    c->m_titleRect = {600, 400, 1000, 432};
    c->m_bodyRect = {600, 432, 1000, 600};
    c->m_lineColor = 0xB05020;
    c->m_fillColor = 0xF0FFFF;
    c->m_hasDepth = 1;
    c->m_depthCorner = 0;
    c->m_depthX = 16;
    c->m_depthY = -16;
    c->m_hasShadow = 1;
    c->m_lineWidth = 2;
    c->m_font = font(-15, 400);
    c->m_titleFont = font(-17, 700);
    c->m_title = toCp949(QString::fromUtf8("제목 Title"));
    c->m_text = toCp949(QString::fromUtf8("본문 텍스트: the body of the box, long enough to take a few lines "
                                          "when it is broken at the words that no longer fit."));
    return c;
}

QImage canvas() {
    QImage img = gdi::createBitmap(kWidth, kHeight);
    img.fill(0xFF406080);
    return img;
}

// Static, so the pointer each titled box keeps stays valid for the whole run.
CaptionLayer& movieLayer() {
    static CaptionLayer layer;
    layer.m_movieArea = {0, 0, kWidth, kHeight};
    return layer;
}

void titledFirstDraw(benchmark::State& state) {
    auto c = titledBox(movieLayer());
    QImage target = canvas();
    gdi::DeviceContext dc(&target);
    for (auto _ : state) {
        // Dropping the cache inside the loop makes each iteration render anew; its cost is part of
        // the figure.
        c->freeCache();
        c->draw(&dc, nullptr, false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(titledFirstDraw)->Unit(benchmark::kMicrosecond);

void titledLaterDraw(benchmark::State& state) {
    auto c = titledBox(movieLayer());
    QImage target = canvas();
    gdi::DeviceContext dc(&target);
    // Fills the cache before timing starts, so the loop measures the blit alone.
    c->draw(&dc, nullptr, false, false);
    for (auto _ : state) {
        c->draw(&dc, nullptr, false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(titledLaterDraw)->Unit(benchmark::kMicrosecond);

void titledZoomedLaterDraw(benchmark::State& state) {
    auto c = titledBox(movieLayer());
    // One and a half times the canvas, 2880 x 1620, matching the zoom rectangle below; the 400 x
    // 200 box comes out at 600 x 300.
    QImage target = gdi::createBitmap(kWidth * 3 / 2, kHeight * 3 / 2);
    gdi::DeviceContext dc(&target);
    const RectL zoom{0, 0, kWidth * 3 / 2, kHeight * 3 / 2};
    // The scaled copies are made here, outside the timing.
    c->draw(&dc, &zoom, false, false);
    for (auto _ : state) {
        c->draw(&dc, &zoom, false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(titledZoomedLaterDraw)->Unit(benchmark::kMicrosecond);

// 20 captions due on one frame, spread over the canvas and rendered once before the measurement;
// each iteration is one frame's drawFrameCaptions. Argument 0: two of each kind 0 to 9; 1: box
// kinds only (3 to 9, blitted); 2: outlines only (0 to 2, drawn directly).
void twentyDueCaptions(benchmark::State& state) {
    const int mix = int(state.range(0));
    CaptionLayer layer;
    layer.m_movieArea = {0, 0, kWidth, kHeight};
    FrameSchedule record;
    for (int i = 0; i < 20; ++i) {
        // Mix 1 gives kinds 3 to 8 three times and kind 9 twice; mix 2 gives kinds 0 and 1 seven
        // times and kind 2 six times.
        const int32_t type = mix == 0 ? i % 10 : mix == 1 ? 3 + i % 7 : i % 3;
        // Five columns and four rows. The last caption starts at 1520, 820 and its bounds end at
        // 1850, 1010, so everything lies on the canvas.
        const int32_t x = 40 + (i % 5) * 370, y = 40 + (i / 5) * 260;
        const RectL rect{x, y, x + 300, y + 160};
        auto c = createCaptionOfType(type, rect);
        c->m_layer = &layer;
        c->m_id = i + 1;
        c->m_bounds = {x - 30, y - 30, x + 330, y + 190};
        c->m_hasDepth = (i % 3) == 0;
        c->m_hasShadow = (i % 2) == 0;
        c->m_lineColor = 0x204080;
        c->m_fillColor = 0xE0F0FF;
        c->m_font = font(-14, 400);
        c->m_text = "A caption due on this frame";
        layer.m_captions.push_back(std::move(c));
        // The frame names its captions by id, so this must equal the m_id set above.
        record.captionIds.push_back(uint32_t(i + 1));
    }
    FrameTrackHeader h;
    h.recordedRect = {0, 0, kWidth, kHeight};
    QImage composite = canvas();
    // The untimed first call does the rendering, leaving the steady cost per frame to the loop.
    drawFrameCaptions(layer, composite, h, record, 0, nullptr, false);
    for (auto _ : state) {
        drawFrameCaptions(layer, composite, h, record, 0, nullptr, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(twentyDueCaptions)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is made, so this comes first. A platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Text drawing needs the application object, which is why main is written out instead of using
    // BENCHMARK_MAIN.
    QGuiApplication app(argc, argv);
    installFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
