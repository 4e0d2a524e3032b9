#pragma once
// clang-format off
// Movies described by a script: a JSON object naming PNG frames with their durations, pauses and
// end marks, cursor samples (standard cursors or recorded shapes from PNG), input events, an
// optional logo and captions. Paths are relative to the script's folder.
//
//   {
//     "version": "3.0",   (any version the player reads: "1.25", "0.9", ...; captions need 3.0)
//     "producer": "...", "created": "...", "description": "...",
//     "bitCount": 32,
//     "logo": {"image": "logo.png", "corner": 3, "link": "https://...", "mail": "..."},
//     "frames": [
//       {"image": "a.png", "duration": 100, "pause": 0, "endMark": false,
//        "cursor": {"standard": 1, "x": 10, "y": 20},      or {"shape": "pointer.png", "x": .., "y": ..}
//        "event": "lbuttondown", "eventParam": 0},          (or a message number)
//       {"image": "a.png", "repeat": 5, ...}                 (the same frame five times)
//     ],
//     "captions": [ ... ],                                   (optional, drawn in list order)
//     "sound": {                                              (optional; WAV files, packed)
//       "narration": "narration.wav",     the pictures follow its clock while it plays
//       "background": "music.wav",        loops under the whole movie
//       "effects": {"leftClick": "click.wav", "key": "key.wav"},   or by number "0" to "6":
//                                         sounded for the frames' recorded events (left, right,
//                                         middle button down: 0, 2, 4; key down: 6)
//       "narrationVolume": 0, "backgroundVolume": -1000   (hundredths of a decibel, 0 or less)
//     }
//   }
//
// Captions, one object each, of the kinds 0 to 12 (0 rectangle, 1 ellipse, 2 arrow, 3 text box,
// 4 rounded box, 5 ellipse box, 6 titled box, 7 pointer box, 8 rounded pointer box, 9 ellipse
// pointer box, 10 image, 11 sound, 12 interactive area). Only "type" and "rect" are required (and
// the picture of an image caption, the WAV file of a sound caption):
//   "type": 3, "rect": [left, top, right, bottom]          (movie coordinates)
//   "startFrame": 0, "frameCount": 1, "id": position + 1   (due on startFrame .. startFrame + frameCount - 1)
//   "text": "lines\nseparated by LF"                       (UTF-8; stored in code page 949 with CR LF;
//                                                           kinds 3 to 9)
//   "font": {"height": -14, "width": 0, "weight": 400, "italic": false, "underline": false,
//            "strikeOut": false, "charSet": 129, "face": "굴림"}
//   "lineWidth": 2 for kinds 0 to 2, else 1
//   "fill": "#ffffff", "line": "#000000", "textColor": "#000000"
//                                                           ("#rrggbb", or a COLORREF number 0x00bbggrr)
//   "depth": {"corner": 0, "x": 20, "y": -20}              (present: depth on; corner 0 top-right ..
//                                                           3 top-left)
//   "shadow": {"x": 10, "y": 10, "color": "#464646", "corner": 1}
//                                                           (present: drop shadow on)
//   "bounds": [l, t, r, b]                                 (default: the extent of shape, pointer,
//                                                           depth and shadow)
//   "storeImages": true                                    (render the caption as the player does and
//                                                           store its image and mask in the movie, as
//                                                           a producer would)
//   arrow (2):         "from": [x, y], "to": [x, y] (default: the rectangle's corners), "arrowStyle": 1
//                      (0 no head, 1 at the end, 2 at both ends)
//   pointer (7, 8, 9): "tip": [x, y], "base1": [x, y], "base2": [x, y] (default: inside the box)
//   rounded (4, 8):    "corner": [cx, cy] (default [50, 50])
//   titled (6):        "title": "...", "titleHeight": 30, "titleColor": "#ffffff",
//                      "titleFont": {...} (default weight 700)
//   image (10):        "image": "picture.png" (required), "kind": "bitmap" or "icon" (default bitmap);
//                      a bitmap is stretched over the bounds unless "originalSize": true, with a mask
//                      from the picture's transparency ("mask": true by default when the PNG has an
//                      alpha channel) and the caption's "text" written over it; an icon is drawn at
//                      32 x 32 at the rectangle's top-left corner, transparent where the PNG is
//   sound (11):        "sound": "sound.wav" (required): played once when its first frame plays
//   interactive (12):  the movie halts on "startFrame" until the action is done, then continues after
//                      startFrame + frameCount; a wrong action replays the hint sound
//                      "trigger": "click" (default: left button up on the area), "doubleClick",
//                      "rightClick", "rightDown", "dragSource", "dropTarget", "key" (keys only), or
//                      the trigger bits as a number
//                      "modifiers": ["alt", "ctrl", "shift"] (held exactly; default none)
//                      "key": "A" (a letter, a digit, "space", "return", "escape", "tab", arrow
//                      names, "f1".."f24", or a virtual-key code), for "key" areas and any other
//                      "partner": the id of the drop target (of a drag source) or of the source (of a
//                      drop target)
//                      "cursor": 0 (cursor code - 11: 0 arrow, 2 cross, 3 help, 4 I-beam, ...)
//                      "label": "Empty", "sound": "hint.wav" (the hint sound, packed in the movie)
// With any "storeImages", every caption entry is followed by an images block (empty for the others).
// clang-format on
#include "tools/writer/movie_writer.h"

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
