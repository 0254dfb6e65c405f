// DeviceQuery: the device layer's query codes; every other code goes to the previous handler.
#include "colour/palette.h"
#include "device/device_entries.h"
#include "device/install_primitives.h"
#include "device/open_state.h"
#include "entry/device_selection.h"

namespace kx {
namespace {

namespace QueryCode {
constexpr int32_t PaletteDisplay = 3, Palette = 4, PaletteSize = 5, FirstFreeEntry = 6, LastFreeEntry = 7,
                  Description = 12, ModeCount = 13, DepthBuffering = 16, DibToDevice1000 = 1000,
                  DibToDevice1001 = 1001, Zero1002 = 1002, PaletteBackground = 1003, DibSection = 1004,
                  DirectDraw = 1100;
}

// Writes exactly 4 bytes, even into a larger buffer. The return value tells whether an answer was
// written; a "no" is a 0 in the buffer with a return of 1.
int32_t answer(void* out, int32_t size, uint32_t value) {
    if (!out || size < 4) return 0;
    *static_cast<uint32_t*>(out) = value;
    return 1;
}

uint32_t flag(bool value) { return value ? 1 : 0; }

}  // namespace

// Codes that need a palette display or 8-bit rendering return 0 when that condition fails, leave
// the buffer alone and are not passed on.
int32_t KX_CDECL DeviceQuery(int32_t code, void* out, int32_t size) {
    const OpenState& s = openState;
    switch (code) {
        case QueryCode::PaletteDisplay: return answer(out, size, flag(paletteState.paletteDisplay));
        case QueryCode::Palette:
            // Hands out the handle itself, not a copy. On a palette display with no palette made
            // yet, the answer is a null handle with a return of 1.
            return paletteState.paletteDisplay ? answer(out, size, reinterpret_cast<uintptr_t>(paletteState.palette)) : 0;
        // Follows the frame buffer's depth, not the display's: DIB to device mode draws in 8 bits,
        // so a 32-bit display can still get 256 here. The open sets the flag after the mode is
        // chosen.
        case QueryCode::PaletteSize: return s.eightBitRendering ? answer(out, size, 256) : 0;
        case QueryCode::FirstFreeEntry:
            return s.eightBitRendering ? answer(out, size, uint32_t(kFirstHostPaletteEntry)) : 0;
        case QueryCode::LastFreeEntry:
            return s.eightBitRendering ? answer(out, size, uint32_t(kLastHostPaletteEntry)) : 0;
        // The answer is the address of the shared description, so the caller reads the live
        // record.
        case QueryCode::Description: return answer(out, size, reinterpret_cast<uintptr_t>(&deviceDescription));
        case QueryCode::ModeCount:
            return answer(out, size, uint32_t(CurrentPresenter().displayModeCount()));
        case QueryCode::DepthBuffering: return answer(out, size, flag(DepthBufferingOn));
        case QueryCode::DibToDevice1000:
        // Both codes give the same answer; they share one case.
        case QueryCode::DibToDevice1001: return answer(out, size, flag(s.mode == PresentationMode::DibToDevice));
        case QueryCode::Zero1002: return answer(out, size, 0);
        case QueryCode::PaletteBackground:
            return paletteState.paletteDisplay ? answer(out, size, uint32_t(paletteState.paletteBackground)) : 0;
        case QueryCode::DibSection: return answer(out, size, flag(s.mode == PresentationMode::DibSection));
        case QueryCode::DirectDraw: return answer(out, size, flag(s.mode == PresentationMode::DirectDraw));
        default: return previousQuery ? previousQuery(code, out, size) : 0;
    }
}

}  // namespace kx
