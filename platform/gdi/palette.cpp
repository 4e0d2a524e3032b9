/*
 * Builds a palette from a colour table, dropping alpha and surplus colours; a null table gives an
 * empty palette.
 */
#include "platform/gdi/palette.h"

namespace zp::gdi {

Palette Palette::fromColors(const QRgb* colors, size_t count) {
    Palette p;
    if (!colors) return p;
    if (count > kMaxEntries) count = kMaxEntries;
    p.m_entries.reserve(count);
    for (size_t i = 0; i < count; ++i)
        p.m_entries.push_back(
            {uint8_t(qRed(colors[i])), uint8_t(qGreen(colors[i])), uint8_t(qBlue(colors[i])), 0});
    return p;
}

} // namespace zp::gdi
