#include "movie/frame_band.h"

#include "movie/compressed_block.h"
#include "platform/bytes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace zp {

namespace {

// Copies rows of a bottom-up bitmap body onto an RGB32 canvas, starting at canvas row top; only
// canvas rows yMin..yMax are drawn. A bottom-up canvas (the clean one) holds canvas row y in its
// image row height - 1 - y.
void drawRows(QImage& canvas, int top, int height, int width, int bitCount, const uint8_t* pixels,
              const uint8_t* colorTable, int yMin = 0, int yMax = INT32_MAX, bool bottomUp = false) {
    size_t rowBytes = dibRowBytes(width, bitCount);
    int w = width < canvas.width() ? width : canvas.width();
    if (w <= 0) return;
    for (int r = 0; r < height; ++r) {
        int y = top + height - 1 - r;
        if (y < 0 || y >= canvas.height() || y < yMin || y > yMax) continue;
        const uint8_t* src = pixels + rowBytes * size_t(r);
        auto* dst = reinterpret_cast<uint32_t*>(canvas.scanLine(bottomUp ? canvas.height() - 1 - y : y));
        switch (bitCount) {
        case 32: std::memcpy(dst, src, size_t(w) * 4); break;
        case 24:
            for (int x = 0; x < w; ++x, src += 3)
                dst[x] = 0xFF000000u | src[0] | (src[1] << 8) | (src[2] << 16);
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                uint16_t v = le16(src + 2 * x);
                uint32_t red = (v >> 10) & 31, green = (v >> 5) & 31, blue = v & 31;
                dst[x] = 0xFF000000u | (((red << 3) | (red >> 2)) << 16) |
                         (((green << 3) | (green >> 2)) << 8) | ((blue << 3) | (blue >> 2));
            }
            break;
        default: {
            // 1, 4 and 8 bits: indices into the colour table (blue, green, red, reserved).
            int perByte = 8 / bitCount;
            unsigned mask = (1u << bitCount) - 1;
            for (int x = 0; x < w; ++x) {
                unsigned shift = unsigned(8 - bitCount * (x % perByte + 1));
                unsigned index = (src[x / perByte] >> shift) & mask;
                const uint8_t* e = colorTable + 4 * index;
                dst[x] = 0xFF000000u | e[0] | (e[1] << 8) | (e[2] << 16);
            }
            break;
        }
        }
    }
}

} // namespace

namespace {

// Where a band's rows go: the canvas rows [top, top + height) clipped to the canvas.
bool bandInside(const QImage& canvas, const FrameBand& band) {
    return int(band.top) + int(band.height) <= canvas.height();
}

} // namespace

bool FrameImageBuffer::prepare(const FrameTrack& track) {
    if (m_track == &track && m_generation == track.generation()) return m_data != nullptr;
    clear();
    m_track = &track;
    m_generation = track.generation();
    size_t size = track.imageBufferSize();
    const std::vector<uint8_t>& descriptor = track.descriptor();
    if (size == 0 || descriptor.empty()) return false;
    m_data.reset(new (std::nothrow) uint8_t[size]);
    if (!m_data) return false;
    m_size = size;
    std::memcpy(m_data.get(), descriptor.data(), std::min(size, descriptor.size()));
    return true;
}

void FrameImageBuffer::clear() {
    m_data.reset();
    m_size = 0;
    m_track = nullptr;
    m_generation = 0;
}

bool applyBand(const FrameTrack& track, FrameImageBuffer& buffer, const FrameBand& band, QImage* composite,
               QImage* clean, bool* rowsTouched) {
    if (rowsTouched) *rowsTouched = false;
    const uint8_t* data = track.bandData(band);
    if (!data) return false;
    if (composite && composite->isNull()) composite = nullptr;
    if (clean && clean->isNull()) clean = nullptr;
    if (!buffer.prepare(track)) return false;
    size_t descLength = track.descriptorLength();
    if (buffer.size() <= descLength) return false;
    size_t pixelArea = buffer.size() - descLength;
    if (band.pixelSize > pixelArea) return false;
    int bitCount = track.bitCount();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    int width = track.descriptorWidth();
    if (width <= 0) return false;
    size_t rowBytes = dibRowBytes(width, bitCount);
    size_t needed = rowBytes * size_t(band.height);
    if (needed > band.pixelSize) return false; // the rows could not all be inflated

    // A 32-bit band whose rows are laid out like the clean canvas's: inflate straight into it, when
    // a composite holds the rows as they were (or the caller can put them back) to undo a stream
    // that fails halfway. Otherwise the band is inflated aside and copied in whole, so that a
    // failing band draws nothing.
    if (clean && bitCount == 32 && rowBytes == size_t(clean->bytesPerLine()) && bandInside(*clean, band) &&
        band.height > 0 && !composite && !rowsTouched) {
        uint8_t* pixels = buffer.data() + descLength;
        size_t produced = 0;
        if (!inflateBlock(data, band.length, pixels, band.pixelSize, &produced) || produced < needed)
            return false;
        std::memcpy(cleanRow(*clean, band.top + band.height - 1), pixels, needed);
        return true;
    }
    if (clean && bitCount == 32 && rowBytes == size_t(clean->bytesPerLine()) && bandInside(*clean, band) &&
        band.height > 0) {
        uint8_t* first = cleanRow(*clean, band.top + band.height - 1);
        size_t produced = 0;
        if (inflateBlock(data, band.length, first, needed, &produced) && produced == needed) {
            if (composite) copyCleanToComposite(*clean, *composite, QRect(0, band.top, width, band.height));
            return true;
        }
        // The stream may be longer than its rows (it then fits pixelSize only), or damaged: take
        // the general way, and if that fails too, undo what the attempt wrote into the rows.
        uint8_t* pixels = buffer.data() + descLength;
        if (inflateBlock(data, band.length, pixels, band.pixelSize, &produced) && produced >= needed) {
            // The inflated rows are in the clean canvas's order already.
            std::memcpy(first, pixels, needed);
            if (composite) copyCleanToComposite(*clean, *composite, QRect(0, band.top, width, band.height));
            return true;
        }
        if (composite)
            copyCompositeToClean(*composite, *clean, QRect(0, band.top, width, band.height));
        else if (rowsTouched)
            *rowsTouched = true;
        return false;
    }

    uint8_t* pixels = buffer.data() + descLength;
    size_t produced = 0;
    if (!inflateBlock(data, band.length, pixels, band.pixelSize, &produced)) return false;
    if (needed > produced) return false; // only rows that were inflated are drawn
    if (composite) {
        drawRows(*composite, band.top, band.height, width, bitCount, pixels, buffer.data() + 40);
        if (clean) copyCompositeToClean(*composite, *clean, QRect(0, band.top, width, band.height));
    } else if (clean) {
        // Without a composite, converted straight into the clean canvas's rows.
        drawRows(*clean, band.top, band.height, width, bitCount, pixels, buffer.data() + 40, 0, INT32_MAX,
                 true);
    }
    return true;
}

namespace {

// The checks applyBand makes before it inflates: the rows' size, or 0 when the band is not drawn.
size_t drawableRows(const FrameTrack& track, const FrameBand& band) {
    if (!band.hasData() || track.imageBufferSize() == 0 || track.descriptor().empty()) return 0;
    size_t descLength = track.descriptorLength();
    if (track.imageBufferSize() <= descLength || band.pixelSize > track.imageBufferSize() - descLength)
        return 0;
    int bitCount = track.bitCount();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return 0;
    int width = track.descriptorWidth();
    if (width <= 0) return 0;
    size_t needed = dibRowBytes(width, bitCount) * size_t(band.height);
    if (needed > band.pixelSize) return 0;
    return needed == 0 ? 1 : needed;
}

} // namespace

size_t inflatedBandSize(const FrameTrack& track, const FrameBand& band) {
    return drawableRows(track, band) ? std::max<size_t>(band.pixelSize, 1) : 0;
}

bool inflateBand(const FrameTrack& track, const FrameBand& band, uint8_t* out, size_t capacity) {
    size_t needed = drawableRows(track, band);
    if (!needed || capacity < band.pixelSize) return false;
    if (band.height == 0) needed = 0;
    const uint8_t* data = track.bandData(band);
    if (!data) return false;
    size_t produced = 0;
    return inflateBlock(data, band.length, out, band.pixelSize, &produced) && produced >= needed;
}

bool applyInflatedBand(const FrameTrack& track, const FrameBand& band, const uint8_t* pixels,
                       QImage* composite, QImage* clean) {
    if (composite && composite->isNull()) composite = nullptr;
    if (clean && clean->isNull()) clean = nullptr;
    if (!drawableRows(track, band)) return false;
    const int bitCount = track.bitCount(), width = track.descriptorWidth();
    const size_t rowBytes = dibRowBytes(width, bitCount);
    if (clean && bitCount == 32 && rowBytes == size_t(clean->bytesPerLine()) && bandInside(*clean, band) &&
        band.height > 0) {
        // As applyBand's inflation straight into the clean canvas.
        if (!pixels) {
            if (composite) copyCompositeToClean(*composite, *clean, QRect(0, band.top, width, band.height));
            return false;
        }
        // Each row read once and written to both canvases while it is in the cache (the clean
        // canvas whole, the composite as copyCleanToComposite would copy it).
        const QRect onComposite =
            composite ? QRect(0, band.top, width, band.height)
                            .intersected(QRect(0, 0, std::min(clean->width(), composite->width()),
                                               std::min(clean->height(), composite->height())))
                      : QRect();
        for (int r = 0; r < band.height; ++r) {
            const int y = band.top + band.height - 1 - r;
            const uint8_t* src = pixels + rowBytes * size_t(r);
            std::memcpy(cleanRow(*clean, y), src, rowBytes);
            if (y >= onComposite.top() && y <= onComposite.bottom())
                std::memcpy(composite->scanLine(y), src, size_t(onComposite.width()) * 4);
        }
        return true;
    }
    if (!pixels) return false;
    if (composite) {
        drawRows(*composite, band.top, band.height, width, bitCount, pixels, track.descriptor().data() + 40);
        if (clean) copyCompositeToClean(*composite, *clean, QRect(0, band.top, width, band.height));
    } else if (clean) {
        QImage rows(clean->width(), band.height, QImage::Format_RGB32);
        drawRows(rows, 0, band.height, width, bitCount, pixels, track.descriptor().data() + 40);
        for (int r = 0; r < band.height; ++r) {
            int y = band.top + r;
            if (y < clean->height())
                std::memcpy(cleanRow(*clean, y), rows.constScanLine(r), size_t(clean->bytesPerLine()));
        }
    }
    return true;
}

bool decodeBand(const FrameTrack& track, FrameImageBuffer& buffer, const FrameBand& band,
                const uint8_t** pixels) {
    const uint8_t* data = track.bandData(band);
    if (!data) return false;
    if (!buffer.prepare(track)) return false;
    size_t descLength = track.descriptorLength();
    if (buffer.size() <= descLength || band.pixelSize > buffer.size() - descLength) return false;
    int bitCount = track.bitCount();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    int width = track.descriptorWidth();
    if (width <= 0) return false;
    size_t needed = dibRowBytes(width, bitCount) * size_t(band.height);
    if (needed > band.pixelSize) return false;
    uint8_t* out = buffer.data() + descLength;
    size_t produced = 0;
    if (!inflateBlock(data, band.length, out, band.pixelSize, &produced) || produced < needed) return false;
    *pixels = out;
    return true;
}

void drawBandRows(const FrameTrack& track, const FrameBand& band, const uint8_t* pixels, int yMin, int yMax,
                  QImage& composite) {
    drawRows(composite, band.top, band.height, track.descriptorWidth(), track.bitCount(), pixels,
             track.descriptor().data() + 40, yMin, yMax);
}

QImage makeCleanCanvas(int width, int height) {
    return QImage(width, height, QImage::Format_RGB32);
}

namespace {
QRect clipped(const QImage& a, const QImage& b, const QRect& r) {
    return r.intersected(QRect(0, 0, std::min(a.width(), b.width()), std::min(a.height(), b.height())));
}
} // namespace

void copyCleanToComposite(const QImage& clean, QImage& composite, const QRect& r) {
    QRect c = clipped(clean, composite, r);
    if (c.isEmpty()) return;
    size_t bytes = size_t(c.width()) * 4;
    for (int y = c.top(); y <= c.bottom(); ++y)
        std::memcpy(composite.scanLine(y) + 4 * c.left(), cleanRow(clean, y) + 4 * c.left(), bytes);
}

void copyCompositeToClean(const QImage& composite, QImage& clean, const QRect& r) {
    QRect c = clipped(clean, composite, r);
    if (c.isEmpty()) return;
    size_t bytes = size_t(c.width()) * 4;
    for (int y = c.top(); y <= c.bottom(); ++y)
        std::memcpy(cleanRow(clean, y) + 4 * c.left(), composite.constScanLine(y) + 4 * c.left(), bytes);
}

} // namespace zp
