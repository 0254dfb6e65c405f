// Values the span routines and the frame fill read, published by the device layer: the tables at
// open (and the LightTable again after a shade set is selected), the dither rows and the frame
// stride at every begin update.
#pragma once

#include "kx_abi.h"
#include "raster/raster_state.h"

namespace kx {

struct SpanInputs {
    const int32_t* reciprocalTable = nullptr;
    const uint8_t* lightTable = nullptr;
    const uint32_t* rowDitherBase = nullptr;   // row seeds at (camera y AND 7)
    const uint32_t* rowDitherBase2 = nullptr;  // the second copy of the row seeds, same offset
    int32_t frameStride = 0;                   // signed bytes from one frame row to the next
};
inline SpanInputs spanInputs;

inline void PublishTables() {
    spanInputs.reciprocalTable = raster.ReciprocalTable;
    spanInputs.lightTable = raster.LightTable;
}
inline void PublishLightTable() { spanInputs.lightTable = raster.LightTable; }

}  // namespace kx
