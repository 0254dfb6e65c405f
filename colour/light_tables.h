// The LightTable builder: maps a light level (row 0..31) and a 5-bit colour component (0..31) to the
// lit component, per colour. Level 0 gives the ShadeColour, the light threshold gives the colour
// unchanged, full light gives white.
#pragma once

#include "kx_abi.h"

namespace kx {

// Fills the current LightTable (raster.LightTable, 3072 bytes: red, green, blue sub-tables of
// 32 rows × 32 entries) from the EngineInstance's ShadeColour and the build parameters
// raster.lightShaping and raster.lightThreshold. Does nothing when there is no current table or
// no recorded engine. Every entry is in 1..30.
void BuildLightTables();

// One 1024-byte sub-table for a shade component (signed 16.16) with the given parameters. Used by
// BuildLightTables for each colour; open for tests.
void BuildLightSubTable(uint8_t* subTable, int32_t shade, int32_t lightShaping, float threshold);

}  // namespace kx
