// ShadeSet: a LightTable built for one shade colour, made and owned by the device.
#pragma once

#include "kx_abi.h"

// 400 bytes from the host allocator; the first five words are the set, the sixth links the live
// sets (made and not yet destroyed) for the device alone.
struct ShadeSet {
    void* lightBlock;      // block of this set's LightTable (aligned inside it)
    void* secondBlock;     // always null at 16 bits per pixel
    int32_t shadeRed;      // the shade colour, 16.16, 1.0 = 65536
    int32_t shadeGreen;
    int32_t shadeBlue;
    ShadeSet* nextLive;    // the next live set, or null
    uint8_t unused[376];
};
KX_AT(ShadeSet, lightBlock, 0);
KX_AT(ShadeSet, secondBlock, 4);
KX_AT(ShadeSet, shadeRed, 8);
KX_AT(ShadeSet, shadeGreen, 12);
KX_AT(ShadeSet, shadeBlue, 16);
KX_AT(ShadeSet, nextLive, 20);
static_assert(sizeof(ShadeSet) == 400);

namespace kx {

// The sets made by slot 660 and not yet destroyed, newest first. Slot 664 frees only a set of this
// list: a set the host destroys twice, or after DeviceClose reclaimed it, is left alone.
inline ShadeSet* liveShadeSets = nullptr;

// DeviceClose: frees every set the host has not destroyed.
void ReleaseShadeSets();

}  // namespace kx
