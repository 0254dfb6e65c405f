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

// The DepthBuffer a frame buffer being made needs: `width` × `height` cover that frame buffer and
// every other live one. A buffer that covers them is kept; otherwise a buffer of exactly that size
// replaces it, the one before kept aside until the creation ends (KeepDepthGrowth when it
// succeeded, UndoDepthGrowth when it failed, which puts the buffer before back as it was).
// 1 when the buffer covers width × height, 0 when the memory failed (nothing changed then).
struct DepthGrowth {
    bool grown = false;
    DepthBufferState previous;
};
int32_t GrowDepthBuffer(int32_t width, int32_t height, DepthGrowth& growth);
void KeepDepthGrowth(DepthGrowth& growth);
void UndoDepthGrowth(DepthGrowth& growth);

}  // namespace kx
