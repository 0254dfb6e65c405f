// The one DepthBuffer shared by all cameras: unsigned 16-bit depths, 0 farthest, larger nearer.
#pragma once

#include "kx_abi.h"

namespace kx {

struct DepthBufferState {
    uint16_t* base = nullptr;  // host memory, or none
    int32_t stride = 0;        // bytes per row = 2 × the width it was allocated for
    int32_t rows = 0;
};

inline DepthBufferState depthBuffer;

// Releases any existing buffer, then allocates stride × height bytes (contents undefined).
uint16_t* AllocateDepthBuffer(int32_t width, int32_t height);
void ReleaseDepthBuffer();

}  // namespace kx
