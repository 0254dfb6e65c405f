// Slot 612: a change of palette entries rebuilds the lighting tables.
#include "colour/palette.h"
#include "device/device_entries.h"
#include "raster/raster_layer.h"

namespace kx {

int32_t KX_CDECL SetDevicePaletteEntries(int32_t first, int32_t count, uint8_t* entries) {
    if (!StorePaletteEntries(first, count, entries)) return 0;
    BuildLightTables();
    return 1;
}

}  // namespace kx
