// Control of the simulated machine that serves the platform interface in the Linux build.
// Tests configure the machine, make single calls fail and read the screen and windows back.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace sim {

// One value per platform call, for failure injection and call counting.
enum class Call : uint32_t {
    GetVersion, LoadLibraryA, GetProcAddress, FreeLibrary, SetErrorMode, GetLastError,
    CreateCompatibleDC, DeleteDC, CreateDIBSection, SelectObject, DeleteObject, BitBlt, StretchBlt, GdiFlush,
    SelectPalette, RealizePalette, CreatePalette, SetPaletteEntries, SetDIBColorTable, GetDIBits, GetObjectA,
    GetDeviceCaps, CreateBitmap, SetPixel, GetBitmapBits,
    GetDC, ReleaseDC, GetSystemMetrics, RegisterClassA, UnregisterClassA, CreateWindowExA, DestroyWindow,
    DefWindowProcA, ClientToScreen,
    DirectDrawCreate, DDCreateClipper, DDCreateSurface, DDEnumDisplayModes, DDGetDisplayMode,
    DDRestoreDisplayMode, DDSetCooperativeLevel, DDSetDisplayMode, DDRelease,
    SurfaceBlt, SurfaceGetBltStatus, SurfaceGetSurfaceDesc, SurfaceLock, SurfaceRestore, SurfaceSetClipper,
    SurfaceUnlock, SurfaceRelease, ClipperSetHWnd, ClipperRelease,
    Count
};

struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    uint32_t redMask, greenMask, blueMask;
};

inline constexpr DisplayMode mode565(int32_t width, int32_t height) {
    return {width, height, 16, 0xF800, 0x07E0, 0x001F};
}
inline constexpr DisplayMode mode555(int32_t width, int32_t height) {
    return {width, height, 16, 0x7C00, 0x03E0, 0x001F};
}

struct MachineConfig {
    int32_t screenWidth = 1024;
    int32_t screenHeight = 768;
    int32_t screenBitsPerPixel = 16;          // what GetDeviceCaps(BITSPIXEL) reports: 8, 15, 16, 24, 32
    bool screen555 = false;                   // a 16-bit desktop that is 5-5-5: the 1 x 1 bitmap stores
                                              // white as 0x7FFF and DirectDraw reports 5-5-5 masks
    bool paletteCapable = false;              // RASTERCAPS has 0x100
    uint32_t versionWord = 0x0A280105;        // NT family, 5.1
    bool ddrawPresent = true;                 // "ddraw.dll" can be loaded
    bool ddrawHasCreate = true;               // it exports "DirectDrawCreate"
    bool ddrawCreateFails = false;            // DirectDrawCreate returns an error
    std::vector<DisplayMode> fullScreenModes = {mode565(640, 480), mode565(800, 600), mode565(1024, 768)};
};

// Throws the whole machine away (every object, window, class, library and failure) and starts
// again with the given configuration.
void reset(const MachineConfig& config = {});
const MachineConfig& config();

// Makes the call fail: it succeeds `skip` more times, then fails `times` times (-1: for ever).
void failCall(Call call, int32_t skip = 0, int32_t times = 1);
void clearFailures();
// How often the call was made since the last reset.
uint32_t callCount(Call call);

// Marks every DirectDraw surface (or only the given one) lost: calls on it report
// DDERR_SURFACELOST until it is restored.
void loseSurfaces(plat::DDSurface surface = nullptr);

// Read-back, as 16-bit 5-6-5 pixels (converted from the screen's depth when that is not 16).
uint16_t screenPixel(int32_t x, int32_t y);
// Client-area pixel of a window; 0 for an unknown window or a point outside it.
uint16_t windowPixel(plat::Window window, int32_t x, int32_t y);
int32_t windowWidth(plat::Window window);
int32_t windowHeight(plat::Window window);
bool windowExists(plat::Window window);
bool classRegistered(const char* className);
// Delivers a message to the window's procedure, as the system's dispatch would.
intptr_t sendMessage(plat::Window window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Current display mode (after SetDisplayMode / RestoreDisplayMode).
DisplayMode currentDisplayMode();
// Live objects of the machine (DCs, GDI objects, DirectDraw objects, surfaces, clippers, windows,
// loaded libraries): tests check that the device leaves none behind.
uint32_t liveObjectCount();
bool libraryLoaded(const char* name);

}  // namespace sim
