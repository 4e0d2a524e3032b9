#include "movie/frame_band.h"

#include "movie/compressed_block.h"
#include "platform/bytes.h"

#include <cstring>

namespace zp {

namespace {

// Copies rows of a bottom-up bitmap body onto an RGB32 canvas, starting at canvas row top.
void drawRows(QImage& canvas, int top, int height, int width, int bitCount, const uint8_t* pixels,
              const uint8_t* colorTable) {
    size_t rowBytes = dibRowBytes(width, bitCount);
    int w = width < canvas.width() ? width : canvas.width();
    if (w <= 0) return;
    for (int r = 0; r < height; ++r) {
        int y = top + height - 1 - r;
        if (y < 0 || y >= canvas.height()) continue;
        const uint8_t* src = pixels + rowBytes * size_t(r);
        auto* dst = reinterpret_cast<uint32_t*>(canvas.scanLine(y));
        switch (bitCount) {
        case 32: std::memcpy(dst, src, size_t(w) * 4); break;
        case 24:
            for (int x = 0; x < w; ++x, src += 3) dst[x] = 0xFF000000u | src[0] | (src[1] << 8) | (src[2] << 16);
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                uint16_t v = le16(src + 2 * x);
                uint32_t red = (v >> 10) & 31, green = (v >> 5) & 31, blue = v & 31;
                dst[x] = 0xFF000000u | (((red << 3) | (red >> 2)) << 16) | (((green << 3) | (green >> 2)) << 8) |
                         ((blue << 3) | (blue >> 2));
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

bool applyBand(FrameTrack& track, const FrameBand& band, QImage* const* canvases, int canvasCount) {
    if (!band.hasData()) return false;
    std::vector<uint8_t>& buffer = track.imageBuffer();
    size_t descLength = track.descriptorLength();
    if (buffer.size() <= descLength) return false;
    size_t pixelArea = buffer.size() - descLength;
    if (band.pixelSize > pixelArea) return false;
    int bitCount = track.bitCount();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    int width = track.descriptorWidth();
    if (width <= 0) return false;
    uint8_t* pixels = buffer.data() + descLength;
    size_t produced = 0;
    if (!inflateBlock(band.data.data(), band.data.size(), pixels, band.pixelSize, &produced)) return false;
    // Only rows that were inflated are drawn.
    size_t needed = dibRowBytes(width, bitCount) * size_t(band.height);
    if (needed > produced) return false;
    put32(buffer.data() + 8, band.height);
    for (int i = 0; i < canvasCount; ++i) {
        if (canvases[i] && !canvases[i]->isNull())
            drawRows(*canvases[i], band.top, band.height, width, bitCount, pixels, buffer.data() + 40);
    }
    return true;
}

} // namespace zp
