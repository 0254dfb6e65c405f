// Process-wide state of the library entry: what _kxdev and DeviceInit record.
#pragma once

#include "entry/cpu_identify.h"
#include "kx_abi.h"

struct EngineInstance;

namespace kx {

inline uint32_t CpuFeatures = 0;          // leaf-1 EDX of the identification query, 0 when unknown
inline EngineInstance* engine = nullptr;  // recorded by every _kxdev call that passes the processor test
inline int32_t DirectDrawUsable = 0;      // result of the DirectDraw probe made by DeviceInit

// Back to the values at load, the processor _kxdev identifies included (the library's module
// handle is the platform's and stays).
inline void ResetEntryState() {
    CpuFeatures = 0;
    engine = nullptr;
    DirectDrawUsable = 0;
    currentProcessor = &hostProcessor;
}

}  // namespace kx
