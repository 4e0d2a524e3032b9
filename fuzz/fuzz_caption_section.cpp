// Reads arbitrary bytes as a caption section in each of the five layouts, then runs what the
// engine and the drawing run on the captions read: text rectangles, geometry, depth regions,
// handles and hit tests, drawing onto a canvas (the render, the blit, zoomed views with their
// scaled copies, the engine's caption calls), adoption of stored images, saving, and the caption
// schedule.
#include "captions/arrow_caption.h"
#include "captions/caption_layer.h"
#include "movie/frame_track.h"
#include "movie/movie_file.h"
#include "platform/fonts.h"
#include "platform/gdi/bitmap.h"
#include "playback/caption_calls.h"

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

struct FixedLines : zp::TextMeasure {
    int32_t TextHeight(const QByteArray& text, const zp::RectL&, uint32_t) const override {
        return 13 * int32_t(1 + text.count("\r\n"));
    }
};

// Captions larger than this are drawn only when their pictures are refused anyway (beyond the
// render limit), so that an input costs little time and the fuzzer gets through many.
constexpr int64_t kDrawnPixels = int64_t(1) << 16;

void draw(zp::CaptionLayer& layer) {
    layer.m_rectMovie = {0, 10, 160, 130};
    QImage canvas = zp::gdi::createBitmap(160, 140);
    zp::gdi::DeviceContext dc(&canvas);
    dc.setViewportOrigin(0, 10);
    // The movie's size (the plain blit moved), a shrinking view, an enlarging one, and an inverted one.
    const zp::RectL zooms[] = {{0, 10, 160, 130}, {0, 0, 80, 60}, {3, 3, 203, 153}, {9, 9, -300, 7}};
    for (const auto& c : layer.m_listCaptions) {
        const zp::RectL& b = c->m_rectBounds;
        const int64_t area = b.width() > 0 && b.height() > 0 ? b.width() * b.height() : 0;
        if (area > kDrawnPixels && area <= c->RenderPixelLimit()) continue;
        c->Draw(&dc, nullptr, false, false);
        for (const zp::RectL& d : zooms)
            if (d.width() * d.height() <= 4 * 160 * 120) c->Draw(&dc, &d, false, false);
        c->FreeCache();
        c->Draw(&dc, nullptr, false, false);
    }
    // The engine's calls over the composite, whose rows are screen rows.
    zp::FrameTrackHeader h;
    h.recordedRect = layer.m_rectMovie;
    zp::FrameRecord record;
    for (const auto& c : layer.m_listCaptions) {
        const zp::RectL& b = c->m_rectBounds;
        const int64_t area = b.width() > 0 && b.height() > 0 ? b.width() * b.height() : 0;
        if (area <= kDrawnPixels) record.m_adwCaptionIds.push_back(uint32_t(c->m_nId));
    }
    zp::drawFrameCaptions(layer, canvas, h, record, 0, nullptr, true);
    zp::haltAtInteractive(layer, canvas, h, record, 0, true);
    zp::drawRepaintCaptions(layer, canvas, h, 0, false);
    zp::releaseCaptionCaches(layer, 1000);
}

void exercise(zp::CaptionLayer& layer) {
    FixedLines measure;
    draw(layer);
    for (const auto& c : layer.m_listCaptions) {
        c->GetTextRect(measure);
        c->GetShape();
        c->GetDepthCopy();
        c->DrawDepth(nullptr);
        if (auto* a = dynamic_cast<zp::CArrowCaption*>(c.get())) a->ComputeGeometry();
        for (int n = 0; n <= c->GetHandleCount() + 1; ++n)
            c->GetHandleRect(n);
        const zp::PointL p = c->GetHandlePoint(1);
        c->HitTestRect({p.x, p.y, p.x + 1, p.y + 1});
        c->HitTestRect({100, 100, 101, 101});
        c->Draw(nullptr, nullptr, false, false);
        c->FreeCache();
    }
    std::vector<uint8_t> saved;
    layer.Save(saved);
    zp::FrameTrack& track = zp::FrameTrack::instance();
    track.prepareRecords(16);
    layer.BuildSchedule(track, true);
    track.resetRecords();
}

} // namespace

// The font configuration library keeps what it looks up for the whole process; so does the
// application, which is never destroyed here.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// Fonts and text need a Qt GUI application: an offscreen one.
extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Only the program name: the fuzzer's own options are not Qt's to read.
    static int argc = 1;
    static char* args[] = {(*argv)[0], nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, args);
    (void)app;
    zp::installFontSubstitutions();
    // Font look-ups allocate once for the process: done here, before inputs are watched for leaks.
    QFont probe(QString::fromUtf8("굴림"));
    probe.setPixelSize(12);
    (void)QFontMetrics(probe).horizontalAdvance(QString::fromUtf8("가a"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QString path = [] {
        // The loaders clean up the temporary folder: give them one of their own.
        char folder[] = "/tmp/fuzz-captions-XXXXXX";
        if (mkdtemp(folder)) setenv("TMPDIR", folder, 1);
        return QString::fromLocal8Bit(folder) + "/section.bin";
    }();
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    zp::MovieFile file;
    if (!file.open(path)) return 0;
    for (int layout = 0; layout < 5; ++layout) {
        file.seek(0);
        zp::CaptionLayer layer;
        switch (layout) {
        case 0:
            layer.Load(file, nullptr);
            break;
        case 1:
            layer.LoadFromLinkFlag(file, nullptr);
            break;
        case 2:
            layer.LoadFromImageFlag(file, nullptr);
            break;
        case 3:
            layer.LoadFromCount(file, nullptr);
            break;
        default:
            layer.LoadOldest(file, nullptr);
            break;
        }
        if (file.pos() > file.end()) std::abort(); // the section never leaves the file behind its end
        exercise(layer);
    }
    return 0;
}
