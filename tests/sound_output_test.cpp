// The sound output heard through SDL's disk driver: secondary buffers summed with saturation, a
// locked range never played, every playable format converted to the output, volumes in
// decibels; the streams' ring buffers with their refills, seeking, pause and resume, looping;
// the tick clock and the ticker's deadlines.
//
// Timing: the tests play in real time, but every check counts samples of the output. Only where
// sound starts and ends matters, never how long a call took.
#include "platform/audio/audio_device.h"
#include "platform/ticks.h"
#include "sound/multimedia_timer.h"
#include "sound/sound_device.h"
#include "sound/sound_stream.h"
#include "tests/named_rows.h"
#include "tests/sound_capture.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>

using namespace zp;
using namespace zp::testaudio;

namespace {

constexpr SoundDevice::SlotSet kSlot0 = SoundDevice::slotSet({0});
constexpr SoundDevice::SlotSet kSlot1 = SoundDevice::slotSet({1});
// A silence this long separates two sounds; the noise below never holds one.
constexpr size_t kGap = 64;

// White noise in the output's own format, so that it passes the mixer unchanged at full volume.
const Media& noise(double seconds) {
    static std::map<double, Media> made;
    auto it = made.find(seconds);
    if (it == made.end()) {
        QString name = QString("noise-%1.wav").arg(int(seconds * 1000));
        it = made.emplace(seconds,
                          soxWave(name, 44100, 2, 16, {QString::number(seconds), "whitenoise", "vol", "0.5"}))
                 .first;
    }
    return it->second;
}

size_t framesOf(const Media& m) {
    return m.samples.size() / 2;
}

audio::PcmFormat outputFormat() {
    return {audio::kOutputChannels, 16, audio::kOutputRate};
}

// Writes bytes into a buffer through its lock.
bool writeBuffer(audio::SecondaryBuffer& b, uint32_t offset, const void* data, uint32_t n) {
    audio::SecondaryBuffer::Region first, second;
    if (!b.lock(offset, n, first, second)) return false;
    std::memcpy(first.data, data, first.bytes);
    if (second.bytes) std::memcpy(second.data, static_cast<const uint8_t*>(data) + first.bytes, second.bytes);
    return b.unlock(first.bytes, second.bytes);
}

} // namespace

// ---- The mixer ----

TEST(SoundMixer, SumsPlayingBuffersWithSaturation) {
    // A square wave at 0.75 of full scale, positive for its whole half second: two of them sum to
    // 1.5, which must clip at the top instead of wrapping to a negative value.
    Media square = soxWave("square.wav", 44100, 2, 16, {"0.5", "square", "1", "vol", "0.75"});
    DiskCapture capture("saturation");
    {
        SoundDevice device;
        ASSERT_TRUE(device.create());
        ASSERT_TRUE(device.load(0, square.path));
        ASSERT_TRUE(device.load(1, square.path));
        device.play(SoundDevice::slotSet({0, 1}), false);
        sleepMs(900);
    }
    Samples out = capture.samples();
    size_t clipped = 0, single = 0;
    int16_t lowest = 0;
    for (int16_t v : out) {
        clipped += v == 32767;
        single += v == 24576;
        lowest = std::min(lowest, v);
    }
    EXPECT_EQ(lowest, 0) << "a sum beyond full scale wrapped around";
    // Both play for most of their half second (they may start an output block or so apart).
    EXPECT_GE(clipped / 2, framesOf(square) / 2);
    EXPECT_LE(single / 2, framesOf(square) / 2);
}

TEST(SoundMixer, NeverPlaysALockedRangeAndPlaysWhatWasWrittenThere) {
    // A two-second looping ring of noise; a lock over its second half-second is held through the
    // first pass and filled with other noise before it ends. The first pass plays silence there,
    // the second one the new bytes.
    const Media& src = noise(3);
    const uint32_t half = 44100 / 2 * 4, ring = 4 * half;
    DiskCapture capture("locked");
    {
        std::unique_ptr<audio::AudioDevice> device = audio::AudioDevice::open();
        ASSERT_TRUE(device);
        std::unique_ptr<audio::SecondaryBuffer> b = device->createBuffer(outputFormat(), ring);
        ASSERT_TRUE(b);
        ASSERT_EQ(b->size(), ring);
        ASSERT_TRUE(writeBuffer(*b, 0, src.samples.data(), ring));
        audio::SecondaryBuffer::Region first, second;
        ASSERT_TRUE(b->lock(half, half, first, second));
        EXPECT_EQ(second.bytes, 0u);
        audio::SecondaryBuffer::Region again1, again2;
        EXPECT_FALSE(b->lock(0, 4, again1, again2)) << "a second lock while one is held";
        ASSERT_TRUE(b->play(true));
        // Well after the first pass has left the locked range, well before the second reaches it.
        sleepMs(1750);
        // Frames 2.0 s to 2.5 s of the noise go into the locked range.
        std::memcpy(first.data, reinterpret_cast<const uint8_t*>(src.samples.data()) + ring, half);
        ASSERT_TRUE(b->unlock(half, 0));
        sleepMs(2800);
        b->stop();
    }
    Samples out = capture.samples();
    std::optional<size_t> start = findFrames(out, 0, src.samples);
    ASSERT_TRUE(start);
    const size_t q = half / 4; // frames of half a second
    size_t s = *start;
    EXPECT_TRUE(sameFrames(out, s, src.samples, 0, q));
    for (size_t f = s + q; f < s + 2 * q; ++f)
        ASSERT_TRUE(silentFrame(out, f)) << "locked frame played: " << f;
    EXPECT_TRUE(sameFrames(out, s + 2 * q, src.samples, 2 * q, 2 * q));
    // The second pass.
    EXPECT_TRUE(sameFrames(out, s + 4 * q, src.samples, 0, q));
    EXPECT_TRUE(sameFrames(out, s + 5 * q, src.samples, 4 * q, q));
    EXPECT_TRUE(sameFrames(out, s + 6 * q, src.samples, 2 * q, 2 * q));
}

TEST(SoundMixer, VolumeIsHundredthsOfADecibel) {
    EXPECT_EQ(audio::gainOfVolume(0), 65536u);
    EXPECT_EQ(audio::gainOfVolume(-10000), 0u);
    EXPECT_EQ(audio::gainOfVolume(-20000), 0u);
    EXPECT_NEAR(audio::gainOfVolume(-600) / 65536.0, 0.501187, 1e-4);
    EXPECT_NEAR(audio::gainOfVolume(-2000) / 65536.0, 0.1, 1e-4);
}

struct VolumeCase {
    const char* name;
    int32_t volume;
    double gain; // expected ratio of output to source amplitude
};

class SoundVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(SoundVolume, ScalesTheOutput) {
    const VolumeCase& c = GetParam();
    const Media& src = noise(0.5);
    DiskCapture capture(QString("volume-") + c.name);
    {
        SoundDevice device;
        ASSERT_TRUE(device.create());
        ASSERT_TRUE(device.load(0, src.path));
        ASSERT_TRUE(device.setVolume(0, c.volume));
        device.play(kSlot0, false);
        sleepMs(900);
    }
    Samples out = capture.samples();
    // Energies over everything: the output holds the sound once and silence besides.
    double ratio = rms(out, 0, out.size()) / rms(src.samples, 0, src.samples.size()) *
                   std::sqrt(double(out.size()) / double(src.samples.size()));
    if (c.gain == 0) {
        EXPECT_EQ(ratio, 0.0);
    } else {
        EXPECT_NEAR(ratio, c.gain, c.gain * 0.005);
        EXPECT_NEAR(20 * std::log10(ratio), c.volume / 100.0, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, SoundVolume,
                         ::testing::Values(VolumeCase{"full", 0, 1.0}, VolumeCase{"minus6dB", -600, 0.501187},
                                           VolumeCase{"minus20dB", -2000, 0.1},
                                           VolumeCase{"silence", -10000, 0.0},
                                           VolumeCase{"belowSilence", -12000, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundMixer, RefusesVolumesAboveFullAndFormatsItCannotPlay) {
    useDummyOutput();
    std::unique_ptr<audio::AudioDevice> device = audio::AudioDevice::open();
    ASSERT_TRUE(device);
    auto b = device->createBuffer(outputFormat(), 4096);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->setVolume(1));
    EXPECT_TRUE(b->setVolume(-600));
    EXPECT_EQ(b->getVolume(), -600);
    for (audio::PcmFormat f :
         {audio::PcmFormat{1, 24, 44100}, audio::PcmFormat{3, 16, 44100}, audio::PcmFormat{1, 16, 50},
          audio::PcmFormat{1, 16, 400000}, audio::PcmFormat{0, 16, 44100}})
        EXPECT_FALSE(device->createBuffer(f, 4096))
            << f.channels << " " << f.bitsPerSample << " " << f.samplesPerSec;
    EXPECT_FALSE(device->createBuffer(outputFormat(), 3)) << "less than one sample frame";
}

// ---- Formats ----

struct FormatCase {
    const char* name;
    int rate, channels, bits;
};

class SoundFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SoundFormats, AreConvertedToTheOutput) {
    const FormatCase& c = GetParam();
    QString name = QString("sweep-") + c.name;
    Media sweep =
        soxWave(name + ".wav", c.rate, c.channels, c.bits, {"0.6", "sine", "300-3000", "vol", "0.7"});
    Samples ref = reference(sweep.path, name);
    DiskCapture capture(name);
    {
        SoundDevice device;
        ASSERT_TRUE(device.create());
        ASSERT_TRUE(device.load(0, sweep.path));
        device.play(kSlot0, false);
        sleepMs(1500);
    }
    Samples out = capture.samples();
    auto runs = soundRuns(out, kTickFrames);
    ASSERT_EQ(runs.size(), 1u) << "heard once, in one piece";
    size_t length = runs[0].second - runs[0].first;
    EXPECT_NEAR(double(length), double(ref.size()), 0.01 * double(ref.size()) + 64);
    // A tenth of a second from the middle, where it is found in the reference.
    Samples left = leftChannel(out);
    size_t at = runs[0].first + ref.size() / 2, expected = ref.size() / 2;
    auto [offset, corr] = bestMatch(left, at, ref, expected - 400, expected + 400, kRate / 10);
    EXPECT_GT(corr, 0.97);
    EXPECT_NEAR(double(offset), double(expected), 64.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundFormats,
                         ::testing::Values(FormatCase{"u8mono11025", 11025, 1, 8},
                                           FormatCase{"s16mono22050", 22050, 1, 16},
                                           FormatCase{"s16stereo48000", 48000, 2, 16},
                                           FormatCase{"u8stereo8000", 8000, 2, 8},
                                           FormatCase{"s16stereo44100", 44100, 2, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Streams ----

struct RingCase {
    const char* name;
    int rate, channels, bits;
    double seconds;
    bool whole; // the ring holds the whole data
};

class SoundRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(SoundRing, HoldsTwoSecondsOrTheWholeData) {
    const RingCase& c = GetParam();
    Media m = soxWave(QString("ring-%1.wav").arg(c.name), c.rate, c.channels, c.bits,
                      {QString::number(c.seconds), "sine", "440"});
    useDummyOutput();
    SoundDevice device;
    ASSERT_TRUE(device.create());
    ASSERT_TRUE(device.load(0, m.path));
    SoundStream* s = device.stream(0);
    ASSERT_TRUE(s);
    uint32_t bytesPerSec = uint32_t(c.rate * c.channels * c.bits / 8);
    EXPECT_EQ(s->bytesPerSec(), bytesPerSec);
    EXPECT_EQ(s->bufferSize(), c.whole ? s->dataSize() : 2 * bytesPerSec);
    EXPECT_EQ(s->buffer()->size(), s->bufferSize());
}

INSTANTIATE_TEST_SUITE_P(Rings, SoundRing,
                         ::testing::Values(RingCase{"half", 44100, 2, 16, 0.5, true},
                                           RingCase{"three", 44100, 2, 16, 3, false},
                                           RingCase{"u8short", 11025, 1, 8, 1.5, true},
                                           RingCase{"u8long", 11025, 1, 8, 2.5, false},
                                           RingCase{"justTwo", 22050, 1, 16, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundStreams, SeekPlaysFromTheRequestedPosition) {
    QString wav = scratch("narration.wav");
    runTool("espeak-ng",
            {"-w", wav, "The narration begins here, and it goes on for a while after the seek."});
    Samples ref = reference(wav, "narration");
    // A loud sample at least 0.8 s in, so that the output is heard from the first sample on.
    size_t loud = kRate * 8 / 10;
    while (loud < ref.size() && std::abs(int(ref[loud])) < 4000)
        ++loud;
    ASSERT_LT(loud + kRate / 2, ref.size());
    uint32_t ms = uint32_t(loud * 1000 / kRate);
    WaveFileReader reader;
    ASSERT_TRUE(reader.open(wav));
    ASSERT_EQ(reader.samplesPerSec(), 22050u);
    ASSERT_EQ(reader.channels(), 1u);
    // The stream's byte offset, as a frame of the 44100 Hz reference.
    size_t expected = size_t(uint32_t(reader.bytesPerSec() * 0.001 * ms) & ~1u);

    DiskCapture capture("seek");
    {
        SoundDevice device;
        ASSERT_TRUE(device.create());
        ASSERT_TRUE(device.load(0, wav));
        device.seek(0, ms);
        EXPECT_EQ(device.stream(0)->startOffset(), uint32_t(expected));
        device.play(kSlot0, false);
        sleepMs(700);
        device.stop(kSlot0, true);
    }
    Samples out = leftChannel(capture.samples());
    size_t first = 0;
    while (first < out.size() && std::abs(int(out[first])) < 300)
        ++first;
    ASSERT_LT(first + kRate / 10, out.size());
    auto [offset, corr] = bestMatch(out, first, ref, expected - 3000, expected + 3000, kRate / 10);
    EXPECT_GT(corr, 0.95);
    EXPECT_NEAR(double(offset), double(expected), kRate * 0.003)
        << "heard from another place than " << ms << " ms";
}

struct ResumeCase {
    const char* name;
    bool seekWhileStopped; // seek(2000) between the stop and the next play
};

class SoundPauseResume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(SoundPauseResume, ContinuesAtTheSampleItStoppedAtOrAtTheSeek) {
    const ResumeCase& c = GetParam();
    const Media& src = noise(3);
    DiskCapture capture(QString("resume-") + c.name);
    {
        SoundDevice device;
        ASSERT_TRUE(device.create());
        ASSERT_TRUE(device.load(0, src.path));
        device.play(kSlot0, false);
        sleepMs(700);
        device.stop(kSlot0, false);
        sleepMs(300);
        if (c.seekWhileStopped) device.seek(0, 2000);
        device.play(kSlot0, false);
        sleepMs(600);
        device.stop(kSlot0, true);
    }
    Samples out = capture.samples();
    auto runs = soundRuns(out, kGap);
    ASSERT_EQ(runs.size(), 2u);
    auto [b1, e1] = runs[0];
    auto [b2, e2] = runs[1];
    EXPECT_TRUE(sameFrames(out, b1, src.samples, 0, e1 - b1));
    size_t resumed = c.seekWhileStopped ? 2 * kRate : e1 - b1;
    EXPECT_TRUE(sameFrames(out, b2, src.samples, resumed, e2 - b2))
        << "the second part starts at source frame " << findFrames(out, b2, src.samples).value_or(0)
        << ", not " << resumed;
    // Both parts were heard for a good while (the pause lies between them, not inside one).
    EXPECT_GT(e1 - b1, kRate / 4);
    EXPECT_GT(e2 - b2, kRate / 4);
}

INSTANTIATE_TEST_SUITE_P(Resumes, SoundPauseResume,
                         ::testing::Values(ResumeCase{"plain", false}, ResumeCase{"afterSeek", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundStreams, SeekWhilePlayingThenPauseAndResumeContinueAtTheSameSample) {
    const Media& src = noise(3);
    DiskCapture capture("seek-while-playing");
    {
        SoundDevice device;
        ASSERT_TRUE(device.create());
        ASSERT_TRUE(device.load(0, src.path));
        device.play(kSlot0, false);
        sleepMs(300);
        device.seek(0, 1000);
        sleepMs(500);
        device.stop(kSlot0, false);
        sleepMs(300);
        device.play(kSlot0, false);
        sleepMs(500);
        device.stop(kSlot0, true);
    }
    Samples out = capture.samples();
    auto runs = soundRuns(out, 4 * audio::kOutputFrames);
    ASSERT_EQ(runs.size(), 2u);
    auto [b1, e1] = runs[0];
    auto [b2, e2] = runs[1];
    // The seek is heard inside the first part: it ends somewhere after source second 1.
    std::optional<size_t> stoppedAt = findFrames(src.samples, 0, out, e1 - 64);
    ASSERT_TRUE(stoppedAt);
    EXPECT_GT(*stoppedAt, kRate);
    EXPECT_TRUE(sameFrames(out, b2, src.samples, *stoppedAt + 64, e2 - b2))
        << "resumed at source frame " << findFrames(src.samples, 0, out, b2).value_or(0) << ", not "
        << *stoppedAt + 64;
    EXPECT_GT(e1 - b1, kRate / 2);
}

TEST(SoundStreams, ResumingAfterTheEndOfTheDataPlaysNothingAgain) {
    // Three seconds through a two-second ring: paused once the data has ended and been heard,
    // the stream resumes with silence, not with what the ring held.
    const Media& src = noise(3);
    DiskCapture capture("resume-after-end");
    {
        SoundDevice device;
        ASSERT_TRUE(device.create());
        ASSERT_TRUE(device.load(0, src.path));
        ASSERT_EQ(device.stream(0)->bufferSize(), 2 * 44100u * 4);
        device.play(kSlot0, false);
        sleepMs(3600);
        device.stop(kSlot0, false);
        device.play(kSlot0, false);
        sleepMs(1000);
        device.stop(kSlot0, true);
    }
    Samples out = capture.samples();
    auto runs = soundRuns(out, kGap);
    ASSERT_EQ(runs.size(), 1u) << "something was heard again after the resume";
    EXPECT_EQ(runs[0].second - runs[0].first, framesOf(src));
    EXPECT_TRUE(sameFrames(out, runs[0].first, src.samples, 0, framesOf(src)));
}

TEST(SoundStreams, LoopingStreamOfOneSecondIsHeardThreeTimesInThreeSeconds) {
    const Media& src = noise(1);
    const size_t n = framesOf(src);
    DiskCapture capture("loop");
    {
        SoundDevice device;
        ASSERT_TRUE(device.create());
        ASSERT_TRUE(device.load(1, src.path));
        device.play(kSlot1, true);
        sleepMs(4000);
        device.stop(kSlot1, true);
    }
    Samples out = capture.samples();
    std::optional<size_t> at = findFrames(out, 0, src.samples);
    ASSERT_TRUE(at);
    // The end of a pass is followed by at most the rest of one tick's refill in silence (plus the
    // output block in which the cursor was read).
    const size_t maxGap = kTickFrames + 2 * audio::kOutputFrames;
    for (int pass = 1; pass <= 3; ++pass) {
        ASSERT_TRUE(sameFrames(out, *at, src.samples, 0, n)) << "pass " << pass << " is not the whole sound";
        if (pass == 3) break;
        size_t end = *at + n;
        std::optional<size_t> next = findFrames(out, end, src.samples);
        ASSERT_TRUE(next) << "no pass " << pass + 1;
        EXPECT_LE(*next - end, maxGap) << "gap after pass " << pass;
        for (size_t f = end; f < *next; ++f)
            ASSERT_TRUE(silentFrame(out, f));
        at = next;
    }
}

TEST(SoundStreams, ASoundShorterThanATickIsHeardOnce) {
    // The ring holds the whole sound and wraps before the first refill could silence it.
    Media click = soxWave("click.wav", 44100, 2, 16, {"0.03", "whitenoise", "vol", "0.5"});
    DiskCapture capture("click");
    {
        SoundDevice device;
        ASSERT_TRUE(device.create());
        ASSERT_TRUE(device.load(3, click.path));
        device.play(SoundDevice::slotSet({3}), false);
        sleepMs(400);
    }
    Samples out = capture.samples();
    auto runs = soundRuns(out, kGap);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second - runs[0].first, framesOf(click));
    EXPECT_TRUE(sameFrames(out, runs[0].first, click.samples, 0, framesOf(click)));
}

TEST(SoundStreams, ClockRunsOnAfterTheDataUntilStoppedWithItsTimer) {
    useDummyOutput();
    Media shortSound = soxWave("short.wav", 22050, 1, 16, {"0.2", "sine", "440"});
    SoundDevice device;
    ASSERT_TRUE(device.create());
    ASSERT_TRUE(device.load(0, shortSound.path));
    EXPECT_EQ(device.clockMs(0), 0u) << "the clock starts with the first Play";
    device.play(kSlot0, false);
    // Waits (without a time limit of its own) until the clock is well past the sound's end.
    uint32_t waited = 0;
    while (device.clockMs(0) < 800 && waited < 20000) {
        sleepMs(20);
        waited += 20;
    }
    uint32_t past = device.clockMs(0);
    EXPECT_GE(past, 800u);
    EXPECT_EQ(past % SoundStream::kTickPeriod, 0u);
    // Stop without the timer: the clock goes on.
    device.stop(kSlot0, false);
    while (device.clockMs(0) == past && waited < 20000) {
        sleepMs(20);
        waited += 20;
    }
    EXPECT_GT(device.clockMs(0), past);
    // With the timer: it stands.
    device.stop(kSlot0, false);
    device.play(kSlot0, false);
    device.stop(kSlot0, true);
    EXPECT_FALSE(device.stream(0)->hasTimer());
    uint32_t stopped = device.clockMs(0);
    sleepMs(300);
    EXPECT_EQ(device.clockMs(0), stopped);
}

TEST(MultimediaTimer, TicksOnAGridOfDeadlines) {
    std::atomic<int> ticks{0};
    MultimediaTimer timer;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer.start(20, 20, &ticks, [](void* c) {
        auto* t = static_cast<std::atomic<int>*>(c);
        t->fetch_add(1);
        // A slow callback does not push the later ticks back.
        sleepMs(5);
    }));
    EXPECT_TRUE(timer.running());
    sleepMs(1000);
    double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    int counted = ticks.load();
    timer.kill();
    EXPECT_FALSE(timer.running());
    // One tick per 20 ms of the time that passed (a late tick is made up for); a timer that
    // counted its period from the end of each callback would have lost 5 ms a tick, 12 ticks here.
    EXPECT_NEAR(counted, elapsed / 20, 5.0);
    int after = ticks.load();
    sleepMs(100);
    EXPECT_EQ(ticks.load(), after) << "ticked after Kill";
    EXPECT_FALSE(timer.start(0, 0, nullptr, [](void*) {}));
}
