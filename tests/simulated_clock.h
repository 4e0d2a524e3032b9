#pragma once
// A playback clock for tests: time moves only when a pass holds a frame (to the frame's due time)
// or the test adds to it, so passes run as fast as they can and their timing is exact.
#include "playback/clock.h"

#include <atomic>
#include <cstdint>

namespace zp {

class SimulatedClock : public PlaybackClock {
public:
    explicit SimulatedClock(uint32_t start = 1000) : m_now(start) {}
    uint32_t now() override { return m_now.load(); }
    bool holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) override {
        if (stop.load()) return false;
        const uint32_t target = start + due;
        if (int32_t(target - m_now.load()) > 0) m_now.store(target);
        return !stop.load();
    }
    void advance(uint32_t ms) { m_now.fetch_add(ms); }

private:
    std::atomic<uint32_t> m_now;
};

} // namespace zp
