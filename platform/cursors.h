#pragma once
// The standard Windows cursors 0..14 as pictures to draw into a movie frame: each one's 32 × 32
// image from the installed Xcursor theme, shifted so that the theme cursor's hot spot falls where
// the Windows cursor's hot spot was; a built-in arrow stands in when no theme image is found.
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace zp {

// Indices of the standard cursor table that frame records name.
enum StandardCursorIndex : int {
    kCursorAppStarting = 0, // arrow with hourglass
    kCursorArrow = 1,
    kCursorCross = 2,
    kCursorHand = 3,
    kCursorIBeam = 4,
    kCursorIcon = 5,
    kCursorNo = 6,       // slashed circle
    kCursorSize = 7,     // four-headed, legacy
    kCursorSizeAll = 8,  // four-headed arrow
    kCursorSizeNESW = 9, // double arrow north-east–south-west
    kCursorSizeNS = 10,
    kCursorSizeNWSE = 11,
    kCursorSizeWE = 12,
    kCursorUpArrow = 13,
    kCursorWait = 14, // hourglass
};
inline constexpr int kStandardCursorCount = 15;
// Cursor images are drawn at this size in movie frames.
inline constexpr int kCursorImageSize = 32;

struct StandardCursorImage {
    // 32 × 32, Format_ARGB32_Premultiplied; null when the index is outside 0..14.
    QImage image;
    // Where the image's top-left corner goes relative to the recorded corner point of the Windows
    // cursor image: draw at corner + offset. The theme cursor's hot spot then lands on the Windows
    // cursor's (windowsCursorHotSpot), moved by a few pixels where the picture would otherwise stick
    // out of the 32 × 32 box at the corner. No pixel falls outside that box once shifted, so
    // restoring the box erases the cursor.
    QPoint offset;
    // False for an index outside 0..14: nothing is drawn.
    bool valid = false;
    // The built-in arrow stands in (no theme image was found).
    bool builtIn = false;
    // The theme file the image came from; empty for the built-in arrow.
    QString sourceFile;
};

// Where a theme lookup searches: folders holding themes (each theme a folder with "cursors/" and an
// optional "index.theme" naming the themes it inherits) and the themes to try, in order.
struct CursorThemeSearch {
    QStringList folders;
    QStringList themes;
};

// The folders of XCURSOR_PATH (colon-separated, "~" for the home folder), else the usual ones
// (~/.local/share/icons, ~/.icons, /usr/share/icons, /usr/share/pixmaps); the themes XCURSOR_THEME
// when set, then DMZ-White (a white arrow with a black outline, nearest the look of the recorded
// Windows cursors), the system's "default" and Adwaita.
CursorThemeSearch defaultCursorThemeSearch();

// The hot spot of Windows standard cursor `index` in its 32 × 32 image; (0, 0) outside 0..14.
QPoint windowsCursorHotSpot(int index);

// The cursor `index` for drawing into frames, found with defaultCursorThemeSearch() the first time
// it is asked for and kept for the life of the process. Safe to call from any thread.
const StandardCursorImage& standardCursorImage(int index);

// The same, looked up now with the given search and not kept: for tests and diagnostics.
StandardCursorImage loadStandardCursorImage(int index, const CursorThemeSearch& search);

// The built-in arrow (black outline, white fill, tip at (0, 0)) placed as cursor `index`: its tip on
// that cursor's Windows hot spot. Invalid outside 0..14.
StandardCursorImage builtInCursorImage(int index);

} // namespace zp
