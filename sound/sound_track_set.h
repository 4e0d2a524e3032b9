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

    // Playback control, called by the playback engine (window thread and player thread).
    void Start(bool background, bool narration);
    void Stop(bool background, bool narration, bool stopTimers);
    void StopEffects();
    void Seek(uint32_t narrationMs, uint32_t backgroundMs);
    // The narration's clock in milliseconds, or -1 without a device.
    int32_t ClockMs() const;
    bool PlayEffect(int n);
    bool PlayCaptionSound(const QString& path, int32_t volume);

    bool deviceOk = true;
    bool hasNarration = false, hasBackground = false, hasEffects = false;
    bool narrationEmbedded = true, backgroundEmbedded = true, effectsEmbedded = true;
    bool gsmCompressed = false;
    int32_t narrationVolume = 0, backgroundVolume = 0;
    uint32_t requestedNarrationMs = 0;
    QStringList tempFiles;
};

} // namespace zp
