/*
 * Turns packed bitmaps into QImages and back by handing parsing and pixel conversion to the gdi
 * layer, and builds masks and keyed copies from raster operations. makeBitmap and drawPacked first
 * parse the header into a DibInfo, then take the pixels from bitsOffset on. bitmapToPacked goes
 * through bitmapToPackedOnDC with a context of its own. Functions given a caller's context may
 * change its palette, colours or pixels on the way, so each such change is paired with a step that
 * puts it back.
 */
#include "movie/bitmap_utils.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"

namespace zp {

QImage makeBitmap(const uint8_t* packed, size_t length) {
    gdi::DibInfo info;
    if (!gdi::parsePackedDib(packed, length, info)) return QImage();
    return gdi::dibToBitmap(info, packed + info.bitsOffset, length - info.bitsOffset);
}

std::vector<uint8_t> bitmapToPacked(const QImage& bitmap, uint32_t compression, const gdi::Palette* palette) {
    gdi::DeviceContext screen;
    return bitmapToPackedOnDC(bitmap, screen, palette, compression);
}

std::vector<uint8_t> bitmapToPackedOnDC(const QImage& bitmap, gdi::DeviceContext& dc,
                                        const gdi::Palette* palette, uint32_t compression) {
    if (bitmap.isNull() || compression != gdi::BI_RGB) return {};
    const gdi::Palette* previous = dc.selectPalette(palette);
    dc.realizePalette();
    std::vector<uint8_t> packed = gdi::bitmapToDib(bitmap, gdi::bitmapBitCount(bitmap), palette);
    dc.selectPalette(previous);
    return packed;
}

bool drawPacked(gdi::DeviceContext& dc, const uint8_t* packed, size_t length, int x, int y,
                const gdi::Palette* palette) {
    gdi::DibInfo info;
    // Only the header is parsed here, where makeBitmap uses parsePackedDib, so a bitmap with rows
    // cut off can still be drawn in part; a draw that yields no rows counts as failure.
    if (!gdi::parseDibHeader(packed, length, info) || info.isCompressed()) return false;
    return gdi::setDIBitsToDevice(dc, x, y, info, packed + info.bitsOffset, length - info.bitsOffset) > 0;
}

bool paletteFromPacked(const uint8_t*, size_t, gdi::Palette&) {
    return false;
}

QImage monochromeCopy(const QImage& bitmap, uint32_t compression, int bitCount, const gdi::Palette* palette) {
    if (bitmap.isNull() || compression != gdi::BI_RGB) return QImage();
    std::vector<uint8_t> packed =
        gdi::bitmapToDib(bitmap, bitCount ? bitCount : gdi::bitmapBitCount(bitmap), palette);
    if (packed.empty()) return QImage();
    return gdi::packedDibToBitmap(packed.data(), packed.size(), true);
}

void transparentCopy(gdi::DeviceContext& dst, gdi::DeviceContext& src, int x, int y, int width, int height,
                     gdi::ColorRef key) {
    using namespace gdi;
    if (width <= 0 || height <= 0) return;
    // Masks, the work block and the saved source block.
    QImage mask = createMonoBitmap(width, height);
    QImage inverse = createMonoBitmap(width, height);
    QImage work = createCompatibleBitmap(dst, width, height);
    QImage saved = createCompatibleBitmap(dst, width, height);
    if (mask.isNull() || inverse.isNull() || work.isNull() || saved.isNull()) return;
    DeviceContext maskDc(&mask), inverseDc(&inverse), workDc(&work), savedDc(&saved);

    // Has to come first: the source block is ANDed with the inverse mask further down, and the
    // last step puts it back from this copy.
    bitBlt(savedDc, 0, 0, width, height, &src, 0, 0, SRCCOPY);
    // Key-coloured source pixels become 1 in the mask.
    ColorRef oldBk = src.setBkColor(key);
    bitBlt(maskDc, 0, 0, width, height, &src, 0, 0, SRCCOPY);
    src.setBkColor(oldBk);
    bitBlt(inverseDc, 0, 0, width, height, &maskDc, 0, 0, NOTSRCCOPY);
    // The destination where the key was, the source elsewhere.
    bitBlt(workDc, 0, 0, width, height, &dst, x, y, SRCCOPY);
    bitBlt(workDc, 0, 0, width, height, &maskDc, 0, 0, SRCAND);
    // The inverse mask ANDed onto the source must read as white where it is 1 and black where it
    // is 0, whatever colours the caller's source context holds.
    ColorRef oldText = src.setTextColor(RGB(0, 0, 0));
    oldBk = src.setBkColor(RGB(255, 255, 255));
    bitBlt(src, 0, 0, width, height, &inverseDc, 0, 0, SRCAND);
    src.setTextColor(oldText);
    src.setBkColor(oldBk);
    // One of the two operands is black at each pixel, so OR merges them. At a key pixel work holds
    // the destination and the source is 0; elsewhere work is 0 and the source kept its colour.
    bitBlt(workDc, 0, 0, width, height, &src, 0, 0, SRCPAINT);
    bitBlt(dst, x, y, width, height, &workDc, 0, 0, SRCCOPY);
    bitBlt(src, 0, 0, width, height, &savedDc, 0, 0, SRCCOPY);
}

bool makeMask(const QImage& bitmap, QImage& mask, gdi::ColorRef key) {
    int size = bitmap.width();
    // The mask is replaced before the null test, so the caller's earlier image is gone even when
    // the bitmap is null.
    mask = gdi::createMonoBitmap(size, size);
    if (bitmap.isNull() || mask.isNull()) return true;
    QImage source = bitmap; // shared, only read
    gdi::DeviceContext sourceDc(&source), maskDc(&mask);
    sourceDc.setBkColor(key);
    gdi::bitBlt(maskDc, 0, 0, size, size, &sourceDc, 0, 0, gdi::SRCCOPY);
    return true;
}

} // namespace zp
