/*
 * Loads ddraw.dll, proves that DirectDrawCreate yields an object, and collects the 16-bit 5-6-5
 * display modes. The results stay in directDrawLibrary, which ModeListCount and ModeListEntry
 * read. A failed probe unloads the library but keeps a list left by an earlier success, and a
 * later probe then skips the enumeration. ReleaseDirectDrawProbe gives up both the list and the
 * library.
 */
#include "display/ddraw_probe.h"

#include "entry/entry_state.h"
#include "entry/host_services.h"
#include "raster/raster_pixels.h"

namespace kx {
namespace {

bool qualifies(const plat::DDSurfaceDesc& mode) {
    const plat::DDPixelFormat& f = mode.pixelFormat;
    return f.rgbBitCount == 16 && f.redMask == kRed565 && f.greenMask == kGreen565 && f.blueMask == kBlue565;
}

// Grows the list by exactly one entry; a failed reallocation drops only this entry.
void appendMode(const plat::DDSurfaceDesc& mode, uint32_t flags) {
    DirectDrawLibrary& dd = directDrawLibrary;
    // The result is held apart so that a failure leaves ModeList and count untouched. With count 2
    // the request is for 3 entries, and the new mode lands at index 2.
    void* grown = hostReallocate(dd.ModeList, uint32_t(dd.count + 1) * sizeof(DisplayModeEntry));
    if (!grown) return;
    dd.ModeList = static_cast<DisplayModeEntry*>(grown);
    dd.ModeList[dd.count++] = {static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height), 16, 1, flags};
}

plat::HResult KX_STDCALL enumeratedMode(plat::DDSurfaceDesc* mode, void*) {
    // The desktop's mode can enter the list a second time here, now flagged as full-screen.
    if (mode && qualifies(*mode)) appendMode(*mode, DisplayModeFullScreen);
    return 1;  // DDENUMRET_OK: always ask for more
}

void unloadLibrary() {
    DirectDrawLibrary& dd = directDrawLibrary;
    if (dd.library) plat::FreeLibrary(dd.library);
    dd.library = nullptr;
    dd.createEntry = nullptr;
}

void buildModeList() {
    DirectDrawLibrary& dd = directDrawLibrary;
    plat::DDObject object = nullptr;
    if (dd.createEntry(nullptr, &object, nullptr) != plat::DDOk || !object) return;
    plat::DDSurfaceDesc desktop{};
    desktop.size = sizeof desktop;
    // Added before the enumeration so that a qualifying desktop mode becomes entry 0, the one
    // currentModeIndex selects after a probe. Otherwise entry 0 is the first enumerated mode that
    // qualifies.
    if (plat::DDGetDisplayMode(object, &desktop) == plat::DDOk && qualifies(desktop))
        appendMode(desktop, DisplayModeDesktop);
    plat::DDEnumDisplayModes(object, 0, nullptr, nullptr, enumeratedMode);
    plat::DDRelease(object);
}

}  // namespace

int32_t ProbeDirectDraw() {
    DirectDrawLibrary& dd = directDrawLibrary;
    // Keeps Windows from showing a message box when the file cannot be found. The setting is
    // process-wide, so the previous one is put back right after the load.
    const uint32_t previousMode = plat::SetErrorMode(plat::SemNoOpenFileErrorBox);
    plat::Module library = plat::LoadLibraryA("ddraw.dll");
    plat::SetErrorMode(previousMode);
    if (library) {
        if (dd.library) plat::FreeLibrary(dd.library);  // a second probe holds one reference only
        dd.library = library;
        dd.createEntry = reinterpret_cast<plat::DirectDrawCreateProc>(plat::GetProcAddress(library, "DirectDrawCreate"));
        if (!dd.createEntry) unloadLibrary();
    } else {
        unloadLibrary();
    }

    plat::DDObject object = nullptr;
    if (!dd.createEntry || dd.createEntry(nullptr, &object, nullptr) != plat::DDOk || !object) {
        unloadLibrary();
        return 0;
    }
    plat::DDRelease(object);

    if (!dd.ModeList) {
        buildModeList();
        // Still null when no mode qualified or no entry could be allocated; DirectDraw then counts
        // as unusable although an object could be made.
        if (!dd.ModeList) {
            unloadLibrary();
            return 0;
        }
    }
    dd.currentModeIndex = 0;
    return 1;
}

void ReleaseDirectDrawProbe() {
    DirectDrawLibrary& dd = directDrawLibrary;
    hostRelease(dd.ModeList);
    dd.ModeList = nullptr;
    dd.count = 0;
    unloadLibrary();
    DirectDrawUsable = 0;  // nothing is left to present through
}

int32_t ModeListCount() { return directDrawLibrary.count; }

int32_t ModeListEntry(int32_t index, DisplayModeEntry* out) {
    const DirectDrawLibrary& dd = directDrawLibrary;
    if (index < 0 || index >= dd.count || !dd.ModeList) return 0;
    *out = dd.ModeList[index];
    return 1;
}

}  // namespace kx
