#pragma once
// A periodic timer: a ticker thread that calls its callback on a grid of steady-clock deadlines,
// so the ticks do not drift. A tick that comes late is followed by the missed ones at once (up to
// two seconds' worth); after a longer stall the grid starts again from now.
#include <cstdint>
#include <memory>
#include <thread>

namespace zp {

class MultimediaTimer {
public:
    using Callback = void (*)(void* context);

    MultimediaTimer() = default;
    virtual ~MultimediaTimer();
    MultimediaTimer(const MultimediaTimer&) = delete;
    MultimediaTimer& operator=(const MultimediaTimer&) = delete;

    // Starts calling callback(context) every period milliseconds, the first time one period from
    // now; a running timer is killed first. False when the thread cannot be started or the period
    // is 0. The resolution is kept for the record: deadlines are exact to the steady clock.
    bool start(uint32_t period, uint32_t resolution, void* context, Callback callback);
    // Stops the timer and waits for a running callback (not when called from that callback: the
    // thread then ends after it returns).
    void kill();
    bool running() const { return m_timerId != 0; }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    Callback m_callback = nullptr;
    void* m_context = nullptr;
    uint32_t m_period = 0;
    uint32_t m_resolution = 0;
    uint32_t m_timerId = 0; // 0 = none
};

} // namespace zp
