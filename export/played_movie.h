#pragma once
// A loaded movie played through to its end as the player plays it, without a window, a device or
// a wall clock: the document's own passes compose every frame (bands, cursor, captions, logo, the
// late-frame rules), a clock of the movie's timeline that moves only while a pass holds a frame
// lets them run as fast as they can, and what the player would show, play and say is handed on in
// timeline order:
// - every presented picture with the time it appears;
// - the sound, through the sound set's verbs called at the times a pass calls them;
// - the captions' texts with the times they are on screen, and chapters.
// An interactive area halts the pass as in the player; the picture the waiting player shows is
// held for the hold time, then the movie goes on as if the area had been completed.
#include "export/offline_sound.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zp {

class MovieDocument;

namespace exporter {

// A caption text on screen from start to end (ms).
struct Cue {
    uint32_t start = 0, end = 0;
    QString text;
};
struct Chapter {
    uint32_t start = 0;
    QString title;
};

struct PlayOptions {
    bool cursor = true;
    bool captions = true;
    uint32_t holdMs = 3000;
    // The timeline may not grow beyond this (ms): the play stops with an error.
    uint64_t maxDurationMs = 0;
};

// Receives the pictures in timeline order; false stops the play (the receiver's error).
using PictureSink = std::function<bool(uint32_t t, const QImage& picture)>;

struct PlayResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
    uint32_t endMs = 0; // where the timeline ends
    int presented = 0;  // pictures handed on
    int exercises = 0;
    std::vector<Cue> cues;
    std::vector<Chapter> chapters;
};

// The length of the movie as it will play, in ms (holds included), computed from the frame
// records as the passes' clock will see them; exceeds when a single hold is longer than limit.
struct PlayEstimate {
    uint64_t totalMs = 0;
    bool tooLong = false;
};
PlayEstimate estimatePlay(const MovieDocument& doc, const PlayOptions& options, uint64_t limitMs);

// Whether the played movie makes any sound (narration, background, effects, sound captions, hint
// sounds): a movie without sound gets no audio.
bool movieHasSound(const MovieDocument& doc);

// Plays the loaded document (its frame loader finished) from its first frame. The document must
// live on the calling thread, which runs the passes' ends. sound receives the mix when given.
// progress, when given, is set to the timeline time reached.
PlayResult playMovie(MovieDocument& doc, const PlayOptions& options, const PictureSink& pictures,
                     const MixSink& sound, const std::atomic<bool>& cancel,
                     std::atomic<uint64_t>* progress = nullptr);

} // namespace exporter
} // namespace zp
