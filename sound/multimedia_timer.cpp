/*
 * Runs a callback periodically on a thread of its own until stopped. The stop flag, its mutex and
 * its condition variable live in a block owned jointly by the timer object and the thread, so a
 * thread detached from inside its own callback can still read the flag after the object has let
 * go.
 */
#include "sound/multimedia_timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace zp {

struct MultimediaTimer::Shared {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
};

namespace {
std::atomic<uint32_t> g_nextTimerId{1};
} // namespace

MultimediaTimer::~MultimediaTimer() {
    kill();
}

bool MultimediaTimer::start(uint32_t period, uint32_t resolution, void* context, Callback callback) {
    kill();
    if (period == 0 || !callback) return false;
    m_period = period;
    m_resolution = resolution;
    m_context = context;
    m_callback = callback;
    auto shared = std::make_shared<Shared>();
    try {
        // The thread holds only the shared state and copies of the arguments, never this object.
        m_thread = std::thread([shared, period, context, callback] {
            using clock = std::chrono::steady_clock;
            const auto step = std::chrono::milliseconds(period);
            const auto catchUpLimit = std::chrono::milliseconds(2000);
            auto next = clock::now() + step;
            std::unique_lock guard(shared->lock);
            for (;;) {
                if (shared->wake.wait_until(guard, next, [&] { return shared->stop; })) break;
                // The callback runs unlocked, because it may call kill(), which takes this same
                // mutex.
                guard.unlock();
                callback(context);
                guard.lock();
                next += step;
                auto now = clock::now();
                // With a period of 20, a callback running from 20 to 90 leaves 40, 60 and 80 to
                // follow at once; one ending at 3020 is 2980 late, so the next tick comes at 3040.
                if (now - next > catchUpLimit) next = now + step;
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_shared = std::move(shared);
    m_timerId = g_nextTimerId.fetch_add(1);
    if (m_timerId == 0) m_timerId = g_nextTimerId.fetch_add(1);
    return true;
}

void MultimediaTimer::kill() {
    if (!m_shared) return;
    {
        // Setting the flag under the lock keeps the wake-up from falling between the thread's
        // check and its wait.
        std::lock_guard guard(m_shared->lock);
        m_shared->stop = true;
    }
    m_shared->wake.notify_all();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    m_shared.reset();
    m_timerId = 0;
}

} // namespace zp
