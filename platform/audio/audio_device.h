#pragma once
// The sound output: secondary buffers and their mixer, and one output (audio_output.h) that pulls
// the mix: SDL's default device, or the null output that opens nothing. A secondary buffer is a
// ring of PCM bytes in its own format (8 or 16 bits, mono or stereo, any rate) with a play cursor
// that advances as the mixer consumes the buffer's samples.
// Volumes are hundredths of a decibel (0 = full volume, -10000 = silence).
//
// The output is opened with the first AudioDevice and closed with the last one, so any number of
// devices share it. The SDL output runs the mixer on SDL's audio thread; every call here may come
// from any thread. Bytes between Lock and Unlock are written by the caller without a lock: the
// mixer never reads them (it plays silence for a locked range the cursor runs into).
#include <cstdint>
#include <memory>

namespace zp::audio {

struct PcmFormat {
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    uint32_t samplesPerSec = 0;

    uint32_t blockAlign() const { return uint32_t(bitsPerSample / 8) * channels; }
    uint32_t bytesPerSec() const { return blockAlign() * samplesPerSec; }
    // 8 or 16 bits, one or two channels, 100 to 200000 samples per second.
    bool playable() const;
    uint8_t silenceByte() const { return bitsPerSample == 8 ? 128 : 0; }
};

// The format of the mix that the output takes.
constexpr uint32_t kOutputRate = 44100;
constexpr uint16_t kOutputChannels = 2;  // 16-bit signed samples, interleaved
constexpr uint16_t kOutputFrames = 1024; // sample frames per SDL callback

constexpr int32_t kVolumeMax = 0;
constexpr int32_t kVolumeMin = -10000;

class SecondaryBuffer;
namespace detail {
struct BufferState;
}

// The playback device of a player: it mixes the secondary buffers of every slot into one output.
class AudioDevice {
public:
    // Opens the chosen output (or adds a user to the open one); none when it has no device. The
    // reason of a failure goes to the debug log.
    static std::unique_ptr<AudioDevice> open();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // A stopped buffer of `bytes` bytes of silence with its cursor at 0, at full volume; none
    // when the format cannot be played or bytes is below one sample frame.
    std::unique_ptr<SecondaryBuffer> createBuffer(const PcmFormat& format, uint32_t bytes);

    // Renders the next `bytes` bytes of mixed output and moves the playing buffers' cursors on by
    // them (the SDL output's callback calls this). Benchmarks call it directly with the SDL output
    // paused, tests under the null output to consume the sound.
    static void mixInto(uint8_t* out, int bytes);
    // Pauses or resumes the output's calls of the mixer (the buffers keep their state).
    static void pauseOutput(bool paused);

private:
    AudioDevice() = default;
};

// A secondary buffer used as a ring: the sound stream keeps writing behind the play cursor.
class SecondaryBuffer {
public:
    ~SecondaryBuffer();
    SecondaryBuffer(const SecondaryBuffer&) = delete;
    SecondaryBuffer& operator=(const SecondaryBuffer&) = delete;

    struct Region {
        uint8_t* data = nullptr;
        uint32_t bytes = 0;
    };
    // Locks `bytes` bytes from offset for writing: one region, or two when the range wraps. Fails
    // when the offset or the count is beyond the buffer or a lock is already held.
    bool lock(uint32_t offset, uint32_t bytes, Region& first, Region& second);
    // Ends the lock; the counts tell how many bytes of each region were written (the rest keeps
    // what it held).
    bool unlock(uint32_t writtenFirst, uint32_t writtenSecond);

    uint32_t getCurrentPosition() const;
    bool setCurrentPosition(uint32_t offset);
    // Starts playing from the cursor. A looping buffer wraps at its end; one that does not loop
    // stops there with its cursor back at 0.
    bool play(bool looping);
    bool stop();
    bool isPlaying() const;
    // Hundredths of a decibel: above 0 is refused; -10000 and below are silence.
    bool setVolume(int32_t volume);
    int32_t getVolume() const;
    // The buffer plays at the viewer's playback rate (setPlaybackRate), its pitch kept: for the
    // narration and the music, which the pictures follow. Off by default.
    void setFollowsRate(bool follows);

    uint32_t size() const;
    const PcmFormat& format() const;

private:
    friend class AudioDevice;
    explicit SecondaryBuffer(std::unique_ptr<detail::BufferState> state);
    std::unique_ptr<detail::BufferState> m_state;
};

// The linear gain of a volume in hundredths of a decibel, in 1/65536 steps.
uint32_t gainOfVolume(int32_t volume);

// The viewer's volume over the whole mix, on top of every buffer's own: a linear gain in 1/65536
// steps (65536, the default, leaves the mix as it is), and muting (off by default).
void setMasterGain(uint32_t gain);
uint32_t masterGain();
void setMuted(bool muted);
bool muted();
// How many times faster the buffers that follow the rate play (0.5 to 2; 1, the default, plays
// them as they are, without any processing).
void setPlaybackRate(double rate);
double playbackRate();

} // namespace zp::audio
