#pragma once
// Playing faster or slower: the rate the viewer chooses (0.5 to 2 times), and the clock of a pass
// at that rate, which runs the pass's own clock (the tick count or the narration's) scaled, so
// that every frame comes at its due time divided by the rate. The rate may change while a pass
// runs: the clock goes on from where it stands at the new rate.
#include "playback/clock.h"

#include <array>
#include <atomic>
#include <memory>

namespace zp {

class PlaybackRate {
public:
    static constexpr std::array<double, 6> kSteps{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

    double value() const { return m_value.load(); }
    // Kept within the steps' range (the nearest end for anything outside, 1 for what is no number).
    void set(double rate);
    // The next step up or down from the rate (the rate itself at the ends).
    double faster() const;
    double slower() const;

private:
    std::atomic<double> m_value{1.0};
};

class ScaledClock : public PlaybackClock {
public:
    ScaledClock(std::shared_ptr<PlaybackClock> inner, std::shared_ptr<const PlaybackRate> rate);
    // The inner clock's advance since the last reading, times the rate, added to this clock.
    uint32_t now() override;
    // Holds on the inner clock: in steps of at most kStepMs at another rate than 1, so that a
    // change of the rate is followed within one step; at the rate of 1 in one hold, as the inner
    // clock holds on its own (a change of the rate then counts from the next frame).
    bool holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) override;
    // The holds are the inner clock's: its waits are woken.
    void wake() override;

    static constexpr uint32_t kStepMs = 50;

private:
    std::shared_ptr<PlaybackClock> m_inner;
    std::shared_ptr<const PlaybackRate> m_rate;
    bool m_started = false;
    uint32_t m_lastInner = 0;
    uint32_t m_value = 0;
    double m_fraction = 0; // the part of a millisecond not yet added
};

} // namespace zp
