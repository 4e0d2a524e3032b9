#pragma once
// What the caption targets run on the captions a layer read: text rectangles, geometry, depth
// regions, handles and hit tests, drawing onto a canvas (the render, the blit, zoomed views with
// their scaled copies, the engine's caption calls, icons and bitmaps of image captions, the tinted
// box of interactive areas), adoption of stored images, the sound triggers, arming and the event
// routing of interactive areas, saving, and the caption schedule; and the process they run in (an
// offscreen application with the fonts, endings that return, a private temporary folder).
#include "captions/arrow_caption.h"
#include "captions/caption_layer.h"
#include "fuzz/fuzz_support.h"
#include "movie/frame_track.h"
#include "movie/movie_file.h"
#include "platform/fonts.h"
#include "platform/gdi/bitmap.h"
#include "platform/program_exit.h"
#include "platform/ui_sink.h"
#include "playback/caption_calls.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace zp::fuzz::captions {

struct FixedLines : zp::TextMeasure {
    int32_t textHeight(const QByteArray& text, const zp::RectL&, uint32_t) const override {
        return 13 * int32_t(1 + text.count("\r\n"));
    }
};

// Messages are dropped; the endings return.
struct QuietSink : zp::UiSink {
    int showMessage(zp::MessageOwner, unsigned, const QString&, const QString&) override { return 1; }
    void showNotice(const QString&, bool) override {}
    void hideNotice() override {}
};

// The playback side of sound and interactive captions: counts what they ask for.
struct CountingHost : zp::CaptionHost {
    int calls = 0;
    void haltForInteraction() override { ++calls; }
    void jumpAndPlay(int32_t) override { ++calls; }
    bool playCaptionSound(const QString& path, int32_t) override {
        ++calls;
        return !path.isEmpty();
    }
    void stopEffects() override { ++calls; }
    QString moviePath() const override { return "/fuzz/movie.zmv"; }
};

// The movie window's events over the interactive areas read: at each area's handle points and
// centre, every button, with and without modifier keys, and keys.
inline void route(zp::CaptionLayer& layer) {
    std::vector<zp::PointL> points = {{0, 0}, {100, 100}};
    for (const auto& c : layer.m_captions) {
        if (c->m_type != 12) continue;
        points.push_back(c->getHandlePoint(1));
        points.push_back(c->getHandlePoint(5));
        points.push_back(zp::rectCentre(zp::normalizedRect(c->m_rect)));
        layer.m_currentFrame = c->m_startFrame;
        if (points.size() > 20) break;
    }
    for (int pass = 0; pass < 2; ++pass) {
        layer.prepareInteractive();
        for (zp::PointL p : points)
            for (uint32_t keys : {0u, 4u, 7u}) {
                layer.routeMouseMove(p, keys);
                layer.routeLButtonDown(p, keys);
                layer.routeLButtonUp(p, keys);
                layer.routeLButtonDblClk(p, keys);
                layer.routeRButtonDown(p, keys);
                layer.routeRButtonUp(p, keys);
                // A posted Play lets nothing more through until an area is armed again.
                layer.m_playPosted = 0;
            }
        for (uint32_t key : {0u, 0x41u, 0x4Bu})
            for (uint32_t keys : {0u, 1u}) {
                layer.routeKeyDown(key, keys);
                layer.m_playPosted = 0;
            }
        layer.m_currentFrame = 0;
    }
}

// Captions larger than this are drawn only when their pictures are refused anyway (beyond the
// render limit), so that an input costs little time and the fuzzer gets through many.
constexpr int64_t kDrawnPixels = int64_t(1) << 13;

// The pixels of a caption's bounds (0 when empty), saturated.
inline int64_t boundsArea(const zp::RectL& b) {
    int64_t area = 0;
    if (b.width() <= 0 || b.height() <= 0) return 0;
    return __builtin_mul_overflow(b.width(), b.height(), &area) ? INT64_MAX : area;
}

// Whether the costly calls (rendering, triggering, saving) run on a caption: a small one, one whose
// pictures are refused anyway, or an image caption (its pictures have the sizes stored for them,
// not its bounds'). A caption of up to the render limit would be made into two bitmaps of that many
// pixels by each of those calls, and the fuzzer would get through few inputs.
inline bool drawnWhole(const zp::Caption& c) {
    const int64_t area = boundsArea(c.m_bounds);
    return area <= kDrawnPixels || area > c.renderPixelLimit() || c.m_type == 10;
}

inline void draw(zp::CaptionLayer& layer) {
    layer.m_movieArea = {0, 10, 160, 130};
    QImage canvas = zp::gdi::createBitmap(160, 140);
    zp::gdi::DeviceContext dc(&canvas);
    dc.setViewportOrigin(0, 10);
    // The movie's size (the plain blit moved), a shrinking view, an enlarging one, and an inverted one.
    const zp::RectL zooms[] = {{0, 10, 160, 130}, {0, 0, 80, 60}, {3, 3, 203, 153}, {9, 9, -300, 7}};
    // Each caption in its place and in one of the zoomed views, chosen by its id, so that an input
    // with several captions reaches them all.
    for (const auto& c : layer.m_captions) {
        const int64_t area = boundsArea(c->m_bounds);
        if (area > kDrawnPixels && area <= c->renderPixelLimit()) continue;
        c->draw(&dc, nullptr, false, false);
        c->draw(&dc, &zooms[uint32_t(c->m_id) % std::size(zooms)], false, false);
    }
    // The engine's calls over the composite, whose rows are screen rows.
    zp::FrameTrackHeader h;
    h.recordedRect = layer.m_movieArea;
    zp::FrameSchedule record;
    for (const auto& c : layer.m_captions) {
        const int64_t area = boundsArea(c->m_bounds);
        if (area <= kDrawnPixels) record.captionIds.push_back(uint32_t(c->m_id));
    }
    zp::drawFrameCaptions(layer, canvas, h, record, 0, nullptr, true);
    zp::haltAtInteractive(layer, canvas, h, record, 0, true);
    zp::drawRepaintCaptions(layer, canvas, h, 0, false);
    // Every caption as its trigger (sound captions play; the others adopt their images).
    for (const auto& c : layer.m_captions)
        if (drawnWhole(*c)) zp::triggerCaption(layer, canvas, h, c->m_id);
    zp::releaseCaptionCaches(layer, 1000);
}

inline void exercise(zp::CaptionLayer& layer) {
    FixedLines measure;
    draw(layer);
    route(layer);
    for (const auto& c : layer.m_captions) {
        c->getTextRect(measure);
        c->getShape();
        c->getDepthCopy();
        c->drawDepth(nullptr);
        if (auto* a = dynamic_cast<zp::ArrowCaption*>(c.get())) a->computeGeometry();
        for (int n = 0; n <= c->getHandleCount() + 1; ++n)
            c->getHandleRect(n);
        // A pixel at the first handle (moved in when the handle is at the int range's end).
        const zp::PointL p = c->getHandlePoint(1);
        const int32_t x = p.x == INT32_MAX ? p.x - 1 : p.x, y = p.y == INT32_MAX ? p.y - 1 : p.y;
        c->hitTestRect({x, y, x + 1, y + 1});
        c->hitTestRect({100, 100, 101, 101});
        c->draw(nullptr, nullptr, false, false);
        c->freeCache();
    }
    // Saving renders the captions drawn as figures: the large ones wait outside the layer meanwhile.
    auto& kept = layer.m_captions;
    std::vector<std::unique_ptr<zp::Caption>> all = std::move(kept);
    std::vector<size_t> places;
    kept.clear();
    for (size_t i = 0; i < all.size(); ++i)
        if (drawnWhole(*all[i])) {
            places.push_back(i);
            kept.push_back(std::move(all[i]));
        }
    std::vector<uint8_t> saved;
    layer.save(saved);
    for (size_t k = 0; k < places.size(); ++k)
        all[places[k]] = std::move(kept[k]);
    kept = std::move(all);
    layer.buildSchedule(16, true);
}

// Reads the section in one of the five layouts (the readers' chain order) from the file's start.
inline void load(zp::CaptionLayer& layer, zp::MovieFile& file, int layout) {
    file.seek(0);
    layer.setHost(std::make_unique<CountingHost>());
    switch (layout) {
    case 0: layer.load(file); break;
    case 1: layer.loadFromLinkFlag(file); break;
    case 2: layer.loadFromImageFlag(file); break;
    case 3: layer.loadFromCount(file); break;
    default: layer.loadOldest(file); break;
    }
    // The section never leaves the file behind its end.
    if (file.pos() > file.end()) std::abort();
}

// Fonts and text need a Qt GUI application: an offscreen one.
inline void setUpProcess(char*** argv, const char* folderStem) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The loaders clean up the temporary folder: give them one of their own. It is the runtime
    // folder too, before the application would make one in the temporary folder.
    if (zp::fuzz::privateTempFolder(folderStem).isEmpty()) std::abort();
    // Only the program name: the fuzzer's own options are not Qt's to read.
    static int argc = 1;
    static char* args[] = {(*argv)[0], nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, args);
    (void)app;
    zp::installFontSubstitutions();
    static QuietSink sink;
    zp::installUiSink(&sink);
    zp::setExitHandler([](int) {});
    // Font look-ups allocate once for the process: done here, before inputs are watched for leaks.
    QFont probe(QString::fromUtf8("굴림"));
    probe.setPixelSize(12);
    (void)QFontMetrics(probe).horizontalAdvance(QString::fromUtf8("가a"));
}

} // namespace zp::fuzz::captions
