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

// A frame buffer of width × height is being made: without a buffer, allocates one of that size;
// when the buffer is narrower or shorter,
// reallocates it to the larger of its size and that size in each dimension, so that it still
// covers every camera made before. 1 when it covers width × height, 0 when the memory failed
// (an existing buffer is then kept as it was).
int32_t GrowDepthBuffer(int32_t width, int32_t height);

}  // namespace kx
