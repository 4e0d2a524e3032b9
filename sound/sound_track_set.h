#pragma once
// The sound tracks of a movie: narration, background music and the effect sounds.
#include "movie/dispatch.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace zp {

class MovieFile;

class SoundTrackSet {
public:
    // Reads the sound section of the given layout from the file's position.
    bool Load(MovieFile& file, SoundLayout layout, const QString& moviePath);
    void Reset();

    bool deviceOk = true;
    bool hasNarration = false, hasBackground = false, hasEffects = false;
    bool narrationEmbedded = true, backgroundEmbedded = true, effectsEmbedded = true;
    bool gsmCompressed = false;
    int32_t narrationVolume = 0, backgroundVolume = 0;
    QStringList tempFiles;
};

} // namespace zp
