#pragma once
// Rebuilding the picture of a frame without replaying the whole movie.
#include "movie/frame_band.h"
#include "movie/frame_track.h"

#include <QImage>

namespace zp {

// Applies the bands of frames first..last, in playback order, onto the composite canvas, but only
// those that stay visible in the picture of frame last: bands span the full width, so a band whose
// rows later bands all cover is skipped. The picture equals applying every band.
void applyVisibleBands(const FrameTrack& track, FrameImageBuffer& buffer, int first, int last,
                       QImage& composite);
// Applies every band of frames first..last (the plain replay).
void applyAllBands(const FrameTrack& track, FrameImageBuffer& buffer, int first, int last, QImage& composite);

} // namespace zp
