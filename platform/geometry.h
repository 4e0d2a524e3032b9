#pragma once
// Rectangles, points and sizes in movie coordinates (32-bit, as movies store them). Widths and
// heights are formed in 64 bits: stored corners are unchecked and their difference may not fit.
#include <cstdint>

namespace zp {

struct RectL {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t width() const { return int64_t(right) - left; }
    int64_t height() const { return int64_t(bottom) - top; }
    bool operator==(const RectL&) const = default;
};

struct PointL {
    int32_t x = 0, y = 0;
    bool operator==(const PointL&) const = default;
};

struct SizeL {
    int32_t cx = 0, cy = 0;
    bool operator==(const SizeL&) const = default;
};

} // namespace zp
