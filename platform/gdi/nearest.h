#pragma once
// The nearest-pixel stretch of 32-bit pictures, by tables of the source column and row of every
// destination column and row: the colour-on-colour stretch of a presented picture or a zoom.
#include <QImage>
#include <QRect>

namespace zp::gdi {

// Stretches the whole of src onto the whole of dst (both 32 bits a pixel): destination pixel
// (i, j) shows source pixel (floor(i * sw / dw), floor(j * sh / dh)), as stretchBlt does in
// COLORONCOLOR mode. Only the destination pixels inside part are written (all of them when part
// is null). Each source row is widened once, however many destination rows show it.
void stretchNearest(const QImage& src, QImage& dst, const QRect& part = QRect());

} // namespace zp::gdi
