// LineDepthPass: the depth test of the perspective staging-line members, run over the staged
// texels of one span. Per pixel, with z starting at the row's z and growing by the pixel step:
// a staged 0 only steps z; a stored depth greater than z >> 16 hides the pixel (its staged texel
// becomes 0); otherwise the pixel passes (equal depth passes) and z >> 16 is written to the
// DepthBuffer, before the compositing stage computes its colour.
//
// One body over the lane backend L: eight pixels per step, the last few one by one.
#pragma once

#include "perspective/texel_runs.h"
#include "rasterizers/fixed_point.h"
#include "rasterizers/packed_lanes.h"

namespace kx {

template <class L>
inline void lineDepthPass(uint16_t* staged, uint16_t* depth, int32_t count, Fixed z, Fixed zStep) {
    int32_t i = 0;
    if (count >= 8) {
        DepthLanes<L> zs(z, zStep);
        const auto bias = L::splat(0x8000), zero = L::zero();  // bias: unsigned order as signed
        for (; count - i >= 8; i += 8) {
            const auto incoming = zs.incoming();
            zs.advance();
            const auto texel = L::loadTwo(staged + i), stored = L::loadTwo(depth + i);
            const auto hidden = L::cmpgt(L::xor_(stored, bias), L::xor_(incoming, bias));
            const auto drawn = L::andnot(L::or_(hidden, L::cmpeq(texel, zero)), L::splat(0xFFFF));
            L::storeTwo(staged + i, L::andnot(hidden, texel));
            L::storeTwo(depth + i, L::select(drawn, incoming, stored));
        }
        z = from_raw(L::wideFirst(zs.lo));
    }
    for (; i < count; ++i, z += zStep) {
        if (staged[i] == 0) continue;
        const uint16_t incoming = high_bits(z);
        if (depth[i] > incoming) staged[i] = 0;
        else depth[i] = incoming;
    }
}

}  // namespace kx
