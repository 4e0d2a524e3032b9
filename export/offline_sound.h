#pragma once
// The sound of a movie as the player plays it, rendered on the movie's own timeline instead of a
// device. The slots and their verbs are those of the sound set (narration, looping background,
// caption sound, effect sounds, key sound): the export calls them at the timeline times at which a
// pass calls the sound set's, and each call first renders the mix up to its time. A voice streams
// its WAV file through the project's reader and is converted to the mix format as it plays, so
// that no sound is ever held whole.
#include "sound/wave_file_reader.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

struct SwrContext;

namespace zp {

class SoundTrackSet;

namespace exporter {

// The mix: 48 kHz (what AAC and Opus take), two channels, float samples interleaved.
constexpr int kMixRate = 48000;
constexpr int kMixChannels = 2;
constexpr int kMixFramesPerMs = kMixRate / 1000;

// One WAV file as a slot of the sound device plays it: from a position, once or looping, at a
// volume. Mono sounds go to both channels at full level, as the device's converter puts them.
class WaveVoice {
public:
    WaveVoice() = default;
    ~WaveVoice();
    WaveVoice(const WaveVoice&) = delete;
    WaveVoice& operator=(const WaveVoice&) = delete;

    // False when the file cannot be read or its format cannot be played (as the device refuses
    // it: PCM of 8 or 16 bits, one or two channels, 100 to 200000 samples a second).
    bool open(const QString& path);
    // Positions ms into the data, a whole sample frame, as a stream's Seek does.
    void seekMs(uint32_t ms);
    // Adds the next `frames` frames of the mix, times gain, into out (kMixChannels a frame), and
    // moves on by them. After the data a voice that does not loop adds silence; one that loops
    // goes on from the start of its data without a gap.
    void mixInto(float* out, size_t frames, float gain, bool loop);
    uint32_t durationMs() const { return m_reader.durationMs(); }

private:
    // Converts more of the file until `frames` frames are ready or the data (and the converter)
    // has ended.
    void convertMore(size_t frames, bool loop);
    bool resetConverter();

    WaveFileReader m_reader;
    SwrContext* m_swr = nullptr;
    int m_channels = 0;
    int m_inRate = 0;
    bool m_ended = false; // the data and the converter's tail are used up
    std::vector<uint8_t> m_input;
    std::vector<float> m_ready; // converted frames (m_channels samples each) not mixed yet
    size_t m_readyAt = 0;       // first unmixed sample in m_ready
};

// Where the rendered mix goes, block by block, in timeline order.
using MixSink = std::function<void(const float* samples, size_t frames)>;

// The sound set's slots on the timeline. Times are milliseconds from the start of the export;
// they never go back.
class OfflineSoundSet {
public:
    // Takes what the loaded sound set found: which tracks play, their files and volumes.
    OfflineSoundSet(const SoundTrackSet& loaded, MixSink sink);
    ~OfflineSoundSet();

    // Whether the set plays anything at all: a narration, a background, an effect sound.
    bool hasTracks() const;

    // The sound set's verbs, at a time.
    void start(uint32_t t, bool background, bool narration);
    void stop(uint32_t t, bool background, bool narration);
    void stopEffects(uint32_t t);
    // backgroundMs 0xFFFFFFFF leaves the background where it is.
    void seek(uint32_t t, uint32_t narrationMs, uint32_t backgroundMs);
    void playEffect(uint32_t t, int n);
    void playCaptionSound(uint32_t t, const QString& path, int32_t volume);

    // Renders the mix up to the time (exclusive).
    void renderTo(uint32_t t);
    uint64_t renderedFrames() const { return m_rendered; }

private:
    static constexpr int kSlots = 5;
    struct Slot {
        std::unique_ptr<WaveVoice> voice;
        bool playing = false;
        bool loop = false;
        int32_t volume = 0;
    };
    void load(int slot, const QString& path);
    void play(int slot, bool loop);
    void stopSlots(std::initializer_list<int> numbers);
    void applyVolumes();

    MixSink m_sink;
    std::array<Slot, kSlots> m_slot;
    bool m_deviceOk = true;
    bool m_hasNarration = false, m_hasBackground = false, m_hasEffects = false;
    uint32_t m_narrationDurationMs = 0, m_requestedNarrationMs = 0;
    int32_t m_narrationVolume = 0, m_backgroundVolume = 0;
    std::array<QString, 7> m_effectFiles;
    uint64_t m_rendered = 0; // mix frames rendered so far
    std::vector<float> m_block;
};

} // namespace exporter
} // namespace zp
