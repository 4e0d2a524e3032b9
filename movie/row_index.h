#pragma once
// For every canvas row, the last band that wrote it: kept while a track loads, so that the picture
// of any frame finds its visible bands without walking back to the first frame.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zp {

class FrameTrack;
struct FrameRecord;

// A band of the track, by frame and place in the frame's band list; frame -1: no band.
struct RowOwner {
    int32_t frame = -1;
    uint32_t band = 0;
    bool operator==(const RowOwner&) const = default;
};

class RowIndex {
public:
    // Starts over for a canvas of the rows (none: the index stays empty and unused).
    void reset(int rows);
    int rows() const { return m_rows; }
    // Adds the bands of frame i (frames come in order, each once). Called by the loader only.
    void add(int i, const FrameRecord& record);
    // The owner of every row after frames 0..last: the nearest kept state at or before last, brought
    // forward through the records that follow it (frames up to last must be complete). False when
    // the index does not reach last.
    bool ownersAfter(const FrameTrack& track, int last, std::vector<RowOwner>& owners) const;

    // States are kept after at least this many bands since the last one (or as many as the canvas
    // has rows, if more), so that the index takes at most about eight bytes a band.
    static constexpr size_t kBandsPerState = 2048;

private:
    struct State {
        int frameEnd = 0; // the owners after frames 0..frameEnd-1
        std::vector<RowOwner> owners;
    };
    // Loader side.
    int m_rows = 0;
    int m_next = 0;
    std::vector<RowOwner> m_current;
    size_t m_bandsSince = 0;
    // Shared with the readers.
    mutable std::mutex m_lock;
    std::vector<State> m_states;
    int m_indexed = 0; // frames added

    void cover(std::vector<RowOwner>& owners, int frame, const FrameRecord& record) const;
    bool nearestState(int last, std::vector<RowOwner>& owners, int& from) const;
};

} // namespace zp
