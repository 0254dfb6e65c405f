// The machine itself: reset, failure injection, call counting and read-back for tests.
#include <strings.h>

#include <utility>

#include "platform/sim/sim_state.h"

namespace sim {
namespace {

// Handles start above the values tests use as bogus handles and above atoms (below 0x10000).
uint32_t handleSerial = 0x10000;

// The machine and the flag that says it has been built. The flag sits outside Machine so that
// reset can replace the whole state by assignment and still control when build runs.
struct Instance {
    Machine state;
    bool ready = false;
};
// Made on first use, so calls from other static initialisers find it.
Instance& theInstance() {
    static Instance instance;
    return instance;
}

void build(const MachineConfig& config) {
    Instance& instance = theInstance();
    Machine& m = instance.state;
    // Set before anything below runs: setScreenMode fetches the state through machine(), which
    // would call build again without end while the flag is still false.
    instance.ready = true;
    m.config = config;
    setScreenMode(desktopMode(config), config.screenBitsPerPixel);

    auto stockBitmap = std::make_unique<GdiObj>();
    stockBitmap->stock = true;
    allocatePixmap(stockBitmap->pixmap, stockBitmap->memory, 1, 1, 1, 2);
    stockBitmap->pixmap.table = defaultTable(1);
    // The handle comes from the running serial, so the stock bitmap and palette get new handles on
    // each reset; look them up in the state and don't keep them.
    m.stockBitmap = newHandle();
    m.gdi[m.stockBitmap] = std::move(stockBitmap);

    // The default palette: the twenty static colours.
    auto stockPalette = std::make_unique<GdiObj>();
    stockPalette->kind = GdiKind::Palette;
    stockPalette->stock = true;
    static constexpr uint8_t statics[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    for (const auto& c : statics) stockPalette->entries.push_back({c[0], c[1], c[2], 0});
    m.stockPalette = newHandle();
    m.gdi[m.stockPalette] = std::move(stockPalette);
}

}  // namespace

// Builds the default configuration when nothing has called reset yet, so a platform call made
// first still finds a complete machine.
Machine& machine() {
    Instance& instance = theInstance();
    if (!instance.ready) build(MachineConfig{});
    return instance.state;
}

// Steps by four, so the first handle is 0x10004 and the two lowest bits are clear. The serial
// lives outside Machine, which is why reset doesn't rewind it.
uint32_t newHandle() {
    handleSerial += 4;
    return handleSerial;
}

// Counts the call whether or not it fails, then uses up the plan: skips first, failures after.
// With skip 2 and times 1, calls one and two succeed, the third fails and the fourth succeeds, as
// times has reached 0. A negative times is not counted down, so it fails until the plan is
// replaced or cleared.
bool injectedFailure(Call call) {
    Machine& m = machine();
    const uint32_t index = static_cast<uint32_t>(call);
    ++m.calls[index];
    FailurePlan& plan = m.failures[index];
    if (!plan.times) return false;
    if (plan.skip > 0) {
        --plan.skip;
        return false;
    }
    if (plan.times > 0) --plan.times;
    return true;
}

void setLastError(uint32_t code) { machine().lastError = code; }

// Depth 15 yields a 5-5-5 mode whose bitsPerPixel is 16; the configured 15 survives only in the
// deviceBits that build passes beside it. Depths not listed are treated as 16.
DisplayMode desktopMode(const MachineConfig& config) {
    const int32_t w = config.screenWidth, h = config.screenHeight;
    switch (config.screenBitsPerPixel) {
        case 8: return {w, h, 8, 0, 0, 0};
        case 15: return mode555(w, h);
        case 24: return {w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF};
        case 32: return {w, h, 32, 0xFF0000, 0x00FF00, 0x0000FF};
        default: return config.screen555 ? mode555(w, h) : mode565(w, h);
    }
}

void setScreenMode(const DisplayMode& mode, int32_t deviceBits) {
    Machine& m = machine();
    m.mode = mode;
    m.deviceBits = deviceBits;
    // Starting from an empty pixmap keeps an 8-bit mode's colour table from staying on a deeper
    // screen, since a table is set below only for 8 bits or fewer.
    m.screen = Pixmap{};
    const int32_t bpp = mode.bitsPerPixel == 15 ? 16 : mode.bitsPerPixel;
    // If the allocation fails the mode stays recorded but the screen is left empty, a state
    // screenPixel tests for before it reads.
    if (!allocatePixmap(m.screen, m.screenMemory, mode.width, mode.height, bpp, 4)) {
        m.screenMemory.clear();
        m.screen = Pixmap{};
        return;
    }
    setMasks(m.screen, mode.redMask, mode.greenMask, mode.blueMask);
    if (bpp <= 8) m.screen.table = defaultTable(bpp);
}

// The depth given sets the desktop alone: the full-screen list holds a 16-bit and a 32-bit entry
// per size even when the desktop has 24 bits.
MachineConfig todaysDesktop(int32_t bitsPerPixel) {
    MachineConfig config;
    config.screenBitsPerPixel = bitsPerPixel;
    config.fullScreenModes.clear();
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}}) {
        config.fullScreenModes.push_back(mode565(width, height));
        config.fullScreenModes.push_back({width, height, 32, 0xFF0000, 0x00FF00, 0x0000FF});
    }
    return config;
}

void reset(const MachineConfig& config) {
    Instance& instance = theInstance();
    instance.state = Machine{};
    instance.ready = false;
    build(config);
}

const MachineConfig& config() { return machine().config; }

// Replaces an earlier plan for the same call; times 0 cancels it. Count is refused because it
// would index past the last call's entry.
void failCall(Call call, int32_t skip, int32_t times) {
    if (call >= Call::Count) return;
    machine().failures[static_cast<uint32_t>(call)] = {skip < 0 ? 0 : skip, times};
}

// Call counts are kept; only reset zeroes them.
void clearFailures() {
    for (FailurePlan& plan : machine().failures) plan = {};
    machine().locksWithoutMemory = 0;
}

void lockWithoutMemory(int32_t times) { machine().locksWithoutMemory = times < 0 ? 0 : times; }

uint32_t callCount(Call call) {
    return call < Call::Count ? machine().calls[static_cast<uint32_t>(call)] : 0;
}

void loseSurfaces(plat::DDSurface surface) {
    Machine& m = machine();
    if (!surface) {
        for (auto& [id, s] : m.surfaces) s->lost = true;
        return;
    }
    if (SurfaceObj* s = find(m.surfaces, fromHandle(surface))) s->lost = true;
}

// A 5-6-5 screen is read raw; other formats go through 8-bit components. A point outside the
// screen gives 0, the same as black.
uint16_t screenPixel(int32_t x, int32_t y) {
    const Pixmap& screen = machine().screen;
    if (!screen.bits || !screen.contains(x, y)) return 0;
    if (screen.bpp == 16 && screen.red == 0xF800 && screen.green == 0x07E0 && screen.blue == 0x001F)
        return uint16_t(readRaw(screen, x, y));
    return rgbTo565(readRgb(screen, x, y));
}

uint16_t windowPixel(plat::Window window, int32_t x, int32_t y) {
    WindowObj* w = findWindow(fromHandle(window));
    if (!w || !w->pixmap.bits || !w->pixmap.contains(x, y)) return 0;
    return uint16_t(readRaw(w->pixmap, x, y));
}

int32_t windowWidth(plat::Window window) {
    WindowObj* w = findWindow(fromHandle(window));
    return w ? w->pixmap.width : 0;
}

int32_t windowHeight(plat::Window window) {
    WindowObj* w = findWindow(fromHandle(window));
    return w ? w->pixmap.height : 0;
}

bool windowExists(plat::Window window) { return findWindow(fromHandle(window)) != nullptr; }

bool classRegistered(const char* className) {
    if (!className) return false;
    for (auto& [atom, c] : machine().classes)
        if (!strcasecmp(c->name.c_str(), className)) return true;
    return false;
}

// Runs the procedure directly and returns its result. The window object isn't touched afterwards,
// so the procedure may destroy its own window.
intptr_t sendMessage(plat::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    WindowObj* w = findWindow(fromHandle(window));
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

DisplayMode currentDisplayMode() { return machine().mode; }

uint32_t liveObjectCount() {
    Machine& m = machine();
    uint32_t count = 0;
    // The stock bitmap and palette belong to the machine, so counting them would look like a leak.
    for (auto& [id, object] : m.gdi) count += object->stock ? 0 : 1;
    return count + uint32_t(m.dcs.size() + m.windows.size() + m.modules.size() + m.dd.size() + m.surfaces.size() +
                            m.clippers.size());
}

uint32_t errorModeAtLastLoad() { return machine().errorModeAtLoad; }

bool libraryLoaded(const char* name) {
    if (!name) return false;
    for (auto& [id, module] : machine().modules)
        if (!strcasecmp(module->name.c_str(), name)) return true;
    return false;
}

}  // namespace sim
