// What an open and a probe find out before anything is installed: the operating-system class,
// the options, the display's depth and the presentation mode that follows from them.
#include "colour/palette.h"
#include "device/open_state.h"
#include "device_codes.h"
#include "display/ddraw_probe.h"
#include "entry/entry_state.h"
#include "platform/diagnostic_log.h"

namespace kx {
namespace {

constexpr uint32_t kNonNtFamily = 0x80000000u;

// Frame-buffer depth rule: 16 on a display of 16 bits or more, else 8.
int32_t frameDepthFor(int32_t displayDepth) { return displayDepth >= 16 ? 16 : 8; }

// Mode and depth are stored together, so the pair always comes from one rule. The index is
// unsigned, so a value outside the name table logs as "unknown" instead of reading past it.
void choose(PresentationMode mode, int32_t frameBufferDepth, const char* why) {
    openState.mode = mode;
    openState.frameBufferDepth = frameBufferDepth;
    static constexpr const char* kNames[] = {"none", "DIB to device", "DIB section", "DirectDraw"};
    const auto index = static_cast<uint32_t>(mode);
    diagnostic("display: mode %u (%s), %d-bit frame buffer: %s", index, index < 4 ? kNames[index] : "unknown",
               frameBufferDepth, why);
}

// Tests exclusiveRequested first, as directDrawFits does, so the logged reason is the one that
// decided.
const char* whyDirectDraw() {
    return openState.exclusiveRequested ? "DirectDraw is usable and exclusive use was asked for"
                                        : "DirectDraw is usable and lists the desktop mode first";
}
const char* whyNotDirectDraw() {
    return DirectDrawUsable ? "DirectDraw does not list the desktop mode first and no exclusive use was asked for"
                            : "DirectDraw is not usable here";
}

// DirectDraw is usable and either exclusive use was asked for or entry 0 of the ModeList is the
// desktop mode (a missing entry is not).
bool directDrawFits() {
    if (!DirectDrawUsable) return false;
    // An exclusive request settles it before the ModeList is looked at, so an empty or missing
    // list matters only without one.
    if (openState.exclusiveRequested) return true;
    const DirectDrawLibrary& dd = directDrawLibrary;
    return dd.ModeList && dd.count > 0 && (dd.ModeList[0].flags & DisplayModeDesktop);
}

}  // namespace

// Must run before detection, which only ever clears paletteDisplay and relies on the 1 set here.
// The palette handle is forgotten, not freed, so deviceOpen calls ReleaseOpen first.
void ResetOpenState(int32_t preferDirectDraw) {
    openState = OpenState{};
    openState.preferDirectDraw = preferDirectDraw;
    paletteState.paletteDisplay = 1;
    paletteState.paletteBackground = 0;
    paletteState.palette = nullptr;
}

// The major version sits in the low byte, so 0x80000A03 reads as non-NT 3.10 and gives Win16Layer,
// while 0x80000004 is 4.0 and gives Win95Family. With bit 31 clear, 0x00003303 is 3.51 and gives
// NtFamily.
OsClass classifyVersion(uint32_t versionWord) {
    const uint32_t major = versionWord & 0xFF;
    const uint32_t minor = (versionWord >> 8) & 0xFF;
    if (!(versionWord & kNonNtFamily)) return (major == 3 && minor < 5) ? OsClass::Refused : OsClass::NtFamily;
    return (major == 3 && minor < 95) ? OsClass::Win16Layer : OsClass::Win95Family;
}

void ParseOptions(int32_t count, OpenOption* options) {
    if (count <= 0 || !options) return;
    for (int32_t i = 0; i < count; ++i) {
        OpenOption& option = options[i];
        bool consumed = true;
        // The consumed bit is masked off, so an option array already marked by a probe is
        // understood again by the open that follows.
        switch (option.code & ~kOptionConsumed) {
            case OptionNone1:
            case OptionNone2:
            case OptionAccepted1003: break;
            case OptionDibToDevice: openState.forceDibToDevice = 1; break;
            // Takes the option's value, so 0 keeps the probe on; the neighbouring switches are
            // turned on by their mere presence.
            case OptionSkipDepthProbe: openState.skipDepthProbe = option.value; break;
            case OptionForceDepth:
                // Any other value leaves the option unmarked and an earlier forcedDepth in force.
                consumed = option.value == 8 || option.value == 16;
                if (consumed) forcedDepth = option.value;
                break;
            case OptionPreferDirectDraw: openState.preferDirectDraw = 1; break;
            case OptionExclusive: openState.exclusiveRequested = 1; break;
            case OptionDibSection: openState.forceDibSection = 1; break;
            default:
                consumed = false;
                diagnostic("open: option %u (value %d) is not one the device knows; it is left as it is",
                           option.code & ~kOptionConsumed, option.value);
                break;
        }
        if (consumed) option.code |= kOptionConsumed;
    }
}

// Every failure on the way answers 16, so 15 is reported only when a pixel was really written and
// read back as something other than 0xFFFF.
int32_t ProbeSixteenBitLayout(plat::DC screen) {
    plat::DC memory = plat::CreateCompatibleDC(screen);
    if (!memory) return 16;
    plat::Bitmap bitmap = plat::CreateBitmap(1, 1, 1, 16, nullptr);
    if (!bitmap) {
        plat::DeleteDC(memory);
        return 16;
    }
    plat::GdiObject previous = plat::SelectObject(memory, bitmap);
    int32_t depth = 16;
    if (plat::SetPixel(memory, 0, 0, 0xFFFFFF) != plat::ClrInvalid) {
        uint16_t white = 0;
        // White sets every colour bit: 5 + 6 + 5 fill the word as 0xFFFF, while 5 + 5 + 5 leave
        // the top bit clear and give 0x7FFF, hence 15.
        if (plat::GetBitmapBits(bitmap, 2, &white) != 0) depth = (white == 0xFFFF) ? 16 : 15;
    }
    plat::SelectObject(memory, previous);
    // The context goes first: it lets go of the bitmap even when selecting the previous object
    // back failed, and a bitmap still selected into a context could not be deleted.
    plat::DeleteDC(memory);
    plat::DeleteObject(bitmap);
    return depth;
}

int32_t ChooseMode() {
    OpenState& s = openState;
    const int32_t depthByRule = frameDepthFor(s.displayDepth);
    // The preference is tried ahead of the forcing options, so on a usable DirectDraw it wins even
    // over options 1007 and 1000.
    if (s.preferDirectDraw) {
        if (directDrawFits()) {
            choose(PresentationMode::DirectDraw, depthByRule, "DirectDraw preferred; it is usable");
            return 1;
        }
        // Cleared once DirectDraw does not fit, so the state shows the choice falling through to
        // the general rules below.
        s.preferDirectDraw = 0;
    }
    // The order is the priority: with both options given, 1007 beats 1000, and either beats the
    // system class. DIB to device fixes the frame buffer at 8 bits even on a 16-bit display.
    if (s.forceDibSection) choose(PresentationMode::DibSection, depthByRule, "option 1007 asks for DIB sections");
    else if (s.forceDibToDevice) choose(PresentationMode::DibToDevice, 8, "option 1000 asks for DIB to device");
    else if (s.osClass == OsClass::Win16Layer) choose(PresentationMode::DibToDevice, 8, "a 16-bit Windows host layer");
    else if (directDrawFits()) choose(PresentationMode::DirectDraw, depthByRule, whyDirectDraw());
    else choose(PresentationMode::DibSection, depthByRule, whyNotDirectDraw());
    return s.mode != PresentationMode::None;
}

int32_t DetectDisplayAndChooseMode() {
    OpenState& s = openState;
    // Returns before any screen context is taken, so the 15/16 probe cannot turn a forced 16 into
    // 15.
    if (forcedDepth == 8 || forcedDepth == 16) {
        s.displayDepth = forcedDepth;  // the display is not asked; paletteDisplay stays 1
        diagnostic("display: %d bits per pixel, as forced (option 1004 or control 1002)", forcedDepth);
        return ChooseMode();
    }
    plat::DC screen = plat::GetDC(nullptr);
    if (!screen) {
        diagnostic("display: GetDC of the screen failed (error %u)", plat::GetLastError());
        return 0;
    }
    s.displayDepth = plat::GetDeviceCaps(screen, plat::CapBitsPixel);
    diagnostic("display: the screen has %d bits per pixel", s.displayDepth);
    // Only a reported 16 is ambiguous. If the probe finds 15, frameDepthFor gives an 8-bit frame
    // buffer, whereas skipping the probe keeps 16.
    if (s.displayDepth == 16 && s.skipDepthProbe == 0) {
        s.displayDepth = ProbeSixteenBitLayout(screen);
        diagnostic("display: the 1 x 1 bitmap probe finds %d bits (%s)", s.displayDepth,
                   s.displayDepth == 16 ? "white reads back as 0xFFFF" : "white does not read back as 0xFFFF; option 1002 skips the probe");
    }
    // Needs the screen context, so it comes before the release. deviceOpen later creates a logical
    // palette only if the flag is still 1.
    if (!(plat::GetDeviceCaps(screen, plat::CapRasterCaps) & plat::RasterCapsPalette))
        paletteState.paletteDisplay = 0;
    // Each path that obtained the context passes here; ChooseMode works from the stored state and
    // needs no context.
    plat::ReleaseDC(nullptr, screen);
    return ChooseMode();
}

}  // namespace kx
