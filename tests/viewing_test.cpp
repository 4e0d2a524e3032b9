// Viewing controls below the windows: the play times the seek bar shows, the chapters and the
// caption search of the demo movie, passes at another rate (a recording presenter on a simulated
// clock), and the viewer's volume and rate in the mix.
#include "platform/audio/audio_device.h"
#include "platform/paths.h"
#include "playback/chapters.h"
#include "playback/movie_document.h"
#include "playback/presenter.h"
#include "playback/speed.h"
#include "playback/timeline.h"
#include "tests/simulated_clock.h"
#include "tools/writer/movie_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>

using namespace zp;
namespace w = zp::writer;

namespace {

std::vector<QImage> pictures(int n) {
    std::vector<QImage> v;
    for (int i = 0; i < n; ++i) {
        QImage img(32, 24, QImage::Format_RGB32);
        img.fill(qRgb(10 * i % 256, 80, 120));
        v.push_back(img);
    }
    return v;
}

QString writeMovie(const QString& name, const w::FrameTrackRecipe& frames) {
    w::MovieRecipe recipe;
    recipe.frames = w::frameTrackSection(frames);
    const QString path = tempFolder() + "/" + name;
    EXPECT_TRUE(w::writeFile(path, w::movieBytes(recipe)));
    return path;
}

bool loadMovie(MovieDocument& doc, const QString& path) {
    if (!doc.loadBareMovie(path)) return false;
    doc.frameTrack.joinLoader();
    return true;
}

// Records each presented frame with the simulated clock's own reading (the time that passed).
class TimedPresenter : public FramePresenter {
public:
    TimedPresenter(QSize client, SimulatedClock& clock) : m_client(client), m_clock(clock) {}
    void present(const QImage&, const QRect&, const QSize&, int frame, uint32_t) override {
        std::lock_guard g(m_lock);
        times.push_back({frame, m_clock.now()});
    }
    QSize clientSize() const override { return m_client; }
    std::vector<std::pair<int, uint32_t>> presented() {
        std::lock_guard g(m_lock);
        return times;
    }

private:
    QSize m_client;
    SimulatedClock& m_clock;
    std::mutex m_lock;
    std::vector<std::pair<int, uint32_t>> times;
};

bool waitIdle(MovieDocument& doc) {
    QElapsedTimer t;
    t.start();
    while (doc.playbackState() != 0 || doc.player.running()) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    return true;
}

} // namespace

// The times of a movie whose play time is known: 1:05 in all, pauses counted by their magnitude.
TEST(PlayTimes, FramesComeAtTheSumOfTheDurationsAndPausesBeforeThem) {
    w::FrameTrackRecipe recipe = w::frameTrackFromImages(pictures(5), 32, {10000, 20000, 5000, 25000, 3000});
    recipe.frames[1].pause = -1000; // held a second longer, the narration going on
    recipe.frames[2].pause = 1000;  // held a second, the narration stopped
    MovieDocument doc;
    ASSERT_TRUE(loadMovie(doc, writeMovie("times.zmv", recipe)));
    Timeline t;
    t.update(doc.frameTrack);
    ASSERT_EQ(t.frames(), 5);
    const uint64_t starts[] = {0, 10000, 31000, 37000, 62000};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.timeOf(i), starts[i]) << i;
    EXPECT_EQ(t.total(), 65000u);
    EXPECT_EQ(playTimesText(t.timeOf(0), t.total()), "0:00 / 1:05");
    EXPECT_EQ(playTimesText(t.timeOf(3), t.total()), "0:37 / 1:05");
    // The frame on screen at a time.
    EXPECT_EQ(t.frameAt(0), 0);
    EXPECT_EQ(t.frameAt(9999), 0);
    EXPECT_EQ(t.frameAt(10000), 1);
    EXPECT_EQ(t.frameAt(36999), 2);
    EXPECT_EQ(t.frameAt(64999), 4);
    EXPECT_EQ(t.frameAt(1000000), 4);
    // Another movie in the same document: rebuilt.
    ASSERT_TRUE(
        loadMovie(doc, writeMovie("times-2.zmv", w::frameTrackFromImages(pictures(2), 32, {100, 100}))));
    t.update(doc.frameTrack);
    EXPECT_EQ(t.frames(), 2);
    EXPECT_EQ(t.total(), 200u);
}

TEST(PlayTimes, HoursAppearWhenTheMovieNeedsThem) {
    struct Case {
        uint64_t elapsed, total;
        const char* text;
    } cases[] = {{0, 59999, "0:00 / 0:59"},
                 {61000, 600000, "1:01 / 10:00"},
                 {3599999, 3599999, "59:59 / 59:59"},
                 {65000, 3600000, "0:01:05 / 1:00:00"},
                 {3723000, 36000000, "1:02:03 / 10:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(playTimesText(c.elapsed, c.total), c.text) << c.total;
}

class DemoMovie : public ::testing::Test {
protected:
    void SetUp() override {
        const QString movie = ZEPHRA_DEMO_MOVIE;
        if (movie.isEmpty() || !QFile::exists(movie))
            GTEST_SKIP() << "the build made no demo (espeak-ng, sox)";
        ASSERT_TRUE(loadMovie(doc, movie));
    }
    MovieDocument doc;
};

// The demo's chapters: its titled box, its two balloons and text boxes, and its exercise.
TEST_F(DemoMovie, ChaptersListTheTitledBoxTheBalloonsAndTheExercise) {
    const std::vector<ChapterMark> chapters = movieChapters(doc.frameTrack, doc.captionLayer);
    struct Want {
        int frame;
        ChapterMark::Kind kind;
        QString title;
    };
    const Want want[] = {
        {2, ChapterMark::Caption, QString::fromUtf8("Zephra 데모")},
        {48, ChapterMark::Caption, QString::fromUtf8("명령의 출력")},
        {120, ChapterMark::Caption, QString::fromUtf8("계속  Continue").simplified()},
        {120, ChapterMark::Caption, QString::fromUtf8("버튼을 눌러 계속하세요")},
        {125, ChapterMark::Exercise, "Continue"},
        {126, ChapterMark::Caption, QString::fromUtf8("잘 하셨습니다!")},
    };
    ASSERT_EQ(chapters.size(), std::size(want));
    for (size_t i = 0; i < chapters.size(); ++i) {
        EXPECT_EQ(chapters[i].frame, want[i].frame) << i;
        EXPECT_EQ(chapters[i].kind, want[i].kind) << i;
        EXPECT_EQ(chapters[i].title.simplified(), want[i].title) << i;
    }
    EXPECT_EQ(previousChapterFrame(chapters, 48), 2);
    EXPECT_EQ(previousChapterFrame(chapters, 49), 48);
    EXPECT_EQ(previousChapterFrame(chapters, 2), -1);
    EXPECT_EQ(nextChapterFrame(chapters, 48), 120);
    EXPECT_EQ(nextChapterFrame(chapters, 0), 2);
    EXPECT_EQ(nextChapterFrame(chapters, 126), -1);
}

// The search finds Korean words and Latin ones whatever their case, on the frame where the
// caption comes on screen.
TEST_F(DemoMovie, TheSearchFindsKoreanAndLatinWordsInTheCaptions) {
    struct Case {
        QString words;
        std::vector<int> frames;
        QString line;
    } cases[] = {
        {QString::fromUtf8("출력"), {48}, QString::fromUtf8("명령의 출력")},
        {"THE COMMAND'S", {48}, "The command's output"},
        {QString::fromUtf8("zephra   데모"), {2}, QString::fromUtf8("Zephra 데모")},
        {"continue", {120}, QString::fromUtf8("계속  Continue")},
        {QString::fromUtf8("터미널 작업"), {2}, QString::fromUtf8("터미널 작업을 녹화한 동영상입니다.")},
        {"recorded under", {2}, "A terminal session recorded under Xvfb."},
        {QString::fromUtf8("없는 말"), {}, QString()},
        {"   ", {}, QString()},
    };
    for (const Case& c : cases) {
        const std::vector<CaptionHit> hits = searchCaptions(doc.frameTrack, doc.captionLayer, c.words);
        std::vector<int> frames;
        for (const CaptionHit& h : hits)
            frames.push_back(h.frame);
        EXPECT_EQ(frames, c.frames) << c.words.toStdString();
        if (!hits.empty()) {
            EXPECT_EQ(hits.front().text, c.line) << c.words.toStdString();
        }
    }
}

// End marks and pauses are chapters of their own.
TEST(Chapters, EndMarksAndPausesAreChapters) {
    w::FrameTrackRecipe recipe = w::frameTrackFromImages(pictures(6), 32);
    recipe.frames[2].pause = 1500;
    recipe.frames[3].pause = -700;
    recipe.frames[5].endMark = 1;
    MovieDocument doc;
    ASSERT_TRUE(loadMovie(doc, writeMovie("marks.zmv", recipe)));
    const std::vector<ChapterMark> chapters = movieChapters(doc.frameTrack, doc.captionLayer);
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].frame, 2);
    EXPECT_EQ(chapters[0].kind, ChapterMark::Pause);
    EXPECT_EQ(chapters[0].pauseMs, 1500u);
    EXPECT_EQ(chapters[1].frame, 3);
    EXPECT_EQ(chapters[1].pauseMs, 700u);
    EXPECT_EQ(chapters[2].frame, 5);
    EXPECT_EQ(chapters[2].kind, ChapterMark::EndMark);
}

// At another rate every frame comes at its due time divided by the rate.
TEST(Speed, FramesArePresentedAtTheirDueTimesDividedByTheRate) {
    w::FrameTrackRecipe recipe = w::frameTrackFromImages(pictures(5), 32, {100, 200, 100, 300, 100});
    recipe.frames[2].pause = -400;
    const uint32_t due[] = {0, 100, 300, 800, 1100};
    for (double rate : {2.0, 0.5, 1.5}) {
        MovieDocument doc;
        ASSERT_TRUE(loadMovie(doc, writeMovie("speed.zmv", recipe)));
        auto clock = std::make_shared<SimulatedClock>(5000);
        doc.clockForTests = clock;
        doc.rate = std::make_shared<PlaybackRate>();
        doc.rate->set(rate);
        TimedPresenter view(QSize(32, 24), *clock);
        doc.startPlayback(&view, nullptr, nullptr, true, false, true);
        ASSERT_TRUE(waitIdle(doc));
        const auto got = view.presented();
        ASSERT_EQ(got.size(), 5u) << rate;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, int(i));
            // Within the millisecond the inner clock moves in.
            EXPECT_NEAR(double(got[i].second - 5000), due[i] / rate, 1.0)
                << "rate " << rate << " frame " << i;
        }
        // The whole pass took the movie's time divided by the rate.
        EXPECT_NEAR(double(clock->now() - 5000), 1200 / rate, 1.0) << rate;
    }
}

// The rate's steps, and a clock whose rate changes while it runs.
TEST(Speed, TheRateStepsAndTheClockFollowsAChangeOfRate) {
    PlaybackRate rate;
    EXPECT_EQ(rate.value(), 1.0);
    EXPECT_EQ(rate.faster(), 1.25);
    EXPECT_EQ(rate.slower(), 0.75);
    rate.set(2.0);
    EXPECT_EQ(rate.faster(), 2.0);
    rate.set(0.5);
    EXPECT_EQ(rate.slower(), 0.5);
    rate.set(9);
    EXPECT_EQ(rate.value(), 2.0);
    rate.set(std::nan(""));
    EXPECT_EQ(rate.value(), 1.0);

    auto shared = std::make_shared<PlaybackRate>();
    auto inner = std::make_shared<SimulatedClock>(100);
    ScaledClock clock(inner, shared);
    const uint32_t start = clock.now();
    inner->advance(100);
    EXPECT_EQ(clock.now() - start, 100u);
    shared->set(2.0);
    inner->advance(100);
    EXPECT_EQ(clock.now() - start, 300u);
    shared->set(0.5);
    inner->advance(3); // 1.5 ms: the half is kept for later
    EXPECT_EQ(clock.now() - start, 301u);
    inner->advance(1);
    EXPECT_EQ(clock.now() - start, 302u);
    std::atomic<bool> stop{false};
    EXPECT_TRUE(clock.holdUntil(start, 400, stop));
    EXPECT_EQ(clock.now() - start, 400u);
    EXPECT_EQ(inner->now(), 500u); // 98 ms of the movie at half speed took 196
}

namespace {

// Zero crossings per second of the left channel of interleaved stereo samples.
double frequencyOf(const std::vector<int16_t>& s, size_t frames) {
    size_t crossings = 0;
    for (size_t i = 1; i < frames; ++i)
        crossings += (s[2 * i - 2] < 0) != (s[2 * i] < 0);
    return double(crossings) / 2 / (double(frames) / audio::kOutputRate);
}

double rms(const std::vector<int16_t>& s, size_t from, size_t frames) {
    double sum = 0;
    for (size_t i = from; i < from + frames; ++i)
        sum += double(s[2 * i]) * s[2 * i];
    return std::sqrt(sum / double(frames));
}

} // namespace

// The narration and the music at another rate: the buffer is played that many times faster, with
// its pitch kept; the viewer's volume and muting scale the whole mix.
TEST(ViewerSound, ABufferThatFollowsTheRatePlaysFasterAtItsPitchAndTheVolumeScalesTheMix) {
    std::unique_ptr<audio::AudioDevice> device = audio::AudioDevice::open();
    ASSERT_TRUE(device);
    const audio::PcmFormat format{2, 16, audio::kOutputRate};
    const uint32_t seconds = 4, frames = audio::kOutputRate * seconds;
    auto buffer = device->createBuffer(format, frames * 4);
    ASSERT_TRUE(buffer);
    audio::SecondaryBuffer::Region a, b;
    ASSERT_TRUE(buffer->lock(0, frames * 4, a, b));
    auto* samples = reinterpret_cast<int16_t*>(a.data);
    for (uint32_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            int16_t(10000 * std::sin(2 * M_PI * 440.0 * i / audio::kOutputRate));
    buffer->unlock(a.bytes, 0);
    buffer->setFollowsRate(true);
    ASSERT_TRUE(buffer->play(true));

    auto mix = [](size_t n) {
        std::vector<int16_t> out(n * 2);
        for (size_t done = 0; done < n; done += audio::kOutputFrames)
            audio::AudioDevice::mixInto(reinterpret_cast<uint8_t*>(out.data() + done * 2),
                                        int(std::min<size_t>(audio::kOutputFrames, n - done) * 4));
        return out;
    };
    const size_t n = audio::kOutputRate / 2; // half a second of output
    std::vector<int16_t> plain = mix(n);
    EXPECT_EQ(buffer->getCurrentPosition(), n * 4);
    EXPECT_NEAR(frequencyOf(plain, n), 440, 10);

    for (double rate : {2.0, 0.5}) {
        audio::setPlaybackRate(rate);
        ASSERT_TRUE(buffer->setCurrentPosition(0));
        std::vector<int16_t> out = mix(n);
        // Once the stretch holds what it needs, the source moves on rate times as fast.
        const uint32_t before = buffer->getCurrentPosition();
        mix(n);
        const double played = double(buffer->getCurrentPosition() - before) / 4;
        EXPECT_NEAR(played / double(n), rate, 0.05) << rate;
        // The same tone, at the same loudness, after the stretch's first frames.
        const size_t settled = n / 4;
        std::vector<int16_t> tail(out.begin() + ptrdiff_t(settled * 2), out.end());
        EXPECT_NEAR(frequencyOf(tail, n - settled), 440, 15) << rate;
        EXPECT_NEAR(rms(out, settled, n - settled), 10000 / std::sqrt(2.0), 1500) << rate;
    }
    audio::setPlaybackRate(1.0);

    audio::setMasterGain(32768);
    std::vector<int16_t> half = mix(n);
    EXPECT_NEAR(rms(half, 0, n), 10000 / std::sqrt(2.0) / 2, 100);
    audio::setMuted(true);
    std::vector<int16_t> none = mix(n);
    EXPECT_EQ(rms(none, 0, n), 0.0);
    audio::setMuted(false);
    audio::setMasterGain(65536);
    std::vector<int16_t> full = mix(n);
    EXPECT_NEAR(rms(full, 0, n), 10000 / std::sqrt(2.0), 100);
    buffer.reset();
}
