// DeviceControl: the device layer's control codes; every other code goes to the previous handler.
#include <cstring>

#include "camera_record.h"
#include "colour/palette.h"
#include "device_codes.h"
#include "device/device_entries.h"
#include "device/install_primitives.h"
#include "device/open_state.h"
#include "display/present_record.h"
#include "raster_record.h"

namespace kx {
namespace {

// The stretch size record of control code 1000.
struct StretchRequest {
    int32_t stretchWidth;
    int32_t stretchHeight;
    CameraRecord* camera;
};
// Two 4-byte integers and a pointer make 12 bytes only where a pointer takes 4, so a 64-bit build
// stops here instead of misreading the host's buffer.
static_assert(sizeof(StretchRequest) == 12);

// The entry is filled locally and copied out only on success, so a refused index leaves the host's
// buffer untouched. The size must match exactly; a larger buffer is refused too.
int32_t displayModeInfo(int32_t index, void* buffer, int32_t size) {
    if (size != int32_t(sizeof(DisplayModeEntry)) || !buffer) return 0;
    DisplayModeEntry entry;
    if (!CurrentPresenter().displayModeInfo(index, &entry)) return 0;
    std::memcpy(buffer, &entry, sizeof entry);
    return 1;
}

int32_t setStretchSize(const void* buffer, int32_t size) {
    if (size != int32_t(sizeof(StretchRequest)) || !buffer) return 0;
    StretchRequest request;
    std::memcpy(&request, buffer, sizeof request);
    // The camera pointer comes from the caller's bytes, so each link down to the present record is
    // checked before either size is stored.
    if (!request.camera || !request.camera->frameBuffer || !request.camera->frameBuffer->present) return 0;
    PresentRecord* record = request.camera->frameBuffer->present;
    record->stretchWidth = request.stretchWidth;
    record->stretchHeight = request.stretchHeight;
    return 1;
}

// Writes the address itself, not what it points at; a null pointer is written as well and still
// returns 1.
int32_t writePointer(void* buffer, int32_t size, const void* pointer) {
    if (size != 4 || !buffer) return 0;
    std::memcpy(buffer, &pointer, 4);
    return 1;
}

}  // namespace

int32_t KX_CDECL DeviceControl(int32_t code, int32_t value, void* buffer, int32_t size) {
    const Presenter& presenter = CurrentPresenter();
    switch (code) {
        case ControlDisplayMode:
            // The flag is already set when changeDisplayMode runs, and it stays set whatever that
            // call returns.
            if (presenter.modeChangeAsksExclusive) openState.exclusiveRequested = 1;
            return presenter.changeDisplayMode(value);
        case ControlDisplayModeInfo: return displayModeInfo(value, buffer, size);
        case ControlDepthBuffering: return SetDepthBuffering(value);
        case ControlStretchSize: return setStretchSize(buffer, size);
        case ControlPaletteBackground:
            if (!paletteState.paletteDisplay) return 0;
            paletteState.paletteBackground = value;
            return 1;
        case ControlForcedDepth:
            // 0 is refused, so this code cannot withdraw a forced depth. The current mode stays as
            // it is: DetectDisplayAndChooseMode reads the value at the next open or probe.
            if (value != 8 && value != 16) return 0;
            forcedDepth = value;
            return 1;
        case ControlPrimarySurface:
            // A presenter without this entry passes the code on to the previous handler; with the
            // entry, a wrong buffer size returns 0 and nothing is chained.
            if (presenter.primarySurface) return writePointer(buffer, size, presenter.primarySurface());
            break;
        case ControlDirectDrawObject:
            if (presenter.directDrawObject) return writePointer(buffer, size, presenter.directDrawObject());
            break;
        default: break;
    }
    return previousControl ? previousControl(code, value, buffer, size) : 0;
}

}  // namespace kx
