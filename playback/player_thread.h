#pragma once
// One pass of playback on its own thread: frames are rebuilt on the canvases, overlaid with the
// cursor, the captions and the logo, and presented at their due times on the pass's clock.
#include "movie/frame_track.h"
#include "playback/clock.h"
#include "playback/presenter.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace zp {

class CaptionLayer;
class SoundTrackSet;

struct PlaybackRequest {
    FramePresenter* view = nullptr;
    int startFrame = 0;
    CaptionLayer* captions = nullptr;
    SoundTrackSet* sound = nullptr;
    bool drawCursor = true;
    QPointer<QObject> progressWindow;
    int endFrame = 0; // 0 or less: the number of frame records
    // Receives WM_PLAYBACK_DONE and WM_PLAYBACK_MILESTONE.
    QPointer<QObject> documentWindow;
    // The clock of the pass; when none is given, the narration's (with the tick count standing in
    // while it stands still) when the sound set has narration, else the tick count.
    std::shared_ptr<PlaybackClock> clock;
};

// The thread's body. Its outcome is WM_PLAYBACK_DONE (reachedEnd, frame) posted to the document.
void runPlayerThread(std::unique_ptr<PlaybackRequest> request);

// Starts a player thread unless one exists; false when one does.
bool startPlayerThread(std::unique_ptr<PlaybackRequest> request);
// Waits until the player thread has ended (the thread never waits for the caller).
void joinPlayerThread();

// The per-frame events that play an input sound: the effect number, or -1.
struct InputSoundState {
    bool clickHeard = false;
    // The effect to play for the event; updates the click-heard flag.
    int effectFor(int32_t event);
};

} // namespace zp
