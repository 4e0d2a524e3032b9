#include "playback/clock.h"

#include "platform/ticks.h"
#include "sound/sound_track_set.h"

#include <chrono>

namespace zp {

bool PlaybackClock::holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) {
    using namespace std::chrono;
    for (;;) {
        if (stop.load()) return false;
        const uint32_t elapsed = now() - start;
        if (elapsed >= due) return true;
        // The clock moves about as the steady one does: sleep the time it still has to go.
        if (!sleepUntil(steady_clock::now() + milliseconds(due - elapsed), stop)) return false;
    }
}

void PlaybackClock::wake() {
    // Taken, so that a hold between its look at the stop flag and its wait cannot miss this.
    std::lock_guard g(m_wakeLock);
    m_wake.notify_all();
}

bool PlaybackClock::sleepUntil(std::chrono::steady_clock::time_point until, const std::atomic<bool>& stop) {
    std::unique_lock g(m_wakeLock);
    return !m_wake.wait_until(g, until, [&] { return stop.load(); });
}

uint32_t TickClock::now() {
    return tickCount();
}

bool TickClock::holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) {
    using namespace std::chrono;
    for (;;) {
        if (stop.load()) return false;
        // The tick count is the steady clock's milliseconds: the due tick begins at a moment of
        // the steady clock that is known exactly.
        const auto at = steady_clock::now();
        const auto ms = duration_cast<milliseconds>(at.time_since_epoch());
        const uint32_t elapsed = uint32_t(ms.count()) - start;
        if (elapsed >= due) return true;
        const steady_clock::time_point dueAt(ms + milliseconds(due - elapsed));
        if (!sleepUntil(dueAt, stop)) return false;
    }
}

NarrationClock::NarrationClock(const SoundTrackSet& sound)
    : m_narration([&sound] { return sound.clockMs(); }) {}

uint32_t NarrationClock::now() {
    uint32_t tick = tickCount();
    int32_t raw = m_narration();
    if (!m_started) {
        m_started = true;
        m_lastRaw = raw;
        m_value = m_valueAtChange = raw >= 0 ? uint32_t(raw) : 0;
        m_tickAtChange = tick;
        return m_value;
    }
    if (raw >= 0 && m_lastRaw >= 0 && raw > m_lastRaw) {
        // The narration moved on: follow it.
        m_value += uint32_t(raw - m_lastRaw);
        m_valueAtChange = m_value;
        m_tickAtChange = tick;
    } else if (tick - m_tickAtChange > kStandStillMs) {
        uint32_t fallback = m_valueAtChange + (tick - m_tickAtChange);
        if (fallback > m_value) m_value = fallback;
    }
    m_lastRaw = raw;
    return m_value;
}

} // namespace zp
