// The logical palette: made from the SystemPalette, realised at show, entries 10..245 read and
// changed by the host.
#include "colour/palette.h"

#include "camera_record.h"
#include "entry/host_services.h"

namespace kx {
namespace {

// Keeps the colour table SystemPalette and the device palette made from it in step. Creation
// copies the table into a palette whose handle is held in paletteState, host changes go to the
// table and to that palette if it exists, and the show functions select and realise it into a
// device context. The table is the source for reads and for a camera's colour table, so those work
// without a device palette.
constexpr uint32_t kLogPaletteBlockBytes = 1032;
constexpr int32_t kHostEntryCount = kLastHostPaletteEntry - kFirstHostPaletteEntry + 1;  // 236

uint8_t entryFlags(int32_t index) {
    // The flag asks the system to give the entry its own slot instead of matching it to an
    // existing colour.
    return (index >= kFirstHostPaletteEntry && index <= kLastHostPaletteEntry) ? kPaletteNoCollapse : 0;
}

// Selects and realises for a show on a palette display when flag is set; true when it did.
bool realiseForShow(plat::DC targetDC, const int32_t& flag) {
    if (!paletteState.paletteDisplay || !flag) return false;
    if (paletteState.palette && plat::SelectPalette(targetDC, paletteState.palette, paletteState.paletteBackground))
        plat::RealizePalette(targetDC);
    // Reports that the display and flag called for it, even if there was no palette to select.
    return true;
}

}  // namespace

plat::Palette CreateDevicePalette() {
    auto* logical = static_cast<plat::LogPalette*>(hostAllocate(kLogPaletteBlockBytes));
    if (!logical) return nullptr;
    // The version number the system requires in a logical palette.
    logical->version = 0x300;
    logical->entryCount = 256;
    for (int32_t i = 0; i < 256; ++i)
        logical->entries[i] = {SystemPalette.red[i], SystemPalette.green[i], SystemPalette.blue[i], entryFlags(i)};
    plat::Palette palette = plat::CreatePalette(logical);
    hostRelease(logical);
    // On failure the stored handle keeps its former value.
    if (palette) paletteState.palette = palette;
    return palette;
}

void DeleteDevicePalette() {
    if (!paletteState.palette) return;
    plat::DeleteObject(paletteState.palette);
    paletteState.palette = nullptr;
}

int32_t StorePaletteEntries(int32_t first, int32_t count, const uint8_t* entries) {
    if (count > 0) {
        // The 64-bit sum cannot overflow. First 240 with count 6 ends at 246 and passes; count 7
        // is refused before anything is written. This also bounds count to the 236 elements of
        // changed.
        if (first < kFirstHostPaletteEntry || int64_t(first) + count > kLastHostPaletteEntry + 1 || !entries)
            return 0;
        plat::PaletteEntry changed[kHostEntryCount];
        for (int32_t n = 0; n < count; ++n) {
            const uint8_t* entry = entries + 4 * n;
            const int32_t i = first + n;
            SystemPalette.red[i] = entry[0];
            SystemPalette.green[i] = entry[1];
            SystemPalette.blue[i] = entry[2];
            changed[n] = {entry[0], entry[1], entry[2], kPaletteNoCollapse};
        }
        if (paletteState.palette)
            plat::SetPaletteEntries(paletteState.palette, static_cast<uint32_t>(first), static_cast<uint32_t>(count),
                                    changed);
    }
    return 1;
}

int32_t KX_CDECL GetDevicePaletteEntries(int32_t first, int32_t count, uint8_t* out) {
    if (first < 0 || count < 1 || int64_t(first) + count > 256 || !out) return 0;
    for (int32_t n = 0; n < count; ++n) {
        // Records are four bytes apart; the fourth byte is left as the caller had it.
        uint8_t* record = out + 4 * n;
        record[0] = SystemPalette.red[first + n];
        record[1] = SystemPalette.green[first + n];
        record[2] = SystemPalette.blue[first + n];
    }
    return 1;
}

void RealisePaletteForDibShow(plat::DC targetDC) { realiseForShow(targetDC, paletteState.paletteFlag2); }

void RealisePaletteForDirectDrawShow(plat::DC targetDC) {
    // One-shot: the flag is cleared once honoured, whereas the DIB path leaves its flag set.
    if (realiseForShow(targetDC, paletteState.paletteFlag3)) paletteState.paletteFlag3 = 0;
}

void RealisePaletteInto(plat::DC memoryDC) {
    if (!paletteState.palette) return;
    // The 1 selects it as a background palette, so realising maps to colours already present where
    // possible.
    plat::SelectPalette(memoryDC, paletteState.palette, 1);
    plat::RealizePalette(memoryDC);
}

int32_t KX_CDECL BackgroundChanged(CameraRecord* camera) {
    if (!camera) return 1;
    plat::RgbQuad colours[kHostEntryCount];
    for (int32_t n = 0; n < kHostEntryCount; ++n) {
        const int32_t i = kFirstHostPaletteEntry + n;
        // Colour table entries run blue, green, red, the reverse of palette entries.
        colours[n] = {SystemPalette.blue[i], SystemPalette.green[i], SystemPalette.red[i], 0};
    }
    plat::SetDIBColorTable(static_cast<plat::DC>(camera->deviceHandle), kFirstHostPaletteEntry, kHostEntryCount,
                           colours);
    return 1;
}

}  // namespace kx
