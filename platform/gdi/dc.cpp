/*
 * Chooses the kind of a new bitmap from the one the context holds, leaving size checks to the
 * bitmap makers.
 */
#include "platform/gdi/dc.h"

#include "platform/gdi/bitmap.h"

namespace zp::gdi {

QImage createCompatibleBitmap(const DeviceContext& dc, int w, int h) {
    const QImage* selected = dc.bitmap();
    if (selected && isMonochrome(*selected)) return createMonoBitmap(w, h);
    return createBitmap(w, h);
}

} // namespace zp::gdi
