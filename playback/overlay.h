#pragma once
// The recorded cursor and the logo, drawn over the composite canvas.
#include "movie/frame_track.h"

#include <QImage>
#include <QPoint>

namespace zp {

// The patch under the cursor of the current frame, saved from the clean canvas.
struct CursorPatch {
    QImage image = QImage(32, 32, QImage::Format_RGB32);
    QPoint position{-50, -50};
    // A position counts as saved when both coordinates are greater than -50.
    bool valid() const { return position.x() > -50 && position.y() > -50; }
};

// The sample's position, scaled when the header asks for it (truncated toward zero).
QPoint cursorPosition(const FrameTrackHeader& header, const CursorSample& sample);
// The part of the canvas of the size that the cursor drawn at the position covers (its 32 x 32
// block); empty when none of it lies on the canvas.
QRect cursorBlock(QPoint position, QSize canvas);
// Saves the 32 x 32 block of the (bottom-up) clean canvas at the position.
void saveCursor(CursorPatch& patch, const QImage& clean, QPoint position);
// Puts the saved block back into both canvases when the saved position is valid.
void eraseCursor(const CursorPatch& patch, QImage& composite, QImage& clean);
// Draws the sample's cursor onto the composite canvas.
void drawCursor(const FrameTrack& track, QImage& composite, const CursorSample& sample);
// Draws the logo at its corner of the recorded area.
void drawLogo(const FrameTrack& track, QImage& composite);
// The block of the canvas of the size that drawLogo covers (empty without a logo).
QRect logoBlock(const FrameTrack& track, QSize canvas);

} // namespace zp
