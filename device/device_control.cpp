// DeviceControl: the device layer's control codes; every other code goes to the previous handler.
#include <cstring>

#include "camera_record.h"
#include "colour/palette.h"
#include "device/device_entries.h"
#include "device/install_primitives.h"
#include "device/open_state.h"
#include "display/ddraw_presentation.h"
#include "display/ddraw_probe.h"
#include "display/present_record.h"
#include "raster_record.h"

namespace kx {
namespace {

namespace ControlCode {
constexpr int32_t DisplayMode = 3, DisplayModeInfo = 4, DepthBuffering = 7, StretchSize = 1000,
                  PaletteBackground = 1001, ForcedDepth = 1002, PrimarySurface = 1101, DirectDrawObject = 1104;
}

constexpr int32_t kCapHorzRes = 8, kCapVertRes = 10;

// The stretch size record of control code 1000.
struct StretchRequest {
    int32_t stretchWidth;
    int32_t stretchHeight;
    CameraRecord* camera;
};
static_assert(sizeof(StretchRequest) == 12);

bool directDrawMode() { return openState.mode == PresentationMode::DirectDraw; }

int32_t displayModeInfo(int32_t index, void* buffer, int32_t size) {
    if (size != int32_t(sizeof(DisplayModeEntry)) || !buffer) return 0;
    if (directDrawMode()) {
        const DirectDrawLibrary& dd = directDrawLibrary;
        if (index < 0 || index >= dd.count || !dd.ModeList) return 0;
        std::memcpy(buffer, &dd.ModeList[index], sizeof(DisplayModeEntry));
        return 1;
    }
    if (index != 0) return 0;
    plat::DC screen = plat::GetDC(nullptr);
    if (!screen) return 0;
    const DisplayModeEntry entry{plat::GetDeviceCaps(screen, kCapHorzRes), plat::GetDeviceCaps(screen, kCapVertRes),
                                 plat::GetDeviceCaps(screen, plat::CapBitsPixel), 1, DisplayModeDesktop};
    plat::ReleaseDC(nullptr, screen);
    std::memcpy(buffer, &entry, sizeof entry);
    return 1;
}

int32_t setStretchSize(const void* buffer, int32_t size) {
    if (size != int32_t(sizeof(StretchRequest)) || !buffer) return 0;
    StretchRequest request;
    std::memcpy(&request, buffer, sizeof request);
    if (!request.camera || !request.camera->frameBuffer || !request.camera->frameBuffer->present) return 0;
    PresentRecord* record = request.camera->frameBuffer->present;
    record->stretchWidth = request.stretchWidth;
    record->stretchHeight = request.stretchHeight;
    return 1;
}

int32_t writePointer(void* buffer, int32_t size, const void* pointer) {
    if (size != 4 || !buffer) return 0;
    std::memcpy(buffer, &pointer, 4);
    return 1;
}

}  // namespace

int32_t KX_CDECL DeviceControl(int32_t code, int32_t value, void* buffer, int32_t size) {
    switch (code) {
        case ControlCode::DisplayMode:
            if (!directDrawMode()) return value == 0 ? 1 : 0;
            openState.exclusiveRequested = 1;
            return SetDisplayMode(value);
        case ControlCode::DisplayModeInfo: return displayModeInfo(value, buffer, size);
        case ControlCode::DepthBuffering: return SetDepthBuffering(value);
        case ControlCode::StretchSize: return setStretchSize(buffer, size);
        case ControlCode::PaletteBackground:
            if (!openState.paletteDisplay) return 0;
            paletteState.paletteBackground = value;
            return 1;
        case ControlCode::ForcedDepth:
            if (value != 8 && value != 16) return 0;
            forcedDepth = value;
            return 1;
        case ControlCode::PrimarySurface:
            if (directDrawMode()) return writePointer(buffer, size, directDrawState.primary);
            break;
        case ControlCode::DirectDrawObject:
            if (directDrawMode()) return writePointer(buffer, size, directDrawState.directDraw);
            break;
        default: break;
    }
    return previousControl ? previousControl(code, value, buffer, size) : 0;
}

}  // namespace kx
