#pragma once
// Rebuilding the picture of a frame without replaying the whole movie.
#include "movie/frame_band.h"
#include "movie/frame_track.h"

#include <QImage>

namespace zp {

class WorkerPool;

// Applies the bands of frames first..last, in playback order, onto the composite canvas, but only
// those that stay visible in the picture of frame last: bands span the full width, so a band whose
// rows later bands all cover is skipped. The picture equals applying every band. The track's row
// index names the visible bands, which are inflated on the pool (the process's own when null).
void applyVisibleBands(const FrameTrack& track, FrameImageBuffer& buffer, int first, int last,
                       QImage& composite, WorkerPool* pool = nullptr);
// Applies every band of frames first..last (the plain replay).
void applyAllBands(const FrameTrack& track, FrameImageBuffer& buffer, int first, int last, QImage& composite);

} // namespace zp
