#pragma once
// The clocks a pass follows: the system tick count, or the narration's clock with the tick count
// standing in while the narration clock stands still.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zp {

class SoundTrackSet;

class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    virtual uint32_t now() = 0;
    // Holds until now() - start >= due (unsigned): sleeps to the moment the clock should read the
    // due time in one wait on the steady clock, and waits again only when the clock has not come
    // that far then (a clock that does not follow the steady one). Returns false as soon as stop
    // is set; wake() ends the wait early so that a stop set before it is seen at once.
    virtual bool holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop);
    // Wakes a hold of this clock to look at its stop flag (a stop, a pause or a seek sets it).
    // A clock that holds on another forwards it.
    virtual void wake();

protected:
    // Waits until the steady clock reaches the time, unless stop is set or is set and woken
    // meanwhile; false when it is.
    bool sleepUntil(std::chrono::steady_clock::time_point until, const std::atomic<bool>& stop);

private:
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};

class TickClock : public PlaybackClock {
public:
    uint32_t now() override;
    // One sleep to the steady clock's moment of the due tick.
    bool holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) override;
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
