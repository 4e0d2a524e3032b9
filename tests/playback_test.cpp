// The playback engine through a recording presenter and a simulated clock: timing, catch-up, late
// frames, progress, milestones, pause, stop, seek, still frames, the cursor and the logo.
#include "movie/frame_band.h"
#include "platform/cursors.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/ticks.h"
#include "playback/clock.h"
#include "playback/movie_document.h"
#include "playback/overlay.h"
#include "playback/player_thread.h"
#include "playback/presenter.h"
#include "playback/speed.h"
#include "playback/still_frame.h"
#include "tests/simulated_clock.h"
#include "tools/writer/movie_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <zlib.h>

using namespace zp;
namespace w = zp::writer;

namespace {

// The frame image buffer of the renderings here (one thread).
FrameImageBuffer g_scratch;

struct Presented {
    int frame;
    uint32_t clock;
    QImage picture;
};

class RecordingPresenter : public FramePresenter {
public:
    explicit RecordingPresenter(QSize client) : m_client(client) {}
    void present(const QImage& composite, const QRect& source, const QSize& viewSize, int frame,
                 uint32_t clockMs) override {
        QImage picture;
        copyPresentedBlock(composite, source, viewSize, picture);
        {
            std::lock_guard g(m_lock);
            m_frames.push_back({frame, clockMs, picture});
        }
        if (onPresent) onPresent(frame);
    }
    QSize clientSize() const override { return m_client; }
    std::vector<Presented> frames() {
        std::lock_guard g(m_lock);
        return m_frames;
    }
    std::function<void(int)> onPresent;

private:
    QSize m_client;
    std::mutex m_lock;
    std::vector<Presented> m_frames;
};

// Receives what the document posts to its owner.
class Owner : public QObject {
public:
    bool event(QEvent* e) override {
        int t = e->type();
        if (t == WM_PLAYER_ENDED || t == WM_PLAYER_PROGRESS || t == WM_PLAYER_PLAY) {
            auto* m = static_cast<MessageEvent*>(e);
            received.push_back({t, m->wParam, m->lParam});
            return true;
        }
        return QObject::event(e);
    }
    struct Msg {
        int type;
        intptr_t w, l;
    };
    std::vector<Msg> received;
    int ended() const {
        int n = 0;
        for (auto& m : received)
            n += m.type == WM_PLAYER_ENDED;
        return n;
    }
    const Msg* lastEnded() const {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (it->type == WM_PLAYER_ENDED) return &*it;
        return nullptr;
    }
};

// Counts the milestones the player thread posts to the document.
class MilestoneSpy : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == WM_PLAYBACK_MILESTONE)
            milestones.push_back(int(static_cast<MessageEvent*>(e)->lParam));
        return false;
    }
    std::vector<int> milestones;
};

// Pictures that differ from frame to frame: a stripe that moves and a block of the frame's colour.
std::vector<QImage> pictures(int n, int width = 64, int height = 48) {
    std::vector<QImage> v;
    for (int i = 0; i < n; ++i) {
        QImage img(width, height, QImage::Format_RGB32);
        img.fill(qRgb(20, 40, 60));
        for (int x = 0; x < width; ++x)
            img.setPixel(x, (i * 3) % height, qRgb(250, (i * 37) % 256, 10));
        for (int y = 10; y < 20; ++y)
            for (int x = 5; x < 25; ++x)
                img.setPixel(x, y, qRgb((i * 11) % 256, 128, (i * 5) % 256));
        v.push_back(img);
    }
    return v;
}

QString writeMovie(const QString& name, const w::FrameTrackRecipe& frames) {
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(frames);
    QString path = tempFolder() + "/" + name;
    EXPECT_TRUE(w::writeFile(path, w::movieBytes(recipe)));
    return path;
}

class Playback : public ::testing::Test {
protected:
    void load(const w::FrameTrackRecipe& recipe) {
        ASSERT_TRUE(doc.loadBareMovie(writeMovie("playback.zmv", recipe)));
        doc.frameTrack.joinLoader();
        doc.clockForTests = clock;
        doc.setOwnerWindow(&owner);
        doc.installEventFilter(&spy);
    }
    void play(const QRect* dest = nullptr) { doc.startPlayback(&view, dest, &owner, true, true, true); }
    // Runs the event loop until the owner has heard of `count` ended passes.
    bool waitEnded(int count = 1) {
        QElapsedTimer t;
        t.start();
        while (owner.ended() < count) {
            if (t.elapsed() > 20000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    std::vector<int> presentedFrames() {
        std::vector<int> v;
        for (auto& p : view.frames())
            v.push_back(p.frame);
        return v;
    }
    void TearDown() override { doc.close(); }

    std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>(5000);
    RecordingPresenter view{QSize(64, 48)};
    Owner owner;
    MilestoneSpy spy;
    MovieDocument doc;
};

w::FrameTrackRecipe track(int n, int32_t duration = 100) {
    return w::frameTrackFromImages(pictures(n), 32, std::vector<int32_t>(size_t(n), duration));
}

} // namespace

TEST_F(Playback, FramesArePresentedAtTheirDueTimesAndThePassReachesTheEnd) {
    w::FrameTrackRecipe recipe = track(5);
    recipe.frames[2].pause = -300; // held 300 ms longer
    recipe.frames[3].pause = 200;
    load(recipe);
    play();
    ASSERT_TRUE(waitEnded());
    std::vector<Presented> got = view.frames();
    ASSERT_EQ(got.size(), 5u);
    uint32_t expected[] = {0, 100, 200, 600, 900};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[size_t(i)].frame, i);
        EXPECT_EQ(got[size_t(i)].clock, expected[i]) << i;
    }
    EXPECT_EQ(owner.lastEnded()->w, 1) << "reached the end";
    EXPECT_EQ(doc.position, 0);
    EXPECT_FALSE(doc.paused);
    // Every presented picture is the still frame the renderer gives for that frame.
    std::vector<QImage> source = pictures(5);
    for (auto& p : got)
        EXPECT_TRUE(p.picture == source[size_t(p.frame)]) << p.frame;
}

// A band whose stream breaks off inflates part of its rows before it fails: it draws nothing, so
// a pass shows those rows as the bands before it left them, as the plain replay does.
TEST_F(Playback, ABandThatFailsHalfwayDrawsNothing) {
    w::FrameTrackRecipe recipe = track(8);
    // Streams cut in half: the rows inflate up to the cut, then the stream fails.
    for (int f : {3, 6})
        for (w::Band& b : recipe.frames[size_t(f)].bands) {
            ASSERT_TRUE(b.packed.has_value());
            std::vector<uint8_t> rows(64 * 4 * size_t(b.height));
            uLongf length = uLongf(rows.size());
            ASSERT_EQ(uncompress(rows.data(), &length, b.packed->data(), uLong(b.packed->size())), Z_OK);
            for (uint8_t& v : rows) // rows that differ from whatever stood there before
                v = uint8_t(v ^ 0x5A);
            b.packed = w::zlibStream(rows.data(), rows.size());
            b.packed->resize(b.packed->size() / 2);
        }
    load(recipe);
    // From the first frame the rows a broken band wrote were drawn by bands of the same pass; from a
    // still frame some were drawn before the pass began.
    for (int from : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "from frame " << from);
        const size_t before = view.frames().size();
        const int ended = owner.ended();
        if (from > 0) doc.seekToFrame(from);
        play();
        ASSERT_TRUE(waitEnded(ended + 1));
        std::vector<Presented> got = view.frames();
        ASSERT_EQ(got.size(), before + size_t(8 - from));
        FrameTrack& t = doc.frameTrack;
        for (size_t k = before; k < got.size(); ++k) {
            const Presented& p = got[k];
            QImage plain(64, 48, QImage::Format_RGB32);
            plain.fill(Qt::black);
            applyAllBands(t, g_scratch, 0, p.frame, plain);
            EXPECT_TRUE(p.picture == plain) << "frame " << p.frame;
        }
        // The clean canvas the pass leaves holds the bands alone, the broken ones drawing nothing:
        // what a cursor, an ended caption or the next pass takes from it.
        QImage last(64, 48, QImage::Format_RGB32), canvas(64, 48, QImage::Format_RGB32);
        last.fill(Qt::black);
        applyAllBands(t, g_scratch, 0, 7, last);
        ASSERT_EQ(doc.pass.clean.size(), canvas.size());
        for (int y = 0; y < 48; ++y)
            std::memcpy(canvas.scanLine(y), cleanRow(doc.pass.clean, y), 64 * 4);
        EXPECT_TRUE(canvas == last);
    }
}

TEST_F(Playback, CatchUpToTheStartFrameAndLateFramesAreDecodedNotShown) {
    w::FrameTrackRecipe recipe = track(20);
    recipe.frames[10].pause = -50;
    recipe.frames[12].duration = 0; // due with frame 11's hold: late
    load(recipe);
    doc.pass.setPlayRange(1000, 0); // frame 10
    play();
    ASSERT_TRUE(waitEnded());
    std::vector<Presented> got = view.frames();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].frame, 10);
    EXPECT_EQ(got[0].clock, 0u) << "shown at once";
    EXPECT_EQ(got[1].frame, 11);
    EXPECT_EQ(got[1].clock, 150u) << "frame 10 held for its duration and the pause's magnitude";
    for (auto& p : got)
        EXPECT_NE(p.frame, 12) << "the late 0-ms frame is never presented";
    // The late frame's bands were still applied: frame 13 looks as it should.
    std::vector<QImage> source = pictures(20);
    for (auto& p : got)
        EXPECT_TRUE(p.picture == source[size_t(p.frame)]) << p.frame;
}

TEST_F(Playback, LateFramesAfterASlowFrameAreSkippedUntilThePassCatchesUp) {
    load(track(10));
    view.onPresent = [&](int frame) {
        if (frame == 2) clock->advance(350); // presenting frame 2 took 350 ms
    };
    play();
    ASSERT_TRUE(waitEnded());
    // Frame 2 ends at 550 ms: frames 3 and 4 (due at 400 and 500) are late, frame 5 is on time.
    EXPECT_EQ(presentedFrames(), (std::vector<int>{0, 1, 2, 5, 6, 7, 8, 9}));
}

TEST_F(Playback, ProgressAndMilestones) {
    load(track(300, 10));
    doc.pass.setPlayRange(0, 0);
    play();
    ASSERT_TRUE(waitEnded());
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.milestones, (std::vector<int>{100, 200}));
    std::map<intptr_t, intptr_t> percentAt; // percent -> first frame
    for (auto& m : owner.received)
        if (m.type == WM_PLAYER_PROGRESS && !percentAt.count(m.w)) percentAt[m.w] = m.l;
    EXPECT_EQ(percentAt.size(), 100u);
    EXPECT_EQ(percentAt[99], 297);
    EXPECT_EQ(percentAt[29], 87) << "i * 100 / end in integers";
    EXPECT_EQ(percentAt.count(100), 0u);
}

TEST_F(Playback, ProgressOfTheLastFrameOf200Is99) {
    load(track(200, 10));
    play();
    ASSERT_TRUE(waitEnded());
    intptr_t last = -1, lastFrame = -1;
    for (auto& m : owner.received)
        if (m.type == WM_PLAYER_PROGRESS) last = m.w, lastFrame = m.l;
    EXPECT_EQ(last, 99);
    EXPECT_EQ(lastFrame, 198);
}

TEST_F(Playback, PauseAndResumeContinueFromTheSameFrame) {
    load(track(100));
    std::mutex lock;
    std::condition_variable cv;
    bool atFrame = false, release = false;
    view.onPresent = [&](int frame) {
        if (frame != 57) return;
        std::unique_lock g(lock);
        atFrame = true;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
    };
    play();
    {
        std::unique_lock g(lock);
        cv.wait(g, [&] { return atFrame; });
    }
    doc.pause();
    {
        std::lock_guard g(lock);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(owner.lastEnded()->w, 0);
    EXPECT_TRUE(doc.paused);
    EXPECT_EQ(doc.position, 57);
    EXPECT_EQ(doc.pass.currentFrame.load(), 57);
    size_t before = view.frames().size();
    view.onPresent = nullptr;
    play();
    ASSERT_TRUE(waitEnded(2));
    std::vector<Presented> got = view.frames();
    ASSERT_GT(got.size(), before);
    EXPECT_EQ(got[before].frame, 57) << "the next pass starts at the frame it paused on";
    EXPECT_EQ(got.back().frame, 99);
    std::vector<QImage> source = pictures(100);
    EXPECT_TRUE(got[before].picture == source[57]);
}

// The hold of a frame sleeps to its due time in one wait; a stop, a pause or a seek wakes it at
// once, also through the clock of a chosen rate (which holds on the pass's own clock). The frames
// here last a minute: a hold that is not woken keeps the pass far beyond the wait for its end.
TEST_F(Playback, AStopAPauseOrASeekWakesTheHoldOfAFrame) {
    enum class Action { Stop, Pause, Seek };
    for (Action action : {Action::Stop, Action::Pause, Action::Seek})
        for (double rate : {0.0, 1.0, 0.5}) {
            SCOPED_TRACE(testing::Message() << "action " << int(action) << " rate " << rate);
            load(track(3, 60000));
            doc.clockForTests = nullptr; // the tick count
            doc.rate = rate > 0 ? std::make_shared<PlaybackRate>() : nullptr;
            if (doc.rate) doc.rate->set(rate);
            const int ended = owner.ended();
            const size_t shown = view.frames().size();
            const uint32_t started = tickCount();
            play();
            QElapsedTimer t;
            t.start();
            while (view.frames().size() == shown && t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ASSERT_EQ(view.frames().size(), shown + 1);
            switch (action) {
            case Action::Stop: doc.stop(); break;
            case Action::Pause: doc.pause(); break;
            case Action::Seek: doc.seekToFrame(2); break;
            }
            ASSERT_TRUE(waitEnded(ended + 1));
            EXPECT_LT(tickCount() - started, 60000u) << "the pass ended before the frame was due";
            EXPECT_EQ(view.frames().size(), shown + 1);
            EXPECT_EQ(doc.position, action == Action::Seek ? 2 : 0);
            doc.close();
        }
}

// The clocks' own holds: the tick count's and the scaled one's (at the recorded rate it holds on
// the inner clock the whole way) end at a wake after their stop flag is set, long before the time.
TEST(Hold, AWakeAfterTheStopFlagEndsTheHold) {
    auto tick = std::make_shared<TickClock>();
    auto rate = std::make_shared<PlaybackRate>();
    ScaledClock scaled(tick, rate);
    for (PlaybackClock* clock :
         {static_cast<PlaybackClock*>(tick.get()), static_cast<PlaybackClock*>(&scaled)}) {
        std::atomic<bool> stop{false};
        const uint32_t start = clock->now();
        std::thread waker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stop.store(true);
            clock->wake();
        });
        EXPECT_FALSE(clock->holdUntil(start, 20000, stop));
        waker.join();
        EXPECT_LT(clock->now() - start, 20000u) << "woken, not held to the time";
    }
    // Without a stop the hold ends at the due time, not before.
    std::atomic<bool> stop{false};
    const uint32_t start = tick->now();
    EXPECT_TRUE(tick->holdUntil(start, 15, stop));
    EXPECT_GE(tick->now() - start, 15u);
}

TEST_F(Playback, StopEndsThePassAndReturnsToTheFirstFrame) {
    load(track(100));
    std::atomic<bool> stopped{false};
    view.onPresent = [&](int frame) {
        if (frame == 20) {
            while (!stopped.load())
                std::this_thread::yield();
        }
    };
    play();
    while (view.frames().size() < 21)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    doc.stop();
    stopped.store(true);
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(owner.lastEnded()->w, 0);
    EXPECT_EQ(doc.position, 0);
    EXPECT_FALSE(doc.paused);
    EXPECT_LE(view.frames().back().frame, 21) << "the thread ends within one frame";
}

TEST_F(Playback, SeekWhileIdleRebuildsTheCanvasesAtTheFrame) {
    load(track(201));
    doc.seekToPercent(50);
    EXPECT_EQ(doc.position, 100);
    EXPECT_EQ(doc.pass.currentFrame.load(), 100);
    QImage shown(64, 48, QImage::Format_RGB32);
    doc.renderFrame(&shown, 100, true, false, doc.pass.currentFrame.load(), false);
    EXPECT_TRUE(shown == pictures(201)[100]);
    // The clean canvas holds the frame without overlays.
    QImage& clean = doc.pass.clean;
    QImage expected = pictures(201)[100];
    for (int y = 0; y < 48; ++y)
        ASSERT_EQ(std::memcmp(cleanRow(clean, y), expected.constScanLine(y), 64 * 4), 0);
}

TEST_F(Playback, SeekWhilePlayingEndsThePassAndKeepsTheRequest) {
    load(track(201));
    std::atomic<bool> go{false};
    view.onPresent = [&](int frame) {
        if (frame == 5)
            while (!go.load())
                std::this_thread::yield();
    };
    play();
    while (view.frames().size() < 6)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    doc.seekToPercent(75);
    go.store(true);
    ASSERT_TRUE(waitEnded());
    EXPECT_TRUE(doc.seekPending) << "the player window restarts from the new position";
    EXPECT_EQ(doc.position, 150);
    QImage shown(64, 48, QImage::Format_RGB32);
    doc.renderFrame(&shown, 150, false, false, doc.pass.currentFrame.load(), false);
    EXPECT_TRUE(shown == pictures(201)[150]);
    doc.seekPending = false;
    view.onPresent = nullptr;
    play();
    ASSERT_TRUE(waitEnded(2));
    size_t firstOfSecondPass = 0;
    auto got = view.frames();
    for (size_t k = 1; k < got.size(); ++k)
        if (got[k].frame < got[k - 1].frame || got[k].frame > got[k - 1].frame + 1) firstOfSecondPass = k;
    EXPECT_EQ(got[firstOfSecondPass].frame, 150);
}

TEST_F(Playback, AStartTimeBeyondTheMovieStartsAtThePosition) {
    load(track(30));
    doc.pass.setPlayRange(999999, 0);
    doc.position = 7;
    doc.pass.currentFrame.store(7);
    play();
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(presentedFrames().front(), 7);
}

TEST_F(Playback, AnEndTimeEndsThePassThere) {
    load(track(30));
    doc.pass.setPlayRange(0, 1000);
    play();
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(presentedFrames().back(), 9);
    EXPECT_EQ(owner.lastEnded()->w, 1);
}

TEST_F(Playback, AnEndMarkStopsThePass) {
    w::FrameTrackRecipe recipe = track(30);
    recipe.frames[12].endMark = 1;
    load(recipe);
    play();
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(presentedFrames().back(), 11);
    EXPECT_EQ(owner.lastEnded()->w, 0);
}

TEST_F(Playback, ADoubledViewIsStretchedColourOnColour) {
    load(track(3));
    QRect doubled(0, 0, 128, 96);
    play(&doubled);
    ASSERT_TRUE(waitEnded());
    auto got = view.frames();
    ASSERT_EQ(got.size(), 3u);
    QImage src = pictures(3)[1];
    const QImage& big = got[1].picture;
    ASSERT_EQ(big.size(), QSize(128, 96));
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(big.pixel(x, y), src.pixel(x / 2, y / 2)) << x << "," << y;
}

TEST_F(Playback, CloseWhileTheLoaderRunsStopsItFirst) {
    FrameTrack& t = doc.frameTrack;
    std::atomic<bool> release{false};
    t.setLoaderProbe([&](int i) {
        if (i == 5)
            while (!release.load())
                std::this_thread::yield();
    });
    ASSERT_TRUE(doc.loadBareMovie(writeMovie("loading.zmv", track(50))));
    while (t.frameCount() < 5)
        std::this_thread::yield();
    EXPECT_EQ(doc.playbackState(), 2);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.store(true);
    });
    doc.close();
    releaser.join();
    EXPECT_FALSE(t.loadState().loaderRunning());
    EXPECT_EQ(t.recordCount(), 0);
    t.setLoaderProbe(nullptr);
}

TEST(NarrationClock, FollowsTheNarrationAndTheTickCountWhileItStandsStill) {
    // A narration clock that steps by 80 ms: the clock follows its steps.
    std::atomic<int32_t> narration{1000};
    NarrationClock follows([&] { return narration.load(); });
    uint32_t start = follows.now();
    for (int i = 1; i <= 5; ++i) {
        narration += 80;
        EXPECT_EQ(follows.now() - start, uint32_t(80 * i));
    }
    // No device (-1) or a narration that has ended: the clock still moves on, and never back.
    for (int32_t standing : {-1, 4242}) {
        NarrationClock still([standing] { return standing; });
        uint32_t first = still.now(), last = first;
        QElapsedTimer t;
        t.start();
        while (still.now() == first && t.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_GT(still.now(), first) << standing;
        for (int i = 0; i < 20; ++i) {
            uint32_t v = still.now();
            EXPECT_GE(v, last);
            last = v;
        }
        // A hold on it ends.
        std::atomic<bool> stop{false};
        EXPECT_TRUE(still.holdUntil(still.now(), 30, stop));
    }
}

TEST(InputSounds, ClicksPairAndDoubleClicksAreSilent) {
    struct Case {
        std::vector<int32_t> events;
        std::vector<int> effects;
    } cases[] = {
        {{513, 514}, {0}},         // down then up: once
        {{514}, {0}},              // an up without a down: once
        {{161, 162, 514}, {0, 0}}, // non-client down and up, then a lone up
        {{516, 517, 519, 520}, {2, 4}},
        {{256, 256}, {6, 6}},
        {{515, 518, 163, 166, 0, 512}, {}},
        {{513, 516, 517, 514}, {0, 2, 0}}, // the flag is shared by the buttons
    };
    for (const Case& c : cases) {
        InputSoundState s;
        std::vector<int> got;
        for (int32_t e : c.events)
            if (int fx = s.effectFor(e); fx >= 0) got.push_back(fx);
        EXPECT_EQ(got, c.effects);
    }
}

TEST(StillFrames, VisibleBandsGiveTheReplayedPictureAndSkipHiddenBands) {
    // Bands that overlap across frames and within frames, some damaged.
    std::mt19937 rng(42);
    w::FrameTrackRecipe recipe;
    recipe.header.recordedRect = {0, 10, 40, 70};
    recipe.header.canvasWidth = 40;
    recipe.header.canvasHeight = 80;
    recipe.header.imageSize = 40 + 40 * 80 * 4;
    recipe.descriptor = w::frameDescriptor(40, 32);
    for (int f = 0; f < 60; ++f) {
        w::Frame frame;
        int bands = f == 0 ? 1 : int(rng() % 4);
        for (int b = 0; b < bands; ++b) {
            int top = f == 0 ? 0 : int(rng() % 75), height = f == 0 ? 80 : 1 + int(rng() % 20);
            height = std::min(height, 80 - top);
            QImage rows(40, height, QImage::Format_RGB32);
            rows.fill(qRgb(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
            w::Band band;
            band.top = uint16_t(top);
            band.height = uint16_t(height);
            band.pixels = w::dibRows(rows, 0, height, 32);
            if (rng() % 13 == 0) band.packed = w::Bytes(10, 0x33); // damaged: draws nothing
            frame.bands.push_back(band);
        }
        recipe.frames.push_back(frame);
    }
    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(writeMovie("overlap.zmv", recipe)));
    doc.frameTrack.joinLoader();
    FrameTrack& t = doc.frameTrack;
    for (int n = 0; n < 60; ++n) {
        QImage plain(40, 80, QImage::Format_RGB32), visible(40, 80, QImage::Format_RGB32);
        plain.fill(qRgb(9, 9, 9));
        visible.fill(qRgb(9, 9, 9));
        applyAllBands(t, g_scratch, 0, n, plain);
        applyVisibleBands(t, g_scratch, 0, n, visible);
        ASSERT_TRUE(plain == visible) << "frame " << n;
    }
    // The document's still frame is that picture, and so is what a pass presents.
    QImage still(40, 60, QImage::Format_RGB32);
    doc.renderFrame(&still, 59, false, false, -1, false);
    QImage plain(40, 80, QImage::Format_RGB32);
    plain.fill(Qt::black);
    applyAllBands(t, g_scratch, 0, 59, plain);
    EXPECT_TRUE(still == plain.copy(0, 10, 40, 60));
}

TEST(Cursor, PositionsPatchesAndScaling) {
    FrameTrackHeader h;
    h.scaleCursor = 1;
    h.scaleX = 0.5f;
    h.scaleY = 2.0f;
    EXPECT_EQ(cursorPosition(h, {1, 1, 801, 5}), QPoint(400, 10));
    h.scaleX = std::numeric_limits<float>::quiet_NaN();
    h.scaleY = 1e30f;
    EXPECT_EQ(cursorPosition(h, {1, 1, 801, 5}), QPoint(0, INT32_MAX));
    h.scaleX = 0;
    EXPECT_EQ(cursorPosition(h, {1, 1, INT32_MIN, INT32_MIN}).x(), 0);
    h.scaleCursor = 0;
    EXPECT_EQ(cursorPosition(h, {1, 1, 801, 5}), QPoint(801, 5));

    QImage composite(64, 48, QImage::Format_RGB32), clean = makeCleanCanvas(64, 48);
    composite.fill(qRgb(1, 1, 1));
    clean.fill(qRgb(1, 1, 1));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            cleanRow(clean, y)[4 * x] = uint8_t(x + y); // a pattern under the cursor
    copyCleanToComposite(clean, composite, composite.rect());
    QImage before = composite.copy();

    // Clipped at (-10, 5): the same clipped block is saved and restored.
    CursorPatch patch;
    saveCursor(patch, clean, QPoint(-10, 5));
    EXPECT_TRUE(patch.valid());
    QPainter(&composite).fillRect(0, 5, 22, 32, Qt::red);
    eraseCursor(patch, composite, clean);
    EXPECT_TRUE(composite == before);

    // (-50, 0) never counts as saved: the cursor stays.
    CursorPatch none;
    saveCursor(none, clean, QPoint(-50, 0));
    EXPECT_FALSE(none.valid());
    QPainter(&composite).fillRect(0, 0, 5, 5, Qt::red);
    eraseCursor(none, composite, clean);
    EXPECT_EQ(composite.pixel(0, 0), QColor(Qt::red).rgb());

    // Far outside the canvas: nothing is touched.
    CursorPatch far;
    saveCursor(far, clean, QPoint(INT32_MAX - 5, INT32_MIN + 100));
    eraseCursor(far, composite, clean);
}

TEST_F(Playback, TheCursorUnderAChangingBandLeavesNoTrace) {
    // The same position twice while a band changes the pixels under it.
    w::FrameTrackRecipe recipe = track(6);
    for (auto& f : recipe.frames)
        f.cursor = {1, 1, 20, 8}; // the standard arrow over the moving area
    load(recipe);
    play();
    ASSERT_TRUE(waitEnded());
    std::vector<QImage> source = pictures(6);
    auto got = view.frames();
    ASSERT_EQ(got.size(), 6u);
    const StandardCursorImage& arrow = standardCursorImage(kCursorArrow);
    QRect cursorBox = QRect(QPoint(20, 8) + arrow.offset, arrow.image.size());
    for (auto& p : got) {
        // Outside the cursor's box the picture is exactly the frame's.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (!cursorBox.contains(x, y)) {
                    ASSERT_EQ(p.picture.pixel(x, y), source[size_t(p.frame)].pixel(x, y)) << p.frame;
                }
    }
    // After the pass the cursor is gone from both canvases.
    QImage& composite = doc.pass.composite;
    EXPECT_TRUE(composite.copy(0, 0, 64, 48) == source[5]);
}

TEST_F(Playback, HostileNumbersStayHarmless) {
    w::FrameTrackRecipe recipe = track(8);
    recipe.frames[1].duration = INT32_MAX;
    recipe.frames[2].duration = INT32_MIN;
    recipe.frames[3].pause = INT32_MIN;
    recipe.frames[4].pause = INT32_MAX;
    recipe.frames[5].cursor = {0, 12345, INT32_MIN, INT32_MAX};
    recipe.frames[6].cursor = {1, 99, 10, 10};
    recipe.frames[7].cursor = {1, -1, -2147483647, 2147483647};
    recipe.header.scaleCursor = 1;
    recipe.header.scaleX = 1e30f;
    recipe.header.scaleY = std::numeric_limits<float>::quiet_NaN();
    LogoRecord logo;
    logo.corner = 7;
    recipe.logo = logo;
    recipe.logoImage = w::packedBitmap(QImage(200, 200, QImage::Format_RGB32), 24); // larger than the canvas
    load(recipe);
    play();
    ASSERT_TRUE(waitEnded());
    // The numbers change no picture: every still frame is the recorded one, and the cursors that
    // name no shape or lie beyond the range draw nothing over it.
    const std::vector<QImage> source = pictures(8);
    QImage still(64, 48, QImage::Format_RGB32);
    for (int n = 0; n < 8; ++n) {
        doc.renderFrame(&still, n, true, false, -1, false);
        EXPECT_TRUE(still == source[size_t(n)]) << "frame " << n;
        doc.renderFrame(&still, n, true, true, -1, false);
        if (n >= 5) {
            EXPECT_TRUE(still == source[size_t(n)]) << "frame " << n << " with its cursor";
        }
        doc.renderFrame(&still, n, true, true, -1, true); // the oversized logo at no corner: harmless
        EXPECT_EQ(still.size(), QSize(64, 48));
    }
}

namespace {

// Pictures of a second movie, unlike the first in size and colour.
std::vector<QImage> otherPictures(int n) {
    std::vector<QImage> v = pictures(n, 80, 40);
    for (QImage& img : v)
        img.invertPixels();
    return v;
}

} // namespace

TEST(TwoMovies, LoadedSideBySideEachPlaysAndRendersAsItDoesAlone) {
    const int n = 30;
    QString first =
        writeMovie("first.zmv", w::frameTrackFromImages(pictures(n), 32, std::vector<int32_t>(n, 40)));
    QString second =
        writeMovie("second.zmv", w::frameTrackFromImages(otherPictures(n), 32, std::vector<int32_t>(n, 40)));
    auto stillOf = [](const QString& path, int frame) {
        MovieDocument alone;
        EXPECT_TRUE(alone.loadBareMovie(path));
        alone.frameTrack.joinLoader();
        const FrameTrackHeader& h = alone.frameTrack.header();
        QImage still(int(h.recordedRect.width()), int(h.recordedRect.height()), QImage::Format_RGB32);
        alone.renderFrame(&still, frame, true, true, -1, true);
        return still;
    };
    QImage aloneFirst = stillOf(first, 17), aloneSecond = stillOf(second, 23);
    ASSERT_EQ(aloneFirst.size(), QSize(64, 48));
    ASSERT_EQ(aloneSecond.size(), QSize(80, 40));

    // Both loaded at once: their loaders run side by side.
    MovieDocument a, b;
    ASSERT_TRUE(a.loadBareMovie(first));
    ASSERT_TRUE(b.loadBareMovie(second));
    // Both play a pass at the same time, each in its own thread, canvases and clock.
    RecordingPresenter viewA{QSize(64, 48)}, viewB{QSize(80, 40)};
    Owner ownerA, ownerB;
    a.clockForTests = std::make_shared<SimulatedClock>();
    b.clockForTests = std::make_shared<SimulatedClock>();
    a.startPlayback(&viewA, nullptr, &ownerA, true, false, true);
    b.startPlayback(&viewB, nullptr, &ownerB, true, false, true);
    QElapsedTimer t;
    t.start();
    while ((ownerA.ended() < 1 || ownerB.ended() < 1) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(ownerA.ended(), 1);
    ASSERT_EQ(ownerB.ended(), 1);
    std::vector<QImage> sourceA = pictures(n), sourceB = otherPictures(n);
    ASSERT_EQ(viewA.frames().size(), size_t(n));
    ASSERT_EQ(viewB.frames().size(), size_t(n));
    for (const Presented& p : viewA.frames())
        EXPECT_TRUE(p.picture == sourceA[size_t(p.frame)]) << "first movie, frame " << p.frame;
    for (const Presented& p : viewB.frames())
        EXPECT_TRUE(p.picture == sourceB[size_t(p.frame)]) << "second movie, frame " << p.frame;

    // Still frames of each equal those of the movie loaded alone.
    QImage stillA(64, 48, QImage::Format_RGB32), stillB(80, 40, QImage::Format_RGB32);
    a.renderFrame(&stillA, 17, true, true, -1, true);
    b.renderFrame(&stillB, 23, true, true, -1, true);
    EXPECT_TRUE(stillA == aloneFirst);
    EXPECT_TRUE(stillB == aloneSecond);
    EXPECT_TRUE(stillA == pictures(n)[17]);
    EXPECT_TRUE(stillB == otherPictures(n)[23]);
}
