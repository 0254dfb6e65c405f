// DeviceQuery: the device layer's query codes; every other code goes to the previous handler.
#include "colour/palette.h"
#include "device_codes.h"
#include "device/device_entries.h"
#include "device/install_primitives.h"
#include "device/open_state.h"
#include "entry/device_selection.h"

namespace kx {
namespace {

// A larger buffer is accepted, but only its first 4 bytes are written. On refusal nothing is
// written, so the return value alone tells an answer of 0 from no answer.
int32_t answer(void* out, int32_t size, uint32_t value) {
    if (!out || size < 4) return 0;
    *static_cast<uint32_t*>(out) = value;
    return 1;
}

uint32_t flag(bool value) { return value ? 1 : 0; }

}  // namespace

int32_t KX_CDECL DeviceQuery(int32_t code, void* out, int32_t size) {
    const OpenState& s = openState;
    switch (code) {
        case QueryPaletteDisplay: return answer(out, size, flag(paletteState.paletteDisplay));
        case QueryPalette:
            // Between ResetOpenState and the creation of a palette this answers a null handle with
            // return value 1, so the handle needs its own check.
            return paletteState.paletteDisplay ? answer(out, size, reinterpret_cast<uintptr_t>(paletteState.palette)) : 0;
        // This and the next two codes follow the frame buffer's depth, not the display's palette:
        // a 15-bit display gets an 8-bit frame buffer and so answers 256 here.
        case QueryPaletteSize: return s.eightBitRendering ? answer(out, size, 256) : 0;
        case QueryFirstFreeEntry:
            return s.eightBitRendering ? answer(out, size, uint32_t(kFirstHostPaletteEntry)) : 0;
        case QueryLastFreeEntry:
            return s.eightBitRendering ? answer(out, size, uint32_t(kLastHostPaletteEntry)) : 0;
        // Hands out the address of the shared description, not a copy.
        case QueryDescription: return answer(out, size, reinterpret_cast<uintptr_t>(&deviceDescription));
        case QueryModeCount:
            return answer(out, size, uint32_t(CurrentPresenter().displayModeCount()));
        case QueryDepthBuffering: return answer(out, size, flag(DepthBufferingOn));
        case QueryDibToDevice:
        case QueryDibToDevice1001: return answer(out, size, flag(s.mode == PresentationMode::DibToDevice));
        case QueryZero1002: return answer(out, size, 0);
        case QueryPaletteBackground:
            return paletteState.paletteDisplay ? answer(out, size, uint32_t(paletteState.paletteBackground)) : 0;
        case QueryDibSection: return answer(out, size, flag(s.mode == PresentationMode::DibSection));
        case QueryDirectDraw: return answer(out, size, flag(s.mode == PresentationMode::DirectDraw));
        // Only codes without a case reach the previous handler; a known code that returns 0 is not
        // chained.
        default: return previousQuery ? previousQuery(code, out, size) : 0;
    }
}

}  // namespace kx
