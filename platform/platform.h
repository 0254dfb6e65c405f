// The thin platform interface: one function per Windows kernel, GDI, USER and DirectDraw call that
// the device makes, with the meaning, results and error values of the real call. The win32 build
// forwards to the system; the Linux build is served by the in-memory machine in sim/.
#pragma once

#include "kx_abi.h"

namespace plat {

// Opaque handles. Each implementation maps them to its own objects; an unknown or stale handle
// gets the call's failure result.
struct ModuleObject;
// These types stay incomplete here, so each kind of handle is a distinct pointer type: the
// compiler rejects a DC where a Window is expected, and code holding a handle cannot look inside
// it.
struct DCObject;
struct GdiObjectObject;
struct WindowObject;
struct DDObjectObject;
struct DDSurfaceObject;
struct DDClipperObject;
using Module = ModuleObject*;
using DC = DCObject*;
using GdiObject = GdiObjectObject*;  // bitmaps, palettes and anything SelectObject takes
using Bitmap = GdiObject;
using Palette = GdiObject;
using Window = WindowObject*;
using DDObject = DDObjectObject*;
using DDSurface = DDSurfaceObject*;
using DDClipper = DDClipperObject*;
using Proc = void (*)();
using HResult = int32_t;
using Bool = int32_t;

// The right and bottom edges are exclusive, as in the system: {10, 20, 110, 70} is 100 wide and 50
// high.
struct Rect { int32_t left, top, right, bottom; };
struct Point { int32_t x, y; };
static_assert(sizeof(Rect) == 16 && sizeof(Point) == 8);

// Red comes first here but blue comes first in RgbQuad, so a palette cannot be copied byte for
// byte into a colour table; the components must be swapped one by one.
struct PaletteEntry { uint8_t red, green, blue, flags; };
struct LogPalette {
    uint16_t version;          // 0x300
    uint16_t entryCount;
    PaletteEntry entries[256];
};
// Two 16-bit words and 256 entries of 4 bytes: 4 + 1024 = 1028.
static_assert(sizeof(LogPalette) == 1028);
struct RgbQuad { uint8_t blue, green, red, reserved; };

struct BitmapInfoHeader {
    uint32_t size;             // 40
    int32_t width;
    int32_t height;            // positive: bottom-up rows
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;      // 0 RGB, 3 bit fields
    uint32_t imageSize;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);
// The header followed by the masks (bit fields) or the colour table.
struct BitmapInfo {
    BitmapInfoHeader header;
    // The array stands for a tail of variable length, and sizeof(BitmapInfo) covers one element
    // only. Callers must provide the rest: three masks need 40 + 12 = 52 bytes, a 256-colour table
    // 40 + 1024 = 1064.
    uint32_t colours[1];
};

// What GetObjectA writes for a bitmap (24 bytes).
struct BitmapObjectInfo {
    int32_t type;
    int32_t width;
    int32_t height;
    int32_t widthBytes;
    uint16_t planes;
    uint16_t bitsPixel;
    void* bits;
};
// Holds only with 4-byte pointers: 16 + 4 + 4. An 8-byte pointer would be padded to offset 24 and
// make the structure 32 bytes, so this also pins the build to 32 bits.
static_assert(sizeof(BitmapObjectInfo) == 24);

using WindowProc = intptr_t (KX_STDCALL*)(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
struct WndClass {
    uint32_t style;
    WindowProc windowProc;
    int32_t classExtra;
    int32_t windowExtra;
    Module instance;
    void* icon;
    void* cursor;
    void* background;
    const char* menuName;
    const char* className;
};
static_assert(sizeof(WndClass) == 40);
// What WM_NCCREATE and WM_CREATE carry in lParam (CREATESTRUCTA).
struct CreateStruct {
    // The `param` argument of CreateWindowExA arrives here, which lets a window procedure find its
    // own object during creation.
    void* createParams;
    Module instance;
    void* menu;
    Window parent;
    // Height precedes width and y precedes x, the reverse of the parameter order of
    // CreateWindowExA.
    int32_t height;
    int32_t width;
    int32_t y;
    int32_t x;
    int32_t style;
    const char* title;
    const char* className;
    uint32_t exStyle;
};
static_assert(sizeof(CreateStruct) == 48);

struct DDPixelFormat {
    uint32_t size;             // 32
    uint32_t flags;            // 0x40 RGB
    uint32_t fourCC;
    uint32_t rgbBitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t alphaMask;
};
static_assert(sizeof(DDPixelFormat) == 32);

// The caller sets `size` before passing this to DirectDraw, and `flags` tells which of the other
// fields carry a value; a field whose flag is clear must not be relied on.
struct DDSurfaceDesc {
    uint32_t size;             // 108
    uint32_t flags;            // which fields are valid
    uint32_t height;
    uint32_t width;
    // Bytes from one row to the next, which may exceed the pixels' own bytes: 635 pixels of 16
    // bits take 1270 bytes, but 1272 when rows are aligned to 8. Step through locked memory by
    // this, not by width.
    int32_t pitch;
    uint32_t backBufferCount;
    uint32_t refreshRate;
    uint32_t alphaBitDepth;
    uint32_t reserved;
    void* surface;             // locked memory
    uint32_t colourKeys[8];
    DDPixelFormat pixelFormat; // 72
    uint32_t caps;             // 104
};
static_assert(sizeof(DDSurfaceDesc) == 108);
// Nine 4-byte fields put `surface` at 36; the 4-byte pointer and eight key words bring
// `pixelFormat` to 72, and its 32 bytes bring `caps` to 104.
KX_AT(DDSurfaceDesc, surface, 36);
KX_AT(DDSurfaceDesc, pixelFormat, 72);
KX_AT(DDSurfaceDesc, caps, 104);

struct DDBltFx {
    uint32_t size;             // 100
    uint32_t words[19];
    // A raw pixel value in the destination's own format, not an RGB triple: full red is 0xF800 on
    // a 5-6-5 surface and 0x7C00 on a 5-5-5 one. Used with DdbltColourFill.
    uint32_t fillColour;       // 80
    uint32_t colourKeys[4];
};
static_assert(sizeof(DDBltFx) == 100);
KX_AT(DDBltFx, fillColour, 80);

using EnumModesCallback = HResult (KX_STDCALL*)(DDSurfaceDesc* mode, void* context);
// The signature of "DirectDrawCreate" as GetProcAddress returns it.
using DirectDrawCreateProc = HResult (KX_STDCALL*)(void* guid, DDObject* object, void* outer);

// Constants the device uses, with their system values.
inline constexpr uint32_t SemNoOpenFileErrorBox = 0x8000;   // SetErrorMode: no file-error message boxes
inline constexpr int32_t CapHorzRes = 8;                    // GetDeviceCaps
inline constexpr int32_t CapVertRes = 10;
inline constexpr int32_t CapBitsPixel = 12;
// The colour depth is bits per pixel times planes, so both values have to be read.
inline constexpr int32_t CapPlanes = 14;
inline constexpr int32_t CapRasterCaps = 38;
inline constexpr int32_t RasterCapsPalette = 0x100;
inline constexpr int32_t MetricCxScreen = 0, MetricCyScreen = 1;
inline constexpr int32_t MetricCxFullScreen = 16, MetricCyFullScreen = 17;
// Creation sends WmNcCreate before WmCreate, and destruction sends WmDestroy before WmNcDestroy,
// the window's last message; per-window data must live until then.
inline constexpr uint32_t WmCreate = 0x1, WmDestroy = 0x2, WmSize = 0x5, WmPaint = 0xF, WmClose = 0x10,
                          WmNcCreate = 0x81, WmNcDestroy = 0x82;
inline constexpr uint32_t CsByteAlignWindow = 0x2000;     // window class style
inline constexpr uint32_t WsOverlappedWindow = 0xCF0000;  // window style
inline constexpr int32_t CwUseDefault = static_cast<int32_t>(0x80000000);
inline constexpr uint32_t SrcCopy = 0xCC0020;
inline constexpr uint32_t ClrInvalid = 0xFFFFFFFF;
// With DibPalColours the colour table holds 16-bit indices into the DC's palette instead of
// RgbQuad values.
inline constexpr uint32_t DibRgbColours = 0, DibPalColours = 1;
inline constexpr uint32_t BiRgb = 0, BiBitFields = 3;
inline constexpr uint32_t DDOk = 0;
// HResult is signed, so error values with the top bit set, like this one, are negative. The cast
// keeps comparisons with a returned HResult between equal types.
inline constexpr HResult DDErrSurfaceLost = static_cast<HResult>(0x887601C2);
inline constexpr HResult DDErrWasStillDrawing = static_cast<HResult>(0x8876021C);
inline constexpr HResult DDErrGeneric = static_cast<HResult>(0x80004005);
inline constexpr uint32_t DdsdCaps = 0x1, DdsdHeight = 0x2, DdsdWidth = 0x4, DdsdPitch = 0x8,
                          DdsdPixelFormat = 0x1000;
inline constexpr uint32_t DdscapsOffscreenPlain = 0x40, DdscapsPrimarySurface = 0x200,
                          DdscapsSystemMemory = 0x800;
inline constexpr uint32_t DdpfRgb = 0x40;
// DirectDraw accepts the exclusive level only together with the full-screen flag.
inline constexpr uint32_t DdsclNormal = 0x8, DdsclExclusive = 0x10, DdsclFullscreen = 0x1;
inline constexpr uint32_t DdbltColourFill = 0x400, DdbltWait = 0x1000000;
inline constexpr uint32_t DdgbsIsBltDone = 0x2;
inline constexpr uint32_t DdlockWait = 0x1;

// The library's own module handle, recorded at load by the loader's attach notification
// (library_attach.cpp of each platform).
inline Module libraryModule = nullptr;

// Windows kernel.
uint32_t GetVersion();
Module LoadLibraryA(const char* name);
Proc GetProcAddress(Module module, const char* name);
Bool FreeLibrary(Module module);
// Returns the previous mode, which the caller needs to put the process-wide setting back.
uint32_t SetErrorMode(uint32_t mode);
uint32_t GetLastError();

// Windows GDI.
DC CreateCompatibleDC(DC dc);
Bool DeleteDC(DC dc);
// The memory returned through `bits` belongs to the bitmap and is valid only until DeleteObject.
Bitmap CreateDIBSection(DC dc, const BitmapInfo* info, uint32_t usage, void** bits, void* section, uint32_t offset);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// one, because a bitmap still selected into a DC cannot be cleanly disposed of.
GdiObject SelectObject(DC dc, GdiObject object);
Bool DeleteObject(GdiObject object);
Bool BitBlt(DC destination, int32_t x, int32_t y, int32_t width, int32_t height, DC source, int32_t sourceX,
            int32_t sourceY, uint32_t rop);
Bool StretchBlt(DC destination, int32_t x, int32_t y, int32_t width, int32_t height, DC source, int32_t sourceX,
                int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop);
// GDI may batch drawing calls; flush before the processor touches the memory of a DIB section, or
// earlier drawing may land after it.
Bool GdiFlush();
Palette SelectPalette(DC dc, Palette palette, Bool forceBackground);
uint32_t RealizePalette(DC dc);
Palette CreatePalette(const LogPalette* palette);
uint32_t SetPaletteEntries(Palette palette, uint32_t start, uint32_t count, const PaletteEntry* entries);
uint32_t SetDIBColorTable(DC dc, uint32_t start, uint32_t count, const RgbQuad* colours);
int32_t GetDIBits(DC dc, Bitmap bitmap, uint32_t startScan, uint32_t scanLines, void* bits, BitmapInfo* info,
                  uint32_t usage);
int32_t GetObjectA(GdiObject object, int32_t size, void* out);
int32_t GetDeviceCaps(DC dc, int32_t index);
Bitmap CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel, const void* bits);
uint32_t SetPixel(DC dc, int32_t x, int32_t y, uint32_t colour);
int32_t GetBitmapBits(Bitmap bitmap, int32_t count, void* bits);

// Windows USER.
DC GetDC(Window window);
// Pairs with GetDC; a DC from CreateCompatibleDC goes to DeleteDC instead.
int32_t ReleaseDC(Window window, DC dc);
int32_t GetSystemMetrics(int32_t index);
uint16_t RegisterClassA(const WndClass* windowClass);
Bool UnregisterClassA(const char* className, Module instance);
Window CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                       int32_t y, int32_t width, int32_t height, Window parent, void* menu, Module instance,
                       void* param);
Bool DestroyWindow(Window window);
intptr_t DefWindowProcA(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
Bool ClientToScreen(Window window, Point* point);

// DirectDraw object methods.
HResult DDCreateClipper(DDObject object, uint32_t flags, DDClipper* clipper);
HResult DDCreateSurface(DDObject object, DDSurfaceDesc* description, DDSurface* surface);
// The callback's result steers the enumeration: nonzero asks for the next mode, 0 stops.
HResult DDEnumDisplayModes(DDObject object, uint32_t flags, DDSurfaceDesc* pattern, void* context,
                           EnumModesCallback callback);
HResult DDGetDisplayMode(DDObject object, DDSurfaceDesc* description);
HResult DDRestoreDisplayMode(DDObject object);
HResult DDSetCooperativeLevel(DDObject object, Window window, uint32_t flags);
HResult DDSetDisplayMode(DDObject object, uint32_t width, uint32_t height, uint32_t bitsPerPixel);
uint32_t DDRelease(DDObject object);

// DirectDraw surface methods.
HResult SurfaceBlt(DDSurface destination, Rect* destinationRect, DDSurface source, Rect* sourceRect,
                   uint32_t flags, DDBltFx* effects);
HResult SurfaceGetBltStatus(DDSurface surface, uint32_t flags);
HResult SurfaceGetSurfaceDesc(DDSurface surface, DDSurfaceDesc* description);
// A null `rect` locks the whole surface. The address and pitch come back in `description` and hold
// until SurfaceUnlock, so they must not be kept across locks.
HResult SurfaceLock(DDSurface surface, Rect* rect, DDSurfaceDesc* description, uint32_t flags, void* event);
HResult SurfaceRestore(DDSurface surface);
HResult SurfaceSetClipper(DDSurface surface, DDClipper clipper);
HResult SurfaceUnlock(DDSurface surface, void* rect);
uint32_t SurfaceRelease(DDSurface surface);

// DirectDraw clipper methods.
HResult ClipperSetHWnd(DDClipper clipper, uint32_t flags, Window window);
uint32_t ClipperRelease(DDClipper clipper);

}  // namespace plat
