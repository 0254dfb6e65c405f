#include "raster/depth_buffer.h"

#include "entry/host_services.h"

namespace kx {

int32_t KX_CDECL ClearDepthNothing(const int32_t*) { return 0; }

uint16_t* AllocateDepthBuffer(int32_t width, int32_t height) {
    ReleaseDepthBuffer();
    depthBuffer.stride = 2 * width;
    depthBuffer.rows = height;
    const int64_t bytes = int64_t(depthBuffer.stride) * height;
    // An empty size (cameras whose frame buffers are not made yet) is asked for like any other:
    // only the host's answer tells a memory failure.
    depthBuffer.base = (bytes >= 0 && bytes <= 0x7FFFFFFF)
                           ? static_cast<uint16_t*>(hostAllocate(static_cast<uint32_t>(bytes)))
                           : nullptr;
    return depthBuffer.base;
}

void ReleaseDepthBuffer() {
    hostRelease(depthBuffer.base);
    depthBuffer.base = nullptr;
}

int32_t GrowDepthBuffer(int32_t width, int32_t height) {
    if (!depthBuffer.base) return AllocateDepthBuffer(width, height) ? 1 : 0;
    const int32_t coveredWidth = depthBuffer.stride / 2;
    if (width <= coveredWidth && height <= depthBuffer.rows) return 1;
    const int32_t newWidth = width > coveredWidth ? width : coveredWidth;
    const int32_t newHeight = height > depthBuffer.rows ? height : depthBuffer.rows;
    // The new block comes first: without it the cameras made before keep the buffer they draw into.
    const int64_t bytes = int64_t(2) * newWidth * newHeight;
    auto* grown = bytes <= 0x7FFFFFFF ? static_cast<uint16_t*>(hostAllocate(static_cast<uint32_t>(bytes))) : nullptr;
    if (!grown) return 0;
    hostRelease(depthBuffer.base);
    depthBuffer.base = grown;
    depthBuffer.stride = 2 * newWidth;
    depthBuffer.rows = newHeight;
    return 1;
}

}  // namespace kx
