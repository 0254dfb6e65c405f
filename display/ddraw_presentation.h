// DirectDraw presentation (mode 3): the process-wide DirectDraw objects and the calls the device
// layer makes into it.
#pragma once

#include "device_record.h"
#include "platform/platform.h"

namespace kx {

struct DirectDrawState {
    plat::DDObject directDraw = nullptr;
    plat::DDSurface primary = nullptr;
    plat::DDClipper clipper = nullptr;
    int32_t fullscreenActive = 0;        // the primary belongs to an exclusive full-screen mode
    plat::Window hostWindow = nullptr;   // the window passed to DeviceOpen
    plat::Window updateWindow = nullptr; // the window passed to the latest begin update
};
inline DirectDrawState directDrawState;

// DeviceOpen in mode 3: creates the object and the primary for ModeList[currentModeIndex] and
// installs the mode-3 entries (24, 28, 32, 576, 580, 620, 644, 648) into the record. 1 or 0.
int32_t OpenDirectDraw(DeviceRecord* record, plat::Window window);
// DeviceClose in mode 3.
void CloseDirectDraw();
// Control code 3 in mode 3: changes to ModeList[index]. 1 or 0.
int32_t SetDisplayMode(int32_t index);

}  // namespace kx
