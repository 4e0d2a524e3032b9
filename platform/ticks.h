#pragma once
// The system tick count: milliseconds of a steady clock as an unsigned 32-bit value.
#include <cstdint>

namespace zp {
uint32_t tickCount();
// Sleeps the calling thread for the given milliseconds.
void sleepMs(uint32_t ms);
} // namespace zp
