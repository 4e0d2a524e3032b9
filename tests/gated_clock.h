#pragma once
// A playback clock for the window tests: time moves only by holding a frame to its due time, and
// a gate can stop a pass before a due time, so that a test finds the pass where it wants it.
#include "playback/clock.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zp {

// Time moves only by holding a frame to its due time; a gate can stop it before a due time.
class GatedClock : public PlaybackClock {
public:
    uint32_t now() override { return m_now.load(); }
    bool holdUntil(uint32_t start, uint32_t due, const std::atomic<bool>& stop) override {
        {
            std::unique_lock g(m_lock);
            m_held = due;
            m_cv.notify_all();
            // Polls, so that a stop request set at any time is seen.
            while (!(due < m_gate || stop.load() || m_open))
                m_cv.wait_for(g, std::chrono::milliseconds(5));
        }
        if (stop.load()) return false;
        m_now.store(start + due);
        return true;
    }
    // Lets the pass run up to (not including) the hold whose due time is `due`.
    void closeAt(uint32_t due) {
        std::lock_guard g(m_lock);
        m_gate = due;
        m_open = false;
    }
    void open() {
        std::lock_guard g(m_lock);
        m_open = true;
        m_cv.notify_all();
    }
    // Runs the event loop until the pass holds at the due time.
    bool waitHeldAt(uint32_t due) {
        bool ok = QTest::qWaitFor(
            [&] {
                std::lock_guard g(m_lock);
                return m_held == due;
            },
            10000);
        if (!ok) qWarning("the pass holds at %u, not %u", m_held, due);
        return ok;
    }
    // Wakes a hold so that it sees a stop request.
    void poke() { m_cv.notify_all(); }
    // A stop, pause or seek of the pass wakes its hold.
    void wake() override {
        std::lock_guard g(m_lock);
        m_cv.notify_all();
    }

private:
    std::atomic<uint32_t> m_now{1000};
    std::mutex m_lock;
    std::condition_variable m_cv;
    uint32_t m_gate = UINT32_MAX, m_held = 0;
    bool m_open = true;
};

} // namespace zp
