// Records exchanged with the host at open and through the display-mode codes.
#pragma once

#include "kx_abi.h"

// One open option (array handed to DeviceOpen and DeviceProbe).
struct OpenOption {
    uint32_t code;   // bit 31 is set by the device when it consumes the option
    int32_t value;
};
KX_AT(OpenOption, code, 0);
KX_AT(OpenOption, value, 4);
static_assert(sizeof(OpenOption) == 8);

inline constexpr uint32_t kOptionConsumed = 0x80000000u;

// One entry of the ModeList; also what control code 4 copies out.
struct DisplayModeEntry {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;   // always 16
    int32_t one;            // always 1
    uint32_t flags;         // DisplayModeDesktop or DisplayModeFullScreen
};
KX_AT(DisplayModeEntry, width, 0);
KX_AT(DisplayModeEntry, height, 4);
KX_AT(DisplayModeEntry, bitsPerPixel, 8);
KX_AT(DisplayModeEntry, one, 12);
KX_AT(DisplayModeEntry, flags, 16);
static_assert(sizeof(DisplayModeEntry) == 20);

inline constexpr uint32_t DisplayModeFullScreen = 1u << 0;  // found by enumeration
inline constexpr uint32_t DisplayModeDesktop = 1u << 1;     // the desktop mode, used windowed
