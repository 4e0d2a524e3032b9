#pragma once
// Reading the frame-track section into the frame track.
#include "movie/dispatch.h"
#include "movie/frame_track.h"

#include <memory>

namespace zp {

class MovieFile;

// Reads the section in the current layout. In the background mode the records are read by a
// loader thread that takes the file over; otherwise everything is read before the call returns.
bool loadFrameTrack(FrameTrack& track, std::shared_ptr<MovieFile> file, bool background);

// Reads the section with the loader that the layout names.
bool loadFrameTrackFor(FrameTrack& track, FrameLayout layout, std::shared_ptr<MovieFile> file,
                       bool background);

} // namespace zp
