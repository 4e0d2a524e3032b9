/*
 * Picks the section readers for a format version by testing rows from the top and returning at the
 * first match. A version above 3.0 is refused with no readers at all.
 */
#include "movie/dispatch.h"

namespace zp {

SectionReaders readersForVersion(double v) {
    using C = CaptionReader;
    using S = SoundLayout;
    using F = FrameLayout;
    if (v > 3.0) return {true, C::None, S::None, false, F::None, false};
    // The tests are exact double comparisons: 1.1 widened from a float is about 1.10000002, misses
    // its row and reaches the last one.
    if (v == 3.0) return {false, C::Load, S::V30, true, F::V30, true};
    if (v < 0.95) return {false, C::LoadOldest, S::Below095, false, F::Below095, true};
    if (v == 0.95) return {false, C::LoadFromCount, S::V095To14, false, F::V095, true};
    if (v == 1.0) return {false, C::LoadFromCount, S::V095To14, false, F::V10, true};
    if (v == 1.1) return {false, C::LoadFromCount, S::V095To14, false, F::V11, true};
    if (v == 1.2) return {false, C::LoadFromCount, S::V095To14, false, F::V12, true};
    if (v == 1.25) return {false, C::LoadFromImageFlag, S::V095To14, false, F::V125, true};
    if (v == 1.3) return {false, C::LoadFromImageFlag, S::V095To14, false, F::V13, true};
    if (v == 1.4) return {false, C::LoadFromImageFlag, S::V095To14, false, F::V14, true};
    if (v == 1.5) return {false, C::LoadFromImageFlag, S::V15To155, true, F::V15, true};
    if (v == 1.55) return {false, C::LoadFromImageFlag, S::V15To155, true, F::V155To16, false};
    if (v == 1.6) return {false, C::LoadFromImageFlag, S::V16To30, true, F::V155To16, false};
    if (v == 1.7) return {false, C::LoadFromImageFlag, S::V16To30, true, F::V17To18, false};
    if (v == 1.8) return {false, C::LoadFromLinkFlag, S::V16To30, true, F::V17To18, false};
    // Takes what no row above matched: 1.9 or 2.5, but also values between listed versions, such
    // as 1.35.
    return {false, C::LoadFromLinkFlag, S::V16To30, true, F::V30, false};
}

} // namespace zp
