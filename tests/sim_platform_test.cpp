// The simulated machine behind the Linux build: handles, failure injection, pixel read-back
// through GDI and DirectDraw, the 15/16-bit probe, display modes and lost surfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim.h"

namespace {

using namespace plat;

// The reset on both sides gives each test the default machine, without injected failures, call
// counts or handles from the test before. A test may therefore call sim::reset with its own
// configuration and leave it in place. The file-level variables below are outside the machine and
// are not covered by this; tests set and clear them themselves.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
    void TearDown() override { sim::reset(); }
};

// A 16-bit 5-6-5 bit-field DIB section selected into a fresh memory DC.
struct Dib {
    DC dc = nullptr;
    Bitmap bitmap = nullptr;
    // What the DC held before the DIB. It has to be selected back first, because a bitmap that is
    // still selected cannot be deleted.
    GdiObject previous = nullptr;
    // Points into the DIB section's own memory, so it must not be used after freeDib.
    uint16_t* bits = nullptr;
    int32_t stride = 0;  // in pixels
};

// A positive height makes the DIB bottom-up, so bits starts with the lowest row. The caller hands
// the result to freeDib, otherwise the DC and bitmap stay in the live object count.
Dib makeDib(int32_t width, int32_t height) {
    // With BiBitFields the three channel masks are read directly after the header, so this struct
    // lays them there and is passed through a cast.
    struct { BitmapInfoHeader header; uint32_t masks[3]; } info{};
    info.header = {40, width, height, 1, 16, BiBitFields, 0, 1, 1, 0, 0};
    info.masks[0] = 0xF800, info.masks[1] = 0x07E0, info.masks[2] = 0x001F;
    Dib dib;
    dib.dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    dib.bitmap = CreateDIBSection(dib.dc, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours, &bits, nullptr, 0);
    dib.bits = static_cast<uint16_t*>(bits);
    dib.previous = SelectObject(dib.dc, dib.bitmap);
    // DIB rows are padded to 4 bytes, which is an even number of 16-bit pixels: a width of 5 gives
    // a stride of 6, a width of 4 stays 4.
    dib.stride = (width + 1) & ~1;
    return dib;
}

// Deselecting comes first, then the bitmap, then the DC. In another order DeleteObject would
// refuse the bitmap while the DC still holds it.
void freeDib(Dib& dib) {
    SelectObject(dib.dc, dib.previous);
    EXPECT_TRUE(DeleteObject(dib.bitmap));
    EXPECT_TRUE(DeleteDC(dib.dc));
}

intptr_t KX_STDCALL plainProc(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Grows with each message that recordingProc gets, so a test clears it before every step whose
// sequence it compares.
std::vector<uint32_t> messages;
// The answer to WmCreate: 0 lets the creation go on, -1 makes CreateWindowExA give up and return
// null.
intptr_t createResult = 0;
// When set, WmNcCreate is answered with 0, which stops creation one step earlier than createResult
// can. It has to be put back to false before another window of the class is made.
bool refuseNcCreate = false;
// Each message is recorded before it is answered, so refused steps show up too. The checks inside
// tie this procedure to windows created 10 wide with the title "t"; any other window would fail
// them.
intptr_t KX_STDCALL recordingProc(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    messages.push_back(message);
    if (message == WmNcCreate) {
        // For WmNcCreate lParam carries a pointer to the creation parameters. For most other
        // messages it does not, so the cast stays inside this branch.
        const auto* create = reinterpret_cast<const CreateStruct*>(lParam);
        EXPECT_EQ(create->width, 10);
        EXPECT_STREQ(create->title, "t");
        if (refuseNcCreate) return 0;
    }
    if (message == WmCreate) return createResult;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The class is registered only if its name is still unknown. A second call with the same name but
// another proc would therefore keep the procedure registered first; a different proc needs a
// different name.
Window makeWindow(int32_t x, int32_t y, int32_t width, int32_t height, WindowProc proc = plainProc,
                  const char* name = "SIMTEST") {
    WndClass wc{};
    wc.windowProc = proc;
    wc.className = name;
    if (!sim::classRegistered(name)) RegisterClassA(&wc);
    return CreateWindowExA(0, name, "test", 0xCF0000, x, y, width, height, nullptr, nullptr, nullptr, nullptr);
}

// Returns null when the library is missing, when it lacks the entry point or when creation fails,
// since object is written only by a successful call. The caller releases the result with
// DDRelease.
DDObject makeDirectDraw() {
    Module library = LoadLibraryA("ddraw.dll");
    auto create = reinterpret_cast<DirectDrawCreateProc>(GetProcAddress(library, "DirectDrawCreate"));
    DDObject object = nullptr;
    if (create) create(nullptr, &object, nullptr);
    FreeLibrary(library);  // the objects outlive the library here; the device keeps it loaded
    return object;
}

// The cooperative level must be set on dd beforehand, as DirectDraw refuses to create surfaces
// without one. The format is given explicitly as 5-6-5, so it does not depend on the desktop's.
DDSurface makeOffscreen(DDObject dd, uint32_t width, uint32_t height) {
    DDSurfaceDesc d{};
    d.size = sizeof d;
    d.flags = DdsdCaps | DdsdWidth | DdsdHeight | DdsdPixelFormat;
    d.width = width;
    d.height = height;
    d.caps = DdscapsOffscreenPlain | DdscapsSystemMemory;
    d.pixelFormat = {32, DdpfRgb, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
    DDSurface surface = nullptr;
    EXPECT_EQ(DDCreateSurface(dd, &d, &surface), int32_t(DDOk));
    return surface;
}

// The source surface and rectangle are null because a colour fill takes its value from fx. The
// colour is a raw pixel word in the surface's own format, such as 0x07E0 for green in 5-6-5, and a
// null rect fills the whole surface.
HResult fill(DDSurface surface, Rect* rect, uint32_t colour) {
    DDBltFx fx{};
    fx.size = sizeof fx;
    fx.fillColour = colour;
    return SurfaceBlt(surface, rect, nullptr, nullptr, DdbltColourFill | DdbltWait, &fx);
}

// Finds out how the desktop packs 16-bit pixels. The bitmap is made without masks, so white is
// stored in the desktop's layout: all 16 bits set for 5-6-5, or 0x7FFF for 5-5-5, where the top
// bit is unused.
uint16_t probeWhite() {
    DC screen = GetDC(nullptr);
    DC memory = CreateCompatibleDC(screen);
    Bitmap bitmap = CreateBitmap(1, 1, 1, 16, nullptr);
    GdiObject previous = SelectObject(memory, bitmap);
    EXPECT_EQ(SetPixel(memory, 0, 0, 0xFFFFFF), 0xFFFFFFu);
    uint16_t word = 0;
    // GetBitmapBits answers the number of bytes copied, so 2 means the one pixel arrived whole.
    EXPECT_EQ(GetBitmapBits(bitmap, 2, &word), 2);
    // The bitmap leaves the DC before it is deleted. Otherwise the deletion would fail and the
    // live object count checked by the caller would not come back to 0.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return word;
}

TEST_F(SimTest, ProbeBitmapStoresWhiteInTheDesktopLayout) {
    EXPECT_EQ(probeWhite(), 0xFFFF);
    sim::MachineConfig c;
    c.screen555 = true;
    sim::reset(c);
    EXPECT_EQ(probeWhite(), 0x7FFF);
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

TEST_F(SimTest, DeviceCapsFollowTheConfiguration) {
    struct Case { int32_t bits; bool palette; };
    // Palette support is a setting separate from the depth, so each case gives both. The reset
    // inside the loop starts a new machine for every depth.
    for (Case k : {Case{16, false}, Case{8, true}, Case{24, false}, Case{32, false}, Case{15, false}}) {
        sim::MachineConfig c;
        c.screenBitsPerPixel = k.bits;
        c.paletteCapable = k.palette;
        c.screenWidth = 800;
        c.screenHeight = 600;
        sim::reset(c);
        DC screen = GetDC(nullptr);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, CapBitsPixel), k.bits);
        EXPECT_EQ(GetDeviceCaps(screen, CapPlanes), 1);
        EXPECT_EQ((GetDeviceCaps(screen, CapRasterCaps) & RasterCapsPalette) != 0, k.palette) << k.bits;
        EXPECT_EQ(GetDeviceCaps(screen, CapHorzRes), 800);
        EXPECT_EQ(GetDeviceCaps(screen, CapVertRes), 600);
        EXPECT_EQ(GetSystemMetrics(MetricCxScreen), 800);
        EXPECT_EQ(GetSystemMetrics(MetricCyScreen), 600);
        EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
        EXPECT_EQ(ReleaseDC(nullptr, screen), 0);  // stale
    }
}

TEST_F(SimTest, StaleAndUnknownHandlesGetFailureResults) {
    // The DC and bitmap are created and then deleted to get handles that were valid once. The
    // window value below was never returned by any call, so both kinds of bad handle are covered.
    DC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(dc));
    Bitmap bitmap = CreateBitmap(4, 4, 1, 16, nullptr);
    ASSERT_TRUE(DeleteObject(bitmap));
    const auto bogusWindow = reinterpret_cast<Window>(uintptr_t(0x1234));
    Point p{0, 0};
    uint8_t buffer[64] = {};
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectA(bitmap, 24, buffer), 0);
    EXPECT_EQ(GetBitmapBits(bitmap, 8, buffer), 0);
    EXPECT_EQ(SetPixel(dc, 0, 0, 0), ClrInvalid);
    EXPECT_EQ(GetDeviceCaps(dc, CapBitsPixel), 0);
    EXPECT_EQ(RealizePalette(dc), 0xFFFFFFFFu);
    EXPECT_EQ(SelectPalette(dc, nullptr, 0), nullptr);
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, SrcCopy));
    EXPECT_EQ(GetDC(bogusWindow), nullptr);
    EXPECT_FALSE(DestroyWindow(bogusWindow));
    EXPECT_FALSE(ClientToScreen(bogusWindow, &p));
    // 1400 is ERROR_INVALID_WINDOW_HANDLE. It is read straight after ClientToScreen because a
    // later failing call could replace it.
    EXPECT_EQ(GetLastError(), 1400u);
    EXPECT_EQ(GetProcAddress(reinterpret_cast<Module>(uintptr_t(0x99)), "DirectDrawCreate"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));

    DDObject dd = makeDirectDraw();
    ASSERT_NE(dd, nullptr);
    DDSurfaceDesc d{};
    d.size = sizeof d;
    // The first release drops the last reference and answers the remaining count, 0. The second
    // gets a stale object and answers 0 as well, so the return value alone cannot tell the two
    // apart.
    EXPECT_EQ(DDRelease(dd), 0u);
    EXPECT_EQ(DDRelease(dd), 0u);
    EXPECT_NE(DDGetDisplayMode(dd, &d), int32_t(DDOk));
    EXPECT_NE(SurfaceLock(nullptr, nullptr, &d, DdlockWait, nullptr), int32_t(DDOk));
    // This is the stale DC handle passed as a surface, so a handle of another kind is refused with
    // an error too.
    EXPECT_NE(SurfaceUnlock(reinterpret_cast<DDSurface>(dc), nullptr), int32_t(DDOk));
    EXPECT_EQ(SurfaceRelease(nullptr), 0u);
    EXPECT_EQ(ClipperRelease(nullptr), 0u);

    // A handle from before a reset is stale after it.
    Bitmap kept = CreateBitmap(2, 2, 1, 16, nullptr);
    sim::reset();
    EXPECT_FALSE(DeleteObject(kept));
    // The library can be loaded again after the reset, and the pair of load and free leaves
    // nothing alive.
    EXPECT_TRUE(FreeLibrary(LoadLibraryA("ddraw.dll")));
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

TEST_F(SimTest, FailuresSkipThenFailAndCallsAreCounted) {
    // The arguments are calls to skip and then calls to fail. With 1 and 2, the first call works,
    // the second and third return null, and the fourth works again.
    sim::failCall(sim::Call::CreateCompatibleDC, 1, 2);
    DC first = CreateCompatibleDC(nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    DC fourth = CreateCompatibleDC(nullptr);
    EXPECT_NE(fourth, nullptr);
    // Failed calls count as well: two that worked and two that failed make 4.
    EXPECT_EQ(sim::callCount(sim::Call::CreateCompatibleDC), 4u);
    EXPECT_EQ(sim::callCount(sim::Call::DeleteDC), 0u);

    // A count of -1 does not run out by itself, so every load fails until clearFailures is called.
    sim::failCall(sim::Call::LoadLibraryA, 0, -1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(LoadLibraryA("ddraw.dll"), nullptr);
    // 126 is ERROR_MOD_NOT_FOUND, so an injected failure sets the last error as a really missing
    // library would.
    EXPECT_EQ(GetLastError(), 126u);
    sim::clearFailures();
    Module library = LoadLibraryA("ddraw.dll");
    EXPECT_NE(library, nullptr);

    // DirectDrawCreate is a call of its own; DirectDraw failures answer an error, never DD_OK.
    auto create = reinterpret_cast<DirectDrawCreateProc>(GetProcAddress(library, "DirectDrawCreate"));
    ASSERT_NE(create, nullptr);
    DDObject dd = nullptr;
    // Without further arguments exactly the next call fails. The first create leaves dd null, the
    // second succeeds, and both are counted.
    sim::failCall(sim::Call::DirectDrawCreate);
    EXPECT_NE(create(nullptr, &dd, nullptr), int32_t(DDOk));
    EXPECT_EQ(dd, nullptr);
    EXPECT_EQ(create(nullptr, &dd, nullptr), int32_t(DDOk));
    DDSurfaceDesc d{};
    d.size = sizeof d;
    sim::failCall(sim::Call::DDGetDisplayMode);
    EXPECT_EQ(DDGetDisplayMode(dd, &d), DDErrGeneric);
    EXPECT_EQ(DDGetDisplayMode(dd, &d), int32_t(DDOk));
    EXPECT_EQ(sim::callCount(sim::Call::DirectDrawCreate), 2u);

    // Only the two DCs that were really created need deleting; the failed calls left nothing
    // behind.
    DeleteDC(first);
    DeleteDC(fourth);
    DDRelease(dd);
    FreeLibrary(library);
    EXPECT_EQ(sim::liveObjectCount(), 0u);
    sim::reset();
    EXPECT_EQ(sim::callCount(sim::Call::CreateCompatibleDC), 0u);
}

TEST_F(SimTest, DirectDrawLibraryFollowsTheConfiguration) {
    // SetErrorMode answers the mode that was in force before. The first call therefore gives 0 and
    // the second gives back the flag just set.
    EXPECT_EQ(SetErrorMode(SemNoOpenFileErrorBox), 0u);
    EXPECT_EQ(SetErrorMode(0), SemNoOpenFileErrorBox);
    // The low byte is the major version, 5, the next byte the minor, 1, and the high word the
    // build, 0x0A28 or 2600.
    EXPECT_EQ(GetVersion(), 0x0A280105u);

    // Library names match without regard to case, so both loads give the same handle and add one
    // reference each. Two frees are then needed, and a third fails.
    Module a = LoadLibraryA("DDRAW.DLL");
    Module b = LoadLibraryA("ddraw.dll");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(LoadLibraryA("d3d8.dll"), nullptr);
    EXPECT_EQ(GetProcAddress(a, "DirectDrawCreateEx"), nullptr);
    // 127 is ERROR_PROC_NOT_FOUND: the library is loaded, but the name is not among its exports.
    EXPECT_EQ(GetLastError(), 127u);
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(sim::libraryLoaded("ddraw.dll"));  // one reference left
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_FALSE(sim::libraryLoaded("ddraw.dll"));
    EXPECT_FALSE(FreeLibrary(b));

    sim::MachineConfig c;
    // DirectDraw can be missing in three ways: no library, a library without the entry point, or
    // an entry point that fails. Assigning {} to c before each later case undoes the previous
    // fault, so they are tested one at a time.
    c.ddrawPresent = false;
    sim::reset(c);
    EXPECT_EQ(LoadLibraryA("ddraw.dll"), nullptr);
    c = {};
    c.ddrawHasCreate = false;
    sim::reset(c);
    Module library = LoadLibraryA("ddraw.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(GetProcAddress(library, "DirectDrawCreate"), nullptr);
    FreeLibrary(library);
    c = {};
    c.ddrawCreateFails = true;
    sim::reset(c);
    EXPECT_EQ(makeDirectDraw(), nullptr);
}

// Enumeration callback: records the modes and stops after `context` of them.
std::vector<sim::DisplayMode> seen;
HResult KX_STDCALL collectModes(DDSurfaceDesc* mode, void* context) {
    seen.push_back({int32_t(mode->width), int32_t(mode->height), int32_t(mode->pixelFormat.rgbBitCount),
                    mode->pixelFormat.redMask, mode->pixelFormat.greenMask, mode->pixelFormat.blueMask});
    // 1 asks for the next mode and 0 stops. The size is compared after the push, so a limit of 2
    // records exactly two modes. The context must point to an int32_t, and seen has to be empty
    // when the enumeration starts.
    return int32_t(seen.size()) < *static_cast<int32_t*>(context) ? 1 : 0;
}

TEST_F(SimTest, DisplayModesAreReportedAndEnumeratedInOrder) {
    // A 5-5-5 desktop reports 16 bits just as a 5-6-5 one does, so a caller has to look at the
    // masks to tell them apart.
    struct Case { int32_t bits; bool is555; uint32_t red, green, blue, reported; };
    const Case cases[] = {{16, false, 0xF800, 0x07E0, 0x001F, 16}, {16, true, 0x7C00, 0x03E0, 0x001F, 16},
                          {24, false, 0xFF0000, 0xFF00, 0xFF, 24}, {32, false, 0xFF0000, 0xFF00, 0xFF, 32}};
    for (const Case& k : cases) {
        sim::MachineConfig c;
        c.screenBitsPerPixel = k.bits;
        c.screen555 = k.is555;
        sim::reset(c);
        DDObject dd = makeDirectDraw();
        DDSurfaceDesc d{};
        d.size = sizeof d;
        ASSERT_EQ(DDGetDisplayMode(dd, &d), int32_t(DDOk));
        EXPECT_EQ(d.width, 1024u);
        EXPECT_EQ(d.height, 768u);
        EXPECT_EQ(d.pixelFormat.rgbBitCount, k.reported);
        EXPECT_EQ(d.pixelFormat.redMask, k.red);
        EXPECT_EQ(d.pixelFormat.greenMask, k.green);
        EXPECT_EQ(d.pixelFormat.blueMask, k.blue);
        EXPECT_TRUE(d.pixelFormat.flags & DdpfRgb);
        // A descriptor whose size field does not match the structure is refused, even though the
        // pointer itself is good.
        d.size = 100;
        EXPECT_NE(DDGetDisplayMode(dd, &d), int32_t(DDOk));
        DDRelease(dd);
    }

    sim::MachineConfig c;
    c.fullScreenModes = {sim::mode565(320, 200), sim::mode555(640, 480), sim::mode565(800, 600),
                         {1024, 768, 32, 0xFF0000, 0xFF00, 0xFF}};
    sim::reset(c);
    DDObject dd = makeDirectDraw();
    // A limit of 100 is never reached with four modes, so that run ends by itself; a limit of 2
    // makes the callback stop it.
    int32_t all = 100, two = 2;
    seen.clear();
    ASSERT_EQ(DDEnumDisplayModes(dd, 0, nullptr, &all, collectModes), int32_t(DDOk));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].width, 320);
    EXPECT_EQ(seen[1].redMask, 0x7C00u);
    EXPECT_EQ(seen[2].height, 600);
    EXPECT_EQ(seen[3].bitsPerPixel, 32);
    seen.clear();
    // Stopping early from the callback is still a success for the enumeration.
    EXPECT_EQ(DDEnumDisplayModes(dd, 0, nullptr, &two, collectModes), int32_t(DDOk));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_NE(DDEnumDisplayModes(dd, 0, nullptr, &two, nullptr), int32_t(DDOk));
    DDRelease(dd);
}

TEST_F(SimTest, DibSectionRowsCopyToWindowsUnscaledAndStretched) {
    Window window = makeWindow(100, 50, 40, 30);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(sim::windowWidth(window), 40);
    Dib dib = makeDib(5, 4);  // bottom-up: the first row in memory is the bottom row
    ASSERT_NE(dib.bits, nullptr);
    // Each pixel names its own place: the top digit is the row counted from the top, the low
    // digits are the column plus 1. Memory row 0 gets 3 because it is the bottom row. So 0x2005
    // means row 2, column 4.
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t x = 0; x < 5; ++x) dib.bits[row * dib.stride + x] = uint16_t(0x1000 * (3 - row) + x + 1);

    DC target = GetDC(window);
    // Unscaled, partly off the left edge of the window.
    ASSERT_TRUE(BitBlt(target, -1, 0, 5, 4, dib.dc, 0, 0, SrcCopy));
    EXPECT_EQ(sim::windowPixel(window, 0, 0), 0x0002);  // source (1, 0): top row
    EXPECT_EQ(sim::windowPixel(window, 3, 3), 0x3005);  // source (4, 3): bottom row
    EXPECT_EQ(sim::windowPixel(window, 4, 0), 0);       // not drawn

    // Doubled: destination (x, y) takes source (x / 2, y / 2).
    ASSERT_TRUE(StretchBlt(target, 10, 10, 10, 8, dib.dc, 0, 0, 5, 4, SrcCopy));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(sim::windowPixel(window, 10 + x, 10 + y), uint16_t(0x1000 * (y / 2) + x / 2 + 1)) << x << "," << y;
    // Halved: every second source pixel, from a source rectangle that runs off the bitmap.
    ASSERT_TRUE(StretchBlt(target, 30, 0, 3, 2, dib.dc, 0, 0, 6, 4, SrcCopy));
    // Six source columns shrink to three, so destination columns 30, 31 and 32 take source columns
    // 0, 2 and 4, and the two rows take 0 and 2. Pixel (32, 1) is therefore source (4, 2), or
    // 0x2005. Column 5, which lies outside the bitmap, is never sampled.
    EXPECT_EQ(sim::windowPixel(window, 30, 0), 0x0001);
    EXPECT_EQ(sim::windowPixel(window, 32, 1), 0x2005);
    EXPECT_FALSE(BitBlt(target, 0, 0, 5, 4, dib.dc, 0, 0, 0x00EE0086));  // only source copy
    // Mirrored: a negative width runs from x - 1 leftwards.
    ASSERT_TRUE(StretchBlt(target, 5, 20, -5, 1, dib.dc, 0, 0, 5, 1, SrcCopy));
    // Destination columns run 4, 3, 2, 1, 0 while source columns run 0 to 4, so source 0 lands at
    // 4 and source 4 at 0.
    EXPECT_EQ(sim::windowPixel(window, 4, 20), 0x0001);
    EXPECT_EQ(sim::windowPixel(window, 0, 20), 0x0005);
    // A huge destination is clipped before it is walked: every window pixel takes source (0, 0).
    ASSERT_TRUE(StretchBlt(target, 0, 0, 1 << 30, 1 << 30, dib.dc, 0, 0, 5, 4, SrcCopy));
    // One source column covers about 214 million destination columns (2^30 / 5), so even the
    // window's last pixel still falls in source (0, 0).
    EXPECT_EQ(sim::windowPixel(window, 39, 29), 0x0001);

    // Off the screen's bottom right corner.
    DC screen = GetDC(nullptr);
    ASSERT_TRUE(BitBlt(screen, 1020, 766, 5, 4, dib.dc, 0, 0, SrcCopy));
    // The screen is 1024 x 768, so only 4 columns and 2 rows fit. The corner is 3 right and 1 down
    // from the start: source (3, 1), or 0x1004.
    EXPECT_EQ(sim::screenPixel(1023, 767), 0x1004);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(window, target), 1);
    freeDib(dib);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

TEST_F(SimTest, CopiesConvertBetweenPixelFormats) {
    sim::MachineConfig c;
    c.screenBitsPerPixel = 32;
    sim::reset(c);
    Dib dib = makeDib(2, 1);
    dib.bits[0] = 0xF800;  // red
    dib.bits[1] = 0x07FF;  // cyan
    DC screen = GetDC(nullptr);
    ASSERT_TRUE(BitBlt(screen, 0, 0, 2, 1, dib.dc, 0, 0, SrcCopy));
    // screenPixel answers in 5-6-5 words even though the screen is 32 bits deep. Pure red and cyan
    // come through the conversion both ways unchanged.
    EXPECT_EQ(sim::screenPixel(0, 0), 0xF800);
    EXPECT_EQ(sim::screenPixel(1, 0), 0x07FF);

    // 5-5-5 DIB (16 bits without bit fields) back from the screen.
    struct { BitmapInfoHeader header; uint32_t none; } info{};
    // BiRgb at 16 bits means 5-5-5 without masks. The negative height makes the DIB top-down,
    // which changes nothing for a single row.
    info.header = {40, 2, -1, 1, 16, BiRgb, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    DC memory = CreateCompatibleDC(screen);
    Bitmap dib555 = CreateDIBSection(memory, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours, &bits, nullptr, 0);
    GdiObject previous = SelectObject(memory, dib555);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 2, 1, screen, 0, 0, SrcCopy));
    EXPECT_EQ(static_cast<uint16_t*>(bits)[0], 0x7C00);
    // Cyan 0x07FF has green 63 and blue 31. Green loses its lowest bit and becomes 31, so the word
    // is 0x03E0 + 0x001F = 0x03FF.
    EXPECT_EQ(static_cast<uint16_t*>(bits)[1], 0x03FF);
    SelectObject(memory, previous);
    DeleteObject(dib555);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    freeDib(dib);
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

TEST_F(SimTest, SelectionRulesOfBitmapsAndPalettes) {
    DC a = CreateCompatibleDC(nullptr);
    DC b = CreateCompatibleDC(nullptr);
    Bitmap bitmap = CreateBitmap(2, 2, 1, 16, nullptr);
    // SelectObject returns what the DC held before. A fresh memory DC holds the stock bitmap, 1 x
    // 1 and monochrome, and the same one comes back from b further down.
    GdiObject stock = SelectObject(a, bitmap);
    ASSERT_NE(stock, nullptr);
    BitmapObjectInfo info{};
    ASSERT_EQ(GetObjectA(stock, sizeof info, &info), 24);
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.bitsPixel, 1);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);  // already selected into a
    EXPECT_FALSE(DeleteObject(bitmap));          // still selected
    EXPECT_EQ(SelectObject(a, stock), bitmap);
    EXPECT_EQ(SelectObject(b, bitmap), stock);
    EXPECT_TRUE(DeleteDC(b));                    // deselects
    EXPECT_TRUE(DeleteObject(bitmap));

    LogPalette logical{};
    logical.version = 0x300;
    logical.entryCount = 256;
    logical.entries[7] = {1, 2, 3, 4};
    Palette palette = CreatePalette(&logical);
    ASSERT_NE(palette, nullptr);
    Palette original = SelectPalette(a, palette, 1);
    ASSERT_NE(original, nullptr);
    // Selecting the original palette back returns ours and frees it from the DC, so that it can be
    // deleted below.
    EXPECT_EQ(SelectPalette(a, original, 0), palette);
    const PaletteEntry entries[2] = {{9, 9, 9, 0}, {8, 8, 8, 0}};
    // Entries past the end are dropped rather than refused: from 255 only one of the two fits, and
    // from 256 none does.
    EXPECT_EQ(SetPaletteEntries(palette, 255, 2, entries), 1u);
    EXPECT_EQ(SetPaletteEntries(palette, 256, 1, entries), 0u);
    EXPECT_EQ(RealizePalette(a), 0u);  // no palette display
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

TEST_F(SimTest, EightBitDibsTakeTheirColoursFromTheDcPalette) {
    sim::MachineConfig c;
    // The palette flag goes together with 8 bits here, which is why RealizePalette answers 256
    // below; on the default machine it answers 0.
    c.paletteCapable = true;
    c.screenBitsPerPixel = 8;
    sim::reset(c);
    LogPalette logical{};
    logical.version = 0x300;
    logical.entryCount = 256;
    for (int i = 0; i < 256; ++i) logical.entries[i] = {uint8_t(i), 0, uint8_t(255 - i), 0};
    Palette palette = CreatePalette(&logical);
    DC memory = CreateCompatibleDC(nullptr);
    // The palette has to be in the DC before CreateDIBSection, because the DIB's colour indices
    // are looked up in the DC's palette.
    SelectPalette(memory, palette, 1);
    EXPECT_EQ(RealizePalette(memory), 256u);
    // With DibPalColours the colour table holds 16-bit palette indices instead of RgbQuads. They
    // are filled in reverse below, so pixel value 0 means entry 255 and pixel value 255 means
    // entry 0.
    struct { BitmapInfoHeader header; uint16_t indices[256]; } info{};
    info.header = {40, 4, 1, 1, 8, BiRgb, 0, 0, 0, 0, 0};
    for (int i = 0; i < 256; ++i) info.indices[i] = uint16_t(255 - i);
    void* bits = nullptr;
    Bitmap dib = CreateDIBSection(memory, reinterpret_cast<BitmapInfo*>(&info), DibPalColours, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    GdiObject previous = SelectObject(memory, dib);
    static_cast<uint8_t*>(bits)[0] = 0;   // palette entry 255: red 255, blue 0
    static_cast<uint8_t*>(bits)[1] = 255; // palette entry 0: blue 255
    const RgbQuad green{0, 255, 0, 0};
    // This changes the table of the DIB selected into the DC, so it has to follow SelectObject.
    // Only entry 2 is replaced; RgbQuad runs blue, green, red, so the new colour is green.
    EXPECT_EQ(SetDIBColorTable(memory, 2, 1, &green), 1u);
    static_cast<uint8_t*>(bits)[2] = 2;
    Window window = makeWindow(0, 0, 8, 8);
    DC target = GetDC(window);
    ASSERT_TRUE(BitBlt(target, 0, 0, 4, 1, memory, 0, 0, SrcCopy));
    EXPECT_EQ(sim::windowPixel(window, 0, 0), 0xF800);
    EXPECT_EQ(sim::windowPixel(window, 1, 0), 0x001F);
    EXPECT_EQ(sim::windowPixel(window, 2, 0), 0x07E0);
    ReleaseDC(window, target);
    DestroyWindow(window);
    SelectObject(memory, previous);
    DeleteObject(dib);
    DeleteDC(memory);
    DeleteObject(palette);
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

TEST_F(SimTest, GetDibitsReportsTheFormatAndReadsScanLines) {
    // A 3 x 2 8-bit bitmap: rows top-down in the initial bits, padded to 16 bits.
    const uint8_t pixels[2][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    Bitmap bitmap = CreateBitmap(3, 2, 1, 8, pixels);
    DC dc = CreateCompatibleDC(nullptr);
    BitmapObjectInfo object{};
    ASSERT_EQ(GetObjectA(bitmap, 24, &object), 24);
    // Three one-byte pixels take 3 bytes, rounded up to 4 because bitmap rows are aligned to 16
    // bits.
    EXPECT_EQ(object.widthBytes, 4);
    EXPECT_EQ(object.bitsPixel, 8);

    struct { BitmapInfoHeader header; RgbQuad colours[256]; } info{};
    // Only the size is filled in and bitCount stays 0. With null bits, that makes GetDIBits
    // describe the bitmap in the header instead of reading rows.
    info.header.size = 40;
    ASSERT_NE(GetDIBits(dc, bitmap, 0, 1, nullptr, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours), 0);
    EXPECT_EQ(info.header.width, 3);
    EXPECT_EQ(info.header.height, 2);
    EXPECT_EQ(info.header.bitCount, 8);

    // Now the bit count is given but the bits are still null, so the call fills the colour table
    // and copies no pixels.
    info.header = {40, 3, 2, 1, 8, BiRgb, 0, 0, 0, 0, 0};
    ASSERT_NE(GetDIBits(dc, bitmap, 0, 1, nullptr, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours), 0);
    EXPECT_EQ(info.colours[5].red, 0);  // the 3-3-2 default table: index 5 = green 1, blue 1
    // Blue has two bits in 3-3-2, so its steps are 255 / 3 = 85: levels 0, 85, 170 and 255.
    EXPECT_EQ(info.colours[5].blue, 85);
    uint8_t row[4] = {};
    // Scan line 0 of a bottom-up read is the bottom row.
    ASSERT_EQ(GetDIBits(dc, bitmap, 0, 1, row, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours), 1);
    EXPECT_EQ(row[0], 4);
    EXPECT_EQ(row[2], 6);
    ASSERT_EQ(GetDIBits(dc, bitmap, 1, 1, row, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours), 1);
    EXPECT_EQ(row[1], 2);
    EXPECT_EQ(GetDIBits(dc, bitmap, 2, 1, row, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours), 0);

    // The same bitmap as 24-bit rows (blue, green, red) and as a 4-bit bitmap's colour table.
    info.header.bitCount = 24;
    // Three pixels of 3 bytes make 9, padded to 12 for the DIB's 4-byte rows. Only the first 9 are
    // compared.
    uint8_t wide[12] = {};
    ASSERT_EQ(GetDIBits(dc, bitmap, 1, 1, wide, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours), 1);
    const uint8_t expected[9] = {85, 0, 0, 170, 0, 0, 255, 0, 0};  // indices 1, 2, 3 of the 3-3-2 table
    EXPECT_EQ(std::memcmp(wide, expected, 9), 0);
    // The high nibble is the left pixel, so 0x1F is index 1 and then index 15. The second byte
    // only pads the row to 16 bits.
    const uint8_t nibbles[2] = {0x1F, 0x00};
    Bitmap four = CreateBitmap(2, 1, 1, 4, nibbles);
    info.header = {40, 2, 1, 1, 4, BiRgb, 0, 0, 0, 0, 0};
    uint8_t packed[4] = {};
    ASSERT_EQ(GetDIBits(dc, four, 0, 1, packed, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours), 1);
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(info.colours[15].green, 255);
    EXPECT_EQ(info.colours[1].red, 128);

    // A monochrome bitmap as 1-bit rows, and a 16-bit DIB narrowed to the nearest of black and white.
    const uint8_t mono[2] = {0xA5, 0xC0};
    // Ten one-bit pixels fill 0xA5 and the top two bits of 0xC0, with the leftmost pixel in the
    // highest bit.
    Bitmap one = CreateBitmap(10, 1, 1, 1, mono);
    info.header = {40, 10, 1, 1, 1, BiRgb, 0, 0, 0, 0, 0};
    uint8_t bitsRow[4] = {};
    ASSERT_EQ(GetDIBits(dc, one, 0, 1, bitsRow, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours), 1);
    EXPECT_EQ(bitsRow[0], 0xA5);
    EXPECT_EQ(bitsRow[1], 0xC0);
    EXPECT_EQ(info.colours[1].red, 255);
    Dib dib = makeDib(3, 1);
    // 0x0841 has only the lowest steps of each channel and is nearest to black, while 0xC618 is
    // about three quarters bright and is nearest to white. The row becomes the bits 1, 0, 1, which
    // is 0xA0 from the top.
    dib.bits[0] = 0xFFFF, dib.bits[1] = 0x0841, dib.bits[2] = 0xC618;
    info.header = {40, 3, 1, 1, 1, BiRgb, 0, 0, 0, 0, 0};
    ASSERT_EQ(GetDIBits(dc, dib.bitmap, 0, 1, bitsRow, reinterpret_cast<BitmapInfo*>(&info), DibRgbColours), 1);
    EXPECT_EQ(bitsRow[0], 0xA0);  // white, black, light grey
    freeDib(dib);

    DeleteObject(one);
    DeleteObject(four);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

TEST_F(SimTest, WindowsGetTheirMessagesAndClassesTheirRules) {
    WndClass wc{};
    wc.windowProc = recordingProc;
    wc.className = "RECORD";
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    // 1410 is ERROR_CLASS_ALREADY_EXISTS: a second registration is refused and does not replace
    // the first.
    EXPECT_EQ(GetLastError(), 1410u);
    EXPECT_EQ(CreateWindowExA(0, "NOSUCH", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);

    messages.clear();
    createResult = 0;
    // The class is found although its name is written in lower case here. The width and title are
    // the ones recordingProc checks for.
    Window window = CreateWindowExA(0, "record", "t", 0, 7, 9, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(messages, (std::vector<uint32_t>{WmNcCreate, WmCreate}));
    Point p{1, 2};
    ASSERT_TRUE(ClientToScreen(window, &p));
    // The client area starts at the window's own position (7, 9), without a frame, so (1, 2)
    // becomes (8, 11).
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(p.y, 11);
    EXPECT_FALSE(UnregisterClassA("RECORD", nullptr));
    // 1412 is ERROR_CLASS_HAS_WINDOWS. The class can go only after its last window, which is why
    // the later attempt succeeds.
    EXPECT_EQ(GetLastError(), 1412u);

    messages.clear();
    EXPECT_EQ(sim::sendMessage(window, WmClose), 0);  // the default procedure destroys the window
    EXPECT_FALSE(sim::windowExists(window));
    EXPECT_EQ(messages, (std::vector<uint32_t>{WmClose, WmDestroy, WmNcDestroy}));

    createResult = -1;  // creation refused
    messages.clear();
    EXPECT_EQ(CreateWindowExA(0, "RECORD", "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    // At WmCreate the window already exists, so refusing there still runs the full teardown. A
    // refusal at WmNcCreate, tested next, gets WmNcDestroy without WmDestroy.
    EXPECT_EQ(messages, (std::vector<uint32_t>{WmNcCreate, WmCreate, WmDestroy, WmNcDestroy}));
    createResult = 0;
    refuseNcCreate = true;
    messages.clear();
    EXPECT_EQ(CreateWindowExA(0, "RECORD", "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(messages, (std::vector<uint32_t>{WmNcCreate, WmNcDestroy}));
    refuseNcCreate = false;
    EXPECT_TRUE(UnregisterClassA("RECORD", nullptr));
    EXPECT_FALSE(UnregisterClassA("RECORD", nullptr));
    // 1411 is ERROR_CLASS_DOES_NOT_EXIST.
    EXPECT_EQ(GetLastError(), 1411u);
    EXPECT_FALSE(sim::classRegistered("RECORD"));
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

TEST_F(SimTest, LostSurfacesAnswerSurfaceLostUntilRestored) {
    DDObject dd = makeDirectDraw();
    ASSERT_EQ(DDSetCooperativeLevel(dd, nullptr, DdsclNormal), int32_t(DDOk));
    // 637 pixels take 1274 bytes, which is not a multiple of 4. The pitch must therefore be larger
    // than the row, and code that steps by the width would go wrong here.
    DDSurface surface = makeOffscreen(dd, 637, 10);
    DDSurfaceDesc d{};
    d.size = sizeof d;
    ASSERT_EQ(SurfaceLock(surface, nullptr, &d, DdlockWait, nullptr), int32_t(DDOk));
    EXPECT_GE(d.pitch, 637 * 2);
    EXPECT_EQ(d.pitch % 4, 0);
    ASSERT_NE(d.surface, nullptr);
    EXPECT_EQ(SurfaceLock(surface, nullptr, &d, DdlockWait, nullptr), static_cast<HResult>(0x887601AE));  // busy
    // The surface is lost while it is locked, and the lock survives. Unlocking fails until the
    // restore, then works once, and a further unlock finds nothing locked.
    sim::loseSurfaces(surface);
    EXPECT_EQ(SurfaceUnlock(surface, nullptr), DDErrSurfaceLost);
    EXPECT_EQ(fill(surface, nullptr, 0), DDErrSurfaceLost);
    EXPECT_EQ(SurfaceGetBltStatus(surface, DdgbsIsBltDone), DDErrSurfaceLost);
    EXPECT_EQ(SurfaceRestore(surface), int32_t(DDOk));
    EXPECT_EQ(SurfaceUnlock(surface, nullptr), int32_t(DDOk));
    EXPECT_EQ(SurfaceUnlock(surface, nullptr), static_cast<HResult>(0x88760248));  // DDERR_NOTLOCKED
    EXPECT_EQ(fill(surface, nullptr, 0x1234), int32_t(DDOk));
    EXPECT_EQ(SurfaceGetBltStatus(surface, DdgbsIsBltDone), int32_t(DDOk));
    EXPECT_EQ(SurfaceRelease(surface), 0u);
    EXPECT_EQ(DDRelease(dd), 0u);
}

TEST_F(SimTest, PrimaryBlitsLandOnTheScreenAndInTheClippedWindow) {
    Window window = makeWindow(200, 100, 64, 48);
    DDObject dd = makeDirectDraw();
    DDSurfaceDesc d{};
    d.size = sizeof d;
    d.flags = DdsdCaps;
    d.caps = DdscapsPrimarySurface;
    DDSurface primary = nullptr;
    EXPECT_EQ(DDCreateSurface(dd, &d, &primary), static_cast<HResult>(0x887600D4));  // no cooperative level
    ASSERT_EQ(DDSetCooperativeLevel(dd, nullptr, DdsclNormal), int32_t(DDOk));
    ASSERT_EQ(DDCreateSurface(dd, &d, &primary), int32_t(DDOk));
    DDSurface second = nullptr;
    // There can be one primary surface at a time for this object, so a second is refused while the
    // first is alive.
    EXPECT_NE(DDCreateSurface(dd, &d, &second), int32_t(DDOk));

    DDSurface frame = makeOffscreen(dd, 4, 2);
    DDSurfaceDesc locked{};
    locked.size = sizeof locked;
    ASSERT_EQ(SurfaceLock(frame, nullptr, &locked, DdlockWait, nullptr), int32_t(DDOk));
    EXPECT_NE(fill(frame, nullptr, 0), int32_t(DDOk));  // busy while locked
    // Rows are stepped in bytes by the pitch, which may exceed the 8 bytes that four pixels need.
    // Each pixel holds 0x100 times its row plus its column plus 1.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.surface) + y * locked.pitch)[x] =
                uint16_t(0x100 * y + x + 1);
    ASSERT_EQ(SurfaceUnlock(frame, nullptr), int32_t(DDOk));

    // Without a clipper: the whole screen, stretched two times.
    Rect target{10, 20, 18, 24};
    ASSERT_EQ(SurfaceBlt(primary, &target, frame, nullptr, DdbltWait, nullptr), int32_t(DDOk));
    // The 4 x 2 frame fills 8 x 4 pixels, so screen (x, y) takes source ((x - 10) / 2, (y - 20) /
    // 2). Screen (17, 23) is source (3, 1), or 0x0104.
    EXPECT_EQ(sim::screenPixel(10, 20), 0x0001);
    EXPECT_EQ(sim::screenPixel(17, 23), 0x0104);
    EXPECT_EQ(sim::screenPixel(13, 21), 0x0002);
    Rect outside{0, 0, 8, 8};
    // The source rectangle is larger than the 4 x 2 frame. It is refused with DDERR_INVALIDRECT
    // rather than clipped.
    EXPECT_EQ(SurfaceBlt(primary, &target, frame, &outside, DdbltWait, nullptr), static_cast<HResult>(0x88760096));

    // With a clipper on the window: clipped to its client area and shown in it.
    DDClipper clipper = nullptr;
    ASSERT_EQ(DDCreateClipper(dd, 0, &clipper), int32_t(DDOk));
    ASSERT_EQ(ClipperSetHWnd(clipper, 0, window), int32_t(DDOk));
    ASSERT_EQ(SurfaceSetClipper(primary, clipper), int32_t(DDOk));
    ASSERT_EQ(SurfaceRestore(primary), int32_t(DDOk));
    ASSERT_EQ(SurfaceSetClipper(primary, clipper), int32_t(DDOk));  // the same clipper again: no new reference
    EXPECT_EQ(ClipperRelease(clipper), 1u);  // the primary keeps one
    Rect straddling{198, 99, 202, 101};  // one row above the window, two columns left of it
    Rect source{0, 0, 4, 2};
    ASSERT_EQ(SurfaceBlt(primary, &straddling, frame, &source, DdbltWait, nullptr), int32_t(DDOk));
    EXPECT_EQ(sim::screenPixel(198, 100), 0);        // left of the window
    // The blit is not scaled, so the window's corner takes the source pixel 2 right and 1 down:
    // (2, 1), or 0x0103. The clipped part shifts nothing.
    EXPECT_EQ(sim::screenPixel(200, 100), 0x0103);
    EXPECT_EQ(sim::windowPixel(window, 0, 0), 0x0103);
    EXPECT_EQ(sim::windowPixel(window, 1, 0), 0x0104);
    EXPECT_EQ(sim::windowPixel(window, 0, 1), 0);
    Rect all{0, 0, 1024, 768};
    ASSERT_EQ(fill(primary, &all, 0xFFFF), int32_t(DDOk));
    EXPECT_EQ(sim::screenPixel(200, 100), 0xFFFF);
    // The fill covered the whole screen rectangle, but the column just left of the window kept its
    // old value because of the clipper.
    EXPECT_EQ(sim::screenPixel(199, 100), 0);
    EXPECT_EQ(sim::windowPixel(window, 63, 47), 0xFFFF);

    // Releasing the object releases its surfaces and their clipper.
    EXPECT_EQ(DDRelease(dd), 0u);
    // The primary went with the object, so its handle is stale and answers 0. The frame is not
    // released separately for the same reason.
    EXPECT_EQ(SurfaceRelease(primary), 0u);
    DestroyWindow(window);
    UnregisterClassA("SIMTEST", nullptr);
    EXPECT_EQ(sim::liveObjectCount(), 0u);
}

TEST_F(SimTest, ExclusiveModeChangesTheDisplayMode) {
    Window window = makeWindow(0, 0, 100, 100);
    DDObject dd = makeDirectDraw();
    // Exclusive mode needs a window to own it, so null is refused here although it is accepted for
    // DdsclNormal.
    EXPECT_NE(DDSetCooperativeLevel(dd, nullptr, DdsclExclusive | DdsclFullscreen), int32_t(DDOk));
    ASSERT_EQ(DDSetCooperativeLevel(dd, window, DdsclExclusive | DdsclFullscreen), int32_t(DDOk));
    // 700 x 500 is not among the machine's full-screen modes, so the desktop mode stays as it is.
    EXPECT_NE(DDSetDisplayMode(dd, 700, 500, 16), int32_t(DDOk));
    ASSERT_EQ(DDSetDisplayMode(dd, 640, 480, 16), int32_t(DDOk));
    EXPECT_EQ(sim::currentDisplayMode().width, 640);
    EXPECT_EQ(GetSystemMetrics(MetricCxScreen), 640);
    DDSurfaceDesc d{};
    d.size = sizeof d;
    d.flags = DdsdCaps;
    d.caps = DdscapsPrimarySurface;
    DDSurface primary = nullptr;
    ASSERT_EQ(DDCreateSurface(dd, &d, &primary), int32_t(DDOk));
    ASSERT_EQ(SurfaceGetSurfaceDesc(primary, &d), int32_t(DDOk));
    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.pixelFormat.redMask, 0xF800u);
    ASSERT_EQ(fill(primary, nullptr, 0x07E0), int32_t(DDOk));
    EXPECT_EQ(sim::screenPixel(639, 479), 0x07E0);
    ASSERT_EQ(DDRestoreDisplayMode(dd), int32_t(DDOk));
    EXPECT_EQ(sim::currentDisplayMode().width, 1024);
    EXPECT_EQ(fill(primary, nullptr, 0), DDErrSurfaceLost);  // made in the other mode
    // The surface belongs to the 640 x 480 mode, so it cannot be restored while another mode is
    // active. It can still be released.
    EXPECT_NE(SurfaceRestore(primary), int32_t(DDOk));
    EXPECT_EQ(SurfaceRelease(primary), 0u);

    // Releasing the exclusive owner gives the desktop its mode back.
    ASSERT_EQ(DDSetDisplayMode(dd, 800, 600, 16), int32_t(DDOk));
    EXPECT_EQ(sim::currentDisplayMode().height, 600);
    EXPECT_EQ(DDRelease(dd), 0u);
    // The second mode change was never undone explicitly; the release alone brings the height back
    // from 600 to 768.
    EXPECT_EQ(sim::currentDisplayMode().height, 768);
    DestroyWindow(window);
}

}  // namespace
