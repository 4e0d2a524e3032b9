#pragma once
// How the playback engine draws the captions of a frame onto the composite canvas (whose rows are
// screen rows: captions are drawn with the origin moved down by recordedRect.top).
#include "movie/frame_track.h"

#include <QImage>

namespace zp {

class CaptionLayer;

// Starts the sound caption of a frame (DrawById with the trigger flag).
void triggerCaption(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h, int32_t id);
// Draws the frame's scheduled captions in order. True when the movie is interactive and an
// interactive caption begins on this frame: the remaining ids are not drawn and the pass halts.
bool drawFrameCaptions(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h, const FrameRecord& r,
                       int frame, const RectL* dest, bool interactive);
// For a frame that is late: only the halting test (the interactive caption is drawn with the
// trigger flag). True when the pass halts.
bool haltAtInteractive(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h, const FrameRecord& r,
                       int frame, bool interactive);
// Draws every caption due on the frame, in list order, for a repaint of a still frame.
void drawRepaintCaptions(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h, int frame,
                         bool interactive);

// Mouse and key input of the movie window for interactive captions (client coordinates, which are
// those of the recorded area).
enum class MouseRoute { Move, LButtonDown, LButtonUp, LButtonDblClk, RButtonDown, RButtonUp };
void routeMouse(CaptionLayer& layer, MouseRoute kind, int x, int y, unsigned modifiers);
void routeKeyDown(CaptionLayer& layer, int virtualKey, unsigned modifiers);
// The cursor code of the interactive caption under the mouse, as last routed (0: none).
int routedCursorCode(const CaptionLayer& layer);
// Arms the due interactive caption before a still frame is rendered.
void prepareInteractive(CaptionLayer& layer, int frame);

// Releases the cached images of every caption that ended before the frame.
void releaseCaptionCaches(CaptionLayer& layer, int frame);

} // namespace zp
