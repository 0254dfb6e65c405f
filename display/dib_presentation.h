// GDI DIB-section presentation (mode 2): each frame buffer the device makes is a bottom-up 16-bit
// DIB section selected into its own memory context; show copies it, stretched if asked, into the
// device context the host passes.
#pragma once

#include "colour/palette.h"
#include "device_record.h"
#include "display/frame_update.h"
#include "display/gdi_modes.h"
#include "display/presenter.h"

namespace kx {

// Slot 24: sizes the DepthBuffer and describes the camera's depth raster, allocates the RowTable
// and, when the camera's create flag is set, makes the DIB section and describes the frame-buffer
// raster (pixels at the top row, negative stride). Every failure releases what this call made.
// 1 or 0.
int32_t KX_CDECL CreateDibFrameBuffer(CameraRecord* camera, int32_t width, int32_t height);
// Slot 28: undoes CreateDibFrameBuffer. Returns 1.
int32_t KX_CDECL DestroyDibFrameBuffer(CameraRecord* camera);
// Slot 580: an empty rectangle only flushes GDI. Otherwise copies the rectangle (viewport pixels)
// to the camera's window position in targetDC, stretched when both stretch dimensions are set and
// both differ from the viewport. The copy's result (or the last error when an unscaled copy fails).
int32_t KX_CDECL ShowDib(CameraRecord* camera, const int32_t* rect, void* targetDC);

// Lock and unlock raster (644, 648) stay the raster layer's.
inline constexpr Presenter kDibSectionPresenter = {
    .mode = PresentationMode::DibSection,
    .open = OpenWithoutDirectDraw,
    .createFrameBuffer = CreateDibFrameBuffer,
    .destroyFrameBuffer = DestroyDibFrameBuffer,
    .beginUpdate = BeginUpdate,
    .endUpdate = EndUpdate,
    .show = ShowDib,
    .backgroundChanged = BackgroundChanged,
    .changeDisplayMode = KeepDesktopMode,
    .displayModeCount = DesktopModeCount,
    .displayModeInfo = DesktopModeInfo,
};

}  // namespace kx
