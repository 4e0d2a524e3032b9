#pragma once
// A few threads that run the iterations of a loop beside the calling thread: the still-frame
// renderer inflates the bands of a picture on them (the bands write rows of their own).
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zp {

class WorkerPool {
public:
    // threads: the workers besides the calling thread.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The threads that take part in a loop: the workers and the caller.
    int width() const { return int(m_threads.size()) + 1; }
    // Runs body(i, slot) for every i in [0, n), on the workers and on the calling thread, and returns
    // when all have run. slot (0 .. width() - 1) is the same for the iterations run by one thread at
    // a time, so that each slot can have working buffers of its own; the caller is slot 0. Loops of
    // several callers run one after the other.
    void forEach(size_t n, const std::function<void(size_t, int)>& body);

    // The pool of the process: three workers (fewer on a machine with fewer processors).
    static WorkerPool& shared();

private:
    void work(int slot);
    void runSlot(int slot);

    std::vector<std::thread> m_threads;
    std::mutex m_callers; // one loop at a time
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    const std::function<void(size_t, int)>* m_body = nullptr;
    size_t m_count = 0, m_next = 0;
    int m_busy = 0;
    uint64_t m_round = 0;
    bool m_quit = false;
};

} // namespace zp
