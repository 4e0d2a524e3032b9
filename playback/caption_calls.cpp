#include "playback/caption_calls.h"

#include "captions/caption_layer.h"
#include "movie/frame_band.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/write_bounds.h"
#include "playback/movie_document.h"

#include <algorithm>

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
bool haltsHere(const Caption& c, int frame, bool interactive) {
    return interactive && c.m_type == kInteractiveType && c.m_startFrame == frame;
}

// Drawing an interactive caption in interactive mode arms it, which halts the movie: only where
// the pass halts.
bool armsElsewhere(const Caption& c, int frame, bool interactive) {
    return interactive && c.m_type == kInteractiveType && c.m_startFrame != frame;
}

// The modifier keys of a mouse message as the interactive captions count them.
constexpr unsigned kMkShift = 0x4, kMkControl = 0x8, kMkAlt = 0x20;
uint32_t areaModifiers(unsigned mk) {
    uint32_t keys = 0;
    if (mk & kMkAlt) keys |= kModifierAlt;
    if (mk & kMkControl) keys |= kModifierCtrl;
    if (mk & kMkShift) keys |= kModifierShift;
    return keys;
}

class DocumentHost : public CaptionHost {
public:
    explicit DocumentHost(MovieDocument* document) : m_document(document) {}
    void haltForInteraction() override { m_document->haltForInteraction(); }
    void jumpAndPlay(int32_t frame) override { m_document->jumpAndPlay(frame); }
    bool playCaptionSound(const QString& path, int32_t volume) override {
        return m_document->soundTracks.playCaptionSound(path, volume);
    }
    void stopEffects() override { m_document->soundTracks.stopEffects(); }
    QString moviePath() const override { return m_document->path; }

private:
    MovieDocument* m_document;
};

// Adds what a caption drew while it lives to the extents (when there are any).
class ExtentOf {
public:
    ExtentOf(CaptionExtents* extents, const QImage& composite, int32_t id)
        : m_extents(extents), m_bounds(&composite), m_id(id) {}
    ~ExtentOf() {
        if (m_extents && !m_bounds.rect().isEmpty()) {
            QRect& r = (*m_extents)[m_id];
            r = r.united(m_bounds.rect());
        }
    }

private:
    CaptionExtents* m_extents;
    gdi::WriteBounds m_bounds;
    int32_t m_id;
};

} // namespace

void triggerCaption(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h, int32_t id,
                    CaptionExtents* extents) {
    CaptionCanvas canvas(composite, h);
    ExtentOf extent(extents, composite, id);
    layer.drawById(&canvas.dc, id, nullptr, false, true);
}

bool drawFrameCaptions(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h,
                       const FrameSchedule& due, int frame, const RectL* dest, bool interactive,
                       CaptionExtents* extents) {
    CaptionCanvas canvas(composite, h);
    for (uint32_t id : due.captionIds) {
        Caption* c = layer.findById(int32_t(id));
        if (!c || armsElsewhere(*c, frame, interactive)) continue;
        {
            ExtentOf extent(extents, composite, c->m_id);
            c->draw(&canvas.dc, dest, interactive, false);
        }
        // The interactive caption is drawn; the ids after it are not, and the pass halts.
        if (haltsHere(*c, frame, interactive)) return true;
    }
    return false;
}

bool haltAtInteractive(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h,
                       const FrameSchedule& due, int frame, bool interactive, CaptionExtents* extents) {
    if (!interactive) return false;
    for (uint32_t id : due.captionIds) {
        Caption* c = layer.findById(int32_t(id));
        if (!c || !haltsHere(*c, frame, interactive)) continue;
        CaptionCanvas canvas(composite, h);
        ExtentOf extent(extents, composite, c->m_id);
        c->draw(&canvas.dc, nullptr, interactive, true);
        return true;
    }
    return false;
}

void drawRepaintCaptions(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h, int frame,
                         bool interactive, CaptionExtents* extents) {
    CaptionCanvas canvas(composite, h);
    for (Caption* c : layer.repaintCaptions(frame, interactive)) {
        ExtentOf extent(extents, composite, c->m_id);
        c->draw(&canvas.dc, nullptr, interactive, false);
    }
}

void refreshEndedCaptions(CaptionExtents& extents, const FrameSchedule& due, const QImage& clean,
                          QImage& composite, QRegion* refreshed) {
    for (auto it = extents.begin(); it != extents.end();) {
        const uint32_t id = uint32_t(it->first);
        if (std::find(due.captionIds.begin(), due.captionIds.end(), id) != due.captionIds.end()) {
            ++it;
            continue;
        }
        copyCleanToComposite(clean, composite, it->second);
        if (refreshed) *refreshed += it->second;
        it = extents.erase(it);
    }
}

void releaseCaptionCaches(CaptionLayer& layer, int frame) {
    layer.freeFinishedCaptions(frame);
}

void connectCaptionLayer(CaptionLayer& layer, MovieDocument* document) {
    layer.setHost(document ? std::make_unique<DocumentHost>(document) : nullptr);
}

void routeMouse(CaptionLayer& layer, MouseRoute kind, int x, int y, unsigned modifiers) {
    const PointL p{x, y};
    const uint32_t keys = areaModifiers(modifiers);
    switch (kind) {
    case MouseRoute::Move: layer.routeMouseMove(p, keys); break;
    case MouseRoute::LButtonDown: layer.routeLButtonDown(p, keys); break;
    case MouseRoute::LButtonUp: layer.routeLButtonUp(p, keys); break;
    case MouseRoute::LButtonDblClk: layer.routeLButtonDblClk(p, keys); break;
    case MouseRoute::RButtonDown: layer.routeRButtonDown(p, keys); break;
    case MouseRoute::RButtonUp: layer.routeRButtonUp(p, keys); break;
    }
}

// The Alt key on its own is not routed: it begins a combination (on the window system the movies
// were made on it arrives as a system key, which the movie window never routed). Keys pressed with
// Alt are routed like every other key.
void routeKeyDown(CaptionLayer& layer, int virtualKey, unsigned modifiers) {
    constexpr int kVkMenu = 0x12;
    if (virtualKey == kVkMenu) return;
    layer.routeKeyDown(uint32_t(virtualKey), areaModifiers(modifiers));
}

int routedCursorCode(const CaptionLayer& layer) {
    return layer.m_interactiveActive ? layer.m_cursorCode : 0;
}

void prepareInteractive(CaptionLayer& layer, int) {
    layer.prepareInteractive();
}

} // namespace zp
