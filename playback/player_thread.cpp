#include "playback/player_thread.h"

#include "captions/caption_layer.h"
#include "movie/frame_band.h"
#include "platform/messages.h"
#include "platform/ticks.h"
#include "playback/caption_calls.h"
#include "playback/overlay.h"
#include "sound/sound_track_set.h"

#include <QCoreApplication>
#include <cmath>
#include <mutex>
#include <thread>

namespace zp {

int InputSoundState::effectFor(int32_t event) {
    auto down = [&](int effect) {
        clickHeard = true;
        return effect;
    };
    auto up = [&](int effect) {
        int e = clickHeard ? -1 : effect;
        clickHeard = false;
        return e;
    };
    switch (event) {
    case 256: return 6;
    case 513:
    case 161: return down(0);
    case 514:
    case 162: return up(0);
    case 516:
    case 164: return down(2);
    case 517:
    case 165: return up(2);
    case 519:
    case 167: return down(4);
    case 520:
    case 168: return up(4);
    default: return -1;
    }
}

namespace {

int32_t truncScaled(int64_t v, float factor) {
    double r = double(v) * double(factor);
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return int32_t(std::trunc(r));
}

// The destination rectangle of scaled captions.
RectL scaledCaptionRect(const FrameTrackHeader& h) {
    RectL r;
    r.left = h.recordedRect.left;
    r.top = h.recordedRect.top;
    r.right = int32_t(int64_t(r.left) + truncScaled(h.recordedRect.width(), h.scaleX));
    r.bottom = int32_t(int64_t(r.top) + truncScaled(h.recordedRect.height(), h.scaleY));
    return r;
}

uint32_t magnitude(int32_t v) {
    return v < 0 ? 0u - uint32_t(v) : uint32_t(v);
}

// Waits until record i is complete; false when it never will be (the loader ended before it).
bool waitForRecord(FrameTrack& track, int i) {
    while (i >= track.frameCount()) {
        if (!track.loaderThreadExists.load() && i >= track.frameCount()) return false;
        if (track.stopRequest.load()) return false;
        sleepMs(1);
    }
    return true;
}

} // namespace

void runPlayerThread(std::unique_ptr<PlaybackRequest> req) {
    FrameTrack& track = FrameTrack::instance();
    const FrameTrackHeader& h = track.header();

    // Preparation.
    track.inFrameLoop.store(false);
    int canvasW = int(h.recordedRect.width()), canvasH = h.canvasHeight;
    bool canvasOk = track.canvasFits();
    QImage& composite = track.compositeImage();
    QImage& clean = track.cleanImage();
    if (canvasOk && (composite.size() != QSize(canvasW, canvasH))) {
        composite = QImage(canvasW, canvasH, QImage::Format_RGB32);
        composite.fill(Qt::black);
    }
    if (canvasOk && (clean.size() != QSize(canvasW, canvasH))) {
        clean = makeCleanCanvas(canvasW, canvasH);
        clean.fill(Qt::black);
    }
    CursorPatch patch;
    int n = track.recordCount();
    int end = req->endFrame > 0 ? req->endFrame : n;
    if (end > n) end = n;
    if (end < 0) end = 0;

    std::shared_ptr<PlaybackClock> clock = req->clock;
    if (!clock) {
        if (req->sound && req->sound->hasNarration)
            clock = std::make_shared<NarrationClock>(*req->sound);
        else
            clock = std::make_shared<TickClock>();
    }
    uint32_t clockStart = clock->now();
    uint32_t durationSum = 0, pauseSum = 0;
    int lastPercent = -1;
    InputSoundState input;
    bool reachedEnd = false;
    int i = 0;
    bool narration = req->sound && req->sound->hasNarration;
    RectL captionRect = scaledCaptionRect(h);
    const RectL* captionDest = h.scaleCursor ? &captionRect : nullptr;
    QRect presented(0, h.recordedRect.top, canvasW, int(h.recordedRect.height()));
    QSize viewSize(int(h.viewRect.width()), int(h.viewRect.height()));

    if (!canvasOk || req->startFrame >= end) {
        i = track.currentFrame();
    } else if ((i = track.currentFrame()) >= end) {
        reachedEnd = true;
    } else {
        for (;;) {
            track.inFrameLoop.store(true);
            if (!waitForRecord(track, i)) break;
            const FrameRecord& r = track.frame(i);
            if (req->progressWindow) {
                int percent = int(int64_t(i) * 100 / end);
                if (percent != lastPercent) {
                    postMessage(req->progressWindow, WM_PLAYER_PROGRESS, percent, i);
                    lastPercent = percent;
                }
            }
            if (track.stopRequest.load() || r.m_bEndMark) break;
            if (req->drawCursor) eraseCursor(patch, composite, clean);
            bool left = false;
            for (const FrameBand& band : r.m_aBands) {
                if (track.stopRequest.load() || r.m_bEndMark) {
                    left = true;
                    break;
                }
                applyBand(track, band, &composite, &clean);
            }
            if (left) break;
            if (i >= req->startFrame) {
                if (narration && r.m_nPause <= 0) req->sound->Start(false, true);
                if (req->captions) {
                    if (req->sound && r.m_nTriggerId >= 0)
                        triggerCaption(*req->captions, composite, h, r.m_nTriggerId);
                    if (!r.m_adwEndingIds.empty()) copyCleanToComposite(clean, composite, composite.rect());
                }
                if (req->drawCursor) {
                    QPoint at = cursorPosition(h, r.m_cursor);
                    saveCursor(patch, clean, at);
                    drawCursor(track, composite, r.m_cursor);
                }
                if (req->sound) {
                    int effect = input.effectFor(r.m_nEvent);
                    if (effect >= 0) req->sound->PlayEffect(effect);
                }
                if (i > 0 && i % 100 == 0) postMessage(req->documentWindow, WM_PLAYBACK_MILESTONE, 0, i);
                pauseSum += magnitude(r.m_nPause);
                durationSum += uint32_t(r.m_nDuration);
                uint32_t due = durationSum + pauseSum;
                if (clock->now() - clockStart < due) {
                    if (req->captions && drawFrameCaptions(*req->captions, composite, h, r, i, captionDest,
                                                           track.interactive()))
                        break; // an interactive caption starts here: the pass halts, the frame unshown
                    drawLogo(track, composite);
                    if (req->view)
                        req->view->present(composite, presented, viewSize, i, clock->now() - clockStart);
                } else if (req->captions &&
                           haltAtInteractive(*req->captions, composite, h, r, i, track.interactive())) {
                    break;
                }
                if (narration && r.m_nPause > 0) req->sound->Stop(false, true, false);
                if (!clock->holdUntil(clockStart, due, track.stopRequest)) break;
            }
            ++i;
            if (i >= end) {
                reachedEnd = true;
                break;
            }
        }
    }

    // End of the pass.
    track.inFrameLoop.store(false);
    if (req->drawCursor && canvasOk) eraseCursor(patch, composite, clean);
    if (req->sound) req->sound->Stop(!track.interactive(), true, true);
    QPointer<QObject> document = req->documentWindow;
    req.reset();
    track.playerThreadExists.store(false);
    postMessage(document, WM_PLAYBACK_DONE, reachedEnd ? 1 : 0, i);
}

namespace {
std::mutex g_threadLock;
std::thread g_thread;
} // namespace

bool startPlayerThread(std::unique_ptr<PlaybackRequest> request) {
    FrameTrack& track = FrameTrack::instance();
    std::lock_guard g(g_threadLock);
    if (track.playerThreadExists.load()) return false;
    if (g_thread.joinable()) g_thread.join();
    // Cleared here rather than by the thread: a pause or stop asked for as soon as the pass starts
    // would otherwise be lost.
    track.stopRequest.store(false);
    track.playerThreadExists.store(true);
    g_thread = std::thread([r = std::move(request)]() mutable { runPlayerThread(std::move(r)); });
    return true;
}

void joinPlayerThread() {
    std::lock_guard g(g_threadLock);
    if (g_thread.joinable()) g_thread.join();
}

} // namespace zp
