/*
 * Copies, stretches and fills pixel blocks in the bitmaps that device contexts select. The three
 * entry points share one path: check the inputs, shift to pixel coordinates, clip, then work row
 * by row. In a copy, Source supplies each row as 32-bit words, Conversion turns them into the
 * destination's kind, and Target combines them with the pixels already there through a table of
 * sixteen row functions. A source that is the destination's own pixels is copied before the first
 * write, and scratch buffers are sized once, for the clipped width.
 */
#include "platform/gdi/blit.h"
#include "platform/gdi/write_bounds.h"

#include "platform/gdi/bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace zp::gdi {

namespace {

// Inside the blits every pixel is a 32-bit word: a colour pixel as it is, a monochrome pixel as 0
// (a 0 bit) or kOnes (a 1 bit). Any bitwise operation of such words gives such a word again.
constexpr uint32_t kOnes = kPixelColorMask;

using RopRow = void (*)(uint32_t* d, const uint32_t* s, size_t n);

// F is the operation's truth table over (S, D): bit (2·S + D) holds the result.
template <unsigned F> inline uint32_t ropWord(uint32_t s, uint32_t d) {
    if constexpr (F == 0x0)
        return 0;
    else if constexpr (F == 0xF)
        return ~0u;
    else if constexpr (F == 0x8)
        return s & d;
    else if constexpr (F == 0xE)
        return s | d;
    else if constexpr (F == 0x6)
        return s ^ d;
    else if constexpr (F == 0xC)
        return s;
    else if constexpr (F == 0x3)
        return ~s;
    else if constexpr (F == 0x5)
        return ~d;
    else {
        // Builds the remaining tables by OR-ing one term for each set bit. MERGEPAINT has F = 0xB,
        // bits 0, 1 and 3, which gives (~s & ~d) | (~s & d) | (s & d), the same as ~s | d.
        uint32_t r = 0;
        if constexpr ((F & 1) != 0) r |= ~s & ~d;
        if constexpr ((F & 2) != 0) r |= ~s & d;
        if constexpr ((F & 4) != 0) r |= s & ~d;
        if constexpr ((F & 8) != 0) r |= s & d;
        return r;
    }
}

template <unsigned F> void ropRow(uint32_t* d, const uint32_t* s, size_t n) {
    // Operations with a complement also flip the top byte, so it is masked off and set to 0xFF.
    // Monochrome words pass through here too; the caller then looks only at bit 0.
    for (size_t i = 0; i < n; ++i)
        d[i] = (ropWord<F>(s[i], d[i]) & kPixelColorMask) | kPixelOpaque;
}

template <unsigned... F> constexpr std::array<RopRow, 16> ropTable(std::integer_sequence<unsigned, F...>) {
    return {&ropRow<F>...};
}
// Indexed by the truth table itself, so the operation is chosen once per row and not once per
// pixel.
constexpr std::array<RopRow, 16> kRopRows = ropTable(std::make_integer_sequence<unsigned, 16>{});

constexpr unsigned ropFunction(uint32_t rop) {
    // Takes the low half of the operation's code byte: SRCCOPY, 0x00CC0020, gives 0xC. This is
    // enough only because ropSupported has required both halves to be equal.
    return (rop >> 16) & 0xF;
}
constexpr unsigned kCopy = 0xC;

inline bool monoBit(const uchar* row, int64_t x) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
inline void setMonoBit(uchar* row, int64_t x, bool on) {
    uchar m = uchar(0x80u >> (x & 7));
    if (on)
        row[x >> 3] |= m;
    else
        row[x >> 3] &= uchar(~m);
}

bool blitFormat(const QImage* image) {
    // Rows are later addressed either as 32-bit words or as bits stored highest first, so an image
    // of any other layout, Format_MonoLSB included, must be refused here.
    return image && !image->isNull() && (isMonochrome(*image) || isColorBitmap(*image));
}

// A view of the bitmap being read. It owns nothing, so the QImage must stay alive and unmodified
// while the view is used; row and column arguments must already be clipped.
struct Source {
    const uchar* bits = nullptr;
    qsizetype bpl = 0;
    int64_t w = 0, h = 0;
    bool mono = false;

    const uchar* row(int64_t y) const { return bits + y * bpl; }
    uint32_t word(const uchar* r, int64_t x) const {
        if (mono) return monoBit(r, x) ? kOnes : 0;
        return reinterpret_cast<const uint32_t*>(r)[x];
    }
    // n words of row y from column x; points into the bitmap for colour rows.
    const uint32_t* words(int64_t y, int64_t x, size_t n, uint32_t* scratch) const {
        const uchar* r = row(y);
        // Colour rows come back without copying, so scratch may be null for them; monochrome rows
        // need room for n words.
        if (!mono) return reinterpret_cast<const uint32_t*>(r) + x;
        for (size_t i = 0; i < n; ++i)
            scratch[i] = monoBit(r, x + int64_t(i)) ? kOnes : 0;
        return scratch;
    }
};

// A view of the bitmap being written, under the same lifetime and clipping rules as Source.
struct Target {
    uchar* bits = nullptr;
    qsizetype bpl = 0;
    int64_t w = 0, h = 0;
    bool mono = false;

    // Combines n source words (already in the destination's kind) into row y from column x.
    void apply(int64_t y, int64_t x, size_t n, const uint32_t* s, unsigned f, uint32_t* scratch) const {
        uchar* r = bits + y * bpl;
        if (!mono) {
            uint32_t* d = reinterpret_cast<uint32_t*>(r) + x;
            // A plain copy bypasses the row functions, so the top byte of each source word is kept
            // as it is.
            if (f == kCopy)
                std::memmove(d, s, n * 4);
            else
                kRopRows[f](d, s, n);
            return;
        }
        // Monochrome pixels are expanded to words, combined, then packed again. Only the bits of
        // the n columns change, so neighbours sharing the first or last byte keep their values.
        for (size_t i = 0; i < n; ++i)
            scratch[i] = monoBit(r, x + int64_t(i)) ? kOnes : 0;
        kRopRows[f](scratch, s, n);
        for (size_t i = 0; i < n; ++i)
            setMonoBit(r, x + int64_t(i), scratch[i] & 1);
    }
};

// The conversion of source words into the destination's kind.
struct Conversion {
    enum Kind { Same, ColorToMono, MonoToColor } kind = Same;
    uint32_t key = 0;  // ColorToMono: the source context's background colour bits
    uint32_t zero = 0; // MonoToColor: the destination's text colour
    uint32_t one = 0;  // MonoToColor: the destination's background colour

    // When both bitmaps are of one kind, kind stays Same and the colours of both contexts go
    // unused.
    Conversion(const DeviceContext& dst, const DeviceContext& src, bool dstMono, bool srcMono) {
        if (!srcMono && dstMono) {
            kind = ColorToMono;
            // Masked because the top byte of a pixel is not colour. A red background, 0x000000FF,
            // becomes the pixel 0xFFFF0000 and the key 0x00FF0000.
            key = pixelOf(src.bkColor()) & kPixelColorMask;
        } else if (srcMono && !dstMono) {
            kind = MonoToColor;
            zero = pixelOf(dst.textColor());
            one = pixelOf(dst.bkColor());
        }
    }
    const uint32_t* apply(const uint32_t* s, size_t n, uint32_t* out) const {
        switch (kind) {
        // Returns the input itself, so out may be null in this case.
        case Same: return s;
        case ColorToMono:
            for (size_t i = 0; i < n; ++i)
                out[i] = (s[i] & kPixelColorMask) == key ? kOnes : 0;
            return out;
        case MonoToColor:
            for (size_t i = 0; i < n; ++i)
                out[i] = s[i] ? one : zero;
            return out;
        }
        return s;
    }
};

// Call it only once clipping has left something to draw: bits() may copy a shared image, which a
// call that draws nothing avoids.
Target targetOf(QImage& image) {
    Target t;
    t.bits = image.bits(); // detaches a shared image before it is written
    t.bpl = image.bytesPerLine();
    t.w = image.width();
    t.h = image.height();
    t.mono = isMonochrome(image);
    return t;
}

Source sourceOf(const QImage& image) {
    Source s;
    s.bits = image.constBits();
    s.bpl = image.bytesPerLine();
    s.w = image.width();
    s.h = image.height();
    s.mono = isMonochrome(image);
    return s;
}

// The source image to read: a copy when it is the destination's own pixels.
const QImage* sourceImage(const QImage* src, const QImage* dst, QImage& copy) {
    // Comparing the pixel addresses also catches two QImage objects that share data. Without the
    // copy, moving a block down by one row would read rows the loop had just overwritten.
    if (src == dst || src->constBits() == dst->constBits()) {
        copy = src->copy();
        return &copy;
    }
    return src;
}

// Narrows [begin, end) of block offsets so that base + offset lies in [0, limit).
void clipRange(int64_t base, int64_t limit, int64_t& begin, int64_t& end) {
    // With base -3, limit 5 and a block of 10, [0, 10) becomes [3, 8): offset 3 lands on pixel 0
    // and offset 7 on pixel 4. A block wholly outside ends with begin >= end.
    begin = std::max(begin, -base);
    end = std::min(end, limit - base);
}

} // namespace

bool bitBlt(DeviceContext& dst, int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc,
            uint32_t rop) {
    if (!ropSupported(rop) || w <= 0 || h <= 0) return false;
    QImage* dImage = dst.bitmap();
    if (!blitFormat(dImage)) return false;
    bool useSource = ropUsesSource(rop);
    const QImage* sImage = nullptr;
    QImage copy;
    if (useSource) {
        if (!src || !blitFormat(src->bitmap())) return false;
        sImage = sourceImage(src->bitmap(), dImage, copy);
    }

    // Added in 64 bits, so large coordinates plus the origin cannot overflow.
    int64_t dx = int64_t(x) + dst.viewportOrigin().x(), dy = int64_t(y) + dst.viewportOrigin().y();
    int64_t sx = 0, sy = 0;
    if (useSource)
        sx = int64_t(xSrc) + src->viewportOrigin().x(), sy = int64_t(ySrc) + src->viewportOrigin().y();

    // Offsets into the block that land inside the destination (and the source).
    int64_t i0 = 0, i1 = w, j0 = 0, j1 = h;
    clipRange(dx, dImage->width(), i0, i1);
    clipRange(dy, dImage->height(), j0, j1);
    if (useSource) {
        // The same offsets are narrowed again by the source, so one range serves both bitmaps and
        // pixels without a source stay untouched.
        clipRange(sx, sImage->width(), i0, i1);
        clipRange(sy, sImage->height(), j0, j1);
    }
    if (i0 >= i1 || j0 >= j1) return true;
    size_t n = size_t(i1 - i0);
    // Takes the clipped rectangle in pixels, after the empty case has returned and before any
    // pixel is written.
    WriteBounds::note(dImage, dx + i0, dy + j0, i1 - i0, j1 - j0);

    Target t = targetOf(*dImage);
    unsigned f = ropFunction(rop);
    if (!useSource) {
        // The first n words stand in for the source. Zeros will do, because these operations give
        // the same result for either value of S. The second n are scratch for a monochrome
        // destination.
        std::vector<uint32_t> buf(2 * n, 0);
        for (int64_t j = j0; j < j1; ++j)
            t.apply(dy + j, dx + i0, n, buf.data(), f, buf.data() + n);
        return true;
    }
    Source s = sourceOf(*sImage);
    Conversion conv(dst, *src, t.mono, s.mono);
    std::vector<uint32_t> buf;
    // Three parts of n words: expanded source, converted source and expanded destination.
    if (s.mono || t.mono) buf.assign(3 * n, 0);
    // Colour onto colour needs no scratch words (and no pointer is formed into an empty buffer).
    uint32_t* scratch = buf.empty() ? nullptr : buf.data();
    for (int64_t j = j0; j < j1; ++j) {
        const uint32_t* words = s.words(sy + j, sx + i0, n, scratch);
        words = conv.apply(words, n, scratch ? scratch + n : nullptr);
        t.apply(dy + j, dx + i0, n, words, f, scratch ? scratch + 2 * n : nullptr);
    }
    return true;
}

bool stretchBlt(DeviceContext& dst, int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc,
                int wSrc, int hSrc, uint32_t rop) {
    if (!ropSupported(rop) || w <= 0 || h <= 0) return false;
    // Comes before the check of the source size, so an operation without a source ignores wSrc and
    // hSrc.
    if (!ropUsesSource(rop)) return bitBlt(dst, x, y, w, h, nullptr, 0, 0, rop);
    if (wSrc <= 0 || hSrc <= 0) return false;
    // Equal sizes need no sampling, and the stretch mode has no effect on them.
    if (w == wSrc && h == hSrc) return bitBlt(dst, x, y, w, h, src, xSrc, ySrc, rop);
    QImage* dImage = dst.bitmap();
    if (!blitFormat(dImage) || !src || !blitFormat(src->bitmap())) return false;
    QImage copy;
    const QImage* sImage = sourceImage(src->bitmap(), dImage, copy);

    int64_t dx = int64_t(x) + dst.viewportOrigin().x(), dy = int64_t(y) + dst.viewportOrigin().y();
    int64_t sx = int64_t(xSrc) + src->viewportOrigin().x(), sy = int64_t(ySrc) + src->viewportOrigin().y();
    int mode = dst.stretchMode();
    bool merge = mode == BLACKONWHITE || mode == WHITEONBLACK;
    bool useAnd = mode == BLACKONWHITE;

    // The source span of each destination column and row inside the destination, clamped to the
    // source; the destination pixels whose span is empty are not drawn. Spans grow with the index,
    // so the drawn ones form one run.
    struct Span {
        int64_t begin, end;
    };
    auto spans = [merge](int64_t base, int64_t limit, int64_t count, int64_t srcBase, int64_t srcCount,
                         int64_t srcLimit, int64_t& first, std::vector<Span>& out) {
        int64_t b = 0, e = count;
        clipRange(base, limit, b, e);
        out.clear();
        first = b;
        for (int64_t i = b; i < e; ++i) {
            // Integer division spreads the source evenly: 2 source columns over 5 give 0, 0, 0, 1,
            // 1.
            int64_t c0 = srcBase + i * srcCount / count;
            // Merging 8 columns into 3 gives the spans [0, 2), [2, 5) and [5, 8), with no gap or
            // overlap. Otherwise a span is one pixel. The choice is made separately for columns
            // and rows.
            int64_t c1 = merge && srcCount > count ? srcBase + (i + 1) * srcCount / count : c0 + 1;
            c0 = std::max<int64_t>(c0, 0);
            c1 = std::min(c1, srcLimit);
            // Empty spans before the run move its first index on; an empty one after it ends the
            // loop, since later spans start no earlier.
            if (c0 >= c1) {
                if (out.empty())
                    first = i + 1;
                else
                    break;
                continue;
            }
            out.push_back({c0, c1});
        }
    };
    std::vector<Span> cols, rows;
    int64_t i0 = 0, j0 = 0;
    spans(dx, dImage->width(), w, sx, wSrc, sImage->width(), i0, cols);
    spans(dy, dImage->height(), h, sy, hSrc, sImage->height(), j0, rows);
    if (cols.empty() || rows.empty()) return true;
    size_t n = cols.size();
    WriteBounds::note(dImage, dx + i0, dy + j0, int64_t(n), int64_t(rows.size()));

    Target t = targetOf(*dImage);
    Source s = sourceOf(*sImage);
    Conversion conv(dst, *src, t.mono, s.mono);
    unsigned f = ropFunction(rop);
    std::vector<uint32_t> sampled(n), buf(2 * n);
    // Spans are clamped to start at 0 or above, so -1 matches none and the first row is always
    // sampled.
    Span last{-1, -1};
    for (size_t j = 0; j < rows.size(); ++j) {
        const Span& r = rows[j];
        // Enlarging repeats row spans, so the sampled row is reused. It stays valid because
        // conversion and combining write only to buf.
        if (r.begin != last.begin || r.end != last.end) {
            last = r;
            for (int64_t sr = r.begin; sr < r.end; ++sr) {
                const uchar* row = s.row(sr);
                for (size_t i = 0; i < n; ++i) {
                    // Merging works on the source's own words, before conversion. A colour source
                    // going to monochrome is therefore compared with the background colour after
                    // its pixels are merged.
                    uint32_t v = s.word(row, cols[i].begin);
                    for (int64_t c = cols[i].begin + 1; c < cols[i].end; ++c)
                        v = useAnd ? v & s.word(row, c) : v | s.word(row, c);
                    // The first source row sets the value and later ones are merged into it, so
                    // nothing is left over from the previous span.
                    if (sr == r.begin)
                        sampled[i] = v;
                    else
                        sampled[i] = useAnd ? sampled[i] & v : sampled[i] | v;
                }
            }
        }
        const uint32_t* words = conv.apply(sampled.data(), n, buf.data());
        t.apply(dy + j0 + int64_t(j), dx + i0, n, words, f, buf.data() + n);
    }
    return true;
}

bool fillRect(DeviceContext& dc, const QRect& rect, const Brush& brush) {
    QImage* image = dc.bitmap();
    if (!blitFormat(image)) return false;
    // Tested after the format, so even a null brush fails on a missing or unsupported bitmap. Any
    // other style fills as solid.
    if (brush.style == BS_NULL) return true;
    if (rect.width() <= 0 || rect.height() <= 0) return true;
    int64_t dx = int64_t(rect.x()) + dc.viewportOrigin().x(),
            dy = int64_t(rect.y()) + dc.viewportOrigin().y();
    int64_t i0 = 0, i1 = rect.width(), j0 = 0, j1 = rect.height();
    clipRange(dx, image->width(), i0, i1);
    clipRange(dy, image->height(), j0, j1);
    if (i0 >= i1 || j0 >= j1) return true;
    WriteBounds::note(image, dx + i0, dy + j0, i1 - i0, j1 - j0);
    Target t = targetOf(*image);
    size_t n = size_t(i1 - i0);
    // Monochrome takes the brightness test, not the background match used in copies: components
    // 128, 128 and 127 add up to 383 and give a 1 bit.
    uint32_t word = t.mono ? (monoBitOfColor(brush.color) ? kOnes : 0) : pixelOf(brush.color);
    // The first half is the row of colour, used unchanged for every row; the second is scratch for
    // a monochrome target.
    std::vector<uint32_t> buf(2 * n, word);
    for (int64_t j = j0; j < j1; ++j)
        t.apply(dy + j, dx + i0, n, buf.data(), kCopy, buf.data() + n);
    return true;
}

} // namespace zp::gdi
