// DeviceClose: frees everything the open made but what the DirectDraw probe made, and what the
// host made with the device and left: frame buffers and shade sets.
#include "colour/palette.h"
#include "device/device_entries.h"
#include "device/open_state.h"
#include "display/frame_buffers.h"
#include "engine_instance.h"
#include "entry/entry_state.h"
#include "primitives/deferred_queue.h"
#include "raster/draw_nothing.h"
#include "raster/raster_layer.h"

namespace kx {
void ReleaseOpen() {
    // Frame buffers first: their surfaces belong to the DirectDraw object the presenter closes.
    const Presenter& presenter = CurrentPresenter();
    ReclaimFrameBuffers(presenter.destroyFrameBuffer);
    queueRelease();
    ReleaseMathTables();
    if (presenter.close) presenter.close();
    if (paletteState.palette) DeleteDevicePalette();
    ReleaseShadeSets();
    ReleaseRasterLayer();
    if (engine) InstallDrawNothing(&engine->device);  // a primitive after the close draws nothing
    deviceIsOpen = 0;
}

int32_t KX_CDECL DeviceClose(int32_t) {
    ReleaseOpen();
    return 0;
}

}  // namespace kx
