#pragma once
// One WAV file streamed from disk through a secondary buffer used as a ring buffer, refilled by a
// periodic timer every 80 ms. The same timer advances the stream's tick clock, the audio clock.
//
// The ring holds at most two seconds of sound (min(2 s, the data)); each tick reads ahead only
// what was played since the previous one. The busy flag, changed only by atomic exchange, keeps
// two tick workers of a stream apart; a control operation (Prime, Seek, Play, Stop, setVolume,
// destruction) waits until the flag is free and holds it for its own work.
#include "platform/audio/audio_device.h"
#include "sound/multimedia_timer.h"
#include "sound/wave_file_reader.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

namespace zp {

class SoundStream {
public:
    static constexpr uint32_t kTickPeriod = 80; // ms

    SoundStream() = default;
    // Stops the stream, releases the buffer, closes the reader and kills the timer, in that order.
    virtual ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Opens the WAV file, creates the ring buffer on the device and primes it from the start.
    bool create(const QString& path, audio::AudioDevice* audioDevice);
    // Fills the whole ring from the data offset (when not primed yet); what the data does not
    // cover is silence. True when the ring holds a full buffer of data.
    bool prime(uint32_t offset);
    // The tick's refills, run under the busy flag (by Tick or by a control operation): count bytes
    // from the reader, or of silence, at the write offset. refill is true when all count bytes were
    // read.
    bool refill(uint32_t count);
    bool fillSilence(uint32_t count);
    // Bytes between the write offset and the play cursor: what was played since the last refill.
    uint32_t freeSpace();
    // Plays from the saved position (resumeDelta bytes into a ring primed from startOffset); the
    // first Play starts the timer. loop: wrap to the start of the data at its end.
    bool play(bool loop);
    // Stops the buffer and saves the position; stopTimer also ends the timer and with it the clock.
    bool stop(bool stopTimer);
    // Positions at ms into the data (a whole sample frame) and primes the ring there.
    bool seek(uint32_t ms);
    bool setVolume(int32_t volume);
    // The ring buffer plays at the viewer's playback rate, pitch kept (the narration, the music).
    void followPlaybackRate();
    // The timer's work: clock, then refill.
    void tick();

    uint32_t clockMs() const { return m_tickClockMs.load(std::memory_order_relaxed); }
    uint32_t durationMs() const { return m_durationMs; }

    // Figures for the tests and the benchmarks.
    uint32_t bufferSize() const { return m_bufferSize; }
    uint32_t dataSize() const { return m_dataSize; }
    uint32_t bytesPerSec() const { return m_bytesPerSec; }
    uint32_t startOffset();
    uint32_t resumeDelta();
    bool isPlaying() const { return m_playing.load(); }
    bool hasTimer();
    const audio::SecondaryBuffer* buffer() const { return m_buffer.get(); }

private:
    class BusyHold;
    static void timerCallback(void* context);

    void release();
    bool primeHeld(uint32_t offset);
    bool stopHeld(bool stopTimer);
    // Reads count bytes into the ring; got receives the bytes read. advance: the data offset of the
    // played position moves on by them (not while priming).
    bool fill(uint32_t count, bool advance, uint32_t* got);
    bool fillSilence(uint32_t count, bool advance);
    void advanceStart(uint32_t bytes);

    bool m_primed = false;
    std::atomic<uint32_t> m_busy{0};
    uint32_t m_writeOffset = 0;
    uint32_t m_bufferSize = 0;
    uint32_t m_tickPeriod = kTickPeriod;
    uint32_t m_durationMs = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_channels = 0, m_bitsPerSample = 0, m_samplesPerSec = 0, m_bytesPerSec = 0;
    uint32_t m_blockAlign = 1;
    uint32_t m_startOffset = 0;
    std::unique_ptr<audio::SecondaryBuffer> m_buffer;
    audio::AudioDevice* m_audioDevice = nullptr;
    WaveFileReader m_reader;
    std::unique_ptr<MultimediaTimer> m_timer;
    bool m_streaming = false;
    bool m_loop = false;
    // The whole data fits in the ring: a stream that does not loop then plays the ring once, so a
    // sound shorter than a tick is not heard again before the first refill.
    bool m_wholeData = false;
    std::atomic<bool> m_playing{false};
    std::atomic<uint32_t> m_tickClockMs{0};
    uint32_t m_resumeDelta = 0;
};

} // namespace zp
