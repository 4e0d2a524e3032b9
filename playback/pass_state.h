#pragma once
// What one renderer of a track keeps between frames and passes: the two canvases, the frame image
// buffer its bands inflate into, the patch under the cursor, the frame it stands at and the range
// it plays. The player's document owns one; a still-frame rendering for a preview, a tool or an
// export owns its own, so that renderers never share pixels.
#include "movie/frame_band.h"
#include "movie/frame_track.h"
#include "playback/overlay.h"

#include <QImage>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zp {

// Where on the composite each caption (by id) has drawn since the composite was last made clean
// there. Outside these rectangles, the cursor and the logo, the composite equals the clean canvas.
using CaptionExtents = std::unordered_map<int32_t, QRect>;

struct PassState {
    // The canvases: recorded width x canvas height, made on first use. The composite is what is
    // presented (overlays included); the clean one holds the bands only, bottom-up.
    QImage composite;
    QImage clean;
    // While a pass runs, its bands are decoded onto the clean canvas only. A row marked here has
    // been written since the composite's row was last brought up to date: the picture's row is
    // the clean canvas's (bands span the whole width, and no overlay has been drawn on it since).
    // Overlays bring the rows they draw on up to date first; the presenter reads such rows from
    // the clean canvas. Empty or all clear whenever no pass runs.
    std::vector<uint8_t> rowsBehind;
    FrameImageBuffer imageBuffer;
    CursorPatch cursorPatch;
    CaptionExtents captionExtents;

    // The frame at which the next pass starts or the still frame is shown.
    std::atomic<int> currentFrame{0};
    // The movie holds an interactive caption (set after loading and at each start; cleared when a
    // pass reaches the end).
    std::atomic<bool> interactive{false};
    // The playing range of the launch options, in milliseconds.
    int32_t startTime = 0, endTime = 0;
    // Where the frames are shown in the view.
    RectL viewRect;

    void setPlayRange(int32_t start, int32_t end) {
        startTime = start;
        endTime = end;
    }
    // Makes the canvases the track's size (black when new); false when the track's canvas cannot
    // be allocated.
    bool prepareCanvases(const FrameTrack& track);
    // Marks canvas rows [top, top + height) as written on the clean canvas only.
    void markRowsBehind(int top, int height);
    // Brings the composite's rows top..bottom that are behind up to date from the clean canvas.
    void catchUpRows(int top, int bottom);
    // The same for every row: the composite is then the whole picture.
    void catchUpAll();
    // The row y of the picture (the composite's, or the clean canvas's where the composite lags).
    const uint8_t* pictureRow(int y) const;
    // Forgets everything of the track: canvases, buffer, position, range.
    void clear();
};

} // namespace zp
