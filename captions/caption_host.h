#pragma once
// What the sound and interactive captions ask of the playback side: halting and continuing the
// movie, the caption sound of the sound set, and the name of the movie's file. The playback engine
// installs the document's host into its caption layer (playback/caption_calls.h); a layer without a
// host (the companion tool, the tests) halts nothing and plays nothing.
#include <QString>
#include <cstdint>

namespace zp {

class CaptionHost {
public:
    virtual ~CaptionHost() = default;
    // The document's haltForInteraction: paused, narration stopped, interaction marker set.
    virtual void haltForInteraction() = 0;
    // The document's jumpAndPlay: the resume frame set, Play/Pause posted to the main window.
    virtual void jumpAndPlay(int32_t frame) = 0;
    // The sound set's caption slot: loads the WAV file and plays it once.
    virtual bool playCaptionSound(const QString& path, int32_t volume) = 0;
    // Stops the caption and effect sounds.
    virtual void stopEffects() = 0;
    // The file the movie was read from (the program file of a self-running movie).
    virtual QString moviePath() const = 0;
};

} // namespace zp
