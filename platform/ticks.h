#pragma once
// The system tick count: milliseconds of a steady clock as an unsigned 32-bit value.
#include <cstdint>

namespace zp {
uint32_t tickCount();
// Sleeps the calling thread for the given milliseconds.
void sleepMs(uint32_t ms);
// Asks the scheduler for a short time slice for the calling thread, so that when it wakes from a
// sleep on a busy machine it preempts the threads that run rather than waiting for their slices
// to end (the processor time it gets is not raised). Does nothing where that cannot be asked.
void requestPromptWakeups();
} // namespace zp
