#pragma once
// How the playback engine draws the captions of a frame onto the composite canvas (whose rows are
// screen rows: captions are drawn with the origin moved down by recordedRect.top).
#include "captions/caption_schedule.h"
#include "movie/frame_track.h"
#include "playback/pass_state.h"

#include <QImage>
#include <QRegion>

namespace zp {

class CaptionLayer;
class MovieDocument;

// Installs the document as the host of its caption layer: halting and continuing the movie, the
// caption sound of the document's sound set, the movie's file name.
void connectCaptionLayer(CaptionLayer& layer, MovieDocument* document);

// Each drawing call below adds what every caption drew to extents, when given.

// Starts the sound caption of a frame (drawById with the trigger flag).
void triggerCaption(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h, int32_t id,
                    CaptionExtents* extents = nullptr);
// Draws the frame's scheduled captions in order. True when the movie is interactive and an
// interactive caption begins on this frame: the remaining ids are not drawn and the pass halts.
// In an interactive movie an interactive caption is drawn (armed) only on its first frame, where
// the pass halts: a pass that enters its range later plays on without halting.
bool drawFrameCaptions(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h,
                       const FrameSchedule& due, int frame, const RectL* dest, bool interactive,
                       CaptionExtents* extents = nullptr);
// For a frame that is late: only the halting test (the interactive caption is drawn with the
// trigger flag). True when the pass halts.
bool haltAtInteractive(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h,
                       const FrameSchedule& due, int frame, bool interactive,
                       CaptionExtents* extents = nullptr);
// Draws every caption due on the frame, in list order, for a repaint of a still frame.
void drawRepaintCaptions(CaptionLayer& layer, QImage& composite, const FrameTrackHeader& h, int frame,
                         bool interactive, CaptionExtents* extents = nullptr);
// On a frame where captions end: the composite is made clean again where the captions not due on
// the frame have drawn (the ending ones, and any left from before), and those are forgotten. What
// the due captions drew stays: they are drawn again over it, which gives the same pixels.
// What was made clean is added to refreshed, when given.
void refreshEndedCaptions(CaptionExtents& extents, const FrameSchedule& due, const QImage& clean,
                          QImage& composite, QRegion* refreshed = nullptr);

// Mouse and key input of the movie window for interactive captions (client coordinates, which are
// those of the recorded area). modifiers are the flags of the window's mouse messages: MK_SHIFT
// 0x4, MK_CONTROL 0x8 and MK_ALT 0x20; the areas compare them with the keys they require.
enum class MouseRoute { Move, LButtonDown, LButtonUp, LButtonDblClk, RButtonDown, RButtonUp };
void routeMouse(CaptionLayer& layer, MouseRoute kind, int x, int y, unsigned modifiers);
void routeKeyDown(CaptionLayer& layer, int virtualKey, unsigned modifiers);
// The cursor code of the interactive caption under the mouse, as last routed (0: none, and while
// no interactive caption is armed).
int routedCursorCode(const CaptionLayer& layer);
// Arms the interactive caption due on the layer's current frame (the frame rendered) before a
// still frame is rendered: its hint sound plays and the movie stays halted there.
void prepareInteractive(CaptionLayer& layer, int frame);

// Releases the cached images of every caption that ended before the frame.
void releaseCaptionCaches(CaptionLayer& layer, int frame);

} // namespace zp
