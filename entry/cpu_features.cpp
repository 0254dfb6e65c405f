/*
 * Decides whether AVX, AVX2 and SSSE3 can be used, from a Processor passed in; the host variants
 * pass the real one.
 */
#include "entry/cpu_features.h"

namespace kx {
namespace {

uint64_t hostReadXcr0() {
    uint32_t low, high;
    // Raises an invalid-opcode fault while OSXSAVE is clear, so supportsAvx tests that bit first.
    asm volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));  // xgetbv
    return uint64_t(high) << 32 | low;
}

}  // namespace

bool supportsAvx(const Processor& processor, uint64_t (*readXcr0)()) {
    const uint32_t identity = identifyProcessor(processor);
    if (identity == 0 || identity == kIdentityIndeterminate) return false;
    const uint32_t ecx = processor.query(1).ecx;
    if ((ecx & (kFeatureOsSavesExtended | kFeatureAvx)) != (kFeatureOsSavesExtended | kFeatureAvx)) return false;
    // Both state bits must be set: an XCR0 of 3 masks to 2, and AVX is refused.
    return (readXcr0() & kXcr0SseAndAvxState) == kXcr0SseAndAvxState;
}

bool hostSupportsAvx() { return supportsAvx(hostProcessor, hostReadXcr0); }

bool supportsAvx2(const Processor& processor, uint64_t (*readXcr0)()) {
    // Leaf 7 is meaningful only when leaf 0 reports a highest leaf of at least 7.
    if (!supportsAvx(processor, readXcr0) || processor.query(0).eax < 7) return false;
    return (processor.query(7).ebx & kFeatureAvx2) != 0;
}

bool hostSupportsAvx2() { return supportsAvx2(hostProcessor, hostReadXcr0); }

bool supportsSsse3(const Processor& processor) {
    const uint32_t identity = identifyProcessor(processor);
    // Past this check, leaf 1 is known to exist.
    if (identity == 0 || identity == kIdentityIndeterminate) return false;
    return (processor.query(1).ecx & kFeatureSsse3) != 0;
}

bool hostSupportsSsse3() { return supportsSsse3(hostProcessor); }

}  // namespace kx
