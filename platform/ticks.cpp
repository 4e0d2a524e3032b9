#include "platform/ticks.h"

#include <chrono>
#include <cstdint>
#include <thread>
#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zp {
uint32_t tickCount() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
void sleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
void requestPromptWakeups() {
#if defined(__linux__) && defined(SYS_sched_setattr)
    // The ordinary policy at the thread's own nice value, with a slice of half a millisecond.
    struct {
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
        uint32_t utilMin, utilMax;
    } attr{};
    attr.size = sizeof attr;
    attr.policy = 0; // SCHED_OTHER
    attr.nice = getpriority(PRIO_PROCESS, 0);
    attr.runtime = 500000;
    syscall(SYS_sched_setattr, 0, &attr, 0);
#endif
}

} // namespace zp
