#pragma once
// How rectangles, points and sizes are stored: their 32-bit members in order, little-endian.
#include "platform/bytes.h"
#include "platform/geometry.h"

namespace zp {

template <class Io, RecordOf<RectL> R> constexpr void fields(Io& io, R& r) {
    io.i32(r.left);
    io.i32(r.top);
    io.i32(r.right);
    io.i32(r.bottom);
}

template <class Io, RecordOf<PointL> R> constexpr void fields(Io& io, R& p) {
    io.i32(p.x);
    io.i32(p.y);
}

template <class Io, RecordOf<SizeL> R> constexpr void fields(Io& io, R& s) {
    io.i32(s.cx);
    io.i32(s.cy);
}

static_assert(storedSize<RectL>() == 16 && storedSize<PointL>() == 8 && storedSize<SizeL>() == 8);

} // namespace zp
