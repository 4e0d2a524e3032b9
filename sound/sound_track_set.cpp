#include "sound/sound_track_set.h"

#include "movie/movie_file.h"
#include "platform/logging.h"

namespace zp {

bool SoundTrackSet::Load(MovieFile& file, SoundLayout layout, const QString&) {
    int32_t f[12] = {};
    int fields = 0;
    switch (layout) {
    case SoundLayout::Below095: fields = 2; break;
    case SoundLayout::V095To14: fields = 6; break;
    case SoundLayout::V15To155: fields = 9; break;
    case SoundLayout::V16To30:
    case SoundLayout::V30: fields = 12; break;
    case SoundLayout::None: return false;
    }
    for (int i = 0; i < fields; ++i) f[i] = file.i32();
    if (fields == 2) {
        hasNarration = f[0], hasBackground = f[1];
    } else if (fields < 12) {
        hasNarration = f[0], hasBackground = f[1], hasEffects = f[2];
        narrationEmbedded = f[3], backgroundEmbedded = f[4], effectsEmbedded = f[5];
        if (fields == 9) gsmCompressed = f[6], narrationVolume = f[7], backgroundVolume = f[8];
    } else {
        hasNarration = f[3], hasBackground = f[4], hasEffects = f[5];
        narrationEmbedded = f[6], backgroundEmbedded = f[7], effectsEmbedded = f[8];
        gsmCompressed = f[9], narrationVolume = f[10], backgroundVolume = f[11];
    }
    if (hasNarration || hasBackground || hasEffects) {
        ZP_DEBUG("sound section holds tracks; they are not read");
        return false;
    }
    return true;
}

// Without a sound device every operation is a no-op: the movie plays silently on the tick count.
void SoundTrackSet::Start(bool, bool) {}
void SoundTrackSet::Stop(bool, bool, bool) {}
void SoundTrackSet::StopEffects() {}
void SoundTrackSet::Seek(uint32_t narrationMs, uint32_t) { requestedNarrationMs = narrationMs; }
int32_t SoundTrackSet::ClockMs() const { return -1; }
bool SoundTrackSet::PlayEffect(int) { return false; }
bool SoundTrackSet::PlayCaptionSound(const QString&, int32_t) { return false; }

void SoundTrackSet::Reset() {
    hasNarration = hasBackground = hasEffects = false;
    narrationEmbedded = backgroundEmbedded = effectsEmbedded = true;
    tempFiles.clear();
}

} // namespace zp
