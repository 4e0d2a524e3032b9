// Reads arbitrary bytes as a caption section in each of the five layouts, then runs what the
// engine and the drawing will run on the captions read: text rectangles, geometry, depth regions,
// handles and hit tests, adoption of stored images, saving, and the caption schedule.
#include "captions/arrow_caption.h"
#include "captions/caption_layer.h"
#include "movie/frame_track.h"
#include "movie/movie_file.h"

#include <QByteArray>
#include <QFile>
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

void exercise(zp::CaptionLayer& layer) {
    FixedLines measure;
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
