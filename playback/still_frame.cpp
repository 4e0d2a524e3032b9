#include "playback/still_frame.h"

#include "movie/frame_band.h"

#include <algorithm>
#include <vector>

namespace zp {

void applyAllBands(const FrameTrack& track, FrameImageBuffer& buffer, int first, int last,
                   QImage& composite) {
    for (int j = first; j <= last; ++j)
        for (const FrameBand& b : track.frame(j).m_aBands)
            applyBand(track, buffer, b, &composite, nullptr);
}

void applyVisibleBands(const FrameTrack& track, FrameImageBuffer& buffer, int first, int last,
                       QImage& composite) {
    int rows = composite.height();
    if (rows <= 0 || first > last) return;
    // Walk back from the last band. Each row takes its pixels from the last band that draws it, so
    // a row is written once, by the first band met that covers it and decodes; bands whose rows
    // are all covered already are never inflated.
    std::vector<uint8_t> covered(size_t(rows), 0);
    int uncovered = rows;
    for (int j = last; j >= first && uncovered > 0; --j) {
        const std::vector<FrameBand>& bands = track.frame(j).m_aBands;
        for (auto it = bands.rbegin(); it != bands.rend() && uncovered > 0; ++it) {
            const FrameBand& b = *it;
            int top = b.top, bottom = std::min(rows, int(b.top) + int(b.height));
            auto firstOpen =
                std::find(covered.begin() + std::min(top, rows), covered.begin() + bottom, uint8_t(0));
            if (firstOpen == covered.begin() + bottom) continue;
            const uint8_t* pixels = nullptr;
            // A band that does not decode draws nothing: the rows under it stay open.
            if (!decodeBand(track, buffer, b, &pixels)) continue;
            for (int y = int(firstOpen - covered.begin()); y < bottom;) {
                if (covered[size_t(y)]) {
                    ++y;
                    continue;
                }
                int run = y;
                while (run < bottom && !covered[size_t(run)])
                    covered[size_t(run++)] = 1;
                uncovered -= run - y;
                drawBandRows(track, b, pixels, y, run - 1, composite);
                y = run;
            }
        }
    }
}

} // namespace zp
