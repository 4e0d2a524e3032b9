#include "platform/audio/audio_device.h"

#include "platform/audio/audio_output.h"
#include "platform/audio/time_stretch.h"
#include "platform/logging.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace zp::audio {

namespace detail {

// A buffer as the mixer sees it. Every field is guarded by the mixer's lock, and so are the ring's
// bytes, except those inside a held Lock: the writer owns them until Unlock.
struct BufferState {
    PcmFormat format;
    std::vector<uint8_t> ring;
    uint32_t cursor = 0;
    bool playing = false;
    bool looping = false;
    // A buffer that played to its end and whose converter still holds the last of it.
    bool draining = false;
    int32_t volume = 0;
    uint32_t gain = 65536;
    bool locked = false;
    uint32_t lockStart = 0;
    uint32_t lockBytes = 0;
    // Converts to the output format; none when the buffer already is in it.
    SDL_AudioStream* convert = nullptr;
    // Plays the buffer at the viewer's rate; made when the buffer is to follow it.
    std::unique_ptr<TimeStretch> stretch;
};

} // namespace detail

using detail::BufferState;

namespace {

constexpr uint32_t kOutputFrameBytes = kOutputChannels * 2;

struct Mixer {
    std::mutex lock;
    std::vector<BufferState*> buffers;
    // Scratch of the mix, grown outside the audio thread when the output opens.
    std::vector<int32_t> sum;
    std::vector<int16_t> voice;
    std::vector<uint8_t> source;
    // The source of a stretched buffer, in the output format.
    std::vector<int16_t> unstretched;
    // The viewer's volume and rate.
    uint32_t masterGain = 65536;
    bool muted = false;
    double rate = 1.0;
};

struct Output {
    std::mutex lock;
    int users = 0;
    std::unique_ptr<AudioOutput> driver;
};

// Both live for the whole process: SDL's audio thread may still run while static objects go.
Mixer& mixer() {
    static Mixer* m = new Mixer;
    return *m;
}

Output& output() {
    static Output* o = new Output;
    return *o;
}

// Source bytes one output block can need at most: the highest rate, two 16-bit channels, with
// room for the resampler's rounding.
size_t sourceScratchFor(uint32_t frames) {
    return (size_t(frames) * 200000 / kOutputRate + 64) * 4;
}

void reserveScratch(Mixer& m, uint32_t frames) {
    if (m.sum.size() < size_t(frames) * kOutputChannels) m.sum.resize(size_t(frames) * kOutputChannels);
    if (m.voice.size() < size_t(frames) * kOutputChannels) m.voice.resize(size_t(frames) * kOutputChannels);
    if (m.source.size() < sourceScratchFor(frames)) m.source.resize(sourceScratchFor(frames));
    if (m.unstretched.size() < size_t(frames) * kOutputChannels)
        m.unstretched.resize(size_t(frames) * kOutputChannels);
}

// Copies ring bytes [from, from + n) (not wrapping) to out; bytes inside the held lock are not
// touched and come out as silence.
void copyFromRing(const BufferState& b, uint32_t from, uint8_t* out, uint32_t n) {
    uint32_t size = uint32_t(b.ring.size());
    // The locked range as up to two intervals of the ring.
    uint32_t a1 = 0, e1 = 0, a2 = 0, e2 = 0;
    if (b.locked && b.lockBytes) {
        a1 = b.lockStart;
        e1 = std::min<uint64_t>(uint64_t(b.lockStart) + b.lockBytes, size);
        uint64_t over = uint64_t(b.lockStart) + b.lockBytes;
        if (over > size) {
            a2 = 0;
            e2 = uint32_t(over - size);
        }
    }
    uint32_t pos = from, end = from + n;
    while (pos < end) {
        uint32_t stop = end;
        bool silent = false;
        for (auto [a, e] : {std::pair{a1, e1}, std::pair{a2, e2}}) {
            if (a >= e) continue;
            if (pos >= a && pos < e) {
                silent = true;
                stop = std::min(stop, e);
            } else if (a > pos) {
                stop = std::min(stop, a);
            }
        }
        if (silent)
            std::memset(out + (pos - from), b.format.silenceByte(), stop - pos);
        else
            std::memcpy(out + (pos - from), b.ring.data() + pos, stop - pos);
        pos = stop;
    }
}

// Takes up to n bytes at the cursor and advances it; a buffer that does not loop stops at its end.
uint32_t pull(BufferState& b, uint8_t* out, uint32_t n) {
    uint32_t size = uint32_t(b.ring.size());
    uint32_t done = 0;
    while (done < n && b.playing) {
        uint32_t take = std::min(n - done, size - b.cursor);
        copyFromRing(b, b.cursor, out + done, take);
        b.cursor += take;
        done += take;
        if (b.cursor >= size) {
            b.cursor = 0;
            if (!b.looping) {
                b.playing = false;
                b.draining = b.convert != nullptr;
            }
        }
    }
    return done;
}

// One buffer's next `frames` output frames, in the output format; silence where it has none.
void render(Mixer& m, BufferState& b, uint32_t frames, int16_t* out) {
    uint32_t need = frames * kOutputFrameBytes;
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    uint32_t got = 0;
    if (!b.convert) {
        got = pull(b, bytes, need);
    } else {
        uint32_t align = b.format.blockAlign();
        for (int round = 0; round < 16 && b.playing; ++round) {
            int have = SDL_AudioStreamAvailable(b.convert);
            if (have < 0 || uint32_t(have) >= need) break;
            uint64_t missing = (need - uint32_t(have) + kOutputFrameBytes - 1) / kOutputFrameBytes;
            uint64_t sourceFrames = missing * b.format.samplesPerSec / kOutputRate + 8;
            uint32_t want =
                uint32_t(std::min<uint64_t>(sourceFrames * align, m.source.size() / align * align));
            uint32_t taken = pull(b, m.source.data(), want);
            if (taken && SDL_AudioStreamPut(b.convert, m.source.data(), int(taken)) != 0) break;
            // The end of a buffer that does not loop: the converter gives out what it holds.
            if (!b.playing) SDL_AudioStreamFlush(b.convert);
        }
        int n = SDL_AudioStreamGet(b.convert, bytes, int(need));
        got = n > 0 ? uint32_t(n) : 0;
        if (b.draining && SDL_AudioStreamAvailable(b.convert) <= 0) b.draining = false;
    }
    if (got < need) std::memset(bytes + got, 0, need - got);
}

// A buffer that follows the viewer's rate, at a rate other than 1: its sound in the output format
// goes through its time-stretch, which is fed until it has the frames asked for (or the buffer's
// end has come through).
void renderStretched(Mixer& m, BufferState& b, uint32_t frames, int16_t* out) {
    TimeStretch& t = *b.stretch;
    t.setRate(m.rate);
    const uint32_t chunk = uint32_t(std::min<size_t>(m.unstretched.size() / kOutputChannels, kOutputFrames));
    for (int round = 0; round < 32 && t.ready() < frames && (b.playing || b.draining); ++round) {
        render(m, b, chunk, m.unstretched.data());
        t.put(m.unstretched.data(), chunk);
        if (!b.playing && !b.draining) t.flush();
    }
    const uint32_t got = t.take(out, frames);
    if (got < frames)
        std::memset(out + size_t(got) * kOutputChannels, 0, size_t(frames - got) * kOutputFrameBytes);
}

void renderAtRate(Mixer& m, BufferState& b, uint32_t frames, int16_t* out) {
    if (b.stretch && m.rate != 1.0) {
        renderStretched(m, b, frames, out);
        return;
    }
    // Back at the recorded rate: what the stretch still held is dropped.
    if (b.stretch && b.stretch->ready()) b.stretch->clear();
    render(m, b, frames, out);
}

} // namespace

bool PcmFormat::playable() const {
    return (bitsPerSample == 8 || bitsPerSample == 16) && (channels == 1 || channels == 2) &&
           samplesPerSec >= 100 && samplesPerSec <= 200000;
}

uint32_t gainOfVolume(int32_t volume) {
    if (volume <= kVolumeMin) return 0;
    if (volume >= kVolumeMax) return 65536;
    return uint32_t(std::lround(65536.0 * std::pow(10.0, double(volume) / 2000.0)));
}

void setMasterGain(uint32_t gain) {
    std::lock_guard guard(mixer().lock);
    mixer().masterGain = std::min<uint32_t>(gain, 65536 * 4);
}

uint32_t masterGain() {
    std::lock_guard guard(mixer().lock);
    return mixer().masterGain;
}

void setMuted(bool muted) {
    std::lock_guard guard(mixer().lock);
    mixer().muted = muted;
}

bool muted() {
    std::lock_guard guard(mixer().lock);
    return mixer().muted;
}

void setPlaybackRate(double rate) {
    if (!std::isfinite(rate)) rate = 1.0;
    std::lock_guard guard(mixer().lock);
    mixer().rate = std::clamp(rate, 0.5, 2.0);
}

double playbackRate() {
    std::lock_guard guard(mixer().lock);
    return mixer().rate;
}

// ---- AudioDevice ----

std::unique_ptr<AudioDevice> AudioDevice::open() {
    Output& o = output();
    std::lock_guard guard(o.lock);
    if (o.users == 0) {
        {
            // Before the output starts pulling, so that its thread never allocates.
            Mixer& m = mixer();
            std::lock_guard mix(m.lock);
            try {
                reserveScratch(m, kOutputFrames * 2);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
        std::unique_ptr<AudioOutput> driver;
        try {
            driver = makeOutput(outputKind());
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        if (!driver->open()) return nullptr;
        o.driver = std::move(driver);
    }
    ++o.users;
    return std::unique_ptr<AudioDevice>(new AudioDevice);
}

AudioDevice::~AudioDevice() {
    Output& o = output();
    std::lock_guard guard(o.lock);
    if (--o.users > 0) return;
    // Waits for a running pull of the mix; the mixer's lock is not held here.
    o.driver->close();
    o.driver.reset();
}

void AudioDevice::pauseOutput(bool paused) {
    Output& o = output();
    std::lock_guard guard(o.lock);
    if (o.driver) o.driver->pause(paused);
}

void AudioDevice::mixInto(uint8_t* out, int bytes) {
    if (bytes <= 0) return;
    uint32_t frames = uint32_t(bytes) / kOutputFrameBytes;
    Mixer& m = mixer();
    std::unique_lock guard(m.lock);
    if (m.sum.size() < size_t(frames) * kOutputChannels) {
        try {
            reserveScratch(m, frames);
        } catch (const std::bad_alloc&) {
            guard.unlock();
            std::memset(out, 0, size_t(bytes));
            return;
        }
    }
    size_t samples = size_t(frames) * kOutputChannels;
    std::fill(m.sum.begin(), m.sum.begin() + ptrdiff_t(samples), 0);
    for (BufferState* b : m.buffers) {
        if (!b->playing && !b->draining) continue;
        // A silent buffer still plays: its cursor moves on.
        renderAtRate(m, *b, frames, m.voice.data());
        if (b->gain == 0) continue;
        int64_t gain = b->gain;
        for (size_t i = 0; i < samples; ++i)
            m.sum[i] += int32_t((m.voice[i] * gain) >> 16);
    }
    const int64_t master = m.muted ? 0 : int64_t(m.masterGain);
    if (master != 65536)
        for (size_t i = 0; i < samples; ++i)
            m.sum[i] = int32_t((int64_t(m.sum[i]) * master) >> 16);
    for (size_t i = 0; i < samples; ++i) {
        int32_t v = std::clamp<int32_t>(m.sum[i], -32768, 32767);
        out[2 * i] = uint8_t(v);
        out[2 * i + 1] = uint8_t(uint32_t(v) >> 8);
    }
    guard.unlock();
    size_t used = samples * 2;
    if (used < size_t(bytes)) std::memset(out + used, 0, size_t(bytes) - used);
}

std::unique_ptr<SecondaryBuffer> AudioDevice::createBuffer(const PcmFormat& format, uint32_t bytes) {
    if (!format.playable()) return nullptr;
    bytes -= bytes % format.blockAlign();
    if (bytes == 0) return nullptr;
    std::unique_ptr<BufferState> state;
    try {
        state = std::make_unique<BufferState>();
        state->ring.assign(bytes, format.silenceByte());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    state->format = format;
    bool sameAsOutput = format.bitsPerSample == 16 && format.channels == kOutputChannels &&
                        format.samplesPerSec == kOutputRate;
    if (!sameAsOutput) {
        state->convert = SDL_NewAudioStream(format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB,
                                            uint8_t(format.channels), int(format.samplesPerSec), AUDIO_S16LSB,
                                            uint8_t(kOutputChannels), int(kOutputRate));
        if (!state->convert) {
            ZP_DEBUG("no converter for the sound format: %s", SDL_GetError());
            return nullptr;
        }
    }
    Mixer& m = mixer();
    std::lock_guard guard(m.lock);
    try {
        m.buffers.push_back(state.get());
    } catch (const std::bad_alloc&) {
        SDL_FreeAudioStream(state->convert);
        return nullptr;
    }
    return std::unique_ptr<SecondaryBuffer>(new SecondaryBuffer(std::move(state)));
}

// ---- SecondaryBuffer ----

SecondaryBuffer::SecondaryBuffer(std::unique_ptr<BufferState> state) : m_state(std::move(state)) {}

SecondaryBuffer::~SecondaryBuffer() {
    Mixer& m = mixer();
    {
        std::lock_guard guard(m.lock);
        auto it = std::find(m.buffers.begin(), m.buffers.end(), m_state.get());
        if (it != m.buffers.end()) m.buffers.erase(it);
    }
    if (m_state->convert) SDL_FreeAudioStream(m_state->convert);
}

bool SecondaryBuffer::lock(uint32_t offset, uint32_t bytes, Region& first, Region& second) {
    std::lock_guard guard(mixer().lock);
    BufferState& b = *m_state;
    uint32_t size = uint32_t(b.ring.size());
    first = second = Region{};
    if (b.locked || offset >= size || bytes > size) return false;
    first.data = b.ring.data() + offset;
    first.bytes = std::min(bytes, size - offset);
    if (first.bytes < bytes) {
        second.data = b.ring.data();
        second.bytes = bytes - first.bytes;
    }
    b.locked = true;
    b.lockStart = offset;
    b.lockBytes = bytes;
    return true;
}

bool SecondaryBuffer::unlock(uint32_t, uint32_t) {
    std::lock_guard guard(mixer().lock);
    if (!m_state->locked) return false;
    m_state->locked = false;
    m_state->lockBytes = 0;
    return true;
}

uint32_t SecondaryBuffer::getCurrentPosition() const {
    std::lock_guard guard(mixer().lock);
    return m_state->cursor;
}

bool SecondaryBuffer::setCurrentPosition(uint32_t offset) {
    std::lock_guard guard(mixer().lock);
    BufferState& b = *m_state;
    if (offset >= b.ring.size()) return false;
    b.cursor = offset - offset % b.format.blockAlign();
    if (b.convert) SDL_AudioStreamClear(b.convert);
    if (b.stretch) b.stretch->clear();
    return true;
}

bool SecondaryBuffer::play(bool looping) {
    std::lock_guard guard(mixer().lock);
    BufferState& b = *m_state;
    if (!b.playing && b.convert) SDL_AudioStreamClear(b.convert);
    if (!b.playing && b.stretch) b.stretch->clear();
    b.draining = false;
    b.playing = true;
    b.looping = looping;
    return true;
}

bool SecondaryBuffer::stop() {
    std::lock_guard guard(mixer().lock);
    m_state->playing = false;
    m_state->draining = false;
    return true;
}

bool SecondaryBuffer::isPlaying() const {
    std::lock_guard guard(mixer().lock);
    return m_state->playing;
}

bool SecondaryBuffer::setVolume(int32_t volume) {
    if (volume > kVolumeMax) return false;
    volume = std::max(volume, kVolumeMin);
    uint32_t gain = gainOfVolume(volume);
    std::lock_guard guard(mixer().lock);
    m_state->volume = volume;
    m_state->gain = gain;
    return true;
}

void SecondaryBuffer::setFollowsRate(bool follows) {
    // Made outside the mixer's lock: it allocates.
    std::unique_ptr<TimeStretch> stretch;
    if (follows) {
        try {
            stretch = std::make_unique<TimeStretch>();
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    {
        std::lock_guard guard(mixer().lock);
        std::swap(m_state->stretch, stretch);
    }
}

int32_t SecondaryBuffer::getVolume() const {
    std::lock_guard guard(mixer().lock);
    return m_state->volume;
}

uint32_t SecondaryBuffer::size() const {
    return uint32_t(m_state->ring.size());
}

const PcmFormat& SecondaryBuffer::format() const {
    return m_state->format;
}

} // namespace zp::audio
