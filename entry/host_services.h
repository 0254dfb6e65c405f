// The host's four memory services, reached through the recorded EngineInstance. All device memory
// comes from here.
#pragma once

#include "kx_abi.h"

namespace kx {

void* hostAllocate(uint32_t size);
void* hostAllocateZeroed(uint32_t count, uint32_t size);
void* hostReallocate(void* pointer, uint32_t size);
void hostRelease(void* pointer);  // a null pointer is ignored

// Tables that must start on a 256-byte boundary are allocated 256 bytes larger; the table starts
// at (block AND NOT 255) + 256, 1 to 256 bytes above the block.
inline uint8_t* alignedTable(void* block) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) & ~uintptr_t(255)) + 256);
}

}  // namespace kx
