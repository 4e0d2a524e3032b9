#pragma once
// Which captions each frame draws: the ids due on the frame (in list order), the ids whose range
// ends there (the frame is redrawn clean under them first) and the sound caption that starts
// there. Built by the caption layer once the movie is loaded; read by whoever renders the frames.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp {

struct FrameSchedule {
    std::vector<uint32_t> captionIds;
    std::vector<uint32_t> endingIds;
    int32_t triggerId = -1;
};

class CaptionSchedule {
public:
    // The frame's entry; an empty entry for frames the schedule does not cover.
    const FrameSchedule& at(int64_t frame) const {
        static const FrameSchedule kNone;
        return frame >= 0 && uint64_t(frame) < m_frames.size() ? m_frames[size_t(frame)] : kNone;
    }
    FrameSchedule& entry(int64_t frame) { return m_frames[size_t(frame)]; }
    size_t frameCount() const { return m_frames.size(); }
    // Empties the schedule and makes frameCount empty entries.
    void reset(size_t frameCount) {
        m_frames.clear();
        m_frames.shrink_to_fit();
        m_frames.resize(frameCount);
    }

private:
    std::vector<FrameSchedule> m_frames;
};

} // namespace zp
