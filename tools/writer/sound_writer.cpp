/*
 * Builds a movie's sound section as bytes, by appending fields and blocks in file order. The two
 * block builders produce what a caller puts into the section recipe as narration, background or
 * effect, and the section writer copies those bytes in unchanged. It does not check that flags,
 * counts and blocks agree.
 */
#include "tools/writer/sound_writer.h"

#include "sound/wave_records.h"

#include <cstring>

namespace zp::writer {

Bytes deflateSoundBlock(const Bytes& wav, std::optional<uint32_t> rawSize, std::optional<uint32_t> packedSize,
                        int level) {
    Bytes stream = zlibStream(wav.data(), wav.size(), level);
    Bytes out;
    // An override changes only the stored number; the complete stream follows either way.
    appendU32(out, rawSize.value_or(uint32_t(wav.size())));
    appendU32(out, packedSize.value_or(uint32_t(stream.size())));
    append(out, stream);
    return out;
}

Bytes gsmSoundBlock(const GsmBlockRecipe& s) {
    WaveFormat pcm;
    pcm.formatTag = 1;
    pcm.channels = s.channels;
    pcm.samplesPerSec = s.samplesPerSec;
    // The header describes the decoded samples, not the GSM frames: 8000 Hz, mono, 16 bits gives
    // 8000 * 1 * 2 = 16000 bytes per second and a block align of 2.
    pcm.avgBytesPerSec = s.samplesPerSec * s.channels * (s.bitsPerSample / 8u);
    pcm.blockAlign = uint16_t(s.channels * (s.bitsPerSample / 8u));
    pcm.bitsPerSample = s.bitsPerSample;
    Bytes b = fieldBytes(CanonicalWaveHeader::of(pcm, s.dataSize));
    appendFields(b, GsmFrameSizes{0, s.gsmSize.value_or(uint32_t(s.frames.size()))});
    append(b, s.frames);
    return b;
}

Bytes soundSection(const SoundSectionRecipe& s, SoundLayout layout) {
    Bytes out;
    auto flag = [&out](bool v) { appendU32(out, v ? 1 : 0); };
    switch (layout) {
    case SoundLayout::Below095:
        flag(s.hasNarration);
        flag(s.hasBackground);
        break;
    case SoundLayout::V095To14:
    case SoundLayout::V15To155:
        flag(s.hasNarration);
        flag(s.hasBackground);
        flag(s.hasEffects);
        flag(s.narrationEmbedded);
        flag(s.backgroundEmbedded);
        flag(s.effectsEmbedded);
        if (layout == SoundLayout::V15To155) {
            flag(s.gsmCompressed);
            appendU32(out, uint32_t(s.narrationVolume));
            appendU32(out, uint32_t(s.backgroundVolume));
        }
        break;
    // Twelve u32 fields, 48 bytes; None is written like the newest layouts.
    case SoundLayout::V16To30:
    case SoundLayout::V30:
    case SoundLayout::None:
        appendU32(out, s.distFlag1);
        appendU32(out, s.distFlag2);
        appendU32(out, s.distSoundFlag);
        flag(s.hasNarration);
        flag(s.hasBackground);
        flag(s.hasEffects);
        flag(s.narrationEmbedded);
        flag(s.backgroundEmbedded);
        flag(s.effectsEmbedded);
        flag(s.gsmCompressed);
        appendU32(out, uint32_t(s.narrationVolume));
        appendU32(out, uint32_t(s.backgroundVolume));
        break;
    }
    // Only the presence flags decide here; the embedded flags are not consulted, so an external
    // track needs an empty block.
    if (s.hasNarration) append(out, s.narration);
    if (s.hasBackground) append(out, s.background);
    // Below095 stores no effects flag, so its effects are dropped even when the recipe has them.
    bool effects = s.hasEffects && layout != SoundLayout::Below095;
    if (effects) {
        appendU32(out, s.effectCount.value_or(uint32_t(s.effects.size())));
        for (const std::optional<Bytes>& e : s.effects) {
            // An absent effect still takes its slot, as a lone 0.
            flag(e.has_value());
            if (e) append(out, *e);
        }
    }
    return out;
}

} // namespace zp::writer
