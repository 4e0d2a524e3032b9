// Reads arbitrary bytes as a packed device-independent bitmap: as a whole block (makeBitmap, the
// monochrome reading, the palette), as a descriptor followed by band rows drawn onto canvases at a
// point taken from the first bytes, and blits and packed copies of whatever bitmap comes out. A
// bitmap that reads must read back unchanged from its own packed copy.
#include "movie/bitmap_utils.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace zp;
using namespace zp::gdi;

namespace {

bool sameColours(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) ^ b.pixel(x, y)) & 0xFFFFFF) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Parameters: a signed point, a raster-operation byte and a mode byte; then the bitmap.
    int x = int8_t(data[0]), y = int8_t(data[1]);
    uint32_t rop = uint32_t(data[2]) << 16;
    int mode = 1 + (data[3] & 3);
    const uint8_t* packed = data + 4;
    size_t length = size - 4;

    QImage bitmap = makeBitmap(packed, length);
    QImage mono = packedDibToBitmap(packed, length, true);
    if (bitmap.isNull() != mono.isNull()) std::abort();
    Palette palette;
    paletteFromPacked(packed, length, palette);

    QImage canvas = createBitmap(64, 48), monoCanvas = createMonoBitmap(64, 48);
    DeviceContext dc(&canvas), monoDc(&monoCanvas);
    dc.setViewportOrigin(x / 4, y / 4);
    drawPacked(dc, packed, length, x, y);
    drawPacked(monoDc, packed, length, y, x);

    // The header as a frame descriptor whose pixels lie elsewhere: the rest of the block.
    DibInfo info;
    if (parseDibHeader(packed, length, info)) {
        size_t split = info.bitsOffset;
        drawDibRows(canvas, x, y, info, packed + split, length - split);
        info.height = 1 + (data[3] >> 2);
        drawDibRows(canvas, 0, y, info, packed + split, length - split);
        drawDibRows(monoCanvas, x, 0, info, packed + split, length - split);
    }

    if (!bitmap.isNull()) {
        for (int bits : {1, 4, 8, 16, 24, 32}) {
            std::vector<uint8_t> copy = bitmapToDib(bitmap, bits);
            QImage back = makeBitmap(copy);
            if (back.isNull() || back.size() != bitmap.size()) std::abort();
            if ((bits == 24 || bits == 32) && !sameColours(back, bitmap)) std::abort();
        }
        std::vector<uint8_t> monoCopy = bitmapToPacked(mono);
        if (!sameColours(makeBitmap(monoCopy), mono.convertToFormat(QImage::Format_RGB32))) std::abort();

        DeviceContext src(&bitmap), monoSrc(&mono);
        src.setBkColor(RGB(data[0], data[1], data[2]));
        dc.setStretchMode(mode);
        monoDc.setStretchMode(mode);
        if (ropSupported(rop)) {
            bitBlt(dc, x, y, bitmap.width(), bitmap.height(), &src, y, x, rop);
            bitBlt(monoDc, y, x, bitmap.width(), bitmap.height(), &src, 0, 0, rop);
            bitBlt(dc, 0, 0, 64, 48, &monoSrc, x, y, rop);
        }
        stretchBlt(dc, x, y, 1 + (data[2] & 63), 1 + (data[3] & 63), &src, 0, 0, bitmap.width(),
                   bitmap.height(), SRCCOPY);
        stretchBlt(monoDc, 0, 0, 64, 48, &monoSrc, x, y, 1 + (data[0] & 127), 1 + (data[1] & 127), SRCAND);
        QImage mask;
        makeMask(bitmap, mask, RGB(255, 0, 255));
        QImage work = createBitmap(bitmap.width(), bitmap.height());
        if (!work.isNull()) {
            DeviceContext workDc(&work);
            transparentCopy(workDc, src, 0, 0, bitmap.width(), bitmap.height(), RGB(255, 0, 255));
        }
    }
    return 0;
}
