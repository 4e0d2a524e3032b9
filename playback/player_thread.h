#pragma once
// One pass of playback on its own thread: frames are rebuilt on the canvases, overlaid with the
// cursor, the captions and the logo, and presented at their due times on the pass's clock.
#include "movie/frame_track.h"
#include "playback/clock.h"
#include "playback/presenter.h"
#include "playback/speed.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace zp {

class CaptionLayer;
class SoundTrackSet;
struct PassState;

struct PlaybackRequest {
    // The track played and the pass state the frames are composed in; both outlive the pass.
    const FrameTrack* track = nullptr;
    PassState* pass = nullptr;
    FramePresenter* view = nullptr;
    int startFrame = 0;
    CaptionLayer* captions = nullptr;
    SoundTrackSet* sound = nullptr;
    bool drawCursor = true;
    // The rate the pass plays at, when the viewer may change it: the clock then runs scaled.
    std::shared_ptr<const PlaybackRate> rate;
    QPointer<QObject> progressWindow;
    int endFrame = 0; // 0 or less: the number of frame records
    // Receives WM_PLAYBACK_DONE and WM_PLAYBACK_MILESTONE.
    QPointer<QObject> documentWindow;
    // The clock of the pass; when none is given, the narration's (with the tick count standing in
    // while it stands still) when the sound set has narration, else the tick count.
    std::shared_ptr<PlaybackClock> clock;
    // Inflate the bands of the next frames on other cores from the first frame on (otherwise only
    // once a frame is late, to catch up).
    bool decodeAhead = false;
};

// The player thread of one document: at most one pass runs at a time. The thread never waits for
// the window thread (its messages are posted), so joining it never blocks on a message.
class PlayerThread {
public:
    PlayerThread() = default;
    // Stops and joins a running pass.
    ~PlayerThread();
    PlayerThread(const PlayerThread&) = delete;
    PlayerThread& operator=(const PlayerThread&) = delete;

    // Starts a pass unless one runs; false when one does. The stop request is cleared here rather
    // than by the thread: a pause or stop asked for as soon as the pass starts is kept.
    bool start(std::unique_ptr<PlaybackRequest> request);
    // Asks the pass to end at its next check, and wakes it where it waits (for a record of the
    // loader, or in the hold of a frame on its clock).
    void requestStop();
    // Waits until the thread has ended.
    void join();
    bool running() const { return m_running.load(); }
    bool inFrameLoop() const { return m_inFrameLoop.load(); }
    bool stopRequested() const { return m_stop.load(); }

    // The pass's body, run on the thread. Its outcome is WM_PLAYBACK_DONE (reachedEnd, frame)
    // posted to the request's document window.
    void run(std::unique_ptr<PlaybackRequest> request);

private:
    std::mutex m_lock; // start and join
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_inFrameLoop{false};
    std::atomic<const FrameTrack*> m_track{nullptr};
    // The clock the running pass holds on, for requestStop to wake.
    std::mutex m_clockLock;
    std::shared_ptr<PlaybackClock> m_clock;
};

// The per-frame events that play an input sound: the effect number, or -1.
struct InputSoundState {
    bool clickHeard = false;
    // The effect to play for the event; updates the click-heard flag.
    int effectFor(int32_t event);
};

} // namespace zp
