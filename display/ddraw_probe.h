// The DirectDraw probe and the ModeList of usable display modes (16-bit, 5-6-5 masks).
#pragma once

#include "open_option.h"
#include "platform/platform.h"

namespace kx {

struct DirectDrawLibrary {
    plat::Module library = nullptr;                    // "ddraw.dll", or none
    plat::DirectDrawCreateProc createEntry = nullptr;  // its "DirectDrawCreate"
    DisplayModeEntry* ModeList = nullptr;              // host memory, grown one entry at a time
    int32_t count = 0;
    int32_t currentModeIndex = 0;
};

inline DirectDrawLibrary directDrawLibrary;

// Loads the library, proves that a DirectDraw object can be made and builds the ModeList once.
// 1 when DirectDraw is usable.
int32_t ProbeDirectDraw();
// Frees the ModeList and unloads the library.
void ReleaseDirectDrawProbe();

// The ModeList as the display modes of mode 3: its entry count (query 13), and entry index into
// out (control code 4; 0 when there is no such entry).
int32_t ModeListCount();
int32_t ModeListEntry(int32_t index, DisplayModeEntry* out);

}  // namespace kx
