/*
 * Shares out a loop between the pool's threads and its caller: forEach publishes the body and
 * count under m_lock, and each thread takes the next index from m_next, dropping the lock while
 * the body runs.
 */
#include "movie/worker_pool.h"

#include <algorithm>

namespace zp {

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this, i] { work(i + 1); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard g(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

WorkerPool& WorkerPool::shared() {
    // hardware_concurrency may return 0, which the clamp raises to 1: no workers, so the caller
    // runs loops alone.
    static WorkerPool pool(int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) - 1);
    return pool;
}

void WorkerPool::runSlot(int slot) {
    // m_lock is held on entry and on return.
    const std::function<void(size_t, int)>* body = m_body;
    while (m_next < m_count) {
        size_t i = m_next++;
        m_lock.unlock();
        (*body)(i, slot);
        m_lock.lock();
    }
}

void WorkerPool::work(int slot) {
    std::unique_lock g(m_lock);
    uint64_t seen = 0;
    for (;;) {
        // A worker that wakes after the last index was taken sleeps on, so it never picks up a
        // null m_body.
        m_wake.wait(g, [&] { return m_quit || (m_round != seen && m_next < m_count); });
        if (m_quit) return;
        seen = m_round;
        ++m_busy;
        runSlot(slot);
        if (--m_busy == 0) m_done.notify_all();
    }
}

void WorkerPool::forEach(size_t n, const std::function<void(size_t, int)>& body) {
    if (n == 0) return;
    std::lock_guard caller(m_callers);
    std::unique_lock g(m_lock);
    m_body = &body;
    m_count = n;
    m_next = 0;
    ++m_round;
    if (n > 1) m_wake.notify_all();
    ++m_busy;
    runSlot(0);
    --m_busy;
    // Indices may have run out while workers still use body.
    m_done.wait(g, [&] { return m_busy == 0 && m_next >= m_count; });
    m_body = nullptr;
    m_count = 0;
}

} // namespace zp
