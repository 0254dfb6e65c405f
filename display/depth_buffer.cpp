/*
 * Keeps the one shared depthBuffer: allocating frees the old block first, so its depths are lost,
 * and a failure leaves base null.
 */
#include "display/depth_buffer.h"

#include "entry/host_services.h"

namespace kx {

uint16_t* AllocateDepthBuffer(int32_t width, int32_t height) {
    ReleaseDepthBuffer();
    depthBuffer.stride = 2 * width;
    depthBuffer.rows = height;
    // The 64-bit product cannot wrap: 40000 × 40000 depths need 3,200,000,000 bytes, above
    // 0x7FFFFFFF, so nothing is allocated.
    const int64_t bytes = int64_t(depthBuffer.stride) * height;
    depthBuffer.base = (bytes > 0 && bytes <= 0x7FFFFFFF)
                           ? static_cast<uint16_t*>(hostAllocate(static_cast<uint32_t>(bytes)))
                           : nullptr;
    return depthBuffer.base;
}

void ReleaseDepthBuffer() {
    hostRelease(depthBuffer.base);
    depthBuffer.base = nullptr;
}

}  // namespace kx
