// DirectDraw methods, forwarded through the COM interfaces: a DDObject is an IDirectDraw*, a
// DDSurface an IDirectDrawSurface*, a DDClipper an IDirectDrawClipper*. The object itself comes from
// "DirectDrawCreate" of "ddraw.dll", which the device loads at run time, so nothing here links
// against DirectDraw. A null object gets DDERR_INVALIDOBJECT (0 from Release) instead of a crash.
#include "platform/win32/win32_types.h"

namespace plat {

// Checks at compile time that the plat records, flags and result codes match those of DirectDraw,
// then passes each call on to the matching COM method. Because the layouts agree, records are
// handed over by casting their pointers, and the system reads and writes the caller's own memory.
// Results come back unchanged. Only the object a method is called on is tested for null; other
// arguments reach the system as given.
KX_SAME_LAYOUT(DDPixelFormat, DDPIXELFORMAT);
KX_SAME_FIELD(DDPixelFormat, size, DDPIXELFORMAT, dwSize);
KX_SAME_FIELD(DDPixelFormat, flags, DDPIXELFORMAT, dwFlags);
KX_SAME_FIELD(DDPixelFormat, fourCC, DDPIXELFORMAT, dwFourCC);
KX_SAME_FIELD(DDPixelFormat, rgbBitCount, DDPIXELFORMAT, dwRGBBitCount);
KX_SAME_FIELD(DDPixelFormat, redMask, DDPIXELFORMAT, dwRBitMask);
KX_SAME_FIELD(DDPixelFormat, greenMask, DDPIXELFORMAT, dwGBitMask);
KX_SAME_FIELD(DDPixelFormat, blueMask, DDPIXELFORMAT, dwBBitMask);
KX_SAME_FIELD(DDPixelFormat, alphaMask, DDPIXELFORMAT, dwRGBAlphaBitMask);

// The system fills this record in place for display modes, surface descriptions and locks, so a
// shifted field would be read as another one's value.
KX_SAME_LAYOUT(DDSurfaceDesc, DDSURFACEDESC);
KX_SAME_FIELD(DDSurfaceDesc, size, DDSURFACEDESC, dwSize);
KX_SAME_FIELD(DDSurfaceDesc, flags, DDSURFACEDESC, dwFlags);
// Height comes before width here. Both have the same size, so only the offset checks catch a swap.
KX_SAME_FIELD(DDSurfaceDesc, height, DDSURFACEDESC, dwHeight);
KX_SAME_FIELD(DDSurfaceDesc, width, DDSURFACEDESC, dwWidth);
KX_SAME_FIELD(DDSurfaceDesc, pitch, DDSURFACEDESC, lPitch);
KX_SAME_FIELD(DDSurfaceDesc, backBufferCount, DDSURFACEDESC, dwBackBufferCount);
KX_SAME_FIELD(DDSurfaceDesc, refreshRate, DDSURFACEDESC, dwRefreshRate);
KX_SAME_FIELD(DDSurfaceDesc, alphaBitDepth, DDSURFACEDESC, dwAlphaBitDepth);
KX_SAME_FIELD(DDSurfaceDesc, reserved, DDSURFACEDESC, dwReserved);
KX_SAME_FIELD(DDSurfaceDesc, surface, DDSURFACEDESC, lpSurface);
// The system record has four separate colour keys in a row where the plat record has one block. A
// DDCOLORKEY is two 32-bit values, so the block must be 4 × 8 = 32 bytes, starting at the first
// key.
static_assert(offsetof(DDSurfaceDesc, colourKeys) == offsetof(DDSURFACEDESC, ddckCKDestOverlay) &&
              sizeof(DDSurfaceDesc::colourKeys) == 4 * sizeof(DDCOLORKEY));
KX_SAME_FIELD(DDSurfaceDesc, pixelFormat, DDSURFACEDESC, ddpfPixelFormat);
KX_SAME_FIELD(DDSurfaceDesc, caps, DDSURFACEDESC, ddsCaps);

// Passed to Blt by pointer; the fill colour is read from it when a colour fill is asked for.
KX_SAME_LAYOUT(DDBltFx, DDBLTFX);
KX_SAME_FIELD(DDBltFx, size, DDBLTFX, dwSize);
KX_SAME_FIELD(DDBltFx, fillColour, DDBLTFX, dwFillColor);
// Two keys side by side, destination then source, make 2 × 8 = 16 bytes for the block.
static_assert(offsetof(DDBltFx, colourKeys) == offsetof(DDBLTFX, ddckDestColorkey) &&
              sizeof(DDBltFx::colourKeys) == 2 * sizeof(DDCOLORKEY));

// The device's callback and create signatures are the system's, spelled with plat types.
static_assert(sizeof(HResult) == sizeof(HRESULT) && sizeof(Bool) == sizeof(BOOL));

// Codes and flags cross over without translation, so their numbers must be equal. A caller can
// then compare a system result directly with DDErrSurfaceLost or DDErrWasStillDrawing.
static_assert(DDOk == DD_OK && DDErrSurfaceLost == DDERR_SURFACELOST &&
              DDErrWasStillDrawing == DDERR_WASSTILLDRAWING && DDErrGeneric == DDERR_GENERIC);
static_assert(DdsdCaps == DDSD_CAPS && DdsdHeight == DDSD_HEIGHT && DdsdWidth == DDSD_WIDTH &&
              DdsdPitch == DDSD_PITCH && DdsdPixelFormat == DDSD_PIXELFORMAT);
static_assert(DdscapsOffscreenPlain == DDSCAPS_OFFSCREENPLAIN && DdscapsPrimarySurface == DDSCAPS_PRIMARYSURFACE &&
              DdscapsSystemMemory == DDSCAPS_SYSTEMMEMORY);
static_assert(DdpfRgb == DDPF_RGB);
static_assert(DdsclNormal == DDSCL_NORMAL && DdsclExclusive == DDSCL_EXCLUSIVE && DdsclFullscreen == DDSCL_FULLSCREEN);
static_assert(DdbltColourFill == DDBLT_COLORFILL && DdbltWait == DDBLT_WAIT);
static_assert(DdgbsIsBltDone == DDGBS_ISBLTDONE && DdlockWait == DDLOCK_WAIT);
static_assert(SemNoOpenFileErrorBox == SEM_NOOPENFILEERRORBOX);

namespace {

// These helpers change only the pointer's type. They take no reference, so whoever holds the
// handle still owes the matching Release, and a null stays null.
IDirectDraw* ddraw(DDObject object) { return win32::cast<IDirectDraw*>(object); }
IDirectDrawSurface* surface(DDSurface s) { return win32::cast<IDirectDrawSurface*>(s); }
IDirectDrawClipper* clipper(DDClipper c) { return win32::cast<IDirectDrawClipper*>(c); }
// Relies on the layout checks for DDSurfaceDesc above. DirectDraw reads the size field to tell
// which record it was given, so callers must fill it in before the call.
DDSURFACEDESC* desc(DDSurfaceDesc* d) { return reinterpret_cast<DDSURFACEDESC*>(d); }
RECT* rect(Rect* r) { return reinterpret_cast<RECT*>(r); }

// Returned before any method call, since calling through a null interface would read its method
// table from address zero.
constexpr HResult kInvalidObject = DDERR_INVALIDOBJECT;

}  // namespace

// DirectDraw object.

HResult DDCreateClipper(DDObject object, uint32_t flags, DDClipper* out) {
    if (!object) return kInvalidObject;
    // On success the caller owns the new clipper and gives it back through ClipperRelease. The
    // last argument is COM's outer object, which DirectDraw requires to be null.
    return ddraw(object)->CreateClipper(flags, reinterpret_cast<IDirectDrawClipper**>(out), nullptr);
}

HResult DDCreateSurface(DDObject object, DDSurfaceDesc* description, DDSurface* out) {
    if (!object) return kInvalidObject;
    // The new surface is the caller's, to be given back through SurfaceRelease.
    return ddraw(object)->CreateSurface(desc(description), reinterpret_cast<IDirectDrawSurface**>(out), nullptr);
}

HResult DDEnumDisplayModes(DDObject object, uint32_t flags, DDSurfaceDesc* pattern, void* context,
                           EnumModesCallback callback) {
    if (!object) return kInvalidObject;
    // The system calls the plat callback directly, without a wrapper, so its arguments, result and
    // calling convention must be those of the system's callback type. The context pointer is
    // handed through to it.
    return ddraw(object)->EnumDisplayModes(flags, desc(pattern), context,
                                           reinterpret_cast<LPDDENUMMODESCALLBACK>(callback));
}

HResult DDGetDisplayMode(DDObject object, DDSurfaceDesc* description) {
    if (!object) return kInvalidObject;
    return ddraw(object)->GetDisplayMode(desc(description));
}

HResult DDRestoreDisplayMode(DDObject object) {
    if (!object) return kInvalidObject;
    return ddraw(object)->RestoreDisplayMode();
}

HResult DDSetCooperativeLevel(DDObject object, Window window, uint32_t flags) {
    if (!object) return kInvalidObject;
    // The window is the system's own handle under another type, so the cast loses nothing.
    return ddraw(object)->SetCooperativeLevel(win32::cast<HWND>(window), flags);
}

HResult DDSetDisplayMode(DDObject object, uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    if (!object) return kInvalidObject;
    return ddraw(object)->SetDisplayMode(width, height, bitsPerPixel);
}

// Returns the count of references left, as COM's Release does. At 0 the object is gone and the
// handle must not be used again.
uint32_t DDRelease(DDObject object) { return object ? ddraw(object)->Release() : 0; }

// Surface.

HResult SurfaceBlt(DDSurface destination, Rect* destinationRect, DDSurface source, Rect* sourceRect,
                   uint32_t flags, DDBltFx* effects) {
    if (!destination) return kInvalidObject;
    // The source may be null, as in a colour fill, which reads no source surface. Null rectangles
    // stand for the whole surface.
    return surface(destination)->Blt(rect(destinationRect), surface(source), rect(sourceRect), flags,
                                     reinterpret_cast<DDBLTFX*>(effects));
}

HResult SurfaceGetBltStatus(DDSurface s, uint32_t flags) {
    if (!s) return kInvalidObject;
    return surface(s)->GetBltStatus(flags);
}

HResult SurfaceGetSurfaceDesc(DDSurface s, DDSurfaceDesc* description) {
    if (!s) return kInvalidObject;
    return surface(s)->GetSurfaceDesc(desc(description));
}

HResult SurfaceLock(DDSurface s, Rect* area, DDSurfaceDesc* description, uint32_t flags, void* event) {
    if (!s) return kInvalidObject;
    // On success the description holds the address and pitch of the pixels, which stay usable
    // until SurfaceUnlock. A null area locks the whole surface.
    return surface(s)->Lock(rect(area), desc(description), flags, static_cast<HANDLE>(event));
}

HResult SurfaceRestore(DDSurface s) {
    if (!s) return kInvalidObject;
    return surface(s)->Restore();
}

HResult SurfaceSetClipper(DDSurface s, DDClipper c) {
    if (!s) return kInvalidObject;
    // Only the surface is checked: a null clipper goes through on purpose of the call, as it
    // detaches the current one.
    return surface(s)->SetClipper(clipper(c));
}

HResult SurfaceUnlock(DDSurface s, void* area) {
    if (!s) return kInvalidObject;
    return surface(s)->Unlock(area);
}

// A null handle counts as already released and gives 0, so cleanup code need not test each surface
// first.
uint32_t SurfaceRelease(DDSurface s) { return s ? surface(s)->Release() : 0; }

// Clipper.

HResult ClipperSetHWnd(DDClipper c, uint32_t flags, Window window) {
    if (!c) return kInvalidObject;
    // Ties the clip region to the window, so drawing through a surface with this clipper follows
    // the window's visible part.
    return clipper(c)->SetHWnd(flags, win32::cast<HWND>(window));
}

uint32_t ClipperRelease(DDClipper c) { return c ? clipper(c)->Release() : 0; }

}  // namespace plat
