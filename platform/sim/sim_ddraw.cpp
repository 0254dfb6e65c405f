// DirectDraw of the simulated machine: objects, the primary (the screen), system-memory
// off-screen surfaces and clippers, with reference counts, lost surfaces and display modes.
#include <cstring>

#include "platform/sim/sim_state.h"

namespace sim {
namespace {

constexpr uint32_t DdsdRefreshRate = 0x40000;
// formatOf sets this bit for 8-bit formats, and DDCreateSurface accepts an 8-bit pixel format only
// when the caller has set the same bit.
constexpr uint32_t DdpfPaletteIndexed8 = 0x20;
constexpr uint32_t DdgbsCanBlt = 0x1;
constexpr plat::HResult DDErrWrongMode = static_cast<plat::HResult>(0x8876024B);

// The three lookups turn a public handle into the object behind it. Callers must test the result
// for null before use, since a handle may be unknown or already released.
DDObj* findDD(plat::DDObject object) { return find(machine().dd, fromHandle(object)); }
SurfaceObj* findSurface(plat::DDSurface surface) { return find(machine().surfaces, fromHandle(surface)); }
ClipperObj* findClipper(plat::DDClipper clipper) { return find(machine().clippers, fromHandle(clipper)); }

// A primary owns no pixels: it stands for the machine's one screen. Several primaries therefore
// share the same memory, and after a mode change this yields the new screen even for a lost
// primary.
Pixmap& surfacePixmap(SurfaceObj& s) { return s.primary ? machine().screen : s.pixmap; }

plat::DDPixelFormat formatOf(int32_t bpp, uint32_t red, uint32_t green, uint32_t blue) {
    plat::DDPixelFormat f{};
    f.size = sizeof f;
    f.flags = plat::DdpfRgb | (bpp == 8 ? DdpfPaletteIndexed8 : 0);
    f.rgbBitCount = uint32_t(bpp);
    // At 8 bits and below the masks stay zero, because a pixel there is an index into a colour
    // table and not a set of colour fields.
    if (bpp > 8) {
        f.redMask = red;
        f.greenMask = green;
        f.blueMask = blue;
    }
    return f;
}

// The pitch comes from the caller because an enumerated mode has no screen memory yet; only the
// current mode has a real stride to report.
void describeMode(plat::DDSurfaceDesc& d, const DisplayMode& mode, int32_t pitch) {
    d = {};
    d.size = sizeof d;
    d.flags = plat::DdsdWidth | plat::DdsdHeight | plat::DdsdPitch | plat::DdsdPixelFormat | DdsdRefreshRate;
    d.width = uint32_t(mode.width);
    d.height = uint32_t(mode.height);
    d.pitch = pitch;
    d.refreshRate = 60;
    // A 15-bit mode is reported as 16 bits per pixel, the size a pixel takes in memory; the masks
    // still tell the two layouts apart.
    const int32_t bpp = mode.bitsPerPixel == 15 ? 16 : mode.bitsPerPixel;
    d.pixelFormat = formatOf(bpp, mode.redMask, mode.greenMask, mode.blueMask);
}

void describeSurface(plat::DDSurfaceDesc& d, SurfaceObj& s) {
    const Pixmap& p = surfacePixmap(s);
    // This wipes the caller's structure, its size field included, so callers check the size before
    // they come here.
    d = {};
    d.size = sizeof d;
    d.flags = plat::DdsdCaps | plat::DdsdWidth | plat::DdsdHeight | plat::DdsdPitch | plat::DdsdPixelFormat;
    d.width = uint32_t(p.width);
    d.height = uint32_t(p.height);
    d.pitch = p.stride;
    d.pixelFormat = formatOf(p.bpp, p.red, p.green, p.blue);
    d.caps = s.caps;
}

// The masks count as well, so two modes of equal size and depth but with different colour layouts
// are different modes.
bool sameMode(const DisplayMode& a, const DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.redMask == b.redMask &&
           a.greenMask == b.greenMask && a.blueMask == b.blueMask;
}

// Primaries made in another mode no longer match the screen.
void losePrimaries() {
    // Primaries of all DirectDraw objects are marked, not just those of the object that changed
    // the mode. SurfaceRestore clears the mark once the display is back in the mode the primary
    // was made in.
    for (auto& [id, s] : machine().surfaces)
        if (s->primary) s->lost = true;
}

void changeMode(const DisplayMode& mode, int32_t deviceBits) {
    Machine& m = machine();
    // Setting the mode that is already shown must do nothing; otherwise every primary would be
    // lost without a reason.
    if (sameMode(m.mode, mode) && m.deviceBits == deviceBits) return;
    setScreenMode(mode, deviceBits);
    losePrimaries();
}

void restoreDesktop() { changeMode(desktopMode(machine().config), machine().config.screenBitsPerPixel); }

// Surfaces and the clipper's creator hold references in the same count, and whoever drops the last
// one erases the clipper. An id that is no longer known is ignored. Pointers to the clipper must
// not be used after this call.
void releaseClipperReference(uint32_t id) {
    Machine& m = machine();
    ClipperObj* c = find(m.clippers, id);
    if (c && --c->references == 0) m.clippers.erase(id);
}

void destroySurface(uint32_t id) {
    Machine& m = machine();
    SurfaceObj* s = find(m.surfaces, id);
    if (!s) return;
    // The clipper id is read before the erase, because erasing frees the surface that s points to.
    const uint32_t clipper = s->clipper;
    m.surfaces.erase(id);
    if (clipper) releaseClipperReference(clipper);
}

// Leaving exclusive mode gives the desktop its mode back.
void leaveExclusive(uint32_t id) {
    Machine& m = machine();
    // Does nothing unless this object holds exclusive mode, so callers need not check first.
    if (m.exclusiveOwner != id) return;
    m.exclusiveOwner = 0;
    DDObj* object = find(m.dd, id);
    // Only a mode that this object set itself is undone. The flag is cleared as well, so
    // destroyDDObject does not restore the desktop a second time.
    if (object && object->changedMode) {
        object->changedMode = false;
        restoreDesktop();
    }
}

// The rectangle of the screen a primary blit may touch: the screen, and the window's client area
// when the primary's clipper is bound to one.
plat::Rect primaryClip(const SurfaceObj& s, uint32_t* window) {
    Machine& m = machine();
    // With no clipper, a clipper that has gone or a window that no longer exists, the clip stays
    // the whole screen and *window stays 0, which tells SurfaceBlt not to mirror.
    plat::Rect clip{0, 0, m.screen.width, m.screen.height};
    *window = 0;
    if (!s.clipper) return clip;
    ClipperObj* c = find(m.clippers, s.clipper);
    WindowObj* w = c ? findWindow(c->window) : nullptr;
    if (!w) return clip;
    const plat::Point origin = windowScreenOrigin(c->window);
    // A 640x480 window whose client area starts at (100, 50) on an 800x600 screen gives the clip
    // 100..740 by 50..530. A window wholly off the screen gives an inverted rectangle, with which
    // nothing is drawn.
    clip.left = std::max(clip.left, origin.x);
    clip.top = std::max(clip.top, origin.y);
    clip.right = std::min(clip.right, origin.x + w->pixmap.width);
    clip.bottom = std::min(clip.bottom, origin.y + w->pixmap.height);
    *window = c->window;
    return clip;
}

// What a primary blit drew on the screen also shows in the window it was clipped to.
void mirrorToWindow(uint32_t window, const plat::Rect& drawn) {
    WindowObj* w = findWindow(window);
    // An empty clip must stop here: stretchCopy takes a negative width or height as a request to
    // mirror the picture.
    if (!w || drawn.right <= drawn.left || drawn.bottom <= drawn.top) return;
    const plat::Point origin = windowScreenOrigin(window);
    const int32_t width = drawn.right - drawn.left, height = drawn.bottom - drawn.top;
    // Screen coordinates become window coordinates by subtracting the origin: a blit at screen x
    // 150 in a window starting at 100 lands at x 50. Sizes are equal, so nothing is scaled, but
    // pixels are converted if the formats differ.
    stretchCopy(w->pixmap, drawn.left - origin.x, drawn.top - origin.y, width, height, machine().screen, drawn.left,
                drawn.top, width, height, plat::Rect{0, 0, w->pixmap.width, w->pixmap.height});
}

bool validRect(const plat::Rect& r) { return r.right > r.left && r.bottom > r.top; }

}  // namespace

void destroyDDObject(uint32_t id) {
    Machine& m = machine();
    // This must run while the object is still in the table, since leaveExclusive looks up its
    // changedMode flag there.
    leaveExclusive(id);
    // Covers an object that changed the mode without holding exclusive mode; after a restore in
    // leaveExclusive the flag is already false.
    if (DDObj* object = find(m.dd, id); object && object->changedMode) restoreDesktop();
    // The ids are collected first and erased afterwards, because erasing an entry inside the loop
    // would invalidate the iterator the loop stands on.
    std::vector<uint32_t> owned;
    for (auto& [sid, s] : m.surfaces)
        if (s->owner == id) owned.push_back(sid);
    // Surfaces go before clippers, so each gives back its clipper reference while the clipper
    // still exists.
    for (uint32_t sid : owned) destroySurface(sid);
    owned.clear();
    for (auto& [cid, c] : m.clippers)
        if (c->owner == id) owned.push_back(cid);
    // The object's clippers go whatever their reference count.
    for (uint32_t cid : owned) m.clippers.erase(cid);
    m.dd.erase(id);
}

}  // namespace sim

namespace plat {

using namespace sim;

HResult DDCreateClipper(DDObject object, uint32_t flags, DDClipper* clipper) {
    if (clipper) *clipper = nullptr;
    // The injected failure is asked for before the arguments are checked, so it also wins over
    // errors the call would report by itself. The output is already null by then.
    if (injectedFailure(Call::DDCreateClipper)) return DDErrGeneric;
    if (!findDD(object)) return DDErrInvalidObject;
    if (!clipper || flags) return DDErrInvalidParams;
    const uint32_t id = newHandle();
    auto c = std::make_unique<ClipperObj>();
    c->owner = fromHandle(object);
    machine().clippers[id] = std::move(c);
    *clipper = toHandle<DDClipper>(id);
    return DDOk;
}

HResult DDCreateSurface(DDObject object, DDSurfaceDesc* description, DDSurface* surface) {
    if (surface) *surface = nullptr;
    if (injectedFailure(Call::DDCreateSurface)) return DDErrGeneric;
    Machine& m = machine();
    DDObj* dd = findDD(object);
    if (!dd) return DDErrInvalidObject;
    if (!description || !surface || description->size != sizeof(DDSurfaceDesc) || !(description->flags & DdsdCaps))
        return DDErrInvalidParams;
    // The level is nonzero once DDSetCooperativeLevel has succeeded, so that call has to come
    // before creating surfaces or setting a mode.
    if (!dd->cooperation) return DDErrNoCooperativeLevelSet;
    const uint32_t owner = fromHandle(object);
    auto s = std::make_unique<SurfaceObj>();
    s->owner = owner;
    s->caps = description->caps;
    if (description->caps & DdscapsPrimarySurface) {
        // A primary takes its size and format from the display mode, so a caller that gives its
        // own is refused.
        if (description->flags & (DdsdWidth | DdsdHeight | DdsdPixelFormat)) return DDErrInvalidParams;
        // The limit is one primary per DirectDraw object; another object may have its own, and
        // both then draw on the same screen.
        for (auto& [id, other] : m.surfaces)
            if (other->primary && other->owner == owner) return DDErrPrimaryExists;
        s->primary = true;
        // SurfaceRestore compares this mode with the current one to decide whether a lost primary
        // can come back.
        s->madeIn = m.mode;
    } else {
        if ((description->flags & (DdsdWidth | DdsdHeight)) != (DdsdWidth | DdsdHeight)) return DDErrInvalidParams;
        if (!description->width || !description->height || description->width > 16384 || description->height > 16384)
            return DDErrInvalidParams;
        // Without a pixel format in the description the surface takes the layout of the current
        // display mode, which spares later blits to the screen a conversion.
        int32_t bpp = m.mode.bitsPerPixel == 15 ? 16 : m.mode.bitsPerPixel;
        uint32_t red = m.mode.redMask, green = m.mode.greenMask, blue = m.mode.blueMask;
        if (description->flags & DdsdPixelFormat) {
            const DDPixelFormat& f = description->pixelFormat;
            if (f.size != sizeof(DDPixelFormat) || !(f.flags & DdpfRgb)) return DDErrInvalidPixelFormat;
            bpp = int32_t(f.rgbBitCount);
            red = f.redMask;
            green = f.greenMask;
            blue = f.blueMask;
            const bool indexed = bpp == 8 && (f.flags & 0x20);
            // Every mask must be set and no two may share a bit: 0xF800, 0x07E0 and 0x001F pass at
            // 16 bits, while a zero blue mask fails.
            const bool masked = (bpp == 16 || bpp == 24 || bpp == 32) && red && green && blue &&
                                !(red & green) && !(green & blue) && !(red & blue);
            if (!indexed && !masked) return DDErrInvalidPixelFormat;
        }
        // Rows start on 8-byte boundaries, so the pitch is not always width times the pixel size.
        if (!allocatePixmap(s->pixmap, s->memory, int32_t(description->width), int32_t(description->height), bpp, 8))
            return DDErrOutOfMemory;
        if (bpp > 8) setMasks(s->pixmap, red, green, blue);
        else s->pixmap.table = defaultTable(8);
    }
    // The handle is made only after the last check, so a refused call leaves nothing behind; the
    // unique_ptr frees the half-built surface.
    const uint32_t id = newHandle();
    m.surfaces[id] = std::move(s);
    *surface = toHandle<DDSurface>(id);
    return DDOk;
}

HResult DDEnumDisplayModes(DDObject object, uint32_t flags, DDSurfaceDesc* pattern, void* context,
                           EnumModesCallback callback) {
    (void)flags;
    if (injectedFailure(Call::DDEnumDisplayModes)) return DDErrGeneric;
    if (!findDD(object)) return DDErrInvalidObject;
    if (!callback || (pattern && pattern->size != sizeof(DDSurfaceDesc))) return DDErrInvalidParams;
    // A copy: the callback may do anything, even reconfigure the machine.
    const std::vector<DisplayMode> modes = machine().config.fullScreenModes;
    for (const DisplayMode& mode : modes) {
        const int32_t bpp = mode.bitsPerPixel == 15 ? 16 : mode.bitsPerPixel;
        // A pattern field filters only when its flag is set, so a pattern without flags lets every
        // mode through.
        if (pattern) {
            if ((pattern->flags & DdsdWidth) && pattern->width != uint32_t(mode.width)) continue;
            if ((pattern->flags & DdsdHeight) && pattern->height != uint32_t(mode.height)) continue;
            if ((pattern->flags & DdsdPixelFormat) && pattern->pixelFormat.rgbBitCount != uint32_t(bpp)) continue;
        }
        DDSurfaceDesc d;
        // No memory exists for these modes, so the pitch is the packed row: 640 pixels at 15 or 16
        // bits give 640 * 2 = 1280 bytes.
        describeMode(d, mode, mode.width * ((bpp + 7) / 8));
        // A zero from the callback ends the enumeration early, and the call still counts as
        // successful.
        if (!callback(&d, context)) break;
    }
    return DDOk;
}

HResult DDGetDisplayMode(DDObject object, DDSurfaceDesc* description) {
    if (injectedFailure(Call::DDGetDisplayMode)) return DDErrGeneric;
    if (!findDD(object)) return DDErrInvalidObject;
    if (!description || description->size != sizeof(DDSurfaceDesc)) return DDErrInvalidParams;
    Machine& m = machine();
    describeMode(*description, m.mode, m.screen.stride);
    return DDOk;
}

HResult DDRestoreDisplayMode(DDObject object) {
    if (injectedFailure(Call::DDRestoreDisplayMode)) return DDErrGeneric;
    Machine& m = machine();
    DDObj* dd = findDD(object);
    if (!dd) return DDErrInvalidObject;
    // While one object holds exclusive mode, no other may change the display.
    if (m.exclusiveOwner && m.exclusiveOwner != fromHandle(object)) return DDErrNoExclusiveMode;
    // With the flag cleared, a later release of this object does not touch the mode again.
    dd->changedMode = false;
    restoreDesktop();
    return DDOk;
}

HResult DDSetCooperativeLevel(DDObject object, Window window, uint32_t flags) {
    if (injectedFailure(Call::DDSetCooperativeLevel)) return DDErrGeneric;
    Machine& m = machine();
    DDObj* dd = findDD(object);
    if (!dd) return DDErrInvalidObject;
    const uint32_t id = fromHandle(object), windowId = fromHandle(window);
    if (window && !findWindow(windowId)) return DDErrInvalidParams;
    if (flags & DdsclNormal) {
        if (flags & (DdsclExclusive | DdsclFullscreen)) return DDErrInvalidParams;
        // Going back to normal gives up exclusive mode, and with it any display mode this object
        // had set.
        leaveExclusive(id);
    } else if (flags & DdsclExclusive) {
        // Exclusive mode needs the full-screen flag and a top-level window. The null test comes
        // first because the parent is read through the lookup's result.
        if (!(flags & DdsclFullscreen) || !window || findWindow(windowId)->parent) return DDErrInvalidParams;
        // The present owner may ask again, for instance to name another window.
        if (m.exclusiveOwner && m.exclusiveOwner != id) return DDErrExclusiveModeAlreadySet;
        m.exclusiveOwner = id;
    } else {
        return DDErrInvalidParams;
    }
    // The level and window are stored only after all checks, so a refused call keeps the earlier
    // ones.
    dd->cooperation = flags;
    dd->window = windowId;
    return DDOk;
}

HResult DDSetDisplayMode(DDObject object, uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    if (injectedFailure(Call::DDSetDisplayMode)) return DDErrGeneric;
    Machine& m = machine();
    DDObj* dd = findDD(object);
    if (!dd) return DDErrInvalidObject;
    if (!dd->cooperation) return DDErrNoCooperativeLevelSet;
    if (m.exclusiveOwner && m.exclusiveOwner != fromHandle(object)) return DDErrNoExclusiveMode;
    auto matches = [&](const DisplayMode& mode) {
        const int32_t bpp = mode.bitsPerPixel == 15 ? 16 : mode.bitsPerPixel;
        return uint32_t(mode.width) == width && uint32_t(mode.height) == height && uint32_t(bpp) == bitsPerPixel;
    };
    const DisplayMode desktop = desktopMode(m.config);
    // The desktop mode is already showing, so primaries stay valid and no change is recorded.
    if (matches(desktop) && sameMode(m.mode, desktop)) return DDOk;
    // The first match in the configured list wins. A request for 16 bits also matches a 15-bit
    // mode, so the order of the list decides which of the two is set.
    for (const DisplayMode& mode : m.config.fullScreenModes)
        if (matches(mode)) {
            changeMode(mode, mode.bitsPerPixel);
            // Tells leaveExclusive and destroyDDObject that the desktop mode has to be put back
            // for this object.
            dd->changedMode = true;
            return DDOk;
        }
    // The desktop's own size can be requested even when the full-screen list lacks it.
    if (matches(desktop)) {
        restoreDesktop();
        return DDOk;
    }
    return DDErrInvalidMode;
}

uint32_t DDRelease(DDObject object) {
    const bool failed = injectedFailure(Call::DDRelease);
    DDObj* dd = findDD(object);
    if (!dd) return 0;
    // An injected failure leaves the count alone, so the object lives on and can be released
    // again.
    if (failed) return dd->references;
    if (--dd->references) return dd->references;
    destroyDDObject(fromHandle(object));
    return 0;
}

HResult SurfaceBlt(DDSurface destination, Rect* destinationRect, DDSurface source, Rect* sourceRect, uint32_t flags,
                   DDBltFx* effects) {
    if (injectedFailure(Call::SurfaceBlt)) return DDErrGeneric;
    SurfaceObj* d = findSurface(destination);
    if (!d) return DDErrInvalidObject;
    if (d->lost) return DDErrSurfaceLost;
    if (d->locked) return DDErrSurfaceBusy;
    Pixmap& to = surfacePixmap(*d);
    const Rect whole{0, 0, to.width, to.height};
    // The target may reach beyond the surface; drawing is cut to the clip below. A source
    // rectangle gets no such leeway and must lie fully inside its surface.
    const Rect target = destinationRect ? *destinationRect : whole;
    if (!validRect(target)) return DDErrInvalidRect;
    uint32_t window = 0;
    Rect clip = d->primary ? primaryClip(*d, &window) : whole;
    // The clip may come out empty, in which case nothing is drawn and the call still succeeds.
    clip = {std::max(clip.left, target.left), std::max(clip.top, target.top), std::min(clip.right, target.right),
            std::min(clip.bottom, target.bottom)};

    if (flags & DdbltColourFill) {
        if (!effects || effects->size != sizeof(DDBltFx)) return DDErrInvalidParams;
        // The colour is cut to the pixel's width, for example with 0xFFFF at 16 bits. 32-bit
        // surfaces skip the mask because shifting a 32-bit value by 32 is undefined.
        const uint32_t raw = to.bpp >= 32 ? effects->fillColour : effects->fillColour & ((1u << to.bpp) - 1);
        fillRaw(to, clip, raw);
    } else {
        SurfaceObj* s = findSurface(source);
        if (!s) return DDErrInvalidParams;
        if (s->lost) return DDErrSurfaceLost;
        if (s->locked) return DDErrSurfaceBusy;
        const Pixmap& from = surfacePixmap(*s);
        const Rect read = sourceRect ? *sourceRect : Rect{0, 0, from.width, from.height};
        if (!validRect(read) || read.left < 0 || read.top < 0 || read.right > from.width || read.bottom > from.height)
            return DDErrInvalidRect;
        // The full target goes in next to the clip, so a partly hidden blit keeps its scale and
        // only loses the pixels outside.
        stretchCopy(to, target.left, target.top, target.right - target.left, target.bottom - target.top, from,
                    read.left, read.top, read.right - read.left, read.bottom - read.top, clip);
    }
    // The window is set only for a primary with a bound clipper. Mirroring comes last because it
    // copies the finished pixels back from the screen.
    if (window) mirrorToWindow(window, clip);
    return DDOk;
}

HResult SurfaceGetBltStatus(DDSurface surface, uint32_t flags) {
    if (injectedFailure(Call::SurfaceGetBltStatus)) return DDErrGeneric;
    SurfaceObj* s = findSurface(surface);
    if (!s) return DDErrInvalidObject;
    if (flags != DdgbsCanBlt && flags != DdgbsIsBltDone) return DDErrInvalidParams;
    if (s->lost) return DDErrSurfaceLost;
    return DDOk;  // blits finish before Blt returns
}

HResult SurfaceGetSurfaceDesc(DDSurface surface, DDSurfaceDesc* description) {
    if (injectedFailure(Call::SurfaceGetSurfaceDesc)) return DDErrGeneric;
    SurfaceObj* s = findSurface(surface);
    if (!s) return DDErrInvalidObject;
    if (!description || description->size != sizeof(DDSurfaceDesc)) return DDErrInvalidParams;
    describeSurface(*description, *s);
    return DDOk;
}

HResult SurfaceLock(DDSurface surface, Rect* rect, DDSurfaceDesc* description, uint32_t flags, void* event) {
    (void)flags;
    (void)event;
    if (injectedFailure(Call::SurfaceLock)) return DDErrGeneric;
    SurfaceObj* s = findSurface(surface);
    if (!s) return DDErrInvalidObject;
    if (!description || description->size != sizeof(DDSurfaceDesc)) return DDErrInvalidParams;
    if (s->lost) return DDErrSurfaceLost;
    if (s->locked) return DDErrSurfaceBusy;
    Pixmap& p = surfacePixmap(*s);
    if (!p.bits) return DDErrGeneric;
    Rect area{0, 0, p.width, p.height};
    if (rect) {
        // Unlike a blit target, the locked area must lie wholly inside the surface, since the
        // caller gets a bare pointer to it.
        if (!validRect(*rect) || rect->left < 0 || rect->top < 0 || rect->right > p.width || rect->bottom > p.height)
            return DDErrInvalidRect;
        area = *rect;
    }
    describeSurface(*description, *s);
    // The pointer is the area's top-left pixel: left 10 at 16 bits lies 20 bytes into the row. The
    // pitch remains that of the whole surface, so adding it steps one row down.
    description->surface = p.row(area.top) + area.left * (p.bpp / 8);
    description->flags |= 0x800;  // DDSD_LPSURFACE
    // While this counter lasts, a lock succeeds but hands out a null pointer. The surface still
    // counts as locked and needs its unlock.
    if (machine().locksWithoutMemory > 0) {
        --machine().locksWithoutMemory;
        description->surface = nullptr;
    }
    // The whole surface is locked even when only a part was asked for, so a second lock or a blit
    // meets DDErrSurfaceBusy until SurfaceUnlock.
    s->locked = true;
    return DDOk;
}

HResult SurfaceRestore(DDSurface surface) {
    if (injectedFailure(Call::SurfaceRestore)) return DDErrGeneric;
    SurfaceObj* s = findSurface(surface);
    if (!s) return DDErrInvalidObject;
    // A primary can come back only in the mode it was made in; in any other mode the caller has to
    // release it and create a new one.
    if (s->primary && !sameMode(s->madeIn, machine().mode)) return DDErrWrongMode;
    s->lost = false;  // system memory keeps its contents
    return DDOk;
}

HResult SurfaceSetClipper(DDSurface surface, DDClipper clipper) {
    if (injectedFailure(Call::SurfaceSetClipper)) return DDErrGeneric;
    SurfaceObj* s = findSurface(surface);
    if (!s) return DDErrInvalidObject;
    const uint32_t id = fromHandle(clipper);
    if (clipper && !findClipper(clipper)) return DDErrInvalidObject;
    // Setting the same clipper again must not add a reference, because the surface will give back
    // only one.
    if (s->clipper == id) return DDOk;
    const uint32_t previous = s->clipper;
    s->clipper = id;
    if (clipper) ++findClipper(clipper)->references;
    // The old clipper may be erased here if this surface held its last reference. A null clipper
    // simply detaches the old one.
    if (previous) releaseClipperReference(previous);
    return DDOk;
}

HResult SurfaceUnlock(DDSurface surface, void* rect) {
    (void)rect;
    if (injectedFailure(Call::SurfaceUnlock)) return DDErrGeneric;
    SurfaceObj* s = findSurface(surface);
    if (!s) return DDErrInvalidObject;
    if (s->lost) return DDErrSurfaceLost;
    if (!s->locked) return DDErrNotLocked;
    s->locked = false;
    return DDOk;
}

uint32_t SurfaceRelease(DDSurface surface) {
    const bool failed = injectedFailure(Call::SurfaceRelease);
    SurfaceObj* s = findSurface(surface);
    if (!s) return 0;
    if (failed) return s->references;
    // The remaining count goes back to the caller; only at zero is the surface destroyed, which
    // also drops its clipper reference.
    if (--s->references) return s->references;
    destroySurface(fromHandle(surface));
    return 0;
}

HResult ClipperSetHWnd(DDClipper clipper, uint32_t flags, Window window) {
    if (injectedFailure(Call::ClipperSetHWnd)) return DDErrGeneric;
    ClipperObj* c = findClipper(clipper);
    if (!c) return DDErrInvalidObject;
    if (flags || (window && !findWindow(fromHandle(window)))) return DDErrInvalidParams;
    // Only the window's id is kept, and a null window unbinds the clipper. If the window goes away
    // later, primaryClip finds none and uses the whole screen.
    c->window = fromHandle(window);
    return DDOk;
}

uint32_t ClipperRelease(DDClipper clipper) {
    const bool failed = injectedFailure(Call::ClipperRelease);
    ClipperObj* c = findClipper(clipper);
    if (!c) return 0;
    if (failed) return c->references;
    // The count is worked out beforehand because the release may free the clipper. If a surface
    // still holds it, the clipper lives on after this call.
    const uint32_t left = c->references - 1;
    releaseClipperReference(fromHandle(clipper));
    return left;
}

}  // namespace plat
