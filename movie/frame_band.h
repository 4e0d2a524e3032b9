#pragma once
// Decoding a frame band onto the canvases.
#include "movie/frame_track.h"

#include <QImage>

namespace zp {

// Inflates the band into the track's frame image buffer and copies its rows onto each canvas at
// column 0 and row band.top (the band's last stored row lands at row top). Draws nothing and
// returns false when the band has no data, does not fit the buffer, or does not inflate to all of
// its rows.
bool applyBand(FrameTrack& track, const FrameBand& band, QImage* const* canvases, int canvasCount);

// Row size in bytes of a bitmap row of the width and bit count (padded to 4 bytes).
inline size_t dibRowBytes(int64_t width, int bitCount) {
    return size_t(((width * bitCount + 31) / 32) * 4);
}

} // namespace zp
