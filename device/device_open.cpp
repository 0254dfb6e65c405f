// DeviceOpen of both devices and DeviceProbe: detection, mode choice and the installation of the
// layers in their order (raster layer, presentation entries, primitive banks).
#include "colour/palette.h"
#include "device/device_entries.h"
#include "device/install_primitives.h"
#include "device/open_state.h"
#include "display/bitmap_import.h"
#include "display/frame_update.h"
#include "platform/diagnostic_log.h"
#include "entry/device_selection.h"
#include "primitives/deferred_queue.h"
#include "raster/raster_layer.h"

namespace kx {
namespace {

void installCommonEntries(DeviceRecord* record) {
    record->textureWidth = deviceDescription.textureSize;
    record->textureHeight = deviceDescription.textureSize;
    record->smallTextureWidth = deviceDescription.smallTextureSize;
    record->smallTextureHeight = deviceDescription.smallTextureSize;
    record->release = DeviceRelease;
    record->importBitmap = ImportBitmap;
    record->setPaletteEntries = SetDevicePaletteEntries;
    record->getPaletteEntries = GetDevicePaletteEntries;
    previousQuery = record->query;
    record->query = DeviceQuery;
    previousControl = record->control;
    record->control = DeviceControl;
    record->fillRectangle = FillRectangle;
    rememberedDepthClear = ClearDepthRectangle;
    record->clearDepth = ClearDepthRectangle;
}

// What an earlier open left (queue, tables, presentation, palette) is released before this one
// makes its own (ReleaseOpen).
int32_t deviceOpen(DeviceRecord* record, void* window, int32_t optionCount, OpenOption* options,
                   int32_t preferDirectDraw) {
    OpenState& s = openState;
    ReleaseOpen();
    ResetOpenState(preferDirectDraw);
    queueReset();
    if (!BuildMathTables()) {
        diagnostic("open: the raster layer's start-up failed: no memory for its tables");
        return 0;
    }
    const uint32_t version = plat::GetVersion();
    s.osClass = classifyVersion(version);
    if (s.osClass == OsClass::Refused) {
        diagnostic("open: the system's version word 0x%08X is refused", version);
        return 0;
    }
    ParseOptions(optionCount, options);
    if (!DetectDisplayAndChooseMode()) {
        diagnostic("open: the display could not be examined");
        return 0;
    }
    s.eightBitRendering = s.frameBufferDepth <= 8;

    const int32_t screenWidth = plat::GetSystemMetrics(plat::MetricCxFullScreen);
    const int32_t screenHeight = plat::GetSystemMetrics(plat::MetricCyFullScreen);
    if (!installRasterLayer(record, screenWidth, screenHeight, static_cast<uint32_t>(s.frameBufferDepth), 0)) {
        diagnostic("open: the raster layer could not be installed: no memory for its tables");
        return 0;
    }
    // Slot 668 stays the raster layer's select: the renderers read the current LightTable from the
    // raster layer, so there is no copy of its address to publish again after a select.
    BuildLightTables();
    if (paletteState.paletteDisplay && !CreateDevicePalette()) {
        diagnostic("open: no logical palette could be made");
        return 0;
    }
    previousBeginUpdate = record->beginUpdate;

    const Presenter& presenter = CurrentPresenter();
    if (!presenter.open(static_cast<plat::Window>(window))) {
        diagnostic("open: the presentation of mode %d could not be opened", int(presenter.mode));
        return 0;
    }
    InstallPresenterEntries(presenter, record);

    installCommonEntries(record);
    if (!InstallPrimitives(record)) {
        diagnostic("open: the primitive banks refuse %s %d-bit frame buffer: the device draws only 16-bit ones",
                   s.frameBufferDepth == 8 ? "an" : "a", s.frameBufferDepth);
        return 0;
    }
    record->open = nullptr;
    record->close = DeviceClose;
    deviceIsOpen = 1;
    BuildLightTables();
    diagnostic("open: opened in mode %d with a %d-bit frame buffer", int(s.mode), s.frameBufferDepth);
    return 1;
}

}  // namespace

int32_t KX_CDECL DeviceOpenWindows(DeviceRecord* record, void* window, int32_t optionCount, OpenOption* options) {
    return deviceOpen(record, window, optionCount, options, 0);
}

int32_t KX_CDECL DeviceOpenWindowsDD(DeviceRecord* record, void* window, int32_t optionCount,
                                     OpenOption* options) {
    return deviceOpen(record, window, optionCount, options, 1);
}

int32_t KX_CDECL DeviceProbe(DeviceRecord*, void*, int32_t optionCount, OpenOption* options) {
    // While a device is open its mode and depths stay as the open chose them.
    const OpenState live = openState;
    const int32_t livePaletteDisplay = paletteState.paletteDisplay;
    int32_t result = 0;
    openState.osClass = classifyVersion(plat::GetVersion());
    if (openState.osClass != OsClass::Refused) {
        ParseOptions(optionCount, options);
        if (DetectDisplayAndChooseMode())
            result = uint32_t(openState.frameBufferDepth) == deviceDescription.frameBufferDepth ? 1 : 0;
    }
    if (deviceIsOpen) {
        openState = live;
        paletteState.paletteDisplay = livePaletteDisplay;
    }
    return result;
}

}  // namespace kx
