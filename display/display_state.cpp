/*
 * Overwrites the display layer's shared globals with empty values, so code that tests them, such
 * as BeginUpdate with previousBeginUpdate, finds nothing left over.
 */
#include "display/display_state.h"

#include "display/ddraw_presentation.h"
#include "display/ddraw_probe.h"
#include "display/device_window.h"
#include "display/frame_buffers.h"
#include "display/frame_update.h"

namespace kx {

void ResetDisplayState() {
    directDrawLibrary = DirectDrawLibrary{};
    directDrawState = DirectDrawState{};
    driverWindow = nullptr;
    previousBeginUpdate = nullptr;
    liveFrameBuffers = LiveFrameBuffers{};
}

}  // namespace kx
