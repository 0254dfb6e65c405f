/*
 * Forwards memory requests to the recorded engine, logging a null result and passing it on to the
 * caller. The engine pointer is used unchecked, so _kxdev must have recorded it first.
 */
#include "entry/host_services.h"

#include "engine_instance.h"
#include "entry/entry_state.h"
#include "platform/diagnostic_log.h"

namespace kx {

void* hostAllocate(uint32_t size) {
    void* block = engine->allocate(size);
    if (!block) diagnostic("allocation of %u bytes failed", size);
    return block;
}

void* hostAllocateZeroed(uint32_t count, uint32_t size) {
    void* block = engine->allocateZeroed(count, size);
    // Widened before multiplying, so 65536 times 65536 logs 4294967296 rather than 0.
    if (!block) diagnostic("allocation of %llu bytes failed", static_cast<unsigned long long>(count) * size);
    return block;
}

void* hostReallocate(void* pointer, uint32_t size) {
    void* block = engine->reallocate(pointer, size);
    if (!block) diagnostic("allocation of %u bytes failed (growing or shrinking a block)", size);
    return block;
}

void hostRelease(void* pointer) {
    if (pointer) engine->release(pointer);
}

}  // namespace kx
