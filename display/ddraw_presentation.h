// DirectDraw presentation (mode 3): the process-wide DirectDraw objects and the mode's presenter.
#pragma once

#include "camera_record.h"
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
// Makes the primary for the cooperation level (normal, 8: with a clipper; exclusive full-screen,
// 0x11: filled with 0). 1 or 0.
int32_t CreatePrimary(uint32_t cooperation);

// The mode-3 entries of the DeviceRecord. Each frame buffer is a system-memory 5-6-5 off-screen
// surface: begin update locks it (a frame whose lock fails even after a restore draws nothing),
// end update unlocks it and show blits it to the primary, stretched as soon as the stretch size
// differs from the viewport.
int32_t KX_CDECL CreateDirectDrawFrameBuffer(CameraRecord* camera, int32_t width, int32_t height);  // 24
int32_t KX_CDECL DestroyDirectDrawFrameBuffer(CameraRecord* camera);                               // 28
int32_t KX_CDECL BeginDirectDrawUpdate(CameraRecord* camera, void* window);                        // 32
int32_t KX_CDECL EndDirectDrawUpdate(CameraRecord* camera);                                        // 576
int32_t KX_CDECL ShowDirectDraw(CameraRecord* camera, const int32_t* rect, void* targetDC);       // 580
int32_t KX_CDECL DirectDrawBackgroundChanged(CameraRecord* camera);                                // 620
// 644, 648: a depth raster gets the DepthBuffer (none when unlocked); a camera's frame buffer is
// locked and unlocked as at begin and end update. The lock answers 0 when the surface could not
// be locked; the raster then has no pixels.
int32_t KX_CDECL LockDirectDrawRaster(RasterRecord* raster);
int32_t KX_CDECL UnlockDirectDrawRaster(RasterRecord* raster);

inline void* DirectDrawPrimary() { return directDrawState.primary; }
inline void* DirectDrawObject() { return directDrawState.directDraw; }

inline constexpr Presenter kDirectDrawPresenter = {
    .mode = PresentationMode::DirectDraw,
    .open = OpenDirectDraw,
    .close = CloseDirectDraw,
    .createFrameBuffer = CreateDirectDrawFrameBuffer,
    .destroyFrameBuffer = DestroyDirectDrawFrameBuffer,
    .beginUpdate = BeginDirectDrawUpdate,
    .endUpdate = EndDirectDrawUpdate,
    .show = ShowDirectDraw,
    .backgroundChanged = DirectDrawBackgroundChanged,
    .lockRaster = LockDirectDrawRaster,
    .unlockRaster = UnlockDirectDrawRaster,
    .changeDisplayMode = SetDisplayMode,
    .modeChangeAsksExclusive = true,
    .displayModeCount = ModeListCount,
    .displayModeInfo = ModeListEntry,
    .primarySurface = DirectDrawPrimary,
    .directDrawObject = DirectDrawObject,
};

}  // namespace kx
