#include "playback/caption_calls.h"

#include "captions/caption_layer.h"
#include "platform/gdi/dc.h"

namespace zp {

namespace {

constexpr int32_t kInteractiveType = 12;

// The composite canvas as captions draw on it: rows are screen rows, so the origin moves down by
// the recorded area's top and captions draw in movie coordinates.
struct CaptionCanvas {
    gdi::DeviceContext dc;
    CaptionCanvas(QImage& composite, const FrameTrackHeader& h) : dc(&composite) {
        dc.setViewportOrigin(0, h.recordedRect.top);
    }
};

// An interactive caption that begins on the frame: in an interactive movie the pass halts there.
bool haltsHere(const CCaption& c, int frame, bool interactive) {
    return interactive && c.m_nType == kInteractiveType && c.m_nStartFrame == frame;
}

} // namespace

void triggerCaption(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h, int32_t id) {
    CaptionCanvas canvas(composite, h);
    layer.DrawById(&canvas.dc, id, nullptr, false, true);
}

bool drawFrameCaptions(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h,
                       const FrameRecord& r, int frame, const RectL* dest, bool interactive) {
    CaptionCanvas canvas(composite, h);
    for (uint32_t id : r.m_adwCaptionIds) {
        CCaption* c = layer.FindById(int32_t(id));
        if (!c) continue;
        c->Draw(&canvas.dc, dest, interactive, false);
        // The interactive caption is drawn; the ids after it are not, and the pass halts.
        if (haltsHere(*c, frame, interactive)) return true;
    }
    return false;
}

bool haltAtInteractive(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h,
                       const FrameRecord& r, int frame, bool interactive) {
    if (!interactive) return false;
    for (uint32_t id : r.m_adwCaptionIds) {
        CCaption* c = layer.FindById(int32_t(id));
        if (!c || !haltsHere(*c, frame, interactive)) continue;
        CaptionCanvas canvas(composite, h);
        c->Draw(&canvas.dc, nullptr, interactive, true);
        return true;
    }
    return false;
}

void drawRepaintCaptions(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h, int frame,
                         bool interactive) {
    CaptionCanvas canvas(composite, h);
    for (CCaption* c : layer.RepaintCaptions(frame, interactive))
        c->Draw(&canvas.dc, nullptr, interactive, false);
}

void releaseCaptionCaches(CaptionLayer& layer, int frame) {
    layer.FreeFinishedCaptions(frame);
}

void routeMouse(CaptionLayer&, MouseRoute, int, int, unsigned) {}
void routeKeyDown(CaptionLayer&, int, unsigned) {}
int routedCursorCode(const CaptionLayer&) { return 0; }
void prepareInteractive(CaptionLayer&, int) {}

} // namespace zp
