// Process-wide state of an open: what the options asked for, what the display is and which
// presentation mode serves it. Every DeviceOpen resets it (forcedDepth excepted); DeviceProbe
// fills it without a reset, and while a device is open puts it back as it found it. Whether the
// display takes a palette, open-time state too, is kept with the palette (paletteState).
#pragma once

#include "display/presenters.h"
#include "kx_abi.h"
#include "open_option.h"
#include "platform/platform.h"

namespace kx {

// Operating-system classes from the system version word.
enum class OsClass : int32_t { Refused = 0, NtFamily = 1, Win95Family = 2, Win16Layer = 3 };

struct OpenState {
    OsClass osClass = OsClass::Refused;
    PresentationMode mode = PresentationMode::None;
    int32_t displayDepth = 8;        // bits per pixel of the display: 8, 15, 16 or more
    int32_t frameBufferDepth = 8;    // bits per pixel of the frame buffer: 8 or 16
    int32_t eightBitRendering = 1;   // frameBufferDepth <= 8
    int32_t preferDirectDraw = 0;    // try DirectDraw first ("MSWindowsDD", option 1005)
    int32_t forceDibToDevice = 0;    // option 1000
    int32_t forceDibSection = 0;     // option 1007
    int32_t exclusiveRequested = 0;  // option 1006, control code 3
    int32_t skipDepthProbe = 0;      // option 1002: a 16-bit display is taken as 16 without the probe
};

inline OpenState openState;

// The presenter of the chosen mode.
inline const Presenter& CurrentPresenter() { return PresenterFor(openState.mode); }
// 1 from a successful DeviceOpen to DeviceClose: the open-time state then belongs to the open device.
inline int32_t deviceIsOpen = 0;
// 0, 8 or 16: option 1004 and control code 1002; not reset by an open.
inline int32_t forcedDepth = 0;

// The reset values of an open; preferDirectDraw is 1 for the "MSWindowsDD" device.
void ResetOpenState(int32_t preferDirectDraw);

// The class of a 32-bit system version word (low byte major, next byte minor, bit 31 non-NT).
OsClass classifyVersion(uint32_t versionWord);

// Reads the options (none when count <= 0 or options is null), marking the known ones consumed
// with bit 31; codes are compared without bit 31.
void ParseOptions(int32_t count, OpenOption* options);

// The 15/16 probe on the screen context: 15 when a 16-bit 1 x 1 bitmap stores white as 0x7FFF.
int32_t ProbeSixteenBitLayout(plat::DC screen);

// Display depth (forcedDepth, or the screen with the 15/16 probe and its palette capability),
// then the presentation mode and frame-buffer depth. 0 when no screen context can be had or no
// mode results.
int32_t DetectDisplayAndChooseMode();

// The mode rules alone, on openState and the DirectDraw probe's result.
int32_t ChooseMode();

}  // namespace kx
