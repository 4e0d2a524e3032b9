#include "playback/player_thread.h"

#include "captions/caption_layer.h"
#include "movie/decode_ahead.h"
#include "movie/frame_band.h"
#include "movie/row_index.h"
#include "platform/gdi/write_bounds.h"
#include "platform/messages.h"
#include "platform/ticks.h"
#include "playback/caption_calls.h"
#include "playback/overlay.h"
#include "playback/pass_state.h"
#include "sound/sound_track_set.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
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

const FrameSchedule kNoCaptions;

void noteOwner(std::vector<RowOwner>& owners, const FrameBand& band, int frame, size_t index) {
    const int rows = int(owners.size());
    const int top = std::clamp(int(band.top), 0, rows),
              bottom = std::clamp(int(band.top) + int(band.height), top, rows);
    std::fill(owners.begin() + top, owners.begin() + bottom, RowOwner{frame, uint32_t(index)});
}

// Puts back the clean canvas's rows that a band wrote before its stream failed: each row as the
// band of this pass that last drew it drew it, or, where no band of the pass drew, as the
// composite holds it. Only bands inflated straight into the canvas get here: 32-bit rows of the
// canvas's own length, bottom-up.
void restoreRows(const FrameTrack& track, PassState& pass, const std::vector<RowOwner>& owners,
                 const FrameBand& failed) {
    QImage& clean = pass.clean;
    const int rows = std::min(int(owners.size()), pass.composite.height());
    const int top = std::clamp(int(failed.top), 0, rows);
    const int bottom = std::clamp(int(failed.top) + int(failed.height), top, rows);
    const size_t bytes = size_t(std::min(clean.bytesPerLine(), pass.composite.bytesPerLine()));
    for (int y = top; y < bottom;) {
        const RowOwner o = owners[size_t(y)];
        int end = y + 1;
        while (end < bottom && owners[size_t(end)] == o)
            ++end;
        const FrameBand* owner = o.frame >= 0 ? &track.frame(o.frame).bands[o.band] : nullptr;
        const uint8_t* pixels = nullptr;
        if (owner && decodeBand(track, pass.imageBuffer, *owner, &pixels)) {
            const size_t rowBytes = size_t(clean.bytesPerLine());
            for (int row = y; row < end; ++row)
                std::memcpy(cleanRow(clean, row),
                            pixels + rowBytes * size_t(int(owner->top) + int(owner->height) - 1 - row),
                            bytes);
        } else {
            for (int row = y; row < end; ++row)
                std::memcpy(cleanRow(clean, row), pass.composite.constScanLine(row), bytes);
        }
        y = end;
    }
}

uint32_t magnitude(int32_t v) {
    return v < 0 ? 0u - uint32_t(v) : uint32_t(v);
}

} // namespace

void PlayerThread::run(std::unique_ptr<PlaybackRequest> req) {
    const FrameTrack& track = *req->track;
    PassState& pass = *req->pass;
    const FrameTrackHeader& h = track.header();
    const CaptionSchedule* schedule = req->captions ? &req->captions->schedule() : nullptr;

    // Preparation. Frames are released from sleeps: on a busy machine the thread should run as
    // soon as it wakes.
    requestPromptWakeups();
    m_inFrameLoop.store(false);
    int canvasW = int(h.recordedRect.width());
    bool canvasOk = pass.prepareCanvases(track);
    QImage& composite = pass.composite;
    QImage& clean = pass.clean;
    // The band of this pass that last drew each canvas row: what a band that fails halfway after
    // inflating straight into the clean canvas puts back.
    std::vector<RowOwner> owners(canvasOk ? size_t(std::max(clean.height(), 0)) : 0);
    // A still frame may have left its cursor on the composite, with the patch under it: the first
    // frame erases it as it erases the cursor of the frame before.
    CursorPatch& patch = pass.cursorPatch;
    if (!canvasOk) patch = CursorPatch{};
    bool interactive = pass.interactive.load();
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
    // At the rate the viewer chose, the pass runs on its clock scaled.
    if (req->rate) {
        clock = std::make_shared<ScaledClock>(std::move(clock), req->rate);
        clockStart = clock->now();
    }
    {
        std::lock_guard g(m_clockLock);
        m_clock = clock;
    }
    uint32_t durationSum = 0, pauseSum = 0;
    int lastPercent = -1;
    InputSoundState input;
    bool reachedEnd = false;
    int i = 0;
    bool narration = req->sound && req->sound->hasNarration;
    RectL captionRect = scaledCaptionRect(h);
    const RectL* captionDest = h.scaleCursor ? &captionRect : nullptr;
    QRect presented(0, h.recordedRect.top, canvasW, int(h.recordedRect.height()));
    QSize viewSize(int(pass.viewRect.width()), int(pass.viewRect.height()));
    std::unique_ptr<DecodeAhead> ahead;
    auto startDecodeAhead = [&] {
        if (!ahead && canvasOk)
            ahead = std::make_unique<DecodeAhead>(
                track, int(std::clamp(std::thread::hardware_concurrency(), 2u, 4u)) - 1);
    };
    if (req->decodeAhead) startDecodeAhead();
    // The bands go onto the clean canvas only; what the overlays draw on the composite is brought
    // up to date there first, and the presenter reads the rest of the picture from the clean canvas
    // (or the pass brings the whole composite up to date for a presenter that copies all of it).
    const QSize canvasSize = composite.size();
    auto catchUp = [&pass](const QRect& block) { pass.catchUpRows(block.top(), block.bottom()); };
    const bool presentsChanges = req->view && req->view->presentsChanges();
    QRegion changed; // canvas coordinates, since the frame presented last
    bool changedWhole = true;

    if (!canvasOk || req->startFrame >= end) {
        i = pass.currentFrame.load();
    } else if ((i = pass.currentFrame.load()) >= end) {
        reachedEnd = true;
    } else {
        for (;;) {
            m_inFrameLoop.store(true);
            // Record i may still be loading: wait for it unless it will never come.
            if (i < 0 || !track.loadState().waitForRecord(size_t(i), m_stop)) break;
            const FrameRecord& r = track.frame(i);
            if (req->progressWindow) {
                int percent = int(int64_t(i) * 100 / end);
                if (percent != lastPercent) {
                    postMessage(req->progressWindow, WM_PLAYER_PROGRESS, percent, i);
                    lastPercent = percent;
                }
            }
            if (m_stop.load() || r.endMark) break;
            if (patch.valid()) {
                changed += cursorBlock(patch.position, canvasSize);
                eraseCursor(patch, composite, clean);
            }
            bool left = false;
            for (size_t b = 0; b < r.bands.size(); ++b) {
                if (m_stop.load() || r.endMark) {
                    left = true;
                    break;
                }
                // A band that does not decode draws nothing (one that failed halfway has its rows
                // put back); the rows a band drew are behind on the composite until an overlay or
                // the presenter reads them.
                const FrameBand& band = r.bands[b];
                if (!band.hasData()) continue;
                bool touched = false;
                const bool drawn = ahead
                                       ? ahead->applyBand(i, b, pass.imageBuffer, nullptr, &clean)
                                       : applyBand(track, pass.imageBuffer, band, nullptr, &clean, &touched);
                if (drawn) {
                    noteOwner(owners, band, i, b);
                    pass.markRowsBehind(band.top, band.height);
                    changed +=
                        QRect(0, band.top, canvasSize.width(), band.height).intersected(composite.rect());
                } else if (touched) {
                    restoreRows(track, pass, owners, band);
                }
            }
            if (left) break;
            const FrameSchedule& due = schedule ? schedule->at(i) : kNoCaptions;
            if (i >= req->startFrame) {
                // Every overlay drawn below draws on rows brought up to date first.
                gdi::WriteBounds overlays(&composite, catchUp);
                if (narration && r.pause <= 0) req->sound->start(false, true);
                if (req->captions) {
                    if (req->sound && due.triggerId >= 0)
                        triggerCaption(*req->captions, composite, h, due.triggerId, &pass.captionExtents);
                    if (!due.endingIds.empty())
                        refreshEndedCaptions(pass.captionExtents, due, clean, composite, &changed);
                }
                if (req->drawCursor) {
                    QPoint at = cursorPosition(h, r.cursor);
                    saveCursor(patch, clean, at);
                    // Standard cursors are painted, not drawn through the blits: their block is
                    // brought up to date here.
                    const QRect block = cursorBlock(at, canvasSize);
                    if (!block.isEmpty()) {
                        pass.catchUpRows(block.top(), block.bottom());
                        changed += block;
                    }
                    drawCursor(track, composite, r.cursor);
                }
                if (req->sound) {
                    int effect = input.effectFor(r.event);
                    if (effect >= 0) req->sound->playEffect(effect);
                }
                if (i > 0 && i % 100 == 0) postMessage(req->documentWindow, WM_PLAYBACK_MILESTONE, 0, i);
                pauseSum += magnitude(r.pause);
                durationSum += uint32_t(r.duration);
                uint32_t dueTime = durationSum + pauseSum;
                if (clock->now() - clockStart < dueTime) {
                    if (req->captions && drawFrameCaptions(*req->captions, composite, h, due, i, captionDest,
                                                           interactive, &pass.captionExtents))
                        break; // an interactive caption starts here: the pass halts, the frame unshown
                    drawLogo(track, composite);
                    changed += logoBlock(track, canvasSize);
                    for (const auto& [id, extent] : pass.captionExtents)
                        changed += extent;
                    if (presentsChanges) {
                        FrameChange change;
                        change.pass = &pass;
                        change.source = presented;
                        change.viewSize = viewSize;
                        change.frame = i;
                        change.clockMs = clock->now() - clockStart;
                        change.changed = changed;
                        change.whole = changedWhole;
                        req->view->presentChange(change);
                    } else if (req->view) {
                        pass.catchUpAll();
                        req->view->present(composite, presented, viewSize, i, clock->now() - clockStart);
                    }
                    changed = QRegion();
                    changedWhole = false;
                } else {
                    // A late frame: the next ones catch up with their bands inflated ahead.
                    startDecodeAhead();
                    if (req->captions && haltAtInteractive(*req->captions, composite, h, due, i, interactive,
                                                           &pass.captionExtents))
                        break;
                }
                if (narration && r.pause > 0) req->sound->stop(false, true, false);
                if (!clock->holdUntil(clockStart, dueTime, m_stop)) break;
            }
            ++i;
            if (i >= end) {
                reachedEnd = true;
                break;
            }
        }
    }

    // End of the pass.
    m_inFrameLoop.store(false);
    if (canvasOk) eraseCursor(patch, composite, clean);
    patch = CursorPatch{};
    // Between passes the composite is the whole picture again.
    if (canvasOk) pass.catchUpAll();
    if (req->sound) req->sound->stop(!interactive, true, true);
    QPointer<QObject> document = req->documentWindow;
    {
        std::lock_guard g(m_clockLock);
        m_clock.reset();
    }
    req.reset();
    m_running.store(false);
    postMessage(document, WM_PLAYBACK_DONE, reachedEnd ? 1 : 0, i);
}

PlayerThread::~PlayerThread() {
    requestStop();
    join();
}

bool PlayerThread::start(std::unique_ptr<PlaybackRequest> request) {
    std::lock_guard g(m_lock);
    if (m_running.load()) return false;
    if (m_thread.joinable()) m_thread.join();
    m_stop.store(false);
    m_track.store(request->track);
    m_running.store(true);
    m_thread = std::thread([this, r = std::move(request)]() mutable { run(std::move(r)); });
    return true;
}

void PlayerThread::requestStop() {
    m_stop.store(true);
    if (const FrameTrack* track = m_track.load()) track->loadState().wakeWaiters();
    std::lock_guard g(m_clockLock);
    if (m_clock) m_clock->wake();
}

void PlayerThread::join() {
    std::lock_guard g(m_lock);
    if (m_thread.joinable()) m_thread.join();
}

} // namespace zp
