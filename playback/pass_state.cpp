/*
 * Lets bands go to the clean canvas alone and copies their rows to the composite only when needed.
 * prepareCanvases sizes the row flags, markRowsBehind sets them after a band, and the catch-up
 * calls copy the flagged rows and clear the flags.
 */
#include "playback/pass_state.h"

#include <algorithm>
#include <cstring>

namespace zp {

bool PassState::prepareCanvases(const FrameTrack& track) {
    if (!track.canvasFits()) return false;
    const FrameTrackHeader& h = track.header();
    QSize size(int(h.recordedRect.width()), h.canvasHeight);
    if (composite.size() != size) {
        composite = QImage(size, QImage::Format_RGB32);
        composite.fill(Qt::black);
        // The extents describe drawings on the old composite; the new black one has none.
        captionExtents.clear();
    }
    if (clean.size() != size) {
        clean = makeCleanCanvas(size.width(), size.height());
        clean.fill(Qt::black);
    }
    // Flags still set are dropped without copying their rows, even when the canvases are kept.
    rowsBehind.assign(size_t(size.height()), 0);
    return true;
}

void PassState::markRowsBehind(int top, int height) {
    const int rows = int(rowsBehind.size());
    const int from = std::clamp(top, 0, rows);
    // Summed in 64 bits against overflow. Top -5 and height 20 mark rows 0 to 14.
    const int to = int(std::clamp<int64_t>(int64_t(top) + height, from, rows));
    std::fill(rowsBehind.begin() + from, rowsBehind.begin() + to, uint8_t(1));
}

void PassState::catchUpRows(int top, int bottom) {
    const int rows = std::min({int(rowsBehind.size()), composite.height(), clean.height()});
    top = std::max(top, 0);
    bottom = std::min(bottom, rows - 1);
    const size_t bytes = size_t(std::min(composite.bytesPerLine(), clean.bytesPerLine()));
    for (int y = top; y <= bottom; ++y) {
        // Rows not behind may carry overlays, which a copy would wipe out.
        if (!rowsBehind[size_t(y)]) continue;
        std::memcpy(composite.scanLine(y), cleanRow(clean, y), bytes);
        rowsBehind[size_t(y)] = 0;
    }
}

void PassState::catchUpAll() {
    catchUpRows(0, int(rowsBehind.size()) - 1);
}

const uint8_t* PassState::pictureRow(int y) const {
    if (y >= 0 && size_t(y) < rowsBehind.size() && rowsBehind[size_t(y)]) return cleanRow(clean, y);
    return composite.constScanLine(y);
}

void PassState::clear() {
    composite = QImage();
    clean = QImage();
    rowsBehind.clear();
    imageBuffer.clear();
    cursorPatch = CursorPatch{};
    captionExtents.clear();
    currentFrame.store(0);
    interactive.store(false);
    startTime = endTime = 0;
    viewRect = RectL{};
}

} // namespace zp
