#include "platform/cursors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, True, False) must not reach the Qt headers above.
#include <X11/Xcursor/Xcursor.h>

namespace zp {

namespace {

// The hot spots of the Windows standard cursors in their 32 × 32 images. The recorder stored the
// corner of that image, so a theme cursor is placed with its own hot spot on the Windows one.
// Pointer-like cursors have theirs at the tip: the arrow and the arrow with hourglass at the
// image's top-left pixel, the hand at the index finger's tip, the up arrow at the top of the middle
// column. The others are centred on the image.
constexpr std::array<QPoint, kStandardCursorCount> kWindowsHotSpots = {{
    {0, 0},   // 0 app starting: arrow tip
    {0, 0},   // 1 arrow: tip
    {16, 16}, // 2 cross: centre
    {5, 0},   // 3 hand: tip of the index finger
    {16, 16}, // 4 I-beam: centre
    {16, 16}, // 5 icon: centre
    {16, 16}, // 6 not allowed: centre
    {16, 16}, // 7 size (legacy): centre
    {16, 16}, // 8 size all: centre
    {16, 16}, // 9 double arrow NE–SW: centre
    {16, 16}, // 10 double arrow N–S: centre
    {16, 16}, // 11 double arrow NW–SE: centre
    {16, 16}, // 12 double arrow W–E: centre
    {16, 0},  // 13 up arrow: tip
    {16, 16}, // 14 hourglass: centre
}};

// Theme cursor names for each standard cursor, best first: the X core names, the CSS names and the
// hashes that themes link to the same pictures. The looser names are tried only when no theme holds
// one of the close ones: DMZ, for one, names a grabbing fist "fleur" and an arrow with a badge
// "move", where other themes show the four-headed arrow.
struct ThemeNames {
    std::vector<const char*> close;
    std::vector<const char*> loose;
};
const std::array<ThemeNames, kStandardCursorCount>& themeNames() {
    static const std::array<ThemeNames, kStandardCursorCount> names = {{
        {{"left_ptr_watch", "progress", "half-busy", "08e8e1c95fe2fc01f976f1e063a24ccd",
          "3ecb610c1bf2410f44200f48c40d3599"},
         {}},
        {{"left_ptr", "default", "arrow", "top_left_arrow"}, {}},
        {{"crosshair", "cross", "tcross", "cross_reverse", "diamond_cross"}, {}},
        {{"hand2", "pointer", "pointing_hand", "e29285e634086352946a0e7090d73106",
          "9d800788f1b08800ae810202380a0822"},
         {"hand", "hand1"}},
        {{"xterm", "text", "ibeam"}, {}},
        {{"icon", "dotbox", "draped_box"}, {"target"}},
        {{"not-allowed", "crossed_circle", "forbidden", "03b6e0fcb3499374a867c041f52298f0"}, {"circle"}},
        {{"size_all", "all-scroll"}, {"fleur", "move", "4498f0e0c1937ffe01fd06f973665830"}},
        {{"size_all", "all-scroll"}, {"fleur", "move", "4498f0e0c1937ffe01fd06f973665830"}},
        {{"fd_double_arrow", "nesw-resize", "size_bdiag", "fcf1c3c7cd4491d801f1e1c78f100000"}, {}},
        {{"sb_v_double_arrow", "ns-resize", "size_ver", "v_double_arrow", "double_arrow", "row-resize",
          "00008160000006810000408080010102", "2870a09082c103050810ffdffffe0204"},
         {}},
        {{"bd_double_arrow", "nwse-resize", "size_fdiag", "c7088f0f3e6c8088236ef8e1e3e70000"}, {}},
        {{"sb_h_double_arrow", "ew-resize", "size_hor", "h_double_arrow", "col-resize",
          "028006030e0e7ebffc7f7070c0600140", "14fef782d02440884392942c11205230"},
         {}},
        {{"up-arrow", "center_ptr", "up_arrow", "sb_up_arrow"}, {}},
        {{"watch", "wait"}, {}},
    }};
    return names;
}

// The built-in arrow: B black outline, W white fill, anything else transparent; tip at (0, 0).
constexpr const char* kArrowRows[] = {
    "B",         "BB",        "BWB",        "BWWB",        "BWWWB",     "BWWWWB",   "BWWWWWB",
    "BWWWWWWB",  "BWWWWWWWB", "BWWWWWWWWB", "BWWWWWBBBBB", "BWWBWWB",   "BWB BWWB", "BB  BWWB",
    "B    BWWB", "     BWWB", "      BWWB", "      BWWB",  "       BB",
};

QImage builtInArrow() {
    QImage image(kCursorImageSize, kCursorImageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    int y = 0;
    for (const char* row : kArrowRows) {
        for (int x = 0; row[x] != 0 && x < kCursorImageSize; ++x) {
            if (row[x] == 'B') image.setPixel(x, y, 0xFF000000u);
            if (row[x] == 'W') image.setPixel(x, y, 0xFFFFFFFFu);
        }
        ++y;
    }
    return image;
}

// Clears the pixels that would land outside the 32 × 32 box at the recorded corner once the image
// is drawn at `offset`: the Windows cursor never covered more than that box.
void cropToCornerBox(QImage& image, QPoint offset) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int boxY = y + offset.y();
        for (int x = 0; x < image.width(); ++x) {
            const int boxX = x + offset.x();
            if (boxY < 0 || boxY >= kCursorImageSize || boxX < 0 || boxX >= kCursorImageSize) line[x] = 0;
        }
    }
}

// The bounding box of the pixels at least half opaque: the cursor's picture without its soft shadow.
QRect solidBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) >= 0x80) bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

// Moves `offset` the least along one axis so that the span [first, last] shifted by it lies within
// the box, when the span fits at all.
int fitIntoBox(int offset, int first, int last) {
    if (last - first + 1 > kCursorImageSize) return offset;
    if (first + offset < 0) return -first;
    if (last + offset >= kCursorImageSize) return kCursorImageSize - 1 - last;
    return offset;
}

// Places an image with its hot spot on the Windows cursor's. Where the theme picture spreads further
// from its hot spot than the 32 × 32 box allows, it is moved back into the box by the few pixels
// needed rather than cut: DMZ's hand reaches about 9 pixels left of the finger tip (Windows' about
// 5), and theme arrows put the hot spot inside an outline 2 pixels thick, whose tip then lands on
// the corner as the Windows arrow's tip pixel did. Whatever still falls outside (soft shadows) is
// cleared.
StandardCursorImage placed(int index, QImage image, QPoint imageHotSpot, QString sourceFile, bool builtIn) {
    StandardCursorImage result;
    result.offset = kWindowsHotSpots[size_t(index)] - imageHotSpot;
    if (const QRect solid = solidBounds(image); !solid.isEmpty()) {
        result.offset.setX(fitIntoBox(result.offset.x(), solid.left(), solid.right()));
        result.offset.setY(fitIntoBox(result.offset.y(), solid.top(), solid.bottom()));
    }
    cropToCornerBox(image, result.offset);
    result.image = std::move(image);
    result.valid = true;
    result.builtIn = builtIn;
    result.sourceFile = std::move(sourceFile);
    return result;
}

QString expandHome(const QString& folder) {
    if (folder == "~") return QDir::homePath();
    if (folder.startsWith("~/")) return QDir::homePath() + folder.mid(1);
    return folder;
}

// The themes named by a theme's index.theme "Inherits" entries in the search folders.
QStringList inheritedThemes(const CursorThemeSearch& search, const QString& theme) {
    QStringList inherited;
    for (const QString& folder : search.folders) {
        const QString index = folder + "/" + theme + "/index.theme";
        if (!QFileInfo(index).isFile()) continue;
        QFile file(index);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine(4096).trimmed();
            if (!line.startsWith("Inherits")) continue;
            const qsizetype eq = line.indexOf('=');
            if (eq < 0 || line.left(eq).trimmed() != "Inherits") continue;
            const QString value = QString::fromUtf8(line.mid(eq + 1));
            for (const QString& name : value.split(QRegularExpression("[,;\\s]+"), Qt::SkipEmptyParts))
                if (!inherited.contains(name)) inherited << name;
        }
    }
    return inherited;
}

// The cursor file `name` of a theme: in the theme's own "cursors" folder in any search folder, else
// in the themes it inherits, depth first as Xcursor does. Empty when none holds it.
QString findCursorFile(const CursorThemeSearch& search, const QString& theme, const QString& name,
                       QSet<QString>& visited) {
    if (theme.isEmpty() || theme.contains('/') || visited.contains(theme) || visited.size() > 16) return {};
    visited.insert(theme);
    for (const QString& folder : search.folders) {
        const QString path = folder + "/" + theme + "/cursors/" + name;
        if (QFileInfo(path).isFile()) return path;
    }
    for (const QString& parent : inheritedThemes(search, theme)) {
        const QString path = findCursorFile(search, parent, name, visited);
        if (!path.isEmpty()) return path;
    }
    return {};
}

// Reads the image of nominal size nearest 32 from an Xcursor file (the first frame of an animated
// cursor) and brings it to 32 × 32, scaling only when its nominal size differs. Null on failure.
QImage readCursorFile(const QString& path, QPoint& hotSpot) {
    XcursorImage* xi = XcursorFilenameLoadImage(QFile::encodeName(path).constData(), kCursorImageSize);
    if (xi == nullptr) return {};
    QImage image;
    if (xi->width > 0 && xi->height > 0 && xi->width <= 0x7fff && xi->height <= 0x7fff && xi->pixels) {
        const int w = int(xi->width), h = int(xi->height);
        QImage raw(w, h, QImage::Format_ARGB32_Premultiplied); // Xcursor pixels: premultiplied ARGB
        if (!raw.isNull()) {
            for (int y = 0; y < h; ++y)
                std::memcpy(raw.scanLine(y), xi->pixels + size_t(y) * size_t(w), size_t(w) * 4);
            const int nominal = xi->size > 0 ? int(xi->size) : std::max(w, h);
            QPoint hot(int(xi->xhot), int(xi->yhot));
            if (nominal != kCursorImageSize || w > kCursorImageSize || h > kCursorImageSize) {
                const double scale = double(kCursorImageSize) / std::max({nominal, w, h});
                const int sw = std::max(1, int(std::lround(w * scale)));
                const int sh = std::max(1, int(std::lround(h * scale)));
                raw = raw.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                hot = QPoint(int(std::lround(hot.x() * scale)), int(std::lround(hot.y() * scale)));
            }
            image = QImage(kCursorImageSize, kCursorImageSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, raw);
            painter.end();
            hotSpot = hot;
        }
    }
    XcursorImageDestroy(xi);
    return image;
}

} // namespace

CursorThemeSearch defaultCursorThemeSearch() {
    CursorThemeSearch search;
    const QByteArray path = qgetenv("XCURSOR_PATH");
    const QString folders =
        path.isEmpty() ? QStringLiteral("~/.local/share/icons:~/.icons:/usr/share/icons:/usr/share/pixmaps")
                       : QFile::decodeName(path);
    for (const QString& folder : folders.split(':', Qt::SkipEmptyParts))
        search.folders << expandHome(folder);
    const QString theme = QString::fromLocal8Bit(qgetenv("XCURSOR_THEME")).trimmed();
    if (!theme.isEmpty()) search.themes << theme;
    for (const char* fallback : {"DMZ-White", "default", "Adwaita"})
        if (!search.themes.contains(fallback)) search.themes << fallback;
    return search;
}

QPoint windowsCursorHotSpot(int index) {
    if (index < 0 || index >= kStandardCursorCount) return {};
    return kWindowsHotSpots[size_t(index)];
}

StandardCursorImage builtInCursorImage(int index) {
    if (index < 0 || index >= kStandardCursorCount) return {};
    return placed(index, builtInArrow(), QPoint(0, 0), QString(), true);
}

StandardCursorImage loadStandardCursorImage(int index, const CursorThemeSearch& search) {
    if (index < 0 || index >= kStandardCursorCount) return {};
    const ThemeNames& names = themeNames()[size_t(index)];
    for (const std::vector<const char*>* tier : {&names.close, &names.loose}) {
        for (const QString& theme : search.themes) {
            for (const char* name : *tier) {
                QSet<QString> visited;
                const QString file = findCursorFile(search, theme, QString::fromLatin1(name), visited);
                if (file.isEmpty()) continue;
                QPoint hot;
                QImage image = readCursorFile(file, hot);
                if (!image.isNull()) return placed(index, std::move(image), hot, file, false);
            }
        }
    }
    return builtInCursorImage(index);
}

const StandardCursorImage& standardCursorImage(int index) {
    static const StandardCursorImage none;
    if (index < 0 || index >= kStandardCursorCount) return none;
    struct Cache {
        std::array<std::once_flag, kStandardCursorCount> once;
        std::array<StandardCursorImage, kStandardCursorCount> images;
    };
    static Cache cache;
    std::call_once(cache.once[size_t(index)], [index] {
        cache.images[size_t(index)] = loadStandardCursorImage(index, defaultCursorThemeSearch());
    });
    return cache.images[size_t(index)];
}

} // namespace zp
