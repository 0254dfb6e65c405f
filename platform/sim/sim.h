// Control of the simulated machine that serves the platform interface in the Linux build.
// Tests configure the machine, make single calls fail and read the screen and windows back.
//
// How the machine behaves where the system leaves room:
// - Handles are serial numbers, never reused (not even across reset()); an unknown or stale handle
//   gets the call's failure result and, for kernel, GDI and USER calls, a GetLastError code.
// - An injected failure returns the call's failure result (null, 0, CLR_INVALID, GDI_ERROR,
//   DDERR_GENERIC) and changes nothing; for Release methods it returns the unchanged count.
// - Windows have no frame: the client area is the whole window rectangle, at the position given
//   to CreateWindowExA (relative to the parent's client area), so ClientToScreen adds that position.
//   CW_USEDEFAULT gives (0, 0) and 640 x 480. Window classes are known by name alone (any instance).
// - The screen, window client areas and bitmaps are separate memories: GDI copies to a window DC
//   change only that window. A DirectDraw blit to the primary changes the screen and, when the
//   primary's clipper is bound to a window, is clipped to that window and shown in it too.
// - StretchBlt and stretching Blt are nearest-neighbour: destination column i of a width-W copy
//   takes source column i * SW / W (and likewise for rows); negative sizes mirror.
// - Colours convert through 8-bit components (5- and 6-bit fields are widened by repeating their
//   bits, v << 3 | v >> 2 for five, narrowed by truncation), so 5-6-5 pixels survive a round trip
//   unchanged.
//   8-bit screens and bitmaps without a colour table use a 3-3-2 colour cube.
// - DirectDraw: every call before SetCooperativeLevel that needs one answers
//   DDERR_NOCOOPERATIVELEVELSET; off-screen surfaces live in system memory with rows aligned to
//   8 bytes; Lock, Blt, Unlock and GetBltStatus on a lost surface answer DDERR_SURFACELOST
//   (Restore keeps the contents and the lock); a locked surface cannot be blitted
//   (DDERR_SURFACEBUSY); blits finish at once. Releasing a DirectDraw object releases its
//   surfaces and clippers and, if it changed the display mode in exclusive mode, restores it;
//   leaving exclusive mode does too. A display mode change loses the primaries made before it.
// - GetSystemMetrics(SM_CYFULLSCREEN) is the screen height less a 20-pixel caption.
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

// Today's desktop: 1024 x 768 at 32 (or 24) bits per pixel, and the 16-bit 5-6-5 modes emulated
// beside the true-colour ones, as systems since Windows 8 list them.
MachineConfig todaysDesktop(int32_t bitsPerPixel = 32);

// Throws the whole machine away (every object, window, class, library and failure) and starts
// again with the given configuration.
void reset(const MachineConfig& config = {});
const MachineConfig& config();

// Makes the call fail: it succeeds `skip` more times, then fails `times` times (-1: for ever).
void failCall(Call call, int32_t skip = 0, int32_t times = 1);
void clearFailures();
// How often the call was made since the last reset.
uint32_t callCount(Call call);

// The next `times` Lock calls that succeed report DD_OK and describe the surface but hand out no
// memory (a null surface pointer), as a faulty display driver may.
void lockWithoutMemory(int32_t times = 1);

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
// The error mode (SetErrorMode) that was in force when LoadLibraryA was last called.
uint32_t errorModeAtLastLoad();

}  // namespace sim
