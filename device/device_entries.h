// The device layer's entries in the DeviceRecord.
#pragma once

#include "device_record.h"
#include "open_option.h"

namespace kx {

// Open entries of the two devices ("MSWindows" and "MSWindowsDD").
int32_t KX_CDECL DeviceOpenWindows(DeviceRecord* record, void* window, int32_t optionCount, OpenOption* options);
int32_t KX_CDECL DeviceOpenWindowsDD(DeviceRecord* record, void* window, int32_t optionCount, OpenOption* options);
int32_t KX_CDECL DeviceProbe(DeviceRecord* record, void* window, int32_t optionCount, OpenOption* options);
int32_t KX_CDECL DeviceClose(int32_t ignored);
// What DeviceClose frees: the DeferredQueue, the mathematical tables, the mode's presentation (its
// presenter's close), the palette when one exists, the raster layer's tables; the device is then
// closed. Every open runs it first, for what an earlier open left: a failed open cannot be closed
// through the record, and one that succeeded may be opened again after a new DeviceInit.
void ReleaseOpen();
void KX_CDECL DeviceRelease();
int32_t KX_CDECL DeviceQuery(int32_t code, void* out, int32_t size);
int32_t KX_CDECL DeviceControl(int32_t code, int32_t value, void* buffer, int32_t size);
// Slot 612: the palette's entries first..first + count - 1 (StorePaletteEntries), then the
// lighting tables rebuilt (also for count ≤ 0); a refused range returns 0 with no rebuild.
int32_t KX_CDECL SetDevicePaletteEntries(int32_t first, int32_t count, uint8_t* entries);

// The handlers DeviceQuery and DeviceControl pass unknown codes to (none before an open).
inline DeviceQueryFn previousQuery = nullptr;
inline DeviceControlFn previousControl = nullptr;

}  // namespace kx
