#pragma once
// Movies described by a script: a JSON object naming PNG frames with their durations, pauses and
// end marks, cursor samples (standard cursors or recorded shapes from PNG), input events and an
// optional logo. Paths are relative to the script's folder.
//
//   {
//     "producer": "...", "created": "...", "description": "...",
//     "bitCount": 32,
//     "logo": {"image": "logo.png", "corner": 3, "link": "https://...", "mail": "..."},
//     "frames": [
//       {"image": "a.png", "duration": 100, "pause": 0, "endMark": false,
//        "cursor": {"standard": 1, "x": 10, "y": 20},      or {"shape": "pointer.png", "x": .., "y": ..}
//        "event": "lbuttondown", "eventParam": 0},          (or a message number)
//       {"image": "a.png", "repeat": 5, ...}                 (the same frame five times)
//     ]
//   }
#include "tests/support/movie_writer.h"

#include <QString>

namespace zp {

// Builds the movie; false with a one-line reason in *error.
bool movieFromScript(const QString& scriptPath, writer::Bytes* movie, QString* error);

// The window message of an event name ("lbuttondown", "keydown", ...), or -1.
int eventMessage(const QString& name);

// A recorded cursor shape from a picture with transparency: the 32 x 32 image (white where
// transparent) and the 32 x 64 mask (the AND mask on top, 1 where transparent; the XOR rows below).
writer::Shape cursorShapeFromImage(const QImage& picture, uint32_t key);

} // namespace zp
