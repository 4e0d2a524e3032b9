#pragma once
// The clocks a pass follows: the system tick count, or the narration's clock with the tick count
// standing in while the narration clock stands still.
#include <atomic>
#include <cstdint>
#include <functional>

namespace zp {

class SoundTrackSet;

class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    virtual uint32_t now() = 0;
    // Holds until now() - start >= due (unsigned). Sleeps until shortly before the due time, then
    // polls briefly; returns false as soon as stop is set.
    virtual bool holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop);
};

class TickClock : public PlaybackClock {
public:
    uint32_t now() override;
};

// Follows the narration clock while it advances; when it has not moved for longer than a few of
// its ticks (no device, or a pass that starts beyond the end of the narration), follows the tick
// count from where the narration clock stood. Never goes backwards.
class NarrationClock : public PlaybackClock {
public:
    // narration reads the narration clock in milliseconds, -1 when there is none.
    explicit NarrationClock(std::function<int32_t()> narration) : m_narration(std::move(narration)) {}
    explicit NarrationClock(const SoundTrackSet& sound);
    uint32_t now() override;

    static constexpr uint32_t kStandStillMs = 250;

private:
    std::function<int32_t()> m_narration;
    bool m_started = false;
    int32_t m_lastRaw = -1;
    uint32_t m_value = 0; // the clock's reading
    uint32_t m_valueAtChange = 0;
    uint32_t m_tickAtChange = 0;
};

} // namespace zp
