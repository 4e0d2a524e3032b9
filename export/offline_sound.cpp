/*
 * Renders the sound of a played timeline into blocks of float samples without a sound device.
 * WaveVoice reads one wave file, converts it to the mix rate and adds it to a block;
 * OfflineSoundSet keeps five slots of such voices: narration, background, caption sound and two
 * for effects. Commands that carry a time first call renderTo(), which sends the mix up to that
 * time to the sink, and only then change the slots. Sound before a command thus keeps the old
 * state, and the times have to come in rising order.
 */
#include "export/offline_sound.h"

#include "platform/audio/audio_device.h"
#include "sound/sound_track_set.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace zp::exporter {

namespace {

// Input read per conversion step: about 90 ms at 44.1 kHz.
constexpr size_t kReadFrames = 4096;
// Mix frames rendered per block handed to the sink (100 ms).
constexpr size_t kBlockFrames = kMixRate / 10;

} // namespace

WaveVoice::~WaveVoice() {
    swr_free(&m_swr);
}

bool WaveVoice::open(const QString& path) {
    if (path.isEmpty() || !m_reader.open(path)) return false;
    const WaveFormat* f = m_reader.format();
    audio::PcmFormat pcm;
    pcm.channels = uint16_t(m_reader.channels());
    pcm.bitsPerSample = uint16_t(m_reader.bitsPerSample());
    pcm.samplesPerSec = m_reader.samplesPerSec();
    if (!f || !pcm.playable()) return false;
    // Set before resetConverter(), which builds the converter from them.
    m_channels = pcm.channels;
    m_inRate = int(pcm.samplesPerSec);
    return resetConverter();
}

// Starts afresh with an empty queue. Input and output share one channel layout, so only the rate
// and sample type change; mixInto() spreads mono over both sides. On failure the voice counts as
// ended and stays silent.
bool WaveVoice::resetConverter() {
    swr_free(&m_swr);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, m_channels);
    AVSampleFormat in = m_reader.bitsPerSample() == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    if (swr_alloc_set_opts2(&m_swr, &layout, AV_SAMPLE_FMT_FLT, kMixRate, &layout, in, m_inRate, 0, nullptr) <
            0 ||
        swr_init(m_swr) < 0) {
        swr_free(&m_swr);
        m_ended = true;
        return false;
    }
    m_ended = false;
    m_ready.clear();
    m_readyAt = 0;
    return true;
}

void WaveVoice::seekMs(uint32_t ms) {
    if (!m_reader.isOpen()) return;
    double offset = double(m_reader.bytesPerSec()) * 0.001 * double(ms);
    // A time past the end is held at the end of the data: a looping voice then goes on from the
    // beginning, another one falls silent.
    uint32_t start = offset >= double(m_reader.dataSize()) ? m_reader.dataSize() : uint32_t(offset);
    m_reader.seekData(start);
    // Drops samples converted from the old position and clears m_ended, so a voice that had run
    // out can sound again.
    resetConverter();
}

// Fills m_ready until it holds the wanted frames beyond m_readyAt or the data has ended. Fewer
// frames may be ready afterwards, and mixInto() allows for that.
void WaveVoice::convertMore(size_t frames, bool loop) {
    if (!m_swr) return;
    const uint32_t frameBytes = uint32_t(m_channels) * (m_reader.bitsPerSample() / 8);
    bool rewound = false; // guards a loop whose data reads nothing
    while (!m_ended && (m_ready.size() - m_readyAt) / size_t(m_channels) < frames) {
        m_input.resize(kReadFrames * frameBytes);
        uint32_t got = m_reader.isOpen() ? m_reader.read(m_input.data(), uint32_t(m_input.size())) : 0;
        // An incomplete frame at the end is cut off: 4095 bytes of 4-byte frames count as 4092.
        got -= got % frameBytes;
        int inFrames = int(got / frameBytes);
        if (inFrames == 0 && loop && m_reader.dataSize() >= frameBytes && !rewound) {
            // Straight on with the start of the data: the loop has no gap.
            m_reader.seekData(0);
            rewound = true;
            continue;
        }
        // Data was read, so another rewind is allowed; a very short loop may need several in one
        // call.
        if (inFrames > 0) rewound = false;
        const uint8_t* in[1] = {m_input.data()};
        // An upper bound that includes samples the converter still holds. The queue grows by this
        // much and is cut back to what was really made.
        int room = swr_get_out_samples(m_swr, inFrames);
        if (room <= 0 && inFrames > 0) room = 1;
        // Used samples are removed only once they fill half of the queue, so the rest is not moved
        // on every call.
        if (m_readyAt > 0 && m_readyAt >= m_ready.size() / 2) {
            m_ready.erase(m_ready.begin(), m_ready.begin() + ptrdiff_t(m_readyAt));
            m_readyAt = 0;
        }
        size_t before = m_ready.size();
        m_ready.resize(before + size_t(std::max(room, 0)) * size_t(m_channels));
        // Taken after the resize, which may move the buffer.
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_ready.data() + before)};
        int made = inFrames > 0 ? swr_convert(m_swr, out, room, in, inFrames)
                                : swr_convert(m_swr, out, room, nullptr, 0);
        m_ready.resize(before + size_t(std::max(made, 0)) * size_t(m_channels));
        // The data has ended and the converter gave up what it held: nothing more comes.
        if (inFrames == 0 && made <= 0) m_ended = true;
    }
}

// Adds to out, which the caller has cleared and which holds two samples a frame. If the voice runs
// short, the remaining frames are left as they are.
void WaveVoice::mixInto(float* out, size_t frames, float gain, bool loop) {
    convertMore(frames, loop);
    size_t have = m_channels > 0 ? (m_ready.size() - m_readyAt) / size_t(m_channels) : 0;
    size_t n = std::min(have, frames);
    const float* s = m_ready.data() + m_readyAt;
    if (gain > 0) {
        if (m_channels == 1) {
            for (size_t i = 0; i < n; ++i) {
                out[2 * i] += s[i] * gain;
                out[2 * i + 1] += s[i] * gain;
            }
        } else {
            for (size_t i = 0; i < 2 * n; ++i)
                out[i] += s[i] * gain;
        }
    }
    // Also done at gain 0, so a muted voice keeps its place in time.
    m_readyAt += n * size_t(m_channels);
}

// ---- OfflineSoundSet ----

OfflineSoundSet::OfflineSoundSet(const SoundTrackSet& loaded, MixSink sink) : m_sink(std::move(sink)) {
    m_deviceOk = loaded.deviceOk && loaded.soundDevice() != nullptr;
    m_hasNarration = loaded.hasNarration;
    m_hasBackground = loaded.hasBackground;
    m_hasEffects = loaded.hasEffects;
    m_narrationDurationMs = loaded.narrationDurationMs;
    m_requestedNarrationMs = loaded.requestedNarrationMs;
    m_narrationVolume = loaded.narrationVolume;
    m_backgroundVolume = loaded.backgroundVolume;
    m_effectFiles = loaded.effectFiles;
    if (m_deviceOk && m_hasNarration) load(0, loaded.narrationFile);
    if (m_deviceOk && m_hasBackground) load(1, loaded.backgroundFile);
    // Must follow the loads, since load() resets the whole slot, its volume included.
    applyVolumes();
}

OfflineSoundSet::~OfflineSoundSet() = default;

bool OfflineSoundSet::hasTracks() const {
    if (!m_deviceOk) return false;
    if (m_slot[0].voice || m_slot[1].voice) return true;
    return m_hasEffects && std::any_of(m_effectFiles.begin(), m_effectFiles.end(),
                                       [](const QString& f) { return !f.isEmpty(); });
}

void OfflineSoundSet::load(int slot, const QString& path) {
    auto voice = std::make_unique<WaveVoice>();
    Slot& s = m_slot[size_t(slot)];
    // The old voice goes even if the new file cannot be opened; the slot is then empty and play()
    // does nothing.
    s = Slot{};
    if (voice->open(path)) s.voice = std::move(voice);
}

void OfflineSoundSet::play(int slot, bool loop) {
    Slot& s = m_slot[size_t(slot)];
    // A slot already playing is left alone, its loop flag too. The flag stays set when the data
    // runs out, so a later seek is enough to be heard again.
    if (!s.voice || s.playing) return;
    s.playing = true;
    s.loop = loop;
}

// The voices keep their position, and a later play() goes on from there.
void OfflineSoundSet::stopSlots(std::initializer_list<int> numbers) {
    for (int n : numbers)
        m_slot[size_t(n)].playing = false;
}

void OfflineSoundSet::applyVolumes() {
    // As setVolumes: only values of at most 0 are applied.
    if (m_narrationVolume <= 0) m_slot[0].volume = m_narrationVolume;
    if (m_backgroundVolume <= 0) m_slot[1].volume = m_backgroundVolume;
}

void OfflineSoundSet::start(uint32_t t, bool background, bool narration) {
    renderTo(t);
    applyVolumes();
    if (!m_deviceOk) return;
    if (m_hasNarration && narration && m_requestedNarrationMs < m_narrationDurationMs) play(0, false);
    if (m_hasBackground && background) play(1, true);
}

void OfflineSoundSet::stop(uint32_t t, bool background, bool narration) {
    renderTo(t);
    if (!m_deviceOk) return;
    if (m_hasNarration && narration) stopSlots({0, 3, 4});
    if (m_hasBackground && background) stopSlots({1, 2, 3, 4});
}

void OfflineSoundSet::stopEffects(uint32_t t) {
    renderTo(t);
    if (m_deviceOk) stopSlots({2, 3, 4});
}

void OfflineSoundSet::seek(uint32_t t, uint32_t narrationMs, uint32_t backgroundMs) {
    renderTo(t);
    m_requestedNarrationMs = narrationMs;
    if (!m_deviceOk) return;
    if (m_hasNarration && m_slot[0].voice) m_slot[0].voice->seekMs(narrationMs);
    // 0xFFFFFFFF leaves the background where it is. Other times wrap round its length: 20000 ms in
    // a track of 8000 ms is 4000. A length of 0 gives position 0.
    if (m_hasBackground && backgroundMs != 0xFFFFFFFFu && m_slot[1].voice) {
        uint32_t duration = m_slot[1].voice->durationMs();
        m_slot[1].voice->seekMs(backgroundMs % (duration ? duration : 1));
    }
}

void OfflineSoundSet::playEffect(uint32_t t, int n) {
    renderTo(t);
    if (!m_deviceOk || !m_hasEffects || n < 0 || n >= int(m_effectFiles.size())) return;
    if (m_effectFiles[size_t(n)].isEmpty()) return;
    // Effect 6 has a slot of its own, so it and the other effects do not cut each other off.
    int slot = n == 6 ? 4 : 3;
    // Every effect loads its file again: a new click replaces one still playing in the slot.
    load(slot, m_effectFiles[size_t(n)]);
    play(slot, false);
}

void OfflineSoundSet::playCaptionSound(uint32_t t, const QString& path, int32_t volume) {
    renderTo(t);
    if (!m_deviceOk) return;
    load(2, path);
    if (!m_slot[2].voice) return;
    if (volume <= 0) m_slot[2].volume = volume; // a volume above 0 is refused, as by the buffer
    play(2, false);
}

// Mixes from m_rendered up to t. A time already reached renders nothing, so nothing is sent twice.
void OfflineSoundSet::renderTo(uint32_t t) {
    uint64_t target = uint64_t(t) * kMixFramesPerMs;
    while (m_rendered < target) {
        // The last block is shortened so that rendering stops exactly at the target: 250 ms come
        // as 100, 100 and 50.
        size_t n = size_t(std::min<uint64_t>(target - m_rendered, kBlockFrames));
        m_block.assign(n * kMixChannels, 0.0f);
        for (Slot& s : m_slot) {
            if (!s.playing || !s.voice) continue;
            // A silent slot plays on all the same: its position moves with the others.
            float gain = float(audio::gainOfVolume(s.volume)) / 65536.0f;
            s.voice->mixInto(m_block.data(), n, gain, s.loop);
        }
        // Clamped only after all slots are added, since loud voices together can exceed the range.
        for (float& v : m_block)
            v = std::clamp(v, -1.0f, 1.0f);
        if (m_sink) m_sink(m_block.data(), n);
        m_rendered += n;
    }
}

} // namespace zp::exporter
