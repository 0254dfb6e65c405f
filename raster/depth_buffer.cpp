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

int32_t GrowDepthBuffer(int32_t width, int32_t height, DepthGrowth& growth) {
    growth = DepthGrowth{};
    if (depthBuffer.base && width <= depthBuffer.stride / 2 && height <= depthBuffer.rows) return 1;
    // The new block comes first: without it the cameras made before keep the buffer they draw into.
    const int64_t bytes = int64_t(2) * width * height;
    auto* grown = bytes >= 0 && bytes <= 0x7FFFFFFF ? static_cast<uint16_t*>(hostAllocate(static_cast<uint32_t>(bytes)))
                                                    : nullptr;
    if (!grown) return 0;
    growth.grown = true;
    growth.previous = depthBuffer;
    depthBuffer.base = grown;
    depthBuffer.stride = 2 * width;
    depthBuffer.rows = height;
    return 1;
}

void KeepDepthGrowth(DepthGrowth& growth) {
    if (growth.grown) hostRelease(growth.previous.base);
    growth = DepthGrowth{};
}

void UndoDepthGrowth(DepthGrowth& growth) {
    if (growth.grown) {
        hostRelease(depthBuffer.base);
        depthBuffer = growth.previous;
    }
    growth = DepthGrowth{};
}

}  // namespace kx
