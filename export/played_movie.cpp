#include "export/played_movie.h"

#include "captions/caption_layer.h"
#include "captions/caption_sounds.h"
#include "captions/caption_texts.h"
#include "captions/interactive_caption.h"
#include "captions/sound_caption.h"
#include "platform/messages.h"
#include "playback/caption_calls.h"
#include "playback/clock.h"
#include "playback/movie_document.h"
#include "playback/player_thread.h"
#include "playback/presenter.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

namespace zp::exporter {

namespace {

constexpr int32_t kInteractiveType = 12;

uint32_t magnitude(int32_t v) {
    return v < 0 ? 0u - uint32_t(v) : uint32_t(v);
}

// The movie's timeline: it moves only when a pass holds a frame, to the frame's due time, or when
// the export holds a waiting picture. A pass therefore never finds a frame late unless the frame
// takes no time, and its frames appear exactly at their due times.
class TimelineClock : public PlaybackClock {
public:
    uint32_t now() override { return m_now.load(); }
    bool holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) override {
        if (stop.load()) return false;
        uint32_t target = start + due;
        if (int32_t(target - m_now.load()) > 0) m_now.store(target);
        return !stop.load();
    }
    void advance(uint32_t ms) { m_now.fetch_add(ms); }

private:
    std::atomic<uint32_t> m_now{0};
};

// What the interactive captions ask of the playback side, recorded with the time they ask it.
struct HostEvent {
    enum Kind { Halt, Jump, Sound, StopEffects };
    HostEvent(Kind k, uint32_t at) : kind(k), t(at) {}
    Kind kind;
    uint32_t t = 0;
    int32_t frame = 0;
    QString path;
    int32_t volume = 0;
};

class ExportHost : public CaptionHost {
public:
    ExportHost(MovieDocument& doc, TimelineClock& clock) : m_doc(doc), m_clock(clock) {}
    void haltForInteraction() override {
        m_doc.paused = true; // the pass keeps its frame as the resume position
        m_doc.interactionMarker = true;
        record({HostEvent::Halt, m_clock.now()});
    }
    void jumpAndPlay(int32_t frame) override {
        HostEvent e{HostEvent::Jump, m_clock.now()};
        e.frame = frame;
        record(e);
    }
    bool playCaptionSound(const QString& path, int32_t volume) override {
        HostEvent e{HostEvent::Sound, m_clock.now()};
        e.path = path;
        e.volume = volume;
        record(e);
        return true;
    }
    void stopEffects() override { record({HostEvent::StopEffects, m_clock.now()}); }
    QString moviePath() const override { return m_doc.path; }

    std::vector<HostEvent> take() {
        std::lock_guard g(m_lock);
        return std::exchange(m_events, {});
    }

private:
    void record(HostEvent e) {
        std::lock_guard g(m_lock);
        m_events.push_back(std::move(e));
    }
    MovieDocument& m_doc;
    TimelineClock& m_clock;
    std::mutex m_lock;
    std::vector<HostEvent> m_events;
};

struct Presented {
    int frame = 0;
    uint32_t t = 0;
    QImage picture;
};

// Pictures from the player thread to the exporting thread. A few are kept at most, so that the
// pass composes the next frames while the last ones are encoded, without holding many.
class PictureQueue {
public:
    static constexpr size_t kDepth = 3;
    void push(Presented p) {
        std::unique_lock g(m_lock);
        m_space.wait(g, [&] { return m_items.size() < kDepth || m_dropping; });
        if (m_dropping) return;
        m_items.push_back(std::move(p));
        m_ready.notify_all();
    }
    // Waits up to the time for a picture.
    bool pop(Presented& out, std::chrono::milliseconds wait) {
        std::unique_lock g(m_lock);
        if (!m_ready.wait_for(g, wait, [&] { return !m_items.empty(); })) return false;
        out = std::move(m_items.front());
        m_items.pop_front();
        m_space.notify_all();
        return true;
    }
    bool empty() {
        std::lock_guard g(m_lock);
        return m_items.empty();
    }
    // From now on pictures are thrown away (the export stops).
    void drop() {
        std::lock_guard g(m_lock);
        m_dropping = true;
        m_items.clear();
        m_space.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready, m_space;
    std::deque<Presented> m_items;
    bool m_dropping = false;
};

class QueuePresenter : public FramePresenter {
public:
    QueuePresenter(PictureQueue& queue, QSize size, TimelineClock& clock)
        : m_queue(queue), m_size(size), m_clock(clock) {}
    void present(const QImage& composite, const QRect& source, const QSize& viewSize, int frame,
                 uint32_t) override {
        Presented p;
        p.frame = frame;
        p.t = m_clock.now();
        p.picture = spare();
        copyPresentedBlock(composite, source, viewSize, p.picture);
        m_queue.push(std::move(p));
    }
    QSize clientSize() const override { return m_size; }

private:
    // A picture of the pool that nobody holds any more (its pixels are written over), or a new
    // one: pictures of a large movie are not allocated and cleared for every frame.
    QImage spare() {
        for (QImage& img : m_pool)
            if (img.isDetached()) return img;
        QImage img(m_size, QImage::Format_RGB32);
        if (m_pool.size() < kPoolSize) m_pool.push_back(img);
        return img;
    }
    static constexpr size_t kPoolSize = 8;
    std::vector<QImage> m_pool;
    PictureQueue& m_queue;
    QSize m_size;
    TimelineClock& m_clock;
};

// Sees the end of each pass as the document does.
class PassEndSpy : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Type(WM_PLAYBACK_DONE)) {
            auto* m = static_cast<MessageEvent*>(e);
            done = true;
            reachedEnd = m->wParam != 0;
            frame = int(m->lParam);
        }
        return false;
    }
    bool done = false;
    bool reachedEnd = false;
    int frame = 0;
};

// The caption texts on screen, as cues that change when the texts shown change.
class CueTracker {
public:
    void show(uint32_t t, const QString& text) {
        if (text == m_text) return;
        close(t);
        m_text = text;
        m_start = t;
    }
    void close(uint32_t t) {
        if (!m_text.isEmpty() && t > m_start) cues.push_back({m_start, t, m_text});
        m_text.clear();
        m_start = t;
    }
    std::vector<Cue> cues;

private:
    QString m_text;
    uint32_t m_start = 0;
};

// The interactive caption at which a pass halts on the frame, as the engine finds it.
InteractiveCaption* haltingCaption(const CaptionLayer& layer, int frame) {
    for (uint32_t id : layer.schedule().at(frame).captionIds) {
        Caption* c = layer.findById(int32_t(id));
        if (c && c->m_type == kInteractiveType && c->m_startFrame == frame)
            return dynamic_cast<InteractiveCaption*>(c);
    }
    return nullptr;
}

class Player {
public:
    Player(MovieDocument& doc, const PlayOptions& options, const PictureSink& pictures, const MixSink& sound,
           const std::atomic<bool>& cancel, std::atomic<uint64_t>* progress)
        : m_doc(doc), m_options(options), m_pictures(pictures), m_cancel(cancel), m_progress(progress),
          m_sound(doc.soundTracks, sound) {}

    PlayResult run();

private:
    bool playPass(bool& halted, int& stopFrame, bool& reachedEnd);
    // The events of a frame the pass went through, at the time the pass was at it: the narration
    // (re)started, the sound caption and the input sound, the texts shown; with `whole`, also what
    // follows the frame's presentation (a positive pause stops the narration).
    void frameEvents(int i, bool whole);
    void applyHost(const std::vector<HostEvent>& events);
    bool handOn(uint32_t t, const QImage& picture);
    void chapter(uint32_t t, const QString& title);
    bool beyondLimit() const { return m_options.maxDurationMs && m_clock->now() > m_options.maxDurationMs; }

    MovieDocument& m_doc;
    const PlayOptions& m_options;
    const PictureSink& m_pictures;
    const std::atomic<bool>& m_cancel;
    std::atomic<uint64_t>* m_progress;
    OfflineSoundSet m_sound;
    std::shared_ptr<TimelineClock> m_clock = std::make_shared<TimelineClock>();
    ExportHost* m_host = nullptr;
    PictureQueue m_queue;
    CueTracker m_cues;
    std::set<int32_t> m_chaptered; // captions that gave their chapter
    PlayResult m_result;
    bool m_failed = false;

    // The pass being followed: its first frame, the next frame whose events are due, and the
    // pass's clock as it stands at that frame.
    int m_startFrame = 0;
    int m_nextFrame = 0;
    uint32_t m_passStart = 0;
    uint32_t m_elapsed = 0, m_due = 0;
    bool m_pendingStop = false; // the presented frame's narration stop, not yet applied
    uint32_t m_pendingStopAt = 0;
    InputSoundState m_input;
    uint32_t m_lastPicture = 0;
};

bool Player::handOn(uint32_t t, const QImage& picture) {
    t = std::max(t, m_lastPicture);
    m_lastPicture = t;
    m_sound.renderTo(t);
    ++m_result.presented;
    if (m_progress) m_progress->store(t);
    if (!m_pictures(t, picture)) {
        m_failed = true;
        return false;
    }
    return true;
}

void Player::chapter(uint32_t t, const QString& title) {
    if (title.isEmpty()) return;
    m_result.chapters.push_back({t, title});
}

void Player::frameEvents(int i, bool whole) {
    const FrameTrack& track = m_doc.frameTrack;
    if (i < 0 || i >= track.recordCount()) return;
    const FrameRecord& r = track.frame(i);
    // The pass's clock at this frame: the frames before it were held to their due times.
    uint32_t t = m_passStart + m_elapsed;
    if (m_pendingStop) {
        m_sound.stop(m_pendingStopAt, false, true);
        m_pendingStop = false;
    }
    const bool narration = m_doc.soundTracks.hasNarration;
    if (narration && r.pause <= 0) m_sound.start(t, false, true);
    const FrameSchedule& due = m_doc.captionLayer.schedule().at(i);
    if (m_options.captions && due.triggerId >= 0) {
        // The sound caption that starts on the frame (its trigger draws nothing).
        auto* s = dynamic_cast<SoundCaption*>(m_doc.captionLayer.findById(due.triggerId));
        if (s && s->m_soundReady && isPlayableFile(s->m_soundPath))
            m_sound.playCaptionSound(t, s->m_soundPath, 0);
    }
    int effect = m_input.effectFor(r.event);
    if (effect >= 0) m_sound.playEffect(t, effect);
    // The texts on screen and the chapters of captions seen for the first time.
    QString shown;
    for (uint32_t id : due.captionIds) {
        const Caption* c = m_doc.captionLayer.findById(int32_t(id));
        if (!c) continue;
        QString text = captionSays(*c);
        if (!text.isEmpty()) shown += (shown.isEmpty() ? "" : "\n") + text;
        if (m_chaptered.insert(c->m_id).second) chapter(t, chapterTitleOf(*c));
    }
    m_cues.show(t, shown);
    if (whole && narration && r.pause > 0) {
        m_pendingStop = true;
        m_pendingStopAt = t;
    }
    // The due time of the frame and the clock after its hold, as the pass's clock moves.
    m_due += uint32_t(r.duration) + magnitude(r.pause);
    if (whole && int32_t(m_due - m_elapsed) > 0) m_elapsed = m_due;
    m_nextFrame = i + 1;
}

void Player::applyHost(const std::vector<HostEvent>& events) {
    for (const HostEvent& e : events) {
        switch (e.kind) {
        case HostEvent::Halt: m_sound.stop(e.t, false, true); break;
        case HostEvent::Sound: m_sound.playCaptionSound(e.t, e.path, e.volume); break;
        case HostEvent::StopEffects: m_sound.stopEffects(e.t); break;
        case HostEvent::Jump: m_doc.position = e.frame; break;
        }
    }
}

bool Player::playPass(bool& halted, int& stopFrame, bool& reachedEnd) {
    MovieDocument& doc = m_doc;
    const FrameTrack& track = doc.frameTrack;
    const FrameTrackHeader& h = track.header();
    QSize size(int(h.recordedRect.width()), int(h.recordedRect.height()));
    QRect dest(QPoint(0, 0), size);

    // What the document's start does with the sound, and where the thread will start.
    int records = track.recordCount();
    int first = std::max(doc.position, track.frameAtTime(doc.pass.startTime));
    m_startFrame = std::max(0, std::min(first, records - 1));
    m_passStart = m_clock->now();
    m_sound.seek(m_passStart, track.timeBeforeFrame(first), doc.position == 0 ? 0 : 0xFFFFFFFFu);
    m_sound.start(m_passStart, true, true);
    m_nextFrame = m_startFrame;
    m_elapsed = m_due = 0;
    m_input = InputSoundState{};

    PassEndSpy spy;
    doc.installEventFilter(&spy);
    QueuePresenter presenter(m_queue, size, *m_clock);
    // The export is never late: the bands of the next frames are inflated on other cores.
    doc.decodeAhead = true;
    doc.startPlayback(&presenter, &dest, nullptr, m_options.captions, false, m_options.cursor);
    bool stopped = false;
    for (;;) {
        if ((m_cancel.load() || m_failed || beyondLimit()) && !stopped) {
            doc.player.requestStop();
            m_queue.drop();
            stopped = true;
        }
        Presented p;
        if (m_queue.pop(p, std::chrono::milliseconds(20))) {
            if (stopped) continue;
            // Every frame before the presented one has been gone through, and this one up to its
            // presentation.
            while (m_nextFrame < p.frame)
                frameEvents(m_nextFrame, true);
            // The pass presents a frame at the clock's reading: its events happened then too.
            if (m_nextFrame == p.frame) {
                m_elapsed = p.t - m_passStart;
                frameEvents(p.frame, true);
            }
            handOn(p.t, p.picture);
            continue;
        }
        // The player thread's messages to the document (milestones, the end of the pass).
        QCoreApplication::sendPostedEvents(&doc);
        if (spy.done && !doc.player.running() && m_queue.empty()) break;
    }
    doc.player.join();
    QCoreApplication::sendPostedEvents(&doc);
    doc.removeEventFilter(&spy);
    if (stopped) return false;

    std::vector<HostEvent> events = m_host->take();
    halted = std::any_of(events.begin(), events.end(),
                         [](const HostEvent& e) { return e.kind == HostEvent::Halt; });
    stopFrame = spy.frame;
    reachedEnd = spy.reachedEnd;
    int last = reachedEnd ? std::min(stopFrame, records) : stopFrame;
    // The frames the pass went through after the last presented one (late ones, the frames held
    // before an end mark); a halting frame played its sounds, then halted before presenting.
    while (m_nextFrame < last)
        frameEvents(m_nextFrame, true);
    if (halted && m_nextFrame == stopFrame) frameEvents(stopFrame, false);
    if (m_pendingStop) {
        m_sound.stop(m_pendingStopAt, false, true);
        m_pendingStop = false;
    }
    applyHost(events);
    // The end of the pass stops the narration, and the background unless the movie is interactive.
    m_sound.stop(m_clock->now(), !doc.interactive(), true);
    return true;
}

PlayResult Player::run() {
    MovieDocument& doc = m_doc;
    auto host = std::make_unique<ExportHost>(doc, *m_clock);
    m_host = host.get();
    doc.captionLayer.setHost(std::move(host));
    doc.clockForTests = m_clock;
    doc.position = 0;
    doc.paused = false;
    const FrameTrackHeader& h = doc.frameTrack.header();
    QSize size(int(h.recordedRect.width()), int(h.recordedRect.height()));
    const int records = doc.frameTrack.recordCount();

    for (;;) {
        bool halted = false, reachedEnd = false;
        int stopFrame = 0;
        if (!playPass(halted, stopFrame, reachedEnd)) break;
        if (!halted) break; // the end, or an end mark
        // The player halts at an exercise: the window shows the frame's still, arming the area
        // (its hint sound plays), and waits. The export waits the hold time, then completes it.
        const uint32_t th = m_clock->now();
        InteractiveCaption* area = haltingCaption(doc.captionLayer, stopFrame);
        ++m_result.exercises;
        QString label = area ? captionText(area->m_label) : QString();
        chapter(th, label.isEmpty() ? QString("Exercise") : "Exercise: " + label);
        m_doc.captionLayer.m_currentFrame = stopFrame;
        prepareInteractive(doc.captionLayer, stopFrame);
        applyHost(m_host->take());
        QImage still(size, QImage::Format_RGB32);
        still.fill(Qt::black);
        doc.renderFrameInto(&still, QRect(QPoint(0, 0), size), stopFrame, true, m_options.cursor,
                            doc.pass.currentFrame.load(), true);
        if (!handOn(th, still)) break;
        m_clock->advance(m_options.holdMs);
        if (beyondLimit() || m_cancel.load()) break;
        const uint32_t resume = m_clock->now();
        m_sound.renderTo(resume);
        doc.position = stopFrame + 1;
        InteractiveCaption* completed =
            area && area->isDragSource() && area->m_partner ? area->m_partner : area;
        if (completed) doc.captionLayer.complete(completed);
        applyHost(m_host->take());
        // Frames only go forwards: an area whose range would bring the movie back to it ends it.
        doc.position = std::max(doc.position, stopFrame + 1);
        if (doc.position >= records) break;
    }
    doc.clockForTests.reset();
    doc.captionLayer.setHost(nullptr);
    connectCaptionLayer(doc.captionLayer, &doc);
    m_host = nullptr;

    m_result.endMs = std::max(m_clock->now(), m_lastPicture);
    if (m_cancel.load()) {
        m_result.cancelled = true;
        m_result.error = "cancelled";
        return m_result;
    }
    if (m_failed) return m_result;
    if (beyondLimit()) {
        m_result.error = QString("the movie plays for longer than %1 s").arg(m_options.maxDurationMs / 1000);
        return m_result;
    }
    if (m_result.presented == 0 || m_result.endMs == 0) {
        m_result.error = "the movie shows no frame";
        return m_result;
    }
    m_sound.renderTo(m_result.endMs);
    m_cues.close(m_result.endMs);
    m_result.cues = std::move(m_cues.cues);
    if (m_progress) m_progress->store(m_result.endMs);
    m_result.ok = true;
    return m_result;
}

} // namespace

PlayEstimate estimatePlay(const MovieDocument& doc, const PlayOptions& options, uint64_t limitMs) {
    PlayEstimate e;
    const FrameTrack& track = doc.frameTrack;
    // The pass's clock: each frame is held from where the clock stands to its due time, when that
    // lies ahead (unsigned sums, as the pass keeps them).
    uint32_t due = 0, elapsed = 0;
    for (int i = 0; i < track.recordCount(); ++i) {
        const FrameRecord& r = track.frame(i);
        if (r.endMark) break;
        due += uint32_t(r.duration) + magnitude(r.pause);
        if (elapsed < due) {
            e.totalMs += due - elapsed;
            elapsed = due;
        }
        if (limitMs && e.totalMs > limitMs) {
            e.tooLong = true;
            return e;
        }
    }
    if (options.captions && doc.captionLayer.hasInteractive())
        for (const auto& c : doc.captionLayer.m_captions)
            if (c->m_type == kInteractiveType) e.totalMs += options.holdMs;
    if (limitMs && e.totalMs > limitMs) e.tooLong = true;
    return e;
}

bool movieHasSound(const MovieDocument& doc) {
    OfflineSoundSet tracks(doc.soundTracks, nullptr);
    if (tracks.hasTracks()) return true;
    if (!doc.soundTracks.deviceOk) return false;
    for (const auto& c : doc.captionLayer.m_captions) {
        if (auto* s = dynamic_cast<const SoundCaption*>(c.get()); s && s->m_soundReady) return true;
        if (auto* a = dynamic_cast<const InteractiveCaption*>(c.get()); a && !a->hintSoundPath().isEmpty())
            return true;
    }
    return false;
}

PlayResult playMovie(MovieDocument& doc, const PlayOptions& options, const PictureSink& pictures,
                     const MixSink& sound, const std::atomic<bool>& cancel, std::atomic<uint64_t>* progress) {
    Player player(doc, options, pictures, sound, cancel, progress);
    return player.run();
}

} // namespace zp::exporter
