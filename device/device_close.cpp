// DeviceClose: frees everything the open made but what the DirectDraw probe made.
#include "colour/palette.h"
#include "device/device_entries.h"
#include "device/open_state.h"
#include "primitives/deferred_queue.h"
#include "raster/raster_layer.h"

namespace kx {

void ReleaseOpen() {
    queueRelease();
    ReleaseMathTables();
    if (const Presenter& presenter = CurrentPresenter(); presenter.close) presenter.close();
    if (paletteState.palette) DeleteDevicePalette();
    ReleaseRasterLayer();
    deviceIsOpen = 0;
}

int32_t KX_CDECL DeviceClose(int32_t) {
    ReleaseOpen();
    return 0;
}

}  // namespace kx
