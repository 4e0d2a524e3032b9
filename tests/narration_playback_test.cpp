// Passes of a movie with narration follow the narration's clock; without a sound device they play
// on the tick count.
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/termination.h"
#include "platform/ui_sink.h"
#include "playback/movie_document.h"
#include "playback/presenter.h"
#include "playback/speed.h"
#include "sound/sound_track_set.h"
#include "tests/sound_capture.h"
#include "tests/support/sound_writer.h"
#include "tools/writer/movie_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <mutex>

using namespace zp;
using namespace zp::testaudio;
namespace w = zp::writer;

namespace {

class ClockRecorder : public FramePresenter {
public:
    void present(const QImage&, const QRect&, const QSize&, int frame, uint32_t clockMs) override {
        std::lock_guard g(m_lock);
        frames.emplace_back(frame, clockMs);
    }
    QSize clientSize() const override { return QSize(32, 24); }
    std::vector<std::pair<int, uint32_t>> presented() {
        std::lock_guard g(m_lock);
        return frames;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<int, uint32_t>> frames;
};

QString narratedMovie(int frames) {
    Media tone = soxWave("narration.wav", 22050, 1, 16, {"synth", "4", "sine", "440"});
    w::SoundSectionRecipe sound;
    sound.hasNarration = true;
    sound.narration = w::deflateSoundBlock(w::readFile(tone.path));
    std::vector<QImage> pictures;
    for (int i = 0; i < frames; ++i) {
        QImage img(32, 24, QImage::Format_RGB32);
        img.fill(qRgb(i * 9, 30, 60));
        pictures.push_back(img);
    }
    w::MovieRecipe recipe;
    recipe.sound = w::soundSection(sound, SoundLayout::V30);
    recipe.frames = w::frameTrackSection(w::frameTrackFromImages(pictures, 32));
    QString path = tempFolder() + "/narrated.zmv";
    EXPECT_TRUE(w::writeFile(path, w::movieBytes(recipe)));
    return path;
}

bool playToTheEnd(MovieDocument& doc, ClockRecorder& view) {
    QObject owner;
    doc.startPlayback(&view, nullptr, &owner, true, true, true);
    QElapsedTimer t;
    t.start();
    while (doc.playbackState() == 1 || t.elapsed() < 50) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

TEST(NarrationPlayback, PresentedFramesFollowTheNarrationClock) {
    useDummyOutput();
    MovieDocument doc;
    ASSERT_TRUE(doc.loadBareMovie(narratedMovie(12)));
    doc.frameTrack.joinLoader();
    ASSERT_TRUE(doc.soundTracks.hasNarration);
    ClockRecorder view;
    ASSERT_TRUE(playToTheEnd(doc, view));
    auto got = view.presented();
    ASSERT_GE(got.size(), 8u);
    // The narration clock moves in steps of its 80 ms ticks: every release comes at a step, at or
    // after the frame's due time.
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].second % 80, 0u) << "frame " << got[k].first << " at " << got[k].second;
        EXPECT_GE(got[k].second, uint32_t(100 * got[k].first)) << got[k].first;
        EXPECT_LT(got[k].second, uint32_t(100 * got[k].first) + 80 + 250) << got[k].first;
    }
}

// At twice the speed the frames follow the narration's clock run twice as fast, and the narration
// is heard at its pitch for half the time.
TEST(NarrationPlayback, AtTwiceTheSpeedTheNarrationKeepsItsPitch) {
    OutputChoice sdl(audio::OutputKind::Sdl);
    DiskCapture capture("narration-2x");
    Samples out;
    qint64 took = 0;
    {
        MovieDocument doc;
        ASSERT_TRUE(doc.loadBareMovie(narratedMovie(24)));
        doc.frameTrack.joinLoader();
        ASSERT_TRUE(doc.soundTracks.hasNarration);
        doc.rate = std::make_shared<PlaybackRate>();
        doc.rate->set(2.0);
        audio::setPlaybackRate(2.0);
        ClockRecorder view;
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(playToTheEnd(doc, view));
        took = t.elapsed();
        auto got = view.presented();
        // The narration's ticks come every 160 ms of the movie now: frames due between two of them
        // are late, and only shown when on time.
        ASSERT_GE(got.size(), 12u);
        EXPECT_GE(got.back().first, 22);
        // The pass's clock is the narration's, scaled: each frame at its due time, to a tick.
        for (const auto& [frame, clockMs] : got)
            EXPECT_LT(clockMs, uint32_t(100 * frame) + 2 * 80 + 250) << frame;
        audio::setPlaybackRate(1.0);
    }
    out = capture.samples();
    useDummyOutput();
    // 2.4 s of movie in about 1.2 s.
    EXPECT_LT(took, 2000);
    EXPECT_GT(took, 1000);
    // What was heard: a 440 Hz tone (the narration's pitch) for about the pass's time.
    size_t first = 0, last = 0;
    for (size_t i = 0; i < out.size() / 2; ++i)
        if (std::abs(out[2 * i]) > 1000) {
            if (!first) first = i;
            last = i;
        }
    ASSERT_GT(last, first);
    const double heard = double(last - first) / kRate;
    EXPECT_GT(heard, 0.8) << heard;
    EXPECT_LT(heard, 1.8) << heard;
    size_t crossings = 0;
    for (size_t i = first + 1; i <= last; ++i)
        crossings += (out[2 * i - 2] < 0) != (out[2 * i] < 0);
    EXPECT_NEAR(double(crossings) / 2 / heard, 440, 25);
}

TEST(NarrationPlayback, WithoutADeviceThePassPlaysOnTheTickCount) {
    // SDL's output with a driver that does not exist: every attempt to open fails.
    OutputChoice sdl(audio::OutputKind::Sdl);
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    SoundTrackSet::setDeviceRetryWaitMs(1);
    RecordingSink sink;
    installUiSink(&sink);
    {
        MovieDocument doc;
        ASSERT_TRUE(doc.loadBareMovie(narratedMovie(8)));
        doc.frameTrack.joinLoader();
        EXPECT_EQ(doc.soundTracks.deviceAttempts, 12);
        ASSERT_EQ(sink.messages().size(), 1u);
        EXPECT_EQ(doc.soundTracks.clockMs(), -1);
        ClockRecorder view;
        ASSERT_TRUE(playToTheEnd(doc, view));
        auto got = view.presented();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().first, 7) << "every hold ended";
    }
    installUiSink(nullptr);
    SoundTrackSet::setDeviceRetryWaitMs(500);
    useDummyOutput();
}

TEST(NarrationPlayback, AnEndingSessionDoesNotWaitForADevice) {
    // After a termination request the failing device is tried once, not twelve times 500 ms apart.
    OutputChoice sdl(audio::OutputKind::Sdl);
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    RecordingSink sink;
    installUiSink(&sink);
    requestTermination(15);
    {
        MovieDocument doc;
        ASSERT_TRUE(doc.loadBareMovie(narratedMovie(4)));
        doc.frameTrack.joinLoader();
        EXPECT_EQ(doc.soundTracks.deviceAttempts, 1);
        EXPECT_FALSE(doc.soundTracks.deviceOk);
    }
    requestTermination(0);
    installUiSink(nullptr);
    useDummyOutput();
}

TEST(NarrationPlayback, ThroughTheNullOutputTheMovieLoadsAndPlaysWithItsSound) {
    // The suite plays into the null output; SDL could open no device with this driver.
    ASSERT_EQ(audio::outputKind(), audio::OutputKind::Null);
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    RecordingSink sink;
    installUiSink(&sink);
    {
        MovieDocument doc;
        ASSERT_TRUE(doc.loadBareMovie(narratedMovie(6)));
        doc.frameTrack.joinLoader();
        // The load opened the device at its first attempt, as a working device opens.
        EXPECT_EQ(doc.soundTracks.deviceAttempts, 1);
        EXPECT_TRUE(doc.soundTracks.deviceOk);
        EXPECT_TRUE(sink.messages().empty());
        ASSERT_TRUE(doc.soundTracks.soundDevice());
        ClockRecorder view;
        ASSERT_TRUE(playToTheEnd(doc, view));
        auto got = view.presented();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().first, 5) << "every frame was shown";
        for (const auto& [frame, clockMs] : got)
            EXPECT_EQ(clockMs % 80, 0u) << "frame " << frame << " on the narration's ticks";
        // The narration played on its ticks while nothing consumed its ring.
        const SoundStream* narration = doc.soundTracks.soundDevice()->stream(SoundDevice::kNarrationSlot);
        ASSERT_TRUE(narration && narration->buffer());
        EXPECT_GT(narration->clockMs(), 400u);
        EXPECT_EQ(narration->buffer()->getCurrentPosition(), 0u);
    }
    installUiSink(nullptr);
    useDummyOutput();
}
