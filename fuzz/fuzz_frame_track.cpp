// Reads arbitrary bytes as a frame-track section of any layout (chosen by the first byte), in the
// synchronous and the background mode, and decodes every band of every frame onto the canvases.
#include "fuzz/fuzz_support.h"
#include "movie/frame_band.h"
#include "movie/frame_loader.h"
#include "movie/frame_track.h"
#include "movie/movie_file.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int layout = size ? data[0] % 13 : 12; // FrameLayout::None .. V30
    if (size) ++data, --size;
    const QString path = zp::fuzz::inputFile(data, size);
    if (path.isEmpty()) return 0;
    for (bool background : {false, true}) {
        zp::FrameTrack track;
        zp::FrameImageBuffer scratch;
        auto file = std::make_shared<zp::MovieFile>();
        if (!file->open(path)) return 0;
        zp::loadFrameTrackFor(track, zp::FrameLayout(layout), file, background);
        track.joinLoader();
        if (!track.canvasFits() || background) continue;
        const zp::FrameTrackHeader& h = track.header();
        QImage composite(int(h.recordedRect.width()), h.canvasHeight, QImage::Format_RGB32);
        QImage clean = zp::makeCleanCanvas(composite.width(), composite.height());
        for (int i = 0; i < track.frameCount(); ++i)
            for (const zp::FrameBand& b : track.frame(i).bands)
                zp::applyBand(track, scratch, b, &composite, &clean);
        track.timeBeforeFrame(track.frameCount());
        track.frameAtTime(1000);
        track.logoRect();
    }
    return 0;
}
