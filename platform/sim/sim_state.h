// The simulated machine's state: every object the platform calls create lives in one Machine,
// keyed by the handle it was given. Handles are serial numbers, never addresses, so an unknown or
// stale handle is simply not found.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "platform/sim/sim_pixels.h"

namespace sim {

// System error codes the machine reports through GetLastError.
inline constexpr uint32_t ErrorInvalidHandle = 6;
inline constexpr uint32_t ErrorNotEnoughMemory = 8;
inline constexpr uint32_t ErrorInvalidParameter = 87;
inline constexpr uint32_t ErrorModNotFound = 126;
inline constexpr uint32_t ErrorProcNotFound = 127;
inline constexpr uint32_t ErrorInvalidWindowHandle = 1400;
inline constexpr uint32_t ErrorClassAlreadyExists = 1410;
inline constexpr uint32_t ErrorClassDoesNotExist = 1411;
inline constexpr uint32_t ErrorClassHasWindows = 1412;
inline constexpr uint32_t ErrorDcNotFound = 1425;

// DirectDraw results beyond the ones the device names.
inline constexpr plat::HResult DDErrInvalidParams = static_cast<plat::HResult>(0x80070057);
inline constexpr plat::HResult DDErrInvalidObject = static_cast<plat::HResult>(0x88760082);
inline constexpr plat::HResult DDErrInvalidMode = static_cast<plat::HResult>(0x88760078);
inline constexpr plat::HResult DDErrInvalidPixelFormat = static_cast<plat::HResult>(0x88760091);
inline constexpr plat::HResult DDErrInvalidRect = static_cast<plat::HResult>(0x88760096);
inline constexpr plat::HResult DDErrNoCooperativeLevelSet = static_cast<plat::HResult>(0x887600D4);
inline constexpr plat::HResult DDErrNotLocked = static_cast<plat::HResult>(0x88760248);
inline constexpr plat::HResult DDErrSurfaceBusy = static_cast<plat::HResult>(0x887601AE);
inline constexpr plat::HResult DDErrPrimaryExists = static_cast<plat::HResult>(0x88760234);
inline constexpr plat::HResult DDErrExclusiveModeAlreadySet = static_cast<plat::HResult>(0x88760245);
inline constexpr plat::HResult DDErrNoExclusiveMode = static_cast<plat::HResult>(0x887600E1);
inline constexpr plat::HResult DDErrOutOfMemory = static_cast<plat::HResult>(0x8007000E);

enum class GdiKind : uint8_t { Bitmap, Palette };
enum class DCKind : uint8_t { Screen, Window, Memory };

struct GdiObj {
    GdiKind kind = GdiKind::Bitmap;
    bool stock = false;
    // Bitmaps.
    Pixmap pixmap;
    std::vector<uint8_t> memory;
    bool dib = false;
    uint32_t selectedInto = 0;       // DC handle value, 0 when free
    // Palettes.
    std::vector<plat::PaletteEntry> entries;
};

struct DCObj {
    DCKind kind = DCKind::Memory;
    uint32_t window = 0;             // Window DCs: the window
    uint32_t bitmap = 0;             // Memory DCs: the selected bitmap
    uint32_t palette = 0;            // the selected palette
};

struct WindowClassObj {
    std::string name;
    plat::WndClass wc{};
    uint16_t atom = 0;
};

struct WindowObj {
    std::string className;
    plat::WindowProc proc = nullptr;
    uint32_t parent = 0;
    int32_t x = 0, y = 0;            // relative to the parent's client area (the screen for top-level)
    bool destroying = false;
    Pixmap pixmap;                   // client area, 16-bit 5-6-5
    std::vector<uint8_t> memory;
};

struct ModuleObj {
    std::string name;
    uint32_t references = 0;
};

struct DDObj {
    uint32_t references = 1;
    uint32_t cooperation = 0;        // 0: not set yet
    uint32_t window = 0;
    bool changedMode = false;
};

struct SurfaceObj {
    uint32_t owner = 0;              // the DirectDraw object
    uint32_t references = 1;
    bool primary = false;
    bool lost = false;
    bool locked = false;
    uint32_t clipper = 0;
    uint32_t caps = 0;
    DisplayMode madeIn{};            // primaries: the display mode they were made in
    Pixmap pixmap;                   // primaries: empty, the screen is used
    std::vector<uint8_t> memory;
};

struct ClipperObj {
    uint32_t owner = 0;
    uint32_t references = 1;
    uint32_t window = 0;
};

struct FailurePlan {
    int32_t skip = 0;
    int32_t times = 0;
};

struct Machine {
    MachineConfig config;
    uint32_t lastError = 0;
    uint32_t errorMode = 0;
    uint32_t errorModeAtLoad = 0;    // the error mode in force at the last LoadLibraryA
    uint32_t calls[static_cast<uint32_t>(Call::Count)] = {};
    FailurePlan failures[static_cast<uint32_t>(Call::Count)] = {};

    DisplayMode mode{};              // current display mode
    int32_t deviceBits = 16;         // what GetDeviceCaps(BITSPIXEL) reports in it
    Pixmap screen;
    std::vector<uint8_t> screenMemory;
    // 8-bit screens keep their colour table in the pixmap.

    uint32_t stockBitmap = 0, stockPalette = 0;
    uint32_t exclusiveOwner = 0;     // DirectDraw object holding exclusive mode
    int32_t locksWithoutMemory = 0;  // successful Lock calls still to answer with no memory
    uint16_t nextAtom = 0xC000;

    std::map<uint32_t, std::unique_ptr<GdiObj>> gdi;
    std::map<uint32_t, std::unique_ptr<DCObj>> dcs;
    std::map<uint32_t, std::unique_ptr<WindowClassObj>> classes;  // keyed by atom
    std::map<uint32_t, std::unique_ptr<WindowObj>> windows;
    std::map<uint32_t, std::unique_ptr<ModuleObj>> modules;
    std::map<uint32_t, std::unique_ptr<DDObj>> dd;
    std::map<uint32_t, std::unique_ptr<SurfaceObj>> surfaces;
    std::map<uint32_t, std::unique_ptr<ClipperObj>> clippers;
};

Machine& machine();

// A fresh handle value; never reused, not even across resets.
uint32_t newHandle();
template <class H> H toHandle(uint32_t id) { return reinterpret_cast<H>(static_cast<uintptr_t>(id)); }
template <class H> uint32_t fromHandle(H handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

template <class T> T* find(std::map<uint32_t, std::unique_ptr<T>>& objects, uint32_t id) {
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second.get();
}

// Counts the call and says whether an injected failure hits it now.
bool injectedFailure(Call call);
void setLastError(uint32_t code);

// Shared by the parts of the machine.
Pixmap* dcPixmap(uint32_t dc);        // what the DC draws on, or null
WindowObj* findWindow(uint32_t id);
plat::Point windowScreenOrigin(uint32_t id);
void releaseWindowDCs(uint32_t window);
void destroyDDObject(uint32_t id);
void setScreenMode(const DisplayMode& mode, int32_t deviceBits);
DisplayMode desktopMode(const MachineConfig& config);

}  // namespace sim
