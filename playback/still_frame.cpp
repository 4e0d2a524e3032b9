#include "playback/still_frame.h"

#include "movie/row_index.h"
#include "movie/worker_pool.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zp {

void applyAllBands(const FrameTrack& track, FrameImageBuffer& buffer, int first, int last,
                   QImage& composite) {
    for (int j = first; j <= last; ++j)
        for (const FrameBand& b : track.frame(j).bands)
            applyBand(track, buffer, b, &composite, nullptr);
}

namespace {

// Walks back from the last band. Each row takes its pixels from the last band that draws it, so
// a row is written once, by the first band met that covers it and decodes; bands whose rows are
// all covered already are never inflated. Rows marked in covered are left as they are.
void walkBack(const FrameTrack& track, FrameImageBuffer& buffer, int first, int last, QImage& composite,
              std::vector<uint8_t>& covered) {
    const int rows = composite.height();
    int uncovered = int(std::count(covered.begin(), covered.end(), uint8_t(0)));
    for (int j = last; j >= first && uncovered > 0; --j) {
        const std::vector<FrameBand>& bands = track.frame(j).bands;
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

// The rows one visible band draws.
struct Run {
    RowOwner owner;
    int top = 0, bottom = 0; // rows [top, bottom)
};

} // namespace

void applyVisibleBands(const FrameTrack& track, FrameImageBuffer& buffer, int first, int last,
                       QImage& composite, WorkerPool* pool) {
    int rows = composite.height();
    if (rows <= 0 || first > last) return;
    std::vector<uint8_t> covered(size_t(rows), 0);
    std::vector<RowOwner> owners;
    if (track.rowIndex().rows() != rows || !track.rowIndex().ownersAfter(track, last, owners)) {
        walkBack(track, buffer, first, last, composite, covered);
        return;
    }
    // The index names the last band that wrote each row: rows of bands before first, or of none,
    // stay as they are; the others are drawn by their bands, each inflated once, in parallel.
    std::vector<Run> runs;
    for (int y = 0; y < rows;) {
        const RowOwner o = owners[size_t(y)];
        int end = y + 1;
        while (end < rows && owners[size_t(end)] == o)
            ++end;
        if (o.frame >= first)
            runs.push_back(Run{o, y, end});
        else
            std::fill(covered.begin() + y, covered.begin() + end, uint8_t(1));
        y = end;
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.owner.frame != b.owner.frame ? a.owner.frame < b.owner.frame : a.owner.band < b.owner.band;
    });
    std::vector<size_t> starts; // the first run of each band
    for (size_t i = 0; i < runs.size(); ++i)
        if (i == 0 || !(runs[i].owner == runs[i - 1].owner)) starts.push_back(i);
    starts.push_back(runs.size());

    WorkerPool& workers = pool ? *pool : WorkerPool::shared();
    // The frame images of the pool's threads besides the caller's, used inside its loop only (one
    // loop runs at a time).
    static std::array<FrameImageBuffer, 16> slotBuffers;
    // Each thread draws through an image of its own over the composite's rows.
    composite.bits();
    std::vector<QImage> views;
    for (int i = 0; i < workers.width(); ++i)
        views.emplace_back(composite.bits(), composite.width(), composite.height(), composite.bytesPerLine(),
                           composite.format());
    std::vector<uint8_t> drawn(starts.size() - 1, 0);
    auto drawBand = [&](size_t k, int slot) {
        const Run& r0 = runs[starts[k]];
        const FrameBand& b = track.frame(r0.owner.frame).bands[r0.owner.band];
        FrameImageBuffer& own = slot == 0 ? buffer : slotBuffers[size_t(slot)];
        const uint8_t* pixels = nullptr;
        if (!decodeBand(track, own, b, &pixels)) return;
        for (size_t i = starts[k]; i < starts[k + 1]; ++i)
            drawBandRows(track, b, pixels, runs[i].top, runs[i].bottom - 1, views[size_t(slot)]);
        drawn[k] = 1;
    };
    // Each thread inflates into a frame image of its own: on canvases beyond 4096 x 4096 the
    // bands are inflated one at a time, so that one frame image is ever made.
    if (track.imageBufferSize() > (size_t(64) << 20) || workers.width() > int(slotBuffers.size()))
        for (size_t k = 0; k + 1 < starts.size(); ++k)
            drawBand(k, 0);
    else
        workers.forEach(starts.size() - 1, drawBand);
    bool open = false;
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        for (size_t i = starts[k]; i < starts[k + 1]; ++i) {
            std::fill(covered.begin() + runs[i].top, covered.begin() + runs[i].bottom, drawn[k]);
            open = open || !drawn[k];
        }
    // A band that does not decode draws nothing: its rows take the band before it that does.
    if (open) walkBack(track, buffer, first, last, composite, covered);
}

} // namespace zp
