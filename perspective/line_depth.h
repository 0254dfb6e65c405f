// LineDepthPass: the depth test of the perspective staging-line members, run over the staged
// texels of one span under the member's depth rule R. Per pixel, with z starting at the row's z
// and growing by the pixel step: a staged 0 only steps z; a pixel whose z >> 16 fails against the
// stored depth is hidden (its staged texel becomes 0); otherwise it passes and z >> 16 is written
// to the DepthBuffer, before the compositing stage computes its colour.
//
// One body over the lane backend L: eight pixels per step, the last few one by one.
#pragma once

#include "perspective/texel_runs.h"
#include "rasterizers/fixed_point.h"
#include "rasterizers/packed_lanes.h"
#include "rasterizers/pixel_kernels.h"

namespace kx {

template <class L, Depth R>
inline void lineDepthPass(uint16_t* staged, uint16_t* depth, int32_t count, Fixed z, Fixed zStep) {
    int32_t i = 0;
    if (count >= 8) {
        RunningDepth<L> zs(z, zStep);
        const auto zero = L::zero();
        for (; count - i >= 8; i += 8) {
            const auto incoming = zs.incoming();
            zs.advance();
            const auto texel = L::loadTwo(staged + i), stored = L::loadTwo(depth + i);
            const auto hidden = depthFailLanes<L, R>(incoming, stored);
            const auto drawn = L::andnot(L::or_(hidden, L::cmpeq(texel, zero)), L::splat(0xFFFF));
            L::storeTwo(staged + i, L::andnot(hidden, texel));
            L::storeTwo(depth + i, L::select(drawn, incoming, stored));
        }
        z = fromRaw(L::wideFirst(zs.low));
    }
    for (; i < count; ++i, z += zStep) {
        if (staged[i] == 0) continue;
        const uint16_t incoming = highBits(z);
        if (!depthPasses<R>(incoming, depth[i])) staged[i] = 0;
        else depth[i] = incoming;
    }
}

}  // namespace kx
