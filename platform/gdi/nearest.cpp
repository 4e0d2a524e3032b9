#include "platform/gdi/nearest.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zp::gdi {

namespace {

// Copies n pixels into a destination row; a row on a 16-byte boundary is written past the caches
// (a stretched picture is far larger than they are, and read again only by the window system).
void putRow(uint32_t* out, const uint32_t* line, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    if ((reinterpret_cast<uintptr_t>(out) & 15) == 0 && n >= 256)
        for (; i + 4 <= n; i += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i)));
#endif
    std::memcpy(out + i, line + i, (n - i) * 4);
}

} // namespace

void stretchNearest(const QImage& src, QImage& dst, const QRect& part) {
    if (src.isNull() || dst.isNull() || src.depth() != 32 || dst.depth() != 32) return;
    const int64_t sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
    const QRect area = part.isNull() ? dst.rect() : part.intersected(dst.rect());
    if (area.isEmpty()) return;
    const int x0 = area.left(), y0 = area.top();
    const size_t n = size_t(area.width());
    // The source column of each destination column of the area.
    std::vector<uint32_t> cols(n);
    for (size_t i = 0; i < n; ++i)
        cols[i] = uint32_t((int64_t(x0) + int64_t(i)) * sw / dw);
    const bool doubled = dw == 2 * sw && x0 % 2 == 0 && n % 2 == 0;
    const bool same = dw == sw;
    std::vector<uint32_t> line(n + 4);
    for (int j = y0; j <= area.bottom();) {
        // The run of destination rows that show source row sy.
        const int64_t sy = int64_t(j) * sh / dh;
        int end = j + 1;
        while (end <= area.bottom() && int64_t(end) * sh / dh == sy)
            ++end;
        const auto* row = reinterpret_cast<const uint32_t*>(src.constScanLine(int(sy)));
        auto out = [&](int y) { return reinterpret_cast<uint32_t*>(dst.scanLine(y)) + x0; };
        if (same) {
            for (int y = j; y < end; ++y)
                putRow(out(y), row + x0, n);
            j = end;
            continue;
        }
        const uint32_t* from = row + x0 / 2;
#if defined(__SSE2__)
        // Twice across onto rows on 16-byte boundaries: each four source pixels become eight,
        // written to every row of the run at once.
        bool aligned = doubled && n >= 256;
        for (int y = j; y < end && aligned; ++y)
            aligned = (reinterpret_cast<uintptr_t>(out(y)) & 15) == 0;
        if (aligned) {
            uint32_t* rows[8];
            const int count = std::min(end - j, 8);
            for (int k = 0; k < count; ++k)
                rows[k] = out(j + k);
            size_t i = 0;
            for (; i + 8 <= n; i += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i / 2));
                const __m128i lo = _mm_unpacklo_epi32(v, v), hi = _mm_unpackhi_epi32(v, v);
                for (int k = 0; k < count; ++k) {
                    _mm_stream_si128(reinterpret_cast<__m128i*>(rows[k] + i), lo);
                    _mm_stream_si128(reinterpret_cast<__m128i*>(rows[k] + i + 4), hi);
                }
            }
            for (; i < n; i += 2)
                for (int k = 0; k < count; ++k)
                    rows[k][i] = rows[k][i + 1] = from[i / 2];
            j += count;
            continue;
        }
#endif
        uint32_t* w = line.data();
        size_t i = 0;
#if defined(__SSE2__)
        // A source row shown once, onto a row on a 16-byte boundary: gathered straight into it.
        if (!doubled && end == j + 1 && n >= 256 && (reinterpret_cast<uintptr_t>(out(j)) & 15) == 0) {
            uint32_t* o = out(j);
            const uint32_t* c = cols.data();
            for (; i + 4 <= n; i += 4)
                _mm_stream_si128(reinterpret_cast<__m128i*>(o + i),
                                 _mm_set_epi32(int(row[c[i + 3]]), int(row[c[i + 2]]), int(row[c[i + 1]]),
                                               int(row[c[i]])));
            for (; i < n; ++i)
                o[i] = row[c[i]];
            j = end;
            continue;
        }
#endif
        if (doubled) {
#if defined(__SSE2__)
            for (; i + 8 <= n; i += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i / 2));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_unpacklo_epi32(v, v));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i + 4), _mm_unpackhi_epi32(v, v));
            }
#endif
            for (; i < n; i += 2)
                w[i] = w[i + 1] = from[i / 2];
        } else {
            for (; i < n; ++i)
                w[i] = row[cols[i]];
        }
        for (int y = j; y < end; ++y)
            putRow(out(y), w, n);
        j = end;
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

} // namespace zp::gdi
