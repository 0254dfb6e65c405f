// The presentation seam: what differs by the way frames reach the screen, one constexpr table per
// PresentationMode. The device looks the table up by the chosen mode (PresenterFor): the open runs
// its `open` and installs its DeviceRecord entries, the close runs its `close`, and the display-mode
// codes answer through it. Nothing outside the tables asks which mode is current for these steps.
//
// A mode adds its table: define an `inline constexpr Presenter` in its presentation header, naming
// the fields it sets (the others stay null: the raster layer's entries stay in their slots, no
// close, no primary or DirectDraw object for the host), and list it in kPresenters
// (display/presenters.h) at the index of its mode; a static_assert there checks the order.
#pragma once

#include "device_record.h"
#include "open_option.h"
#include "platform/platform.h"

namespace kx {

// How frames reach the screen.
enum class PresentationMode : int32_t {
    None = 0,
    DibToDevice = 1,  // never opens: it always has an 8-bit frame buffer
    DibSection = 2,   // GDI DIB section per frame buffer
    DirectDraw = 3,   // DirectDraw surfaces, windowed or full screen
};
inline constexpr int32_t kPresentationModeCount = 4;

struct Presenter {
    PresentationMode mode;

    // The mode's step of the open, after the raster layer and the palette and before the common
    // entries; 0 fails the open. window is the host's window handle (may be null).
    int32_t (*open)(plat::Window window);
    // The mode's step of the close; null when there is nothing to close.
    void (*close)() = nullptr;

    // The mode's DeviceRecord entries, installed after `open` succeeded; null leaves the slot as
    // the raster layer set it.
    CreateFrameBufferFn createFrameBuffer = nullptr;    // 24
    DestroyFrameBufferFn destroyFrameBuffer = nullptr;  // 28
    BeginUpdateFn beginUpdate = nullptr;                // 32
    EndUpdateFn endUpdate = nullptr;                    // 576
    ShowFn show = nullptr;                              // 580
    BackgroundChangedFn backgroundChanged = nullptr;    // 620
    LockRasterFn lockRaster = nullptr;                  // 644
    LockRasterFn unlockRaster = nullptr;                // 648

    // Control code 3: change to display mode `index`; 1 or 0. modeChangeAsksExclusive: the code
    // sets exclusiveRequested before it changes.
    int32_t (*changeDisplayMode)(int32_t index);
    bool modeChangeAsksExclusive = false;
    // Query 13: how many display modes there are. Control code 4: entry `index` of them into out;
    // 1, or 0 when there is no such entry.
    int32_t (*displayModeCount)();
    int32_t (*displayModeInfo)(int32_t index, DisplayModeEntry* out);
    // Control codes 1101 and 1104: the primary surface and the DirectDraw object handed to the
    // host; null where the mode has none (the code is then passed on).
    void* (*primarySurface)() = nullptr;
    void* (*directDrawObject)() = nullptr;
};

// The open of a mode that cannot open: 0.
int32_t RefuseOpen(plat::Window window);

// Writes the mode's non-null entries into the record.
void InstallPresenterEntries(const Presenter& presenter, DeviceRecord* record);

}  // namespace kx
