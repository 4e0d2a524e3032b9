/*
 * Works out where a zoomed picture lies in its window and draws it there. The ViewMapping
 * constructor settles the picture's rectangle in device pixels, and the conversions between window
 * and recorded points start from that rectangle, so the mouse and the painting agree.
 * zoomOntoPainter wraps the part of the painter's image under that rectangle and passes it to
 * zoomPicture, which picks nearest pixels or the bilinear path. The bilinear path computes its
 * column and row positions once, widens source rows with Across and blends pairs of them with
 * downRows.
 */
#include "ui/zoom.h"

#include "platform/gdi/nearest.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zp {

// Sizes below 1 become 1, so that later divisions by the content are defined. The result is a
// snapshot: another window size or ratio needs a new mapping.
ViewMapping::ViewMapping(const ViewZoom& zoom, QSize content, QSize window, qreal devicePixelRatio)
    : m_content(std::max(content.width(), 1), std::max(content.height(), 1)),
      m_dpr(devicePixelRatio > 0 ? devicePixelRatio : 1) {
    const int cw = m_content.width(), ch = m_content.height();
    const QSize deviceWindow(int(std::lround(window.width() * m_dpr)),
                             int(std::lround(window.height() * m_dpr)));
    double scale;
    if (zoom.isDefault()) {
        // The recorded area on the window's logical pixels, as the window has always shown it.
        scale = m_dpr;
    } else if (zoom.fullScreen || zoom.mode == ZoomMode::Fit) {
        // The tighter side decides: 550x400 in a 1100x600 window at ratio 1 gives min(2, 1.5) =
        // 1.5, a picture of 825x600 placed at x 137, y 0.
        scale = std::min(double(deviceWindow.width()) / cw, double(deviceWindow.height()) / ch);
        // An empty window would give 0.
        if (!(scale > 0)) scale = 1;
    } else {
        const double factor = zoom.mode == ZoomMode::Double ? 2 : 1;
        // At ratio 1.5, Double makes 3 device pixels of a recorded one, or 2 with screenPixels.
        scale = zoom.screenPixels ? factor : factor * m_dpr;
    }
    const QSize picture(std::max(1, int(std::lround(cw * scale))), std::max(1, int(std::lround(ch * scale))));
    // A picture larger than the window starts at 0, so its top left corner stays in view and the
    // excess falls off the right and bottom.
    const int x = deviceWindow.width() > picture.width() ? (deviceWindow.width() - picture.width()) / 2 : 0;
    const int y =
        deviceWindow.height() > picture.height() ? (deviceWindow.height() - picture.height()) / 2 : 0;
    m_picture = QRect(QPoint(x, y), picture);
    // Taken back from the rounded width: 3 pixels at 1.5 become 5, a scale of 1.67.
    m_scale = double(picture.width()) / cw;
    // Both sides must be the same whole multiple: 550x400 to 1100x800 passes, to 825x600 leaves a
    // remainder and is interpolated if smooth is set.
    const bool whole = picture.width() % cw == 0 && picture.height() % ch == 0 &&
                       picture.width() / cw == picture.height() / ch;
    m_nearest = whole || !zoom.smooth;
    m_percent = int(std::lround(100 * scale / (zoom.screenPixels ? 1 : m_dpr)));
}

QSize ViewMapping::windowSizeFor(const ViewZoom& zoom, QSize content, qreal devicePixelRatio) {
    if (zoom.fullScreen || zoom.mode == ZoomMode::Fit) return QSize();
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // The inverse of the constructor's scale: with screenPixels at ratio 2, Actual asks for
    // 275x200 logical pixels for 550x400, which the constructor turns back into 550x400 device
    // pixels.
    const double factor = (zoom.mode == ZoomMode::Double ? 2 : 1) / (zoom.screenPixels ? dpr : 1);
    return QSize(std::max(1, int(std::lround(content.width() * factor))),
                 std::max(1, int(std::lround(content.height() * factor))));
}

QRectF ViewMapping::picture() const {
    return QRectF(m_picture.x() / m_dpr, m_picture.y() / m_dpr, m_picture.width() / m_dpr,
                  m_picture.height() / m_dpr);
}

// The ratio must be 1 too: at ratio 2 with screenPixels the picture can have the recorded size in
// device pixels and still span half as many logical ones.
bool ViewMapping::identity() const {
    return m_dpr == 1 && m_picture == QRect(QPoint(0, 0), m_content);
}

QPoint ViewMapping::toRecorded(QPointF p) const {
    const QRectF r = picture();
    const double x = (p.x() - r.x()) * m_content.width() / r.width();
    const double y = (p.y() - r.y()) * m_content.height() / r.height();
    // Rounds down rather than towards zero, so that a point just left of the picture, at -0.3,
    // gives -1 and not pixel 0. The clamp keeps far points within int.
    auto whole = [](double v) { return int(std::clamp(std::floor(v), -1e9, 1e9)); };
    return QPoint(whole(x), whole(y));
}

QRectF ViewMapping::toWindow(const QRect& recorded) const {
    const QRectF r = picture();
    const double sx = r.width() / m_content.width(), sy = r.height() / m_content.height();
    return QRectF(r.x() + recorded.x() * sx, r.y() + recorded.y() * sy, recorded.width() * sx,
                  recorded.height() * sy);
}

namespace {

// The source position of each destination column (or row) for a bilinear scale: the first of the
// two pixels and the weight of the second, in 1/256.
struct Tap {
    int32_t first;
    uint32_t weight;
};

std::vector<Tap> taps(int source, int destination) {
    std::vector<Tap> t(static_cast<size_t>(destination));
    const double step = double(source) / destination;
    for (int i = 0; i < destination; ++i) {
        // Pixel centres are matched, not edges. From 2 pixels to 4 the positions are -0.25, 0.25,
        // 0.75 and 1.25, which end as first 0, 0, 0, 1 with weights 0, 64, 192, 0.
        double f = (i + 0.5) * step - 0.5;
        if (f < 0) f = 0;
        int first = int(f);
        uint32_t weight = uint32_t(std::lround((f - first) * 256));
        // Rounding can reach a full 256, which is the next pixel alone. This comes before the test
        // for the last pixel, because the step may land on it.
        if (weight >= 256) {
            ++first;
            weight = 0;
        }
        // The last pixel has no successor. Weight 0 also tells zoomSmooth not to ask for a row
        // below the image.
        if (first >= source - 1) {
            first = source - 1;
            weight = 0;
        }
        t[size_t(i)] = {first, weight};
    }
    return t;
}

// One source row interpolated across to the destination's width. A column whose first pixel is
// the row's last is taken as the pair before it with all the weight on the second, so that a pair
// never reaches beyond the row (the source has at least two columns).
struct Across {
    explicit Across(std::vector<Tap> taps, int source) : cols(std::move(taps)) {
        for (Tap& t : cols)
            if (t.first >= source - 1) t = {source - 2, 256};
#if defined(__SSE2__)
        weights.resize(cols.size());
        for (size_t i = 0; i < cols.size(); ++i) {
            // The two weights add up to 256, so a blended channel is at most 255 * 256 = 65280 and
            // fits 16 unsigned bits.
            const auto w = int16_t(cols[i].weight), v = int16_t(256 - cols[i].weight);
            weights[i] = {{v, v, v, v, w, w, w, w}};
        }
#endif
    }
    void row(const uint32_t* row, uint32_t* out) const {
        const size_t n = cols.size();
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 2 <= n; i += 2) {
            const __m128i a = _mm_mullo_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + cols[i].first)),
                                  zero),
                weight(i));
            const __m128i b = _mm_mullo_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + cols[i + 1].first)),
                                  zero),
                weight(i + 1));
            // The low halves hold the first pixel of both pairs, the high halves the second, so
            // one addition finishes two columns. The shift is the logical one because sums may
            // exceed the signed range.
            const __m128i sum =
                _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(sum, sum));
        }
#endif
        for (; i < n; ++i) {
            const Tap t = cols[i];
            const uint32_t a = row[t.first], b = row[t.first + 1], w = t.weight, v = 256 - w;
            // Red and blue share one multiplication: the empty byte above each takes its product.
            // Blue 100 and 200 at weight 64 give (100 * 192 + 200 * 64) >> 8 = 125.
            const uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
            const uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
            out[i] = 0xFF000000u | rb | g;
        }
    }
    std::vector<Tap> cols;
#if defined(__SSE2__)
    // Per column: the first pixel's weight for its four channels, then the second's.
    struct alignas(16) Weights {
        int16_t lanes[8];
    };
    std::vector<Weights> weights;
    __m128i weight(size_t i) const {
        // This load needs a 16-byte boundary, hence the alignas on Weights.
        return _mm_load_si128(reinterpret_cast<const __m128i*>(weights[i].lanes));
    }
#endif
};

// Two interpolated rows blended down: out = a + (b - a) * w / 256, per channel. The picture is
// written past the caches (it is larger than they are, and only read again by the paint).
void downRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // The streaming store demands a 16-byte boundary, and a target inside a larger image can start
    // at any pixel. Steps of 16 bytes keep the answer valid for the whole row.
    const bool aligned = (reinterpret_cast<uintptr_t>(out) & 15) == 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(int16_t(w)), wa = _mm_set1_epi16(int16_t(256 - w));
    for (; i + 4 <= n; i += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wa),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb)),
                                          8);
        if (aligned)
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    const uint32_t v = 256 - w;
    for (; i < n; ++i) {
        const uint32_t rb = (((a[i] & 0xFF00FFu) * v + (b[i] & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
        const uint32_t g = (((a[i] & 0x00FF00u) * v + (b[i] & 0x00FF00u) * w) >> 8) & 0x00FF00u;
        out[i] = 0xFF000000u | rb | g;
    }
}

// Needs 32-bit pixels and at least two source columns; zoomPicture sends narrower sources
// elsewhere.
void zoomSmooth(const QImage& src, QImage& dst) {
    const int sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
    const Across across_(taps(sw, dw), sw);
    const std::vector<Tap> rows = taps(sh, dh);
    // The interpolated source rows the destination row blends, kept while the next rows use them.
    std::vector<uint32_t> buffers[2] = {std::vector<uint32_t>(size_t(dw)), std::vector<uint32_t>(size_t(dw))};
    int held[2] = {-1, -1};
    auto across = [&](int sy, int keep) -> const uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == sy) return buffers[k].data();
        // The buffer holding the row named by keep is spared, since the caller may still be
        // reading it. Going from rows 0 and 1 to rows 1 and 2, row 1 is found and row 2 replaces
        // row 0.
        const int k = held[0] == keep ? 1 : 0;
        across_.row(reinterpret_cast<const uint32_t*>(src.constScanLine(sy)), buffers[k].data());
        held[k] = sy;
        return buffers[k].data();
    };
    for (int j = 0; j < dh; ++j) {
        const Tap t = rows[size_t(j)];
        auto* out = reinterpret_cast<uint32_t*>(dst.scanLine(j));
        const uint32_t* a = across(t.first, t.first + 1);
        if (t.weight == 0) {
            // With weight 0 the blend is a plain copy of the row.
            downRows(a, a, 0, out, size_t(dw));
            continue;
        }
        const uint32_t* b = across(t.first + 1, t.first);
        downRows(a, b, t.weight, out, size_t(dw));
    }
#if defined(__SSE2__)
    // Streaming stores are weakly ordered; the fence completes them before any later store.
    _mm_sfence();
#endif
}

} // namespace

void zoomPicture(const QImage& src, QImage& dst, bool nearest) {
    if (src.isNull() || dst.isNull()) return;
    // A single column or row has nothing to interpolate between.
    if (nearest || src.size() == dst.size() || src.width() < 2 || src.height() < 2) {
        gdi::stretchNearest(src, dst);
        return;
    }
    zoomSmooth(src, dst);
}

// All the refusals come before the first write, so after false the caller can still draw the
// picture another way.
bool zoomOntoPainter(QPainter& p, const QImage& src, const ViewMapping& m) {
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* store = static_cast<QImage*>(device);
    if (store->format() != QImage::Format_RGB32 && store->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale) return false;
    // Aligning grows the rectangle outwards: 825 pixels starting at 137.5 would cover 826, and the
    // size test below then refuses.
    const QRect target = t.mapRect(m.picture()).toAlignedRect();
    if (target.size() != m.devicePicture().size() || !store->rect().contains(target)) return false;
    // A view into the store's own memory, with the store's line length so that rows step
    // correctly. It must not be copied before the drawing: a shared QImage detaches on scanLine,
    // and the pixels would land in the copy.
    QImage onto(store->bits() + qsizetype(target.y()) * store->bytesPerLine() + qsizetype(target.x()) * 4,
                target.width(), target.height(), store->bytesPerLine(), store->format());
    zoomPicture(src, onto, m.nearest());
    return true;
}

} // namespace zp
