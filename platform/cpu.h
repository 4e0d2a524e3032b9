#pragma once
// Processor identification.
#include <cstdint>

namespace zp {

struct ProcessorInfo {
    int level = 0;         // the processor family as the system reports it
    uint16_t revision = 0; // model in the high byte, stepping in the low byte
};
ProcessorInfo processorInfo();
// True when the level is above 6, or 6 with a revision above 2000 (read as unsigned).
bool isFastProcessor(const ProcessorInfo& info);

} // namespace zp
