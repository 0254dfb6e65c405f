/*
 * Fills both primitive banks of a device record with a stub that ignores its arguments and returns
 * 0.
 */
#include "raster/draw_nothing.h"

#include <initializer_list>

namespace kx {

int32_t KX_CDECL DrawNothing(PolygonRecord*, int32_t) { return 0; }

void InstallDrawNothing(DeviceRecord* record) {
    for (PrimitiveBank* bank : {&record->directPrimitives, &record->scenePrimitives})
        for (uint32_t kind = 1; kind <= kPrimitiveKindCount; ++kind)
            bankEntry(*bank, static_cast<PrimitiveKind>(kind)) = DrawNothing;
}

}  // namespace kx
