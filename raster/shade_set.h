// ShadeSet: a LightTable built for one shade colour, made and owned by the device.
#pragma once

#include "kx_abi.h"

// 400 bytes from the host allocator; only the first five words are used.
struct ShadeSet {
    void* lightBlock;      // block of this set's LightTable (aligned inside it)
    void* secondBlock;     // always null at 16 bits per pixel
    int32_t shadeRed;      // the shade colour, 16.16, 1.0 = 65536
    int32_t shadeGreen;
    int32_t shadeBlue;
    uint8_t unused[380];
};
KX_AT(ShadeSet, lightBlock, 0);
KX_AT(ShadeSet, secondBlock, 4);
KX_AT(ShadeSet, shadeRed, 8);
KX_AT(ShadeSet, shadeGreen, 12);
KX_AT(ShadeSet, shadeBlue, 16);
static_assert(sizeof(ShadeSet) == 400);
