// What the GDI modes (DIB to device, DIB section) share: the desktop is their one display mode,
// and they do without DirectDraw.
#pragma once

#include "open_option.h"
#include "platform/platform.h"

namespace kx {

// The open's step of a GDI mode: releases what the DirectDraw probe made. Returns 1.
int32_t OpenWithoutDirectDraw(plat::Window window);

// Control code 3: 1 for index 0 (the desktop), else 0.
int32_t KeepDesktopMode(int32_t index);
// Query 13: 1.
int32_t DesktopModeCount();
// Control code 4: index 0 gets {screen width, screen height, screen bits per pixel, 1, desktop}
// from the screen's device context; 0 for another index or without a context.
int32_t DesktopModeInfo(int32_t index, DisplayModeEntry* out);

}  // namespace kx
