/*
 * Recorders form a stack for each thread: a constructor puts its recorder on top, the destructor
 * restores the one below, and note walks from the top down to every recorder of the written
 * bitmap. They must therefore be destroyed in reverse order of creation, on the thread that made
 * them.
 */
#include "platform/gdi/write_bounds.h"

#include <algorithm>

namespace zp::gdi {

namespace {
thread_local WriteBounds* t_innermost = nullptr;
} // namespace

WriteBounds::WriteBounds(const QImage* bitmap) : m_bitmap(bitmap), m_outer(t_innermost) {
    t_innermost = this;
}

WriteBounds::WriteBounds(const QImage* bitmap, BeforeWrite before)
    : m_bitmap(bitmap), m_outer(t_innermost), m_before(std::move(before)) {
    t_innermost = this;
}

WriteBounds::~WriteBounds() {
    t_innermost = m_outer;
}

void WriteBounds::note(const QImage* bitmap, int64_t x, int64_t y, int64_t w, int64_t h) {
    if (!t_innermost || !bitmap || w <= 0 || h <= 0) return;
    // Clipped to the bitmap, so that the rectangle's coordinates always fit an int.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(x + w, bitmap->width());
    const int64_t bottom = std::min<int64_t>(y + h, bitmap->height());
    if (left >= right || top >= bottom) return;
    const QRect block(int(left), int(top), int(right - left), int(bottom - top));
    for (WriteBounds* r = t_innermost; r; r = r->m_outer)
        if (r->m_bitmap == bitmap) {
            // The first block replaces the empty rectangle; later ones stretch it to enclose both,
            // including any gap between them.
            r->m_rect = r->m_rect.united(block);
            if (r->m_before) r->m_before(block);
        }
}

} // namespace zp::gdi
