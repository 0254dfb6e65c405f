// The LightTable builder: maps a light level (row 0..31) and a 5-bit colour component (0..31) to the
// lit component, per colour. Level 0 gives the ShadeColour, the light threshold gives the colour
// unchanged, full light gives white.
#pragma once

#include "kx_abi.h"

namespace kx {

// One 1024-byte sub-table (32 rows × 32 entries, every entry in 1..30) for a shade component
// (signed 16.16) with the given parameters. The raster layer's BuildLightTables fills the current
// LightTable with one per colour.
void BuildLightSubTable(uint8_t* subTable, int32_t shade, int32_t lightShaping, float threshold);

}  // namespace kx
