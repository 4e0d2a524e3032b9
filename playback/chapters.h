#pragma once
// The chapters of a movie and a search in what its captions say, both from the caption schedule
// (the captions as the passes draw them, frame by frame):
// - a chapter where a titled box, a text box or a balloon first comes on screen (its title or
//   first line), where an interactive area halts the movie (its label), at an end mark and at a
//   pause;
// - the frames where a caption whose text holds the searched words comes on screen.
#include <QString>
#include <vector>

namespace zp {

class CaptionLayer;
class FrameTrack;

struct ChapterMark {
    enum Kind { Caption, Exercise, EndMark, Pause };
    int frame = 0;
    Kind kind = Caption;
    // The caption's title or first line, the area's label (may be empty for the other kinds).
    QString title;
    // A pause's hold in ms.
    uint32_t pauseMs = 0;
};

// In frame order; captions in list order within a frame.
std::vector<ChapterMark> movieChapters(const FrameTrack& track, const CaptionLayer& layer);

struct CaptionHit {
    int frame = 0;
    // The caption's line that holds the words (its whole text when they span lines).
    QString text;
};

// Every coming on screen of a caption whose text holds the words, in frame order. The comparison
// ignores case, width and runs of white space (line breaks included): "Zephra  데모" finds
// "ZEPHRA 데모". Empty words find nothing.
std::vector<CaptionHit> searchCaptions(const FrameTrack& track, const CaptionLayer& layer,
                                       const QString& words);

// The folded form the search compares.
QString searchFolded(const QString& text);

// The chapter before or after the frame (the previous one ends at the chapter that begins before
// frame; the next one begins after frame); -1 when there is none.
int previousChapterFrame(const std::vector<ChapterMark>& chapters, int frame);
int nextChapterFrame(const std::vector<ChapterMark>& chapters, int frame);

} // namespace zp
