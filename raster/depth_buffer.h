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

// 1 while depth buffering is on; 1 when the library is loaded, kept across opens, changed only by
// control code 7 (SetDepthBuffering).
inline int32_t DepthBufferingOn = 1;

// Slot 44 while depth buffering is off (and until the open installs the clear): takes the
// rectangle and does nothing. Returns 0.
int32_t KX_CDECL ClearDepthNothing(const int32_t* rect);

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
