/* Records exchanged with the host at open and through the display-mode control codes. */
#ifndef KX_OPEN_OPTION_H
#define KX_OPEN_OPTION_H

#include "kx_abi.h"

/* One open option; the host hands an array of them to DeviceOpen (628) and DeviceProbe (632).
   The codes are OpenOptionCode (device_codes.h). */
struct OpenOption {
    uint32_t code;   /* host; the device sets bit 31 (KX_OPTION_CONSUMED) on each option it knows (1004 only with 8 or 16) */
    int32_t value;   /* host */
};
KX_AT(OpenOption, code, 0);
KX_AT(OpenOption, value, 4);
KX_SIZE(OpenOption, 8);

/* Bit 31 of an option's code: the device consumed the option. Codes are compared without it. */
#define KX_OPTION_CONSUMED 0x80000000u

/* One display mode: an entry of the device's mode list, and what control code 4 copies out. */
struct DisplayModeEntry {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;   /* always 16 */
    int32_t one;            /* always 1 */
    uint32_t flags;         /* DisplayModeFlag */
};
KX_AT(DisplayModeEntry, width, 0);
KX_AT(DisplayModeEntry, height, 4);
KX_AT(DisplayModeEntry, bitsPerPixel, 8);
KX_AT(DisplayModeEntry, one, 12);
KX_AT(DisplayModeEntry, flags, 16);
KX_SIZE(DisplayModeEntry, 20);

KX_ENUM(DisplayModeFlag, uint32_t) {
    DisplayModeFullScreen = 1u << 0,  /* found by enumeration: a full-screen mode */
    DisplayModeDesktop = 1u << 1      /* the desktop mode, used windowed */
};

#ifdef __cplusplus
inline constexpr uint32_t kOptionConsumed = KX_OPTION_CONSUMED;
#endif

#endif /* KX_OPEN_OPTION_H */
