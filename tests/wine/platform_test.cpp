// The win32 platform layer against the system: each plat call forwards with its records passed
// as the system's own, window procedures and enumeration callbacks are called back with the right
// convention, and null DirectDraw handles fail instead of crashing.
#include <windows.h>
#include <ddraw.h>

#include <cstring>

#include "platform/platform.h"
#include "tests/wine/host_window.h"
#include "tests/wine/wine_test.h"

namespace {

// Runs the plat wrappers against the live system and compares what they return with direct system
// calls, known pixel values and expected error codes. The kernel, GDI and DirectDraw tests each
// acquire their own handles and give them back in reverse order of dependence, since many checks
// rest on a release count or a successful delete. The window tests share one class name and one
// message log, so each must reset the log first and unregister the class at the end. The expected
// values assume a 1024 x 768 display in 16-bit 5-6-5.
plat::Module self() { return reinterpret_cast<plat::Module>(GetModuleHandleA(nullptr)); }

// A 16-bit 5-6-5 bit-field DIB description (header and the three masks).
struct Bitmap565Info {
    // With bit-field compression the system reads the three masks straight after the header, so
    // the two members must stay adjacent and in this order.
    plat::BitmapInfoHeader header;
    uint32_t masks[3];
};

// The tests index the bits as y * width + x from the top row. That works because they ask for even
// widths: a DIB row is padded to 4 bytes, so 4 pixels take exactly 8 bytes, while an odd width
// would add a padding pixel to each row.
Bitmap565Info bitmap565(int32_t width, int32_t height) {
    Bitmap565Info info{};
    info.header.size = sizeof info.header;
    info.header.width = width;
    info.header.height = -height;  // top-down rows
    info.header.planes = 1;
    info.header.bitCount = 16;
    info.header.compression = plat::BiBitFields;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    return info;
}

// For calls that only read the description. GetDIBits takes a mutable one, so its caller casts for
// itself.
const plat::BitmapInfo* asInfo(const Bitmap565Info& info) { return reinterpret_cast<const plat::BitmapInfo*>(&info); }

// Counts of the creation and destruction messages the window procedure has received since the last
// reset.
struct WindowLog {
    int nonClientCreate = 0;
    int create = 0;
    int destroy = 0;
};
// Global because a window procedure is handed no context pointer of the test's. Tests assign an
// empty log before they create a window, or counts from an earlier test would add up.
WindowLog windowLog;

// Counts first, then leaves every message to the default procedure, whose answer to WM_NCCREATE
// lets the creation go on. The system sends these three messages from inside CreateWindowExA and
// DestroyWindow, so the counts are ready when those calls return, without pumping messages.
intptr_t KX_STDCALL testWindowProc(plat::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_NCCREATE) ++windowLog.nonClientCreate;
    if (message == WM_CREATE) ++windowLog.create;
    if (message == WM_DESTROY) ++windowLog.destroy;
    return plat::DefWindowProcA(window, message, wParam, lParam);
}

// A class name can be registered once per module at a time, so a test that left it registered
// would make the next makeWindow return null.
constexpr char kClassName[] = "KXWINETESTCLASS";

// A popup style has no frame or caption, so the client area starts exactly at x, y and has the
// full width and height. Returns null when either the registration or the creation fails.
plat::Window makeWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    plat::WndClass windowClass{};
    windowClass.windowProc = testWindowProc;
    windowClass.instance = self();
    windowClass.className = kClassName;
    if (!plat::RegisterClassA(&windowClass)) return nullptr;
    return plat::CreateWindowExA(0, kClassName, "kx test", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                                 nullptr, self(), nullptr);
}

// The window goes first: a class cannot be unregistered while a window of it exists.
void destroyWindow(plat::Window window) {
    plat::DestroyWindow(window);
    plat::UnregisterClassA(kClassName, self());
}

struct EnumLog {
    int calls = 0;
    int qualifying = 0;
    // The pointer the callback was given, kept so the test can compare it with the one it passed
    // in.
    void* context = nullptr;
};

// Called once per display mode. It writes through the context without testing it, so an
// enumeration that may reach it needs a real EnumLog; the null-handle test passes none and relies
// on the call failing before any callback.
plat::HResult KX_STDCALL countModes(plat::DDSurfaceDesc* mode, void* context) {
    auto* log = static_cast<EnumLog*>(context);
    ++log->calls;
    log->context = context;
    // The size comparison shows that the system's record is as long as the plat one; the masks
    // then pick out 16-bit modes that are 5-6-5 and not 5-5-5.
    if (mode->size == sizeof(plat::DDSurfaceDesc) && mode->pixelFormat.rgbBitCount == 16 &&
        mode->pixelFormat.redMask == 0xF800 && mode->pixelFormat.greenMask == 0x07E0 &&
        mode->pixelFormat.blueMask == 0x001F)
        ++log->qualifying;
    // Asks for the next mode; the cancel value would end the enumeration after this one.
    return DDENUMRET_OK;
}

// Takes the entry point from the loaded library, so the library must stay loaded until the object
// is released. The null device identifier selects the active display driver. The caller owns the
// one reference; null means the export was missing or the creation failed.
plat::DDObject createDirectDraw(plat::Module library) {
    auto create = reinterpret_cast<plat::DirectDrawCreateProc>(plat::GetProcAddress(library, "DirectDrawCreate"));
    plat::DDObject object = nullptr;
    if (!create || create(nullptr, &object, nullptr) != plat::DDOk) return nullptr;
    return object;
}

}  // namespace

WINE_TEST(PlatformKernelCalls) {
    CHECK_EQ(plat::GetVersion(), ::GetVersion());
    CHECK(plat::GetVersion() != 0);

    const uint32_t previous = plat::SetErrorMode(plat::SemNoOpenFileErrorBox);
    // Each call returns the mode it replaces, so this one restores the old mode and at the same
    // time shows that the first call took effect.
    CHECK_EQ(plat::SetErrorMode(previous), plat::SemNoOpenFileErrorBox);

    CHECK_EQ(plat::LoadLibraryA("kx_no_such_library.dll"), nullptr);
    // The last error is per thread and later calls may overwrite it, so it is read directly after
    // the failing call.
    CHECK_EQ(plat::GetLastError(), uint32_t(ERROR_MOD_NOT_FOUND));

    plat::Module ddraw = plat::LoadLibraryA("ddraw.dll");
    REQUIRE(ddraw != nullptr);
    CHECK_EQ(reinterpret_cast<void*>(plat::GetProcAddress(ddraw, "DirectDrawCreate")),
             reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(ddraw), "DirectDrawCreate")));
    CHECK(plat::GetProcAddress(ddraw, "DirectDrawCreate") != nullptr);
    CHECK(plat::GetProcAddress(ddraw, "KxNoSuchEntry") == nullptr);
    CHECK_EQ(plat::GetLastError(), uint32_t(ERROR_PROC_NOT_FOUND));
    CHECK(plat::FreeLibrary(ddraw));
}

WINE_TEST(PlatformScreenAndOneBitmapProbe) {
    CHECK_EQ(plat::GetSystemMetrics(plat::MetricCxScreen), 1024);
    CHECK_EQ(plat::GetSystemMetrics(plat::MetricCyScreen), 768);
    plat::DC screen = plat::GetDC(nullptr);
    REQUIRE(screen != nullptr);
    CHECK_EQ(plat::GetDeviceCaps(screen, plat::CapBitsPixel), 16);
    CHECK_EQ(plat::GetDeviceCaps(screen, plat::CapPlanes), 1);
    CHECK_EQ(plat::GetDeviceCaps(screen, plat::CapRasterCaps) & plat::RasterCapsPalette, 0);

    // White in a 1 x 1 16-bit bitmap: Wine's 16-bit display stores it as 5-5-5 (0x7FFF), which is
    // why hosts on Wine pass open option 1002.
    plat::DC dc = plat::CreateCompatibleDC(screen);
    REQUIRE(dc != nullptr);
    plat::Bitmap bitmap = plat::CreateBitmap(1, 1, 1, 16, nullptr);
    REQUIRE(bitmap != nullptr);
    plat::GdiObject old = plat::SelectObject(dc, bitmap);
    CHECK(old != nullptr);
    // SetPixel returns the colour it really set, so white coming back shows that the drawing call
    // itself lost nothing visible; the stored bits are looked at separately below.
    CHECK_EQ(plat::SetPixel(dc, 0, 0, 0xFFFFFF), 0xFFFFFFu);
    uint16_t white = 0;
    // The return value is a byte count: one pixel of 16 bits is 2 bytes.
    CHECK_EQ(plat::GetBitmapBits(bitmap, sizeof white, &white), 2);
    CHECK_EQ(white, 0x7FFF);

    plat::BitmapObjectInfo object{};
    // The count equals the size of the plat record only if that record is as long as the system's
    // BITMAP.
    CHECK_EQ(plat::GetObjectA(bitmap, sizeof object, &object), int32_t(sizeof object));
    CHECK_EQ(object.width, 1);
    CHECK_EQ(object.height, 1);
    CHECK_EQ(object.bitsPixel, 16);

    // The old bitmap goes back in before the delete, because a bitmap must not be deleted while a
    // device context holds it. The return value confirms that ours was the one selected.
    CHECK_EQ(plat::SelectObject(dc, old), bitmap);
    CHECK(plat::DeleteObject(bitmap));
    CHECK(plat::DeleteDC(dc));
    CHECK_EQ(plat::ReleaseDC(nullptr, screen), 1);
}

WINE_TEST(PlatformDibSectionsBlitAndReadBack) {
    plat::DC screen = plat::GetDC(nullptr);
    REQUIRE(screen != nullptr);
    plat::DC sourceDC = plat::CreateCompatibleDC(screen);
    plat::DC targetDC = plat::CreateCompatibleDC(screen);
    REQUIRE(sourceDC && targetDC);

    const Bitmap565Info sourceInfo = bitmap565(4, 2);
    // Twice the source in both directions, so the stretch below turns each source pixel into a 2 x
    // 2 block.
    const Bitmap565Info targetInfo = bitmap565(8, 4);
    void* sourceBits = nullptr;
    void* targetBits = nullptr;
    plat::Bitmap source = plat::CreateDIBSection(sourceDC, asInfo(sourceInfo), plat::DibRgbColours, &sourceBits,
                                                 nullptr, 0);
    plat::Bitmap target = plat::CreateDIBSection(targetDC, asInfo(targetInfo), plat::DibRgbColours, &targetBits,
                                                 nullptr, 0);
    REQUIRE(source && target && sourceBits && targetBits);

    plat::BitmapObjectInfo object{};
    CHECK_EQ(plat::GetObjectA(source, sizeof object, &object), int32_t(sizeof object));
    CHECK_EQ(object.width, 4);
    CHECK_EQ(object.height, 2);
    // 4 pixels of 2 bytes, already a multiple of 4, so no padding.
    CHECK_EQ(object.widthBytes, 8);
    CHECK_EQ(object.bitsPixel, 16);
    CHECK_EQ(object.bits, sourceBits);

    // Eight different values, four per row, so a swapped row, column or channel shows up. One
    // memcpy fills both rows because the rows have no padding between them.
    const uint16_t pattern[8] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410, 0x07FF, 0xF81F};
    std::memcpy(sourceBits, pattern, sizeof pattern);
    plat::GdiObject oldSource = plat::SelectObject(sourceDC, source);
    plat::GdiObject oldTarget = plat::SelectObject(targetDC, target);
    REQUIRE(oldSource && oldTarget);

    // A copy at (1, 1), then the whole source stretched 2 x 2 over the target.
    CHECK(plat::BitBlt(targetDC, 1, 1, 4, 2, sourceDC, 0, 0, plat::SrcCopy));
    // GDI may batch drawing calls, so the batch must be flushed before the section's memory is
    // read directly.
    CHECK(plat::GdiFlush());
    const auto* t = static_cast<const uint16_t*>(targetBits);
    bool copied = true;
    // Source pixel (3, 1) is pattern[7] and should land at (4, 2), which is t[2 * 8 + 4] = t[20].
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) copied = copied && t[(y + 1) * 8 + x + 1] == pattern[y * 4 + x];
    CHECK(copied);
    // A new section is zeroed and (0, 0) lies outside the copy, so a value here would mean the
    // offset was ignored.
    CHECK_EQ(t[0], 0);

    CHECK(plat::StretchBlt(targetDC, 0, 0, 8, 4, sourceDC, 0, 0, 4, 2, plat::SrcCopy));
    CHECK(plat::GdiFlush());
    bool stretched = true;
    // Target pixel (5, 3), t[29], must come from source (2, 1), pattern[6].
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) stretched = stretched && t[y * 8 + x] == pattern[(y / 2) * 4 + x / 2];
    CHECK(stretched);

    // GetDIBits hands the rows back in the format the header asks for.
    plat::SelectObject(sourceDC, oldSource);
    Bitmap565Info readInfo = bitmap565(4, 2);
    uint16_t readBack[8] = {};
    // The source was selected out above because GetDIBits requires a bitmap that no device context
    // holds. The result is the number of rows copied, here both.
    CHECK_EQ(plat::GetDIBits(sourceDC, source, 0, 2, readBack, reinterpret_cast<plat::BitmapInfo*>(&readInfo),
                             plat::DibRgbColours),
             2);
    CHECK_EQ(std::memcmp(readBack, pattern, sizeof pattern), 0);

    plat::SelectObject(targetDC, oldTarget);
    CHECK(plat::DeleteObject(source));
    CHECK(plat::DeleteObject(target));
    CHECK(plat::DeleteDC(sourceDC));
    CHECK(plat::DeleteDC(targetDC));
    plat::ReleaseDC(nullptr, screen);
}

WINE_TEST(PlatformPalettesAndColourTables) {
    plat::LogPalette logical{};
    logical.version = 0x300;
    logical.entryCount = 256;
    // Entry i is (i, 255 - i, i / 2), so entry 255 is (255, 0, 127), which is checked after the
    // change to entries 10 and 11 to show that the rest stayed as it was.
    for (int i = 0; i < 256; ++i) logical.entries[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    plat::Palette palette = plat::CreatePalette(&logical);
    REQUIRE(palette != nullptr);
    const plat::PaletteEntry entries[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    CHECK_EQ(plat::SetPaletteEntries(palette, 10, 2, entries), 2u);
    PALETTEENTRY back[2] = {};
    CHECK_EQ(GetPaletteEntries(reinterpret_cast<HPALETTE>(palette), 10, 2, back), 2u);
    CHECK(back[0].peRed == 1 && back[0].peGreen == 2 && back[0].peBlue == 3 && back[1].peBlue == 6);
    CHECK(GetPaletteEntries(reinterpret_cast<HPALETTE>(palette), 255, 1, back) == 1 && back[0].peRed == 255 &&
          back[0].peGreen == 0 && back[0].peBlue == 127);

    plat::DC screen = plat::GetDC(nullptr);
    plat::DC dc = plat::CreateCompatibleDC(screen);
    REQUIRE(dc != nullptr);
    plat::Palette previous = plat::SelectPalette(dc, palette, 0);
    CHECK(previous != nullptr);
    CHECK(plat::RealizePalette(dc) != GDI_ERROR);  // nothing to realise on a 16-bit display, but no error
    // Getting our palette back proves it was selected, and putting the previous one in frees ours
    // for deletion.
    CHECK_EQ(plat::SelectPalette(dc, previous, 0), palette);

    // An 8-bit DIB section takes a colour table through SetDIBColorTable.
    struct { plat::BitmapInfoHeader header; plat::RgbQuad colours[256]; } info8{};
    // A colour count of zero means the full 256 entries for 8 bits per pixel, which is why the
    // struct reserves that many.
    info8.header = {sizeof(plat::BitmapInfoHeader), 4, 4, 1, 8, plat::BiRgb, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    plat::Bitmap dib = plat::CreateDIBSection(dc, reinterpret_cast<plat::BitmapInfo*>(&info8), plat::DibRgbColours,
                                              &bits, nullptr, 0);
    REQUIRE(dib != nullptr);
    // SetDIBColorTable works on the section selected in the device context, so the selection has
    // to come first.
    plat::GdiObject old = plat::SelectObject(dc, dib);
    const plat::RgbQuad colours[3] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    CHECK_EQ(plat::SetDIBColorTable(dc, 5, 3, colours), 3u);
    RGBQUAD readBack[3] = {};
    CHECK_EQ(GetDIBColorTable(reinterpret_cast<HDC>(dc), 5, 3, readBack), 3u);
    // The members run blue, green, red: {10, 20, 30} has blue 10 and {70, 80, 90} has red 90.
    CHECK(readBack[0].rgbBlue == 10 && readBack[1].rgbGreen == 50 && readBack[2].rgbRed == 90);

    plat::SelectObject(dc, old);
    CHECK(plat::DeleteObject(dib));
    CHECK(plat::DeleteDC(dc));
    CHECK(plat::DeleteObject(palette));
    plat::ReleaseDC(nullptr, screen);
}

WINE_TEST(PlatformWindowClassAndWindow) {
    windowLog = {};
    plat::Window window = makeWindow(10, 20, 64, 48);
    REQUIRE(window != nullptr);
    // The system called the plat window procedure with its messages.
    CHECK_EQ(windowLog.nonClientCreate, 1);
    CHECK_EQ(windowLog.create, 1);
    // A second registration of the same class fails as the system's does.
    plat::WndClass again{};
    again.windowProc = testWindowProc;
    again.instance = self();
    again.className = kClassName;
    CHECK_EQ(plat::RegisterClassA(&again), 0);

    plat::Point corner{0, 0};
    CHECK(plat::ClientToScreen(window, &corner));
    CHECK_EQ(corner.x, 10);
    CHECK_EQ(corner.y, 20);
    plat::DC dc = plat::GetDC(window);
    CHECK(dc != nullptr);
    CHECK_EQ(plat::ReleaseDC(window, dc), 1);

    CHECK(plat::DestroyWindow(window));
    CHECK_EQ(windowLog.destroy, 1);
    CHECK(plat::UnregisterClassA(kClassName, self()));
    // The handle died with the first call, so a second destroy must report failure.
    CHECK(!plat::DestroyWindow(window));
}

WINE_TEST(PlatformDirectDrawObjectAndModes) {
    plat::Module library = plat::LoadLibraryA("ddraw.dll");
    REQUIRE(library != nullptr);
    plat::DDObject dd = createDirectDraw(library);
    REQUIRE(dd != nullptr);

    plat::DDSurfaceDesc mode{};
    // DirectDraw checks the size member before it fills the record, so it is set before each such
    // call.
    mode.size = sizeof mode;
    REQUIRE_EQ(plat::DDGetDisplayMode(dd, &mode), plat::DDOk);
    CHECK_EQ(mode.width, 1024u);
    CHECK_EQ(mode.height, 768u);
    CHECK_EQ(mode.pixelFormat.size, 32u);
    CHECK_EQ(mode.pixelFormat.rgbBitCount, 16u);
    CHECK_EQ(mode.pixelFormat.redMask, 0xF800u);
    CHECK_EQ(mode.pixelFormat.greenMask, 0x07E0u);
    CHECK_EQ(mode.pixelFormat.blueMask, 0x001Fu);
    CHECK(mode.pixelFormat.flags & plat::DdpfRgb);

    // The log can live on the stack because the enumeration makes all its callbacks before it
    // returns.
    EnumLog log;
    CHECK_EQ(plat::DDEnumDisplayModes(dd, 0, nullptr, &log, countModes), plat::DDOk);
    CHECK(log.calls >= 1);
    CHECK(log.qualifying >= 1);
    CHECK_EQ(log.context, static_cast<void*>(&log));

    // Release returns the references left; zero shows that nothing else still holds the object,
    // and only then is the library freed.
    CHECK_EQ(plat::DDRelease(dd), 0u);
    CHECK(plat::FreeLibrary(library));
}

WINE_TEST(PlatformDirectDrawSurfacesAndClipper) {
    plat::Module library = plat::LoadLibraryA("ddraw.dll");
    REQUIRE(library != nullptr);
    plat::DDObject dd = createDirectDraw(library);
    REQUIRE(dd != nullptr);
    windowLog = {};
    plat::Window window = makeWindow(0, 0, 64, 32);
    REQUIRE(window != nullptr);
    // DirectDraw wants a cooperative level before it creates surfaces. The normal level leaves the
    // display mode alone.
    CHECK_EQ(plat::DDSetCooperativeLevel(dd, window, plat::DdsclNormal), plat::DDOk);

    plat::DDSurfaceDesc primaryDesc{};
    primaryDesc.size = sizeof primaryDesc;
    // Only the capabilities are given: a primary surface takes its size and format from the
    // display mode.
    primaryDesc.flags = plat::DdsdCaps;
    primaryDesc.caps = plat::DdscapsPrimarySurface;
    plat::DDSurface primary = nullptr;
    CHECK_EQ(plat::DDCreateSurface(dd, &primaryDesc, &primary), plat::DDOk);

    plat::DDSurfaceDesc offDesc{};
    offDesc.size = sizeof offDesc;
    // DirectDraw reads only the members named in these flags, so each one filled in below needs
    // its flag.
    offDesc.flags = plat::DdsdCaps | plat::DdsdWidth | plat::DdsdHeight | plat::DdsdPixelFormat;
    offDesc.width = 64;
    offDesc.height = 32;
    offDesc.caps = plat::DdscapsOffscreenPlain | plat::DdscapsSystemMemory;
    offDesc.pixelFormat = {32, plat::DdpfRgb, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
    plat::DDSurface offscreen = nullptr;
    CHECK_EQ(plat::DDCreateSurface(dd, &offDesc, &offscreen), plat::DDOk);
    REQUIRE(primary && offscreen);

    plat::DDSurfaceDesc described{};
    described.size = sizeof described;
    CHECK_EQ(plat::SurfaceGetSurfaceDesc(primary, &described), plat::DDOk);
    CHECK_EQ(described.width, 1024u);
    CHECK_EQ(described.height, 768u);
    CHECK_EQ(described.pixelFormat.rgbBitCount, 16u);

    // A colour fill through DDBLTFX, read back through a lock.
    plat::DDBltFx fill{};
    fill.size = sizeof fill;
    // A raw pixel value in the surface's own format: full red 0xF800 with full blue 0x001F.
    fill.fillColour = 0xF81F;
    CHECK_EQ(plat::SurfaceBlt(offscreen, nullptr, nullptr, nullptr, plat::DdbltColourFill | plat::DdbltWait, &fill),
             plat::DDOk);
    CHECK_EQ(plat::SurfaceGetBltStatus(offscreen, plat::DdgbsIsBltDone), plat::DDOk);
    plat::DDSurfaceDesc locked{};
    locked.size = sizeof locked;
    REQUIRE_EQ(plat::SurfaceLock(offscreen, nullptr, &locked, plat::DdlockWait, nullptr), plat::DDOk);
    CHECK(locked.surface != nullptr);
    // The pitch is in bytes and may exceed the 64 * 2 = 128 that a row needs, so the last row is
    // found by stepping 31 pitches and not by counting pixels.
    CHECK(locked.pitch >= 128);
    CHECK_EQ(locked.width, 64u);
    if (locked.surface) {
        const auto* row = static_cast<const uint16_t*>(locked.surface);
        const auto* last = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.surface) +
                                                             31 * locked.pitch);
        CHECK_EQ(row[0], 0xF81F);
        CHECK_EQ(last[63], 0xF81F);
        // One green pixel beside the fill, so the later blit must carry over both the fill and
        // what was written through the lock.
        static_cast<uint16_t*>(locked.surface)[1] = 0x07E0;
    }
    // The surface has to be unlocked before it can serve as the source of a blit.
    CHECK_EQ(plat::SurfaceUnlock(offscreen, nullptr), plat::DDOk);

    // The offscreen surface shown in the window through a clipper.
    plat::DDClipper clipper = nullptr;
    CHECK_EQ(plat::DDCreateClipper(dd, 0, &clipper), plat::DDOk);
    REQUIRE(clipper != nullptr);
    CHECK_EQ(plat::ClipperSetHWnd(clipper, 0, window), plat::DDOk);
    CHECK_EQ(plat::SurfaceSetClipper(primary, clipper), plat::DDOk);
    // Coordinates on the primary are screen coordinates. The window sits at (0, 0), so its client
    // rectangle can be used without conversion.
    plat::Rect to{0, 0, 64, 32};
    plat::Rect from{0, 0, 64, 32};
    CHECK_EQ(plat::SurfaceBlt(primary, &to, offscreen, &from, plat::DdbltWait, nullptr), plat::DDOk);
    // The blit lands on the primary: magenta, with the green written through the lock. Under Wine a
    // windowed primary is presented on the desktop behind the host's window, so the window's own
    // device context need not show it; the primary is read back where the blit wrote it, through
    // a lock, and given a bounded time in case the system presents it late.
    uint16_t seen[3] = {};
    // A failed lock counts as not shown yet and is tried again. The values are kept outside the
    // lambda so that the checks after the wait report what was read last.
    auto primaryShowsTheBlit = [&] {
        plat::DDSurfaceDesc view{};
        view.size = sizeof view;
        if (plat::SurfaceLock(primary, nullptr, &view, plat::DdlockWait, nullptr) != plat::DDOk) return false;
        if (view.surface) {
            const auto* top = static_cast<const uint16_t*>(view.surface);
            const auto* bottom =
                reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(view.surface) + 31 * view.pitch);
            seen[0] = top[0];
            seen[1] = top[1];
            seen[2] = bottom[63];
        }
        plat::SurfaceUnlock(primary, nullptr);
        return seen[0] == 0xF81F && seen[1] == 0x07E0 && seen[2] == 0xF81F;
    };
    CHECK(wine_test::waitUntil(primaryShowsTheBlit));
    CHECK_EQ(seen[0], 0xF81F);
    CHECK_EQ(seen[1], 0x07E0);
    CHECK_EQ(seen[2], 0xF81F);
    CHECK_EQ(plat::SurfaceRestore(offscreen), plat::DDOk);

    // The primary holds its own reference to the clipper. Detaching it first is what lets the
    // release below reach zero.
    CHECK_EQ(plat::SurfaceSetClipper(primary, nullptr), plat::DDOk);
    CHECK_EQ(plat::ClipperRelease(clipper), 0u);
    CHECK_EQ(plat::SurfaceRelease(offscreen), 0u);
    CHECK_EQ(plat::SurfaceRelease(primary), 0u);
    CHECK_EQ(plat::DDRelease(dd), 0u);
    destroyWindow(window);
    CHECK(plat::FreeLibrary(library));
}

WINE_TEST(PlatformNullDirectDrawHandlesFail) {
    plat::DDSurfaceDesc desc{};
    desc.size = sizeof desc;
    plat::DDSurface surface = nullptr;
    plat::DDClipper clipper = nullptr;
    const plat::HResult invalid = DDERR_INVALIDOBJECT;
    CHECK_EQ(plat::DDCreateClipper(nullptr, 0, &clipper), invalid);
    CHECK_EQ(plat::DDCreateSurface(nullptr, &desc, &surface), invalid);
    // The enumeration must fail before its first callback, since countModes would write through
    // the null context.
    CHECK_EQ(plat::DDEnumDisplayModes(nullptr, 0, nullptr, nullptr, countModes), invalid);
    CHECK_EQ(plat::DDGetDisplayMode(nullptr, &desc), invalid);
    CHECK_EQ(plat::DDRestoreDisplayMode(nullptr), invalid);
    CHECK_EQ(plat::DDSetCooperativeLevel(nullptr, nullptr, plat::DdsclNormal), invalid);
    CHECK_EQ(plat::DDSetDisplayMode(nullptr, 640, 480, 16), invalid);
    CHECK_EQ(plat::SurfaceBlt(nullptr, nullptr, nullptr, nullptr, 0, nullptr), invalid);
    CHECK_EQ(plat::SurfaceGetBltStatus(nullptr, plat::DdgbsIsBltDone), invalid);
    CHECK_EQ(plat::SurfaceGetSurfaceDesc(nullptr, &desc), invalid);
    CHECK_EQ(plat::SurfaceLock(nullptr, nullptr, &desc, plat::DdlockWait, nullptr), invalid);
    CHECK_EQ(plat::SurfaceRestore(nullptr), invalid);
    CHECK_EQ(plat::SurfaceSetClipper(nullptr, nullptr), invalid);
    CHECK_EQ(plat::SurfaceUnlock(nullptr, nullptr), invalid);
    CHECK_EQ(plat::ClipperSetHWnd(nullptr, 0, nullptr), invalid);
    // Release returns a reference count and not a result code, so a null handle gives zero here
    // instead of the error.
    CHECK_EQ(plat::DDRelease(nullptr), 0u);
    CHECK_EQ(plat::SurfaceRelease(nullptr), 0u);
    CHECK_EQ(plat::ClipperRelease(nullptr), 0u);
}
