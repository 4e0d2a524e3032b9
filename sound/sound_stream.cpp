#include "sound/sound_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace zp {

// Holds the busy flag for a control operation, waiting while a tick worker has it.
class SoundStream::BusyHold {
public:
    explicit BusyHold(std::atomic<uint32_t>& busy) : m_busy(busy) {
        for (int spins = 0; m_busy.exchange(1, std::memory_order_acquire) != 0; ++spins) {
            if (spins < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ~BusyHold() { m_busy.exchange(0, std::memory_order_release); }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

private:
    std::atomic<uint32_t>& m_busy;
};

SoundStream::~SoundStream() {
    BusyHold hold(m_busy);
    release();
}

void SoundStream::release() {
    m_playing = false;
    if (m_buffer) m_buffer->stop();
    m_buffer.reset();
    m_reader.close();
    if (m_timer) m_timer->kill();
    m_timer.reset();
    m_primed = false;
    m_streaming = false;
}

bool SoundStream::create(const QString& path, audio::AudioDevice* audioDevice) {
    BusyHold hold(m_busy);
    release();
    if (path.isEmpty() || !audioDevice) return false;
    m_audioDevice = audioDevice;
    if (!m_reader.open(path)) {
        release();
        return false;
    }
    m_durationMs = m_reader.durationMs();
    m_dataSize = m_reader.dataSize();
    m_channels = m_reader.channels();
    m_bitsPerSample = m_reader.bitsPerSample();
    m_samplesPerSec = m_reader.samplesPerSec();
    m_bytesPerSec = m_reader.bytesPerSec();
    m_streaming = true;
    m_blockAlign = (m_bitsPerSample / 8) * m_channels;
    if (m_blockAlign == 0) m_blockAlign = 1;
    // The ring wraps at a whole sample frame.
    uint64_t size = std::min<uint64_t>(2ull * m_bytesPerSec, m_dataSize);
    m_bufferSize = uint32_t(size - size % m_blockAlign);
    m_wholeData = m_bufferSize >= m_dataSize - m_dataSize % m_blockAlign;

    audio::PcmFormat format;
    format.channels = uint16_t(std::min<uint32_t>(m_channels, 0xFFFF));
    format.bitsPerSample = uint16_t(std::min<uint32_t>(m_bitsPerSample, 0xFFFF));
    format.samplesPerSec = m_samplesPerSec;
    m_buffer = m_bufferSize ? audioDevice->createBuffer(format, m_bufferSize) : nullptr;
    if (!m_buffer) {
        release();
        return false;
    }
    m_startOffset = 0;
    m_resumeDelta = 0;
    return primeHeld(0);
}

bool SoundStream::prime(uint32_t offset) {
    BusyHold hold(m_busy);
    return primeHeld(offset);
}

bool SoundStream::primeHeld(uint32_t offset) {
    if (m_primed) return true;
    if (!m_buffer) return false;
    m_writeOffset = 0;
    m_reader.seekData(offset);
    m_buffer->setCurrentPosition(0);
    uint32_t got = 0;
    bool whole = fill(m_bufferSize, false, &got);
    // What the data does not cover is silence, not what the ring held before.
    if (!whole) fillSilence(m_bufferSize - got, false);
    m_primed = whole;
    return m_primed;
}

void SoundStream::advanceStart(uint32_t bytes) {
    uint64_t next = uint64_t(m_startOffset) + bytes;
    m_startOffset = uint32_t(std::min<uint64_t>(next, m_dataSize));
}

bool SoundStream::fill(uint32_t count, bool advance, uint32_t* gotOut) {
    if (gotOut) *gotOut = 0;
    if (!m_buffer) return false;
    if (count == 0) return true;
    audio::SecondaryBuffer::Region first, second;
    if (!m_buffer->lock(m_writeOffset, count, first, second)) return false;
    uint32_t got1 = m_reader.read(first.data, first.bytes);
    uint32_t got2 = 0;
    if (got1 == first.bytes && second.bytes) got2 = m_reader.read(second.data, second.bytes);
    uint32_t got = got1 + got2;
    // The offset moves on by what was written, so that startOffset keeps naming the data at the
    // write offset, which is the next byte to be played once the ring is full.
    if (advance) advanceStart(got);
    m_writeOffset = uint32_t((uint64_t(m_writeOffset) + got) % m_bufferSize);
    m_buffer->unlock(got1, got2);
    if (gotOut) *gotOut = got;
    return got == count;
}

bool SoundStream::fillSilence(uint32_t count, bool advance) {
    if (!m_buffer) return false;
    if (count == 0) return true;
    audio::SecondaryBuffer::Region first, second;
    if (!m_buffer->lock(m_writeOffset, count, first, second)) return false;
    uint8_t silence = m_reader.silenceByte();
    std::memset(first.data, silence, first.bytes);
    if (second.bytes) std::memset(second.data, silence, second.bytes);
    // Silence after the end of data that does not loop stands for the data offsets beyond it.
    if (advance && !m_loop) advanceStart(count);
    m_writeOffset = uint32_t((uint64_t(m_writeOffset) + count) % m_bufferSize);
    m_buffer->unlock(first.bytes, second.bytes);
    return true;
}

bool SoundStream::refill(uint32_t count) {
    return fill(count, true, nullptr);
}

bool SoundStream::fillSilence(uint32_t count) {
    return fillSilence(count, true);
}

uint32_t SoundStream::freeSpace() {
    if (!m_buffer) return 0;
    uint32_t play = m_buffer->getCurrentPosition();
    if (m_writeOffset <= play) return play - m_writeOffset;
    return m_bufferSize - m_writeOffset + play;
}

bool SoundStream::play(bool loop) {
    BusyHold hold(m_busy);
    if (!m_buffer) return false;
    // A stream that played its whole ring once is still playing (silence) until stopped.
    if (m_playing || m_buffer->isPlaying()) return true;
    if (!m_primed) primeHeld(m_startOffset);
    m_buffer->setCurrentPosition(m_resumeDelta);
    bool once = !loop && m_wholeData;
    if (!m_buffer->play(!once)) return false;
    m_loop = loop;
    if (!m_timer) {
        m_timer = std::make_unique<MultimediaTimer>();
        if (!m_timer->start(m_tickPeriod, m_tickPeriod, this, &SoundStream::timerCallback)) {
            m_timer.reset();
            m_buffer->stop();
            return false;
        }
    }
    m_primed = false;
    m_playing = true;
    return true;
}

bool SoundStream::stop(bool stopTimer) {
    BusyHold hold(m_busy);
    return stopHeld(stopTimer);
}

bool SoundStream::stopHeld(bool stopTimer) {
    if (!m_buffer) return true;
    bool wasPlaying = m_playing.exchange(false);
    bool bufferPlaying = m_buffer->isPlaying();
    m_buffer->stop();
    if (!bufferPlaying) {
        // The ring was played once to its end: the whole data has been heard.
        if (!(wasPlaying && m_wholeData && !m_loop)) return true;
        m_startOffset = m_dataSize;
        m_resumeDelta = 0;
        m_primed = false;
    } else if (m_streaming && m_timer) {
        uint32_t play = m_buffer->getCurrentPosition();
        m_resumeDelta = play == m_writeOffset
                            ? 0
                            : uint32_t((uint64_t(play) + m_bufferSize - m_writeOffset) % m_bufferSize);
    }
    if (stopTimer && m_timer) {
        m_timer->kill();
        m_timer.reset();
    }
    return true;
}

bool SoundStream::seek(uint32_t ms) {
    BusyHold hold(m_busy);
    double offset = double(m_bytesPerSec) * 0.001 * double(ms);
    uint32_t start = offset >= double(m_dataSize) ? m_dataSize : uint32_t(offset);
    m_startOffset = start - start % m_blockAlign;
    m_primed = false;
    // A new position: what was saved at the last stop no longer applies.
    m_resumeDelta = 0;
    if (!m_streaming) return true;
    bool primed = primeHeld(m_startOffset);
    if (m_playing) {
        // A playing stream plays on from the new position, also one whose ring had played to its
        // end. Its ring is in use from now on: the next Play after a Stop primes it again.
        if (m_buffer && !m_buffer->isPlaying()) m_buffer->play(!(m_wholeData && !m_loop));
        m_primed = false;
    }
    return primed;
}

bool SoundStream::setVolume(int32_t volume) {
    BusyHold hold(m_busy);
    return m_buffer && m_buffer->setVolume(volume);
}

void SoundStream::timerCallback(void* context) {
    static_cast<SoundStream*>(context)->tick();
}

void SoundStream::tick() {
    m_tickClockMs.fetch_add(m_tickPeriod, std::memory_order_relaxed);
    if (!m_playing) return;
    if (m_busy.exchange(1, std::memory_order_acquire) != 0) return;
    if (m_startOffset < uint64_t(m_dataSize) + 1000) {
        uint32_t free = freeSpace();
        if (free) {
            uint32_t left = m_reader.remaining();
            // A looping stream whose reader already stands at the end (a ring that holds the whole
            // data) goes on with the start of the data.
            if (left == 0 && m_loop && m_reader.seekData(0)) {
                m_startOffset = 0;
                left = m_reader.remaining();
            }
            uint32_t got = 0;
            if (left == 0) {
                fillSilence(free);
            } else if (left >= free) {
                if (!fill(free, true, &got)) fillSilence(free - got);
            } else if (fill(left, true, &got)) {
                if (m_loop) {
                    m_reader.seekData(0);
                    m_startOffset = 0;
                }
                fillSilence(free - left);
            } else {
                fillSilence(free - got);
            }
        }
    } else if (m_loop) {
        m_primed = false;
        primeHeld(0);
        m_startOffset = 0;
    } else {
        stopHeld(false);
    }
    m_busy.exchange(0, std::memory_order_release);
}

uint32_t SoundStream::startOffset() {
    BusyHold hold(m_busy);
    return m_startOffset;
}

uint32_t SoundStream::resumeDelta() {
    BusyHold hold(m_busy);
    return m_resumeDelta;
}

bool SoundStream::hasTimer() {
    BusyHold hold(m_busy);
    return m_timer != nullptr;
}

void SoundStream::followPlaybackRate() {
    if (m_buffer) m_buffer->setFollowsRate(true);
}

} // namespace zp
