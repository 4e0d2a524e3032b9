/*
 * Answers which band last wrote each canvas row after a given frame, without replaying the movie
 * from its start. reset() sets the row count, add() takes the frames in order and now and then
 * keeps a copy of the owners, and ownersAfter() starts from the nearest copy and replays the
 * frames after it. The lock covers the kept copies and the indexed count, which readers use while
 * frames are still being added.
 */
#include "movie/row_index.h"

#include "movie/frame_track.h"

#include <algorithm>

namespace zp {

void RowIndex::reset(int rows) {
    std::lock_guard g(m_lock);
    m_rows = rows > 0 ? rows : 0;
    m_next = 0;
    m_current.assign(size_t(m_rows), RowOwner{});
    m_current.shrink_to_fit();
    m_bandsSince = 0;
    m_states.clear();
    m_states.shrink_to_fit();
    m_indexed = 0;
    if (m_rows) m_states.push_back(State{0, m_current});
}

void RowIndex::cover(std::vector<RowOwner>& owners, int frame, const FrameRecord& record) const {
    const int rows = int(owners.size());
    for (size_t b = 0; b < record.bands.size(); ++b) {
        const FrameBand& band = record.bands[b];
        // A band without data draws nothing.
        if (!band.hasData()) continue;
        const int top = band.top, bottom = std::min(rows, int(band.top) + int(band.height));
        for (int y = top; y < bottom; ++y)
            owners[size_t(y)] = RowOwner{frame, uint32_t(b)};
    }
}

void RowIndex::add(int i, const FrameRecord& record) {
    if (!m_rows || i != m_next) return;
    cover(m_current, i, record);
    m_bandsSince += record.bands.size();
    ++m_next;
    std::lock_guard g(m_lock);
    // A copy costs one entry per row, so it waits for at least as many bands as there are rows.
    if (m_bandsSince >= std::max(kBandsPerState, size_t(m_rows))) {
        m_states.push_back(State{m_next, m_current});
        m_bandsSince = 0;
    }
    m_indexed = m_next;
}

bool RowIndex::nearestState(int last, std::vector<RowOwner>& owners, int& from) const {
    std::lock_guard g(m_lock);
    if (m_states.empty() || last < 0 || last >= m_indexed) return false;
    // The last state kept after frames 0..k-1 with k <= last + 1.
    auto it = std::upper_bound(m_states.begin(), m_states.end(), last + 1,
                               [](int f, const State& s) { return f < s.frameEnd; });
    // With copies at 0, 40 and 90, last = 88 starts from 40 and replays 40 to 88, while last = 89
    // takes 90 and replays nothing. The copy at 0 from reset() keeps the step back valid.
    const State& s = *(it - 1);
    owners = s.owners;
    from = s.frameEnd;
    return true;
}

bool RowIndex::ownersAfter(const FrameTrack& track, int last, std::vector<RowOwner>& owners) const {
    int from = 0;
    if (!nearestState(last, owners, from)) return false;
    for (int j = from; j <= last; ++j)
        cover(owners, j, track.frame(j));
    return true;
}

} // namespace zp
