// What the frame fill reads, published by the device layer at every begin update: the frame
// stride. The renderers read the dither bases, the LightTable and the ReciprocalTable straight
// from the raster layer (`raster`), which always holds the current ones: a copy published at open
// and after a select would still point at a shade set's table after the host destroyed that set.
#pragma once

#include "kx_abi.h"
#include "raster/raster_state.h"

namespace kx {

struct SpanInputs {
    int32_t frameStride = 0;  // signed bytes from one frame row to the next
};
inline SpanInputs spanInputs;

}  // namespace kx
