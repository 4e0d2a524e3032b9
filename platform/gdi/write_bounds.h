#pragma once
// The rectangle of a bitmap's pixels that drawing writes. While a recorder lives, every drawing
// call of this thread that writes into its bitmap (blits, fills, regions, shapes, text, bitmap
// rows) widens the recorder's rectangle by the pixels it writes, clipped to the bitmap. Recorders
// nest: an inner one and the ones around it all see the writes. The pixels outside the rectangle
// are untouched, so a caller can refresh or present just that part of the bitmap.
#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>

namespace zp::gdi {

class WriteBounds {
public:
    explicit WriteBounds(const QImage* bitmap);
    // Also calls before with each block (device coordinates, clipped to the bitmap) before it is
    // written: the caller can bring the pixels under a drawing up to date first.
    using BeforeWrite = std::function<void(const QRect& block)>;
    WriteBounds(const QImage* bitmap, BeforeWrite before);
    ~WriteBounds();
    WriteBounds(const WriteBounds&) = delete;
    WriteBounds& operator=(const WriteBounds&) = delete;

    // The pixels written so far (device coordinates of the bitmap); empty when none.
    QRect rect() const { return m_rect; }

    // Called by the drawing calls before they write the block of w x h pixels at (x, y) of bitmap.
    static void note(const QImage* bitmap, int64_t x, int64_t y, int64_t w, int64_t h);

private:
    const QImage* m_bitmap;
    QRect m_rect;
    WriteBounds* m_outer;
    BeforeWrite m_before;
};

} // namespace zp::gdi
