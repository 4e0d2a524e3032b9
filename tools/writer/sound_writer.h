#pragma once
// Writes the sound section of a movie in each layout of the format versions: the presence,
// embedding and volume fields, the narration and background blocks and the effect entries, with
// deflate and GSM blocks whose sizes can be given as the file should claim them.
#include "movie/dispatch.h"
#include "tools/writer/movie_writer.h"

#include <optional>
#include <vector>

namespace zp::writer {

// u32 rawSize, u32 packedSize and the zlib stream of a WAV file; either size may be overridden.
Bytes deflateSoundBlock(const Bytes& wav, std::optional<uint32_t> rawSize = std::nullopt,
                        std::optional<uint32_t> packedSize = std::nullopt, int level = 6);

struct GsmBlockRecipe {
    Bytes frames;                                   // 33-byte GSM 06.10 frames (toast's output)
    uint32_t dataSize = 0;                          // bytes of decoded samples the block claims
    std::optional<uint32_t> gsmSize = std::nullopt; // frames.size() unless given
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
    uint32_t samplesPerSec = 8000;
};
// A GSM block: the canonical 44-byte WAV header, the unused u32, gsmSize and the frames.
Bytes gsmSoundBlock(const GsmBlockRecipe& recipe);

struct SoundSectionRecipe {
    uint32_t distFlag1 = 0, distFlag2 = 0, distSoundFlag = 0;
    bool hasNarration = false, hasBackground = false, hasEffects = false;
    bool narrationEmbedded = true, backgroundEmbedded = true, effectsEmbedded = true;
    bool gsmCompressed = false;
    int32_t narrationVolume = 0, backgroundVolume = 0;
    Bytes narration, background; // the blocks as stored (nothing for an external track)
    // One entry per effect: absent (nullopt), or present with its block (nothing when external).
    std::vector<std::optional<Bytes>> effects;
    std::optional<uint32_t> effectCount; // effects.size() unless given
};

// The section in the layout: only the fields the layout has, then the blocks that the presence
// flags announce.
Bytes soundSection(const SoundSectionRecipe& recipe, SoundLayout layout);

} // namespace zp::writer
