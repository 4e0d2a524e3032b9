/*
 * Turns the frames' durations and pauses into running start times, so that a frame's time is a
 * lookup and the frame at a time a binary search. The queries know only the frames added by the
 * last update, which appends to the list unless the track was replaced or shrank.
 */
#include "playback/timeline.h"

#include "movie/frame_track.h"

#include <algorithm>

namespace zp {

void Timeline::clear() {
    m_start.assign(1, 0);
    m_generation = 0;
}

void Timeline::update(const FrameTrack& track) {
    if (track.generation() != m_generation || track.frameCount() < frames()) {
        clear();
        m_generation = track.generation();
    }
    const int count = track.frameCount();
    if (count == frames()) return;
    m_start.reserve(size_t(count) + 1);
    for (int i = frames(); i < count; ++i) {
        const FrameRecord& r = track.frame(i);
        // A negative pause counts by its size; widening before the negation keeps the lowest value
        // from overflowing.
        const uint64_t pause = r.pause < 0 ? uint64_t(-int64_t(r.pause)) : uint64_t(r.pause);
        m_start.push_back(m_start.back() + uint64_t(uint32_t(r.duration)) + pause);
    }
}

uint64_t Timeline::timeOf(int frame) const {
    if (frame <= 0) return 0;
    return m_start[size_t(std::min(frame, frames()))];
}

// With starts 0 and 100 and an end of 350, 99 gives frame 0, and 100 or anything later gives frame
// 1. Without frames the result is -1.
int Timeline::frameAt(uint64_t ms) const {
    if (frames() <= 0) return -1;
    // The first start after ms belongs to the frame after the one on screen.
    auto after = std::upper_bound(m_start.begin(), m_start.end() - 1, ms);
    return std::clamp(int(after - m_start.begin()) - 1, 0, frames() - 1);
}

QString playTimeText(uint64_t ms, bool hours) {
    const uint64_t s = ms / 1000;
    if (hours)
        return QString::asprintf("%llu:%02llu:%02llu", (unsigned long long)(s / 3600),
                                 (unsigned long long)(s / 60 % 60), (unsigned long long)(s % 60));
    return QString::asprintf("%llu:%02llu", (unsigned long long)(s / 60), (unsigned long long)(s % 60));
}

QString playTimesText(uint64_t elapsed, uint64_t total) {
    // The total decides the layout for both times, as in 0:01:05 / 1:00:00.
    const bool hours = total >= 3600 * 1000;
    return playTimeText(elapsed, hours) + " / " + playTimeText(total, hours);
}

} // namespace zp
