#include "entry/cpu_features.h"

namespace kx {
namespace {

uint64_t hostReadXcr0() {
    uint32_t low, high;
    asm volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));  // xgetbv
    return uint64_t(high) << 32 | low;
}

}  // namespace

bool SupportsAvx(const Processor& processor, uint64_t (*readXcr0)()) {
    const uint32_t identity = IdentifyProcessor(processor);
    if (identity == 0 || identity == kIdentityIndeterminate) return false;
    const uint32_t ecx = processor.query(1).ecx;
    if ((ecx & (kFeatureOsSavesExtended | kFeatureAvx)) != (kFeatureOsSavesExtended | kFeatureAvx)) return false;
    return (readXcr0() & kXcr0SseAndAvxState) == kXcr0SseAndAvxState;
}

bool HostSupportsAvx() { return SupportsAvx(hostProcessor, hostReadXcr0); }

bool SupportsAvx2(const Processor& processor, uint64_t (*readXcr0)()) {
    if (!SupportsAvx(processor, readXcr0) || processor.query(0).eax < 7) return false;
    return (processor.query(7).ebx & kFeatureAvx2) != 0;
}

bool HostSupportsAvx2() { return SupportsAvx2(hostProcessor, hostReadXcr0); }

}  // namespace kx
