#include "playback/clock.h"

#include "platform/ticks.h"
#include "sound/sound_track_set.h"

#include <chrono>
#include <thread>

namespace zp {

bool PlaybackClock::holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) {
    using namespace std::chrono;
    for (;;) {
        if (stop.load()) return false;
        uint32_t elapsed = now() - start;
        if (elapsed >= due) return true;
        uint32_t left = due - elapsed;
        if (left > 4) {
            // Sleep in short steps so that a stop request is seen within one of them, and wake
            // early enough that a late wake-up on a busy machine still releases the frame on time.
            uint32_t nap = left - 4 < 10 ? left - 4 : 10;
            std::this_thread::sleep_for(milliseconds(nap));
        } else {
            std::this_thread::yield();
        }
    }
}

uint32_t TickClock::now() {
    return tickCount();
}

NarrationClock::NarrationClock(const SoundTrackSet& sound)
    : m_narration([&sound] { return sound.ClockMs(); }) {}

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
