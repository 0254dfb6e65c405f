// DirectDraw presentation (mode 3): the process-wide DirectDraw objects and the mode's presenter.
#pragma once

#include "device_record.h"
#include "display/ddraw_probe.h"
#include "display/presenter.h"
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

// DeviceOpen in mode 3: creates the object and the primary for ModeList[currentModeIndex]. 1 or 0.
int32_t OpenDirectDraw(plat::Window window);
// DeviceClose in mode 3.
void CloseDirectDraw();
// Control code 3 in mode 3: changes to ModeList[index]. 1 or 0.
int32_t SetDisplayMode(int32_t index);

inline void* DirectDrawPrimary() { return directDrawState.primary; }
inline void* DirectDrawObject() { return directDrawState.directDraw; }

inline constexpr Presenter kDirectDrawPresenter = {
    .mode = PresentationMode::DirectDraw,
    .open = OpenDirectDraw,
    .close = CloseDirectDraw,
    .changeDisplayMode = SetDisplayMode,
    .modeChangeAsksExclusive = true,
    .displayModeCount = ModeListCount,
    .displayModeInfo = ModeListEntry,
    .primarySurface = DirectDrawPrimary,
    .directDrawObject = DirectDrawObject,
};

}  // namespace kx
