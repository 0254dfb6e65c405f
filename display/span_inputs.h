// Values the span routines and the frame fill read, published by the device layer at every begin
// update: the dither rows and the frame stride. The renderers read the LightTable and the
// ReciprocalTable straight from the raster layer (`raster`), which always holds the current ones:
// a copy published at open and after a select would still point at a shade set's table after the
// host destroyed that set.
#pragma once

#include "kx_abi.h"
#include "raster/raster_state.h"

namespace kx {

struct SpanInputs {
    const uint32_t* rowDitherBase = nullptr;   // row seeds at (camera y AND 7)
    const uint32_t* rowDitherBase2 = nullptr;  // the second copy of the row seeds, same offset
    int32_t frameStride = 0;                   // signed bytes from one frame row to the next
};
inline SpanInputs spanInputs;

}  // namespace kx
