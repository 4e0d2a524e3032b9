#include "playback/pass_state.h"

namespace zp {

bool PassState::prepareCanvases(const FrameTrack& track) {
    if (!track.canvasFits()) return false;
    const FrameTrackHeader& h = track.header();
    QSize size(int(h.recordedRect.width()), h.canvasHeight);
    if (composite.size() != size) {
        composite = QImage(size, QImage::Format_RGB32);
        composite.fill(Qt::black);
        captionExtents.clear();
    }
    if (clean.size() != size) {
        clean = makeCleanCanvas(size.width(), size.height());
        clean.fill(Qt::black);
    }
    return true;
}

void PassState::clear() {
    composite = QImage();
    clean = QImage();
    imageBuffer.clear();
    cursorPatch = CursorPatch{};
    captionExtents.clear();
    currentFrame.store(0);
    interactive.store(false);
    startTime = endTime = 0;
    viewRect = RectL{};
}

} // namespace zp
