// The device's logical palette (palette displays, or a forced frame-buffer depth): 256 entries made
// from the SystemPalette at open; the host reads and changes entries 10..245.
#pragma once

#include "kx_abi.h"
#include "platform/platform.h"

struct CameraRecord;

namespace kx {

// Red, green and blue of every palette index; all 0 when the library is loaded, kept across opens.
struct SystemPaletteArrays {
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
};
inline SystemPaletteArrays SystemPalette{};

struct PaletteState {
    // The display takes a palette: the logical palette is created and realised. Open-time state:
    // 1 after every open's reset, 0 when the display lacks the palette capability.
    int32_t paletteDisplay = 1;
    plat::Palette palette = nullptr;  // the logical palette, or none
    int32_t paletteBackground = 0;    // force-background argument of the show's select (control 1001)
    int32_t paletteFlag2 = 1;         // mode 2: select and realise at the next show (stays set)
    int32_t paletteFlag3 = 1;         // mode 3: select and realise at the next show (cleared by it)
};
inline PaletteState paletteState;

// The colour layer back to its values at load: black SystemPalette, no palette, both show flags set.
inline void ResetColourState() {
    SystemPalette = SystemPaletteArrays{};
    paletteState = PaletteState{};
}

// First and last palette index the host may change.
inline constexpr int32_t kFirstHostPaletteEntry = 10;
inline constexpr int32_t kLastHostPaletteEntry = 245;
inline constexpr uint8_t kPaletteNoCollapse = 4;

// Creates the logical palette from the SystemPalette (entries 10..245 no-collapse, the others 0)
// and stores it in paletteState.palette. Returns the palette, or null when memory or the
// platform fails (paletteState.palette is then left as it was).
plat::Palette CreateDevicePalette();

// Deletes the logical palette, if any, and forgets it (close).
void DeleteDevicePalette();

// The palette's part of slot 612 (SetDevicePaletteEntries, which then rebuilds the lighting
// tables). count > 0: refuses (0, nothing changed) unless 10 ≤ first and first + count ≤ 246;
// otherwise copies bytes 0..2 of each 4-byte entry into the SystemPalette and the logical palette.
// 1 unless refused (also for count ≤ 0).
int32_t StorePaletteEntries(int32_t first, int32_t count, const uint8_t* entries);

// Slot 616. 0 when first < 0, count < 1 or first + count > 256; otherwise writes red, green, blue
// of entries first..first + count - 1 to bytes 0..2 of consecutive 4-byte records and returns 1.
int32_t KX_CDECL GetDevicePaletteEntries(int32_t first, int32_t count, uint8_t* out);

// Part of show: on a palette display, when the show's flag is set, selects the palette into targetDC
// with paletteBackground as force-background and, when a previous palette came back, realises it.
// The DIB-section show's flag (paletteFlag2) stays set, so this happens at every show; the
// DirectDraw show's flag (paletteFlag3) is cleared, and a show with an empty rectangle sets it
// again (paletteState.paletteFlag3 = 1).
void RealisePaletteForDibShow(plat::DC targetDC);
void RealisePaletteForDirectDrawShow(plat::DC targetDC);

// Selects the palette into a DIB section's memory context as a background palette and realises it
// (nothing when there is no palette).
void RealisePaletteInto(plat::DC memoryDC);

// Slot 620 in mode 2: sets colour-table entries 10..245 of the camera's memory context (camera
// offset 264) to {blue, green, red, 0} from the SystemPalette. Returns 1.
int32_t KX_CDECL BackgroundChanged(CameraRecord* camera);

}  // namespace kx
