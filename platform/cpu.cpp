/*
 * Packs the family, model and stepping from CPUID leaf 1 into a level and revision; without that
 * leaf both stay zero, which counts as not fast.
 */
#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zp {

ProcessorInfo processorInfo() {
    ProcessorInfo info;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        unsigned stepping = a & 0xF;
        unsigned model = (a >> 4) & 0xF;
        unsigned family = (a >> 8) & 0xF;
        unsigned extModel = (a >> 16) & 0xF;
        unsigned extFamily = (a >> 20) & 0xFF;
        if (family == 0xF) family += extFamily;
        if (family == 0x6 || family >= 0xF) model |= extModel << 4;
        info.level = int(family);
        info.revision = uint16_t((model << 8) | stepping);
    }
#endif
    return info;
}

bool isFastProcessor(const ProcessorInfo& info) {
    // Stepping is at most 15, so level 6 passes from model 8 (2048) up; model 7 reaches only 1807.
    return info.level > 6 || (info.level == 6 && unsigned(info.revision) > 2000);
}

} // namespace zp
