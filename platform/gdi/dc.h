#pragma once
// The device context: what a drawing call draws into and with. A context is a memory context over
// one selected bitmap (bitmap.h); it does not own the bitmap. Logical coordinates are device
// coordinates shifted by the viewport origin: logical (x, y) is pixel (x + origin.x, y + origin.y)
// of the selected bitmap. The pen, brush and font are carried for the shape and text drawing that
// uses them; the blits use the text colour, background colour and stretch mode.
#include "platform/gdi/color.h"
#include "platform/gdi/palette.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <utility>

namespace zp::gdi {

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Brush styles.
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
constexpr int BS_HOLLOW = BS_NULL;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Stretch modes: how a shrinking stretch merges the source pixels that fall on one pixel.
constexpr int BLACKONWHITE = 1; // combined with AND (black wins)
constexpr int WHITEONBLACK = 2; // combined with OR (white wins)
constexpr int COLORONCOLOR = 3; // one of them is kept, the others dropped
constexpr int HALFTONE = 4;     // treated as COLORONCOLOR: pixels are never blended here
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

struct Pen {
    int style = PS_SOLID;
    int width = 1;
    ColorRef color = RGB(0, 0, 0);
    bool operator==(const Pen&) const = default;
};

struct Brush {
    int style = BS_SOLID;
    ColorRef color = RGB(255, 255, 255);
    static Brush solid(ColorRef c) { return {BS_SOLID, c}; }
    static Brush null() { return {BS_NULL, 0}; }
    bool operator==(const Brush&) const = default;
};

class DeviceContext {
public:
    // A memory context with no bitmap selected: drawing into it changes nothing.
    DeviceContext() = default;
    explicit DeviceContext(QImage* bitmap) : m_bitmap(bitmap) {}
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;
    DeviceContext(DeviceContext&&) = default;
    DeviceContext& operator=(DeviceContext&&) = default;

    // Each select and set returns what was there before, for restoring it.
    QImage* selectBitmap(QImage* bitmap) { return exchange(m_bitmap, bitmap); }
    QImage* bitmap() const { return m_bitmap; }

    QPoint setViewportOrigin(int x, int y) { return exchange(m_viewportOrigin, QPoint(x, y)); }
    QPoint viewportOrigin() const { return m_viewportOrigin; }
    // The pixel of the selected bitmap at logical (x, y).
    QPoint toDevice(int x, int y) const { return QPoint(x + m_viewportOrigin.x(), y + m_viewportOrigin.y()); }

    Pen selectPen(const Pen& pen) { return exchange(m_pen, pen); }
    const Pen& pen() const { return m_pen; }
    Brush selectBrush(const Brush& brush) { return exchange(m_brush, brush); }
    const Brush& brush() const { return m_brush; }
    QFont selectFont(const QFont& font) { return exchange(m_font, font); }
    const QFont& font() const { return m_font; }

    ColorRef setTextColor(ColorRef c) { return exchange(m_textColor, c); }
    ColorRef textColor() const { return m_textColor; }
    ColorRef setBkColor(ColorRef c) { return exchange(m_bkColor, c); }
    ColorRef bkColor() const { return m_bkColor; }
    int setBkMode(int mode) { return exchange(m_bkMode, mode); }
    int bkMode() const { return m_bkMode; }
    int setStretchMode(int mode) { return exchange(m_stretchMode, mode); }
    int stretchMode() const { return m_stretchMode; }

    // Palettes are carried, never realized: no device here is palette-based.
    const Palette* selectPalette(const Palette* palette) { return exchange(m_palette, palette); }
    const Palette* palette() const { return m_palette; }
    // The number of entries mapped into the system palette: none.
    int realizePalette() { return 0; }

private:
    template <class T, class U> static T exchange(T& slot, U&& value) {
        T old = std::move(slot);
        slot = std::forward<U>(value);
        return old;
    }

    QImage* m_bitmap = nullptr;
    QPoint m_viewportOrigin;
    Pen m_pen;
    Brush m_brush;
    QFont m_font;
    ColorRef m_textColor = RGB(0, 0, 0);
    ColorRef m_bkColor = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    int m_stretchMode = BLACKONWHITE;
    const Palette* m_palette = nullptr;
};

// A bitmap compatible with the context: monochrome when the context holds a monochrome bitmap,
// colour otherwise (a context without a bitmap stands for the screen).
QImage createCompatibleBitmap(const DeviceContext& dc, int w, int h);

} // namespace zp::gdi
