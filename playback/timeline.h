#pragma once
// The movie's play times: when each frame comes on the timeline of a pass from the first frame
// (the durations and pause magnitudes of the frames before it, as a pass holds them), the frame on
// screen at a time, and the texts of times ("m:ss", with hours when the movie needs them).
#include <QString>
#include <cstdint>
#include <vector>

namespace zp {

class FrameTrack;

class Timeline {
public:
    // Brings the times up to the track's complete records: extended while frames still load in
    // the background, rebuilt for another movie. Cheap when nothing changed.
    void update(const FrameTrack& track);
    void clear();

    int frames() const { return int(m_start.size()) - 1; }
    // When the frame comes, in ms from the first frame (frames beyond the last: the total).
    uint64_t timeOf(int frame) const;
    // The time the frames play for.
    uint64_t total() const { return m_start.back(); }
    // The frame on screen at the time: the last one that has come by then (0 before the first,
    // the last frame at and beyond the end); -1 without frames.
    int frameAt(uint64_t ms) const;

private:
    // m_start[i]: when frame i comes; m_start[frames]: the total.
    std::vector<uint64_t> m_start{0};
    uint64_t m_generation = 0;
};

// "m:ss", or "h:mm:ss" when hours is set.
QString playTimeText(uint64_t ms, bool hours);
// "elapsed / total" with both in the same form: hours when the total reaches an hour.
QString playTimesText(uint64_t elapsed, uint64_t total);

} // namespace zp
