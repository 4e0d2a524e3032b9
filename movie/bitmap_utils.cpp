#include "movie/bitmap_utils.h"

namespace zp {

QImage makeBitmap(const uint8_t*, size_t) { return QImage(); }

} // namespace zp
