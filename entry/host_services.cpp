#include "entry/host_services.h"

#include "engine_instance.h"
#include "entry/entry_state.h"

namespace kx {

void* hostAllocate(uint32_t size) { return engine->allocate(size); }

void* hostAllocateZeroed(uint32_t count, uint32_t size) { return engine->allocateZeroed(count, size); }

void* hostReallocate(void* pointer, uint32_t size) { return engine->reallocate(pointer, size); }

void hostRelease(void* pointer) {
    if (pointer) engine->release(pointer);
}

}  // namespace kx
