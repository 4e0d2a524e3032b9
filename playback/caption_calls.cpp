#include "playback/caption_calls.h"

#include "captions/caption_layer.h"

namespace zp {

// Captions are not drawn yet: the caption layer holds no drawable captions.
void triggerCaption(CaptionLayer&, QImage&, const FrameTrackHeader&, int32_t) {}
bool drawFrameCaptions(CaptionLayer&, QImage&, const FrameTrackHeader&, const FrameRecord&, int, const RectL*, bool) {
    return false;
}
bool haltAtInteractive(CaptionLayer&, QImage&, const FrameTrackHeader&, const FrameRecord&, int, bool) { return false; }
void drawRepaintCaptions(CaptionLayer&, QImage&, const FrameTrackHeader&, int, bool) {}
void releaseCaptionCaches(CaptionLayer&, int) {}
void routeMouse(CaptionLayer&, MouseRoute, int, int, unsigned) {}
void routeKeyDown(CaptionLayer&, int, unsigned) {}
int routedCursorCode(const CaptionLayer&) { return 0; }
void prepareInteractive(CaptionLayer&, int) {}

} // namespace zp
