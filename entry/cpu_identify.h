// Processor identification: the FLAGS tests that show whether the identification query exists,
// then the query itself. The algorithm runs against a Processor seam so tests can play any
// processor; the real one is inline assembly.
#pragma once

#include "kx_abi.h"

namespace kx {

struct CpuidResult { uint32_t eax, ebx, ecx, edx; };

struct Processor {
    uint32_t (*readFlags)();                  // current EFLAGS
    uint32_t (*reloadFlags)(uint32_t flags);  // load EFLAGS with flags, read them back, restore
    CpuidResult (*query)(uint32_t leaf);      // the identification query
};

extern const Processor hostProcessor;
// The processor _kxdev identifies; tests replace it.
inline const Processor* currentProcessor = &hostProcessor;

inline constexpr uint32_t kIdentityIndeterminate = 0xFFFFFFFFu;
inline constexpr uint32_t kFeatureMmx = 1u << 23;
inline constexpr uint32_t kFeatureSse2 = 1u << 26;

// 0 without the query (8086, 80286, 80386, 80486 without it); leaf 1's EDX when leaf 0 reports a
// highest leaf of at least 1, whatever the vendor; otherwise kIdentityIndeterminate.
uint32_t identifyProcessor(const Processor& processor);

}  // namespace kx
