// The null sound output: it opens with no device and no thread, and under it the buffers' play
// cursors move only when the caller mixes, by exactly what was mixed.
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_output.h"

#include <QDir>
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace zp;

namespace {

int threadCount() {
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

audio::PcmFormat outputFormat() {
    return {audio::kOutputChannels, 16, audio::kOutputRate};
}

std::vector<uint8_t> ramp(uint32_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(i * 7 + 3);
    return data;
}

bool writeBuffer(audio::SecondaryBuffer& b, const std::vector<uint8_t>& data) {
    audio::SecondaryBuffer::Region first, second;
    if (!b.lock(0, uint32_t(data.size()), first, second)) return false;
    std::memcpy(first.data, data.data(), first.bytes);
    return b.unlock(first.bytes, 0);
}

} // namespace

TEST(NullOutput, IsWhatTheSuitesAndTheirProcessesPlayInto) {
    // The suites' main names it in the environment, which the players a test starts inherit.
    EXPECT_EQ(qgetenv(audio::kOutputVariable), QByteArray("null"));
    EXPECT_EQ(audio::outputKind(), audio::OutputKind::Null);
}

TEST(NullOutput, OpensWithoutADeviceOrAThread) {
    // A driver SDL does not have: an SDL output could not open.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    const int threads = threadCount();
    {
        std::unique_ptr<audio::AudioDevice> first = audio::AudioDevice::open();
        ASSERT_TRUE(first);
        std::unique_ptr<audio::AudioDevice> second = audio::AudioDevice::open();
        ASSERT_TRUE(second) << "a second device shares the open output";
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        EXPECT_EQ(threadCount(), threads);
        // Buffers of every format, with their converters, need no device either.
        for (audio::PcmFormat f :
             {outputFormat(), audio::PcmFormat{1, 8, 11025}, audio::PcmFormat{1, 16, 22050}})
            EXPECT_TRUE(first->createBuffer(f, 4096)) << f.bitsPerSample << " " << f.samplesPerSec;
        audio::AudioDevice::pauseOutput(true);
        audio::AudioDevice::pauseOutput(false);
    }
    EXPECT_EQ(threadCount(), threads);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // Closed and opened again at once.
    EXPECT_TRUE(audio::AudioDevice::open());
    qputenv("SDL_AUDIODRIVER", "dummy");
}

TEST(NullOutput, CursorsMoveOnlyWhenTheCallerMixes) {
    std::unique_ptr<audio::AudioDevice> device = audio::AudioDevice::open();
    ASSERT_TRUE(device);
    const uint32_t block = audio::kOutputFrames * 4;
    const std::vector<uint8_t> data = ramp(2 * block);
    std::unique_ptr<audio::SecondaryBuffer> b = device->createBuffer(outputFormat(), 2 * block);
    ASSERT_TRUE(b);
    ASSERT_TRUE(writeBuffer(*b, data));
    ASSERT_TRUE(b->play(false));
    EXPECT_EQ(b->getCurrentPosition(), 0u) << "nothing consumes the sound by itself";
    EXPECT_TRUE(b->isPlaying());

    std::vector<uint8_t> out(block);
    audio::AudioDevice::mixInto(out.data(), int(block));
    EXPECT_EQ(b->getCurrentPosition(), block);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << "the mix is the buffer, unchanged";
    audio::AudioDevice::mixInto(out.data(), int(block));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + block));
    EXPECT_FALSE(b->isPlaying()) << "a buffer that does not loop stops at its end";
    EXPECT_EQ(b->getCurrentPosition(), 0u);
    audio::AudioDevice::mixInto(out.data(), int(block));
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), ptrdiff_t(block)) << "then silence";

    // A buffer in another format goes through its converter, which takes what it needs ahead.
    std::unique_ptr<audio::SecondaryBuffer> half = device->createBuffer({2, 16, 22050}, 4 * block);
    ASSERT_TRUE(half);
    ASSERT_TRUE(writeBuffer(*half, ramp(4 * block)));
    ASSERT_TRUE(half->play(true));
    EXPECT_EQ(half->getCurrentPosition(), 0u);
    audio::AudioDevice::mixInto(out.data(), int(block));
    EXPECT_GE(half->getCurrentPosition(), block / 2) << "at least half a block at half the rate";
    EXPECT_NE(std::count(out.begin(), out.end(), 0), ptrdiff_t(block));
}
