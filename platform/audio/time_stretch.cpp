/*
 * Converts 16-bit frames to the library's sample type, stretches them through SoundTouch and
 * converts them back. The constructor sets the format, then put() queues source frames, ready()
 * tells how many stretched ones wait and take() removes them. At the end of the source, flush()
 * must come before the last take().
 */
#include "platform/audio/time_stretch.h"

#include "platform/audio/audio_device.h"

#include <SoundTouch.h>
#include <algorithm>
#include <vector>

namespace zp::audio {

struct TimeStretch::State {
    soundtouch::SoundTouch touch;
    // Conversion buffers of the library's sample type, grown to the largest call seen.
    std::vector<soundtouch::SAMPLETYPE> in, out;
};

namespace {
constexpr uint32_t kWarmFrames = 8192;
}

TimeStretch::TimeStretch() : m_state(std::make_unique<State>()) {
    soundtouch::SoundTouch& t = m_state->touch;
    t.setSampleRate(kOutputRate);
    t.setChannels(kOutputChannels);
    t.setTempo(1.0);
    // Speech and music of screen recordings: the quick search keeps the cost low.
    t.setSetting(SETTING_USE_QUICKSEEK, 1);
    // Grows the library's buffers here rather than on the mixer's thread.
    m_state->in.resize(size_t(kWarmFrames) * kOutputChannels);
    m_state->out.resize(size_t(kWarmFrames) * kOutputChannels);
    // Silence is run through and then dropped by clear(), so none of it reaches take().
    std::fill(m_state->in.begin(), m_state->in.end(), soundtouch::SAMPLETYPE(0));
    t.putSamples(m_state->in.data(), kWarmFrames);
    t.clear();
}

TimeStretch::~TimeStretch() = default;

void TimeStretch::setRate(double rate) {
    rate = std::clamp(rate, 0.25, 4.0);
    // m_rate starts at 1.0, matching the constructor's tempo, so an unchanged rate never reaches
    // the library.
    if (rate == m_rate) return;
    m_rate = rate;
    m_state->touch.setTempo(rate);
}

void TimeStretch::put(const int16_t* samples, uint32_t frames) {
    // The library counts frames, the buffers single samples: 480 stereo frames need 960 elements.
    const size_t n = size_t(frames) * kOutputChannels;
    if (m_state->in.size() < n) m_state->in.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_state->in[i] = soundtouch::SAMPLETYPE(samples[i]) / soundtouch::SAMPLETYPE(32768);
    m_state->touch.putSamples(m_state->in.data(), frames);
}

uint32_t TimeStretch::ready() const {
    return m_state->touch.numSamples();
}

uint32_t TimeStretch::take(int16_t* out, uint32_t frames) {
    const size_t n = size_t(frames) * kOutputChannels;
    if (m_state->out.size() < n) m_state->out.resize(n);
    // May return fewer frames than asked; the rest of out stays untouched.
    const uint32_t got = m_state->touch.receiveSamples(m_state->out.data(), frames);
    for (size_t i = 0; i < size_t(got) * kOutputChannels; ++i) {
        const float v = float(m_state->out[i]) * 32768.0f;
        // Full scale 1.0 becomes 32768, one above the int16_t range, so it is clamped to 32767.
        out[i] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
    }
    return got;
}

void TimeStretch::flush() {
    m_state->touch.flush();
}

void TimeStretch::clear() {
    m_state->touch.clear();
}

uint32_t TimeStretch::latencyFrames() const {
    return uint32_t(std::max(0, m_state->touch.getSetting(SETTING_INITIAL_LATENCY)));
}

} // namespace zp::audio
