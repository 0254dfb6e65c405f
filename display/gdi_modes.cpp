/*
 * Answers the display-mode calls with the desktop as sole mode, index 0, and lets the open succeed
 * once the DirectDraw probe is released.
 */
#include "display/gdi_modes.h"

#include "display/ddraw_probe.h"

namespace kx {

int32_t OpenWithoutDirectDraw(plat::Window) {
    ReleaseDirectDrawProbe();
    return 1;
}

int32_t KeepDesktopMode(int32_t index) { return index == 0 ? 1 : 0; }

int32_t DesktopModeCount() { return 1; }

int32_t DesktopModeInfo(int32_t index, DisplayModeEntry* out) {
    if (index != 0) return 0;
    // Null asks for the whole screen's context; on failure out stays unwritten.
    plat::DC screen = plat::GetDC(nullptr);
    if (!screen) return 0;
    *out = {plat::GetDeviceCaps(screen, plat::CapHorzRes), plat::GetDeviceCaps(screen, plat::CapVertRes),
            plat::GetDeviceCaps(screen, plat::CapBitsPixel), 1, DisplayModeDesktop};
    plat::ReleaseDC(nullptr, screen);
    return 1;
}

}  // namespace kx
