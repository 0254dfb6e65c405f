// Optional instruction sets beyond what the device requires, checked once: a set counts only when
// the processor has it and the operating system saves its registers across task switches.
#pragma once

#include "entry/cpu_identify.h"

namespace kx {

inline constexpr uint32_t kFeatureOsSavesExtended = 1u << 27;  // leaf 1 ECX: OSXSAVE
inline constexpr uint32_t kFeatureAvx = 1u << 28;              // leaf 1 ECX
inline constexpr uint64_t kXcr0SseAndAvxState = 0x6;           // XMM and YMM state saved by the OS
inline constexpr uint32_t kFeatureAvx2 = 1u << 5;              // leaf 7 (sub-leaf 0) EBX
inline constexpr uint32_t kFeatureSsse3 = 1u << 9;             // leaf 1 ECX

// 256-bit AVX stores are usable: the identification query exists, leaf 1 reports AVX and OSXSAVE,
// and XCR0 shows the OS saving both register states. `readXcr0` is asked only when OSXSAVE is set.
bool supportsAvx(const Processor& processor, uint64_t (*readXcr0)());
// The same for the processor this runs on.
bool hostSupportsAvx();
// 256-bit integer lanes (AVX2) are usable: AVX as above, and leaf 7 exists and reports AVX2.
bool supportsAvx2(const Processor& processor, uint64_t (*readXcr0)());
bool hostSupportsAvx2();
// Byte shuffles (SSSE3): the identification query exists and leaf 1 reports them (XMM state only).
bool supportsSsse3(const Processor& processor);
bool hostSupportsSsse3();

}  // namespace kx
