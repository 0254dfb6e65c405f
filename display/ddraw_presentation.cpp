/*
 * Presents rendered frames through DirectDraw: cameras draw into system-memory 5-6-5 surfaces, and
 * a show blits the changed rectangle to the primary surface. Opening makes the object, sets the
 * cooperation level and, for a full-screen entry, the display mode, then makes the primary;
 * changing the mode rebuilds the primary on the same object. A frame then goes through begin
 * update (lock), drawing, end update (unlock) and show. The process-wide directDrawState joins
 * these steps: begin update stores the window whose position show needs, and fullscreenActive
 * tells show whether screen coordinates must be worked out at all.
 */
#include "display/ddraw_presentation.h"

#include "camera_record.h"
#include "colour/palette.h"
#include "display/ddraw_probe.h"
#include "display/device_window.h"
#include "display/frame_buffers.h"
#include "display/frame_raster.h"
#include "display/frame_update.h"
#include "display/present_record.h"
#include "engine_instance.h"
#include "entry/entry_state.h"
#include "entry/host_services.h"
#include "platform/diagnostic_log.h"
#include "raster/depth_buffer.h"
#include "raster/raster_pixels.h"
#include "raster_record.h"

namespace kx {
namespace {

// The static_assert pins these combined values to the numbers DirectDraw expects, so a slip in a
// platform constant stops the build instead of failing at run time.
constexpr uint32_t kExclusiveFullScreen = plat::DdsclExclusive | plat::DdsclFullscreen;
constexpr uint32_t kFrameSurfaceFields = plat::DdsdCaps | plat::DdsdHeight | plat::DdsdWidth | plat::DdsdPixelFormat;
constexpr uint32_t kFrameSurfaceCaps = plat::DdscapsOffscreenPlain | plat::DdscapsSystemMemory;
static_assert(kExclusiveFullScreen == 0x11 && kFrameSurfaceFields == 0x1007 && kFrameSurfaceCaps == 0x840);

// How often a show with an empty rectangle asks the primary whether its blits are done before it
// gives up; the blitter of a working display finishes long before.
constexpr int32_t kBlitDoneTries = 100000;

// A frame buffer's PresentRecord is followed in the same block by a row the rasterizers may write
// to when the surface could not be locked: every RowTable entry then points at it, so a frame
// without pixels draws nothing instead of writing through a stale table.
constexpr uint32_t kDiscardSlack = 64;
// Two bytes for each 16-bit pixel plus the slack: a width of 640 gives 2 × 640 + 64 = 1344 bytes.
uint32_t discardRowBytes(int32_t width) { return 2 * uint32_t(width) + kDiscardSlack; }
// The first byte behind the record. This holds only for records allocated by
// makeDirectDrawFrameBuffer, which reserves discardRowBytes there; releasing the record releases
// the row too.
uint8_t* discardRow(PresentRecord* record) { return reinterpret_cast<uint8_t*>(record + 1); }

DirectDrawState& dd() { return directDrawState; }

// Runs the call; when the surface was lost, restores it and runs the call once more.
template <class Call>
plat::HResult onceMoreIfLost(plat::DDSurface surface, Call call) {
    // The restore's own result is dropped, because the second call's result tells the caller
    // whether the surface is usable again. There is no third attempt, so a surface that stays lost
    // cannot hang the caller.
    plat::HResult result = call();
    if (result == plat::DDErrSurfaceLost) {
        plat::SurfaceRestore(surface);
        result = call();
    }
    return result;
}

// Needs a live object, as there is no null test here: callers either have just created it or have
// tested for it.
void releaseObject() {
    plat::DDRelease(dd().directDraw);
    dd().directDraw = nullptr;
}

// Does nothing when there is no clipper, which is the normal case in full-screen mode; clearing
// the pointer makes a second call harmless.
void releaseClipper() {
    if (dd().clipper) plat::ClipperRelease(dd().clipper);
    dd().clipper = nullptr;
}

void releasePrimary() {
    if (dd().primary) plat::SurfaceRelease(dd().primary);
    dd().primary = nullptr;
}

// Needs the DirectDraw object. Going back to the normal level is done with a null window
// throughout, so no window is tied to it.
plat::HResult setCooperation(plat::Window window, uint32_t flags) {
    return plat::DDSetCooperativeLevel(dd().directDraw, window, flags);
}

// The window that owns exclusive mode: the host's, else the device's own (made when neither
// exists). False when the device's window could not be made; its class is then unregistered, so
// that a later attempt can register it again.
bool fullScreenWindow(plat::Window* window) {
    // A window is created only when both others are missing, so a device window left from an
    // earlier mode is used again.
    if (!dd().hostWindow && !driverWindow && !CreateDriverWindow()) {
        DestroyDriverWindow();
        return false;
    }
    *window = dd().hostWindow ? dd().hostWindow : driverWindow;
    return true;
}

// A desktop entry means windowed presentation: normal cooperation, a clipper and no change of
// display mode. Other entries mean exclusive full screen.
bool isDesktopEntry(const DisplayModeEntry& entry) { return (entry.flags & DisplayModeDesktop) != 0; }

// Null when there is no list or the index is outside it: with a count of 5, indices 0 to 4 are
// accepted. The pointer leads into the list itself, so it must not be kept after the list is
// regrown or freed.
const DisplayModeEntry* modeEntry(int32_t index) {
    const DirectDrawLibrary& library = directDrawLibrary;
    if (!library.ModeList || index < 0 || index >= library.count) return nullptr;
    return &library.ModeList[index];
}

plat::DDSurface frameSurface(const RasterRecord* frame) {
    return frame && frame->present ? frame->present->surface : nullptr;
}

// Locks the frame buffer's surface (whole, waiting; once more after a restore when it was lost).
// On success the raster's pixels and stride are the locked memory and its pitch; otherwise the
// raster has no pixels.
bool lockFrame(RasterRecord* frame) {
    // A frame without a surface takes the same failure path as a refused lock, with DDErrGeneric
    // standing for the missing result.
    plat::DDSurface surface = frameSurface(frame);
    plat::DDSurfaceDesc locked{};
    locked.size = sizeof locked;
    const plat::HResult result = surface ? onceMoreIfLost(surface, [&] {
        return plat::SurfaceLock(surface, nullptr, &locked, plat::DdlockWait, nullptr);
    }) : plat::DDErrGeneric;
    if (result != plat::DDOk || !locked.surface) {
        if (result == plat::DDOk) {
            // A lock that succeeded without memory still holds the surface: let it go, or every
            // later lock (and blit) of it fails as busy.
            diagnostic("lock of the frame's surface succeeded without memory; the raster has no pixels");
            plat::SurfaceUnlock(surface, nullptr);
        } else {
            diagnostic("lock of the frame's surface failed (%s 0x%08X); the raster has no pixels",
                       surface ? "DirectDraw result" : "no surface:", static_cast<uint32_t>(result));
        }
        // Clearing the pixels keeps the address of an earlier lock from being used. The stride is
        // left alone here; discardFrame sets it to 0.
        frame->pixels = nullptr;
        return false;
    }
    // Both values are taken anew at each lock: the surface may be mapped elsewhere, and its pitch
    // may exceed 2 × width.
    frame->pixels = static_cast<uint8_t*>(locked.surface);
    frame->stride = locked.pitch;
    return true;
}

void unlockFrame(RasterRecord* frame) {
    // Without a surface there is nothing to unlock. The result is dropped, since the callers have
    // no use for it.
    plat::DDSurface surface = frameSurface(frame);
    if (surface) onceMoreIfLost(surface, [&] { return plat::SurfaceUnlock(surface, nullptr); });
}

// A frame whose surface could not be locked: every row the renderers address is the discard row
// and the published stride is 0, so nothing reaches the surface (or anywhere else) this frame.
// The next lock that works marks the rows for rebuilding.
void discardFrame(CameraRecord* camera) {
    RasterRecord* frame = camera->frameBuffer;
    frame->stride = 0;
    uint8_t* row = frame->present ? discardRow(frame->present) : nullptr;
    // Rows share one piece of memory, so what is drawn to one overwrites another; that is harmless
    // because the row is never shown.
    if (camera->rowTable && row)
        for (int32_t i = 0; i < frame->height; ++i) camera->rowTable[i] = row;
    // Both marks ask for the row table to be rebuilt from the raster's pixels. With no pixels that
    // would replace the discard row by useless addresses, so they are cleared before BeginUpdate
    // runs.
    frame->flags &= ~RasterRowsMoved;
    camera->flags &= ~CameraRebuildRows;
}

// Finds the camera by walking the engine's list; null without an engine or a match. When several
// cameras share the raster, the first in the list is returned.
CameraRecord* cameraOf(const RasterRecord* raster) {
    for (CameraRecord* camera = engine ? engine->cameras : nullptr; camera; camera = camera->next)
        if (camera->frameBuffer == raster) return camera;
    return nullptr;
}

// Waits until the primary's blits are done: restores it when it was lost, keeps asking while it is
// still drawing, and stops at any other answer or after kBlitDoneTries.
plat::HResult waitForBlits() {
    plat::HResult status = plat::DDErrGeneric;
    for (int32_t tries = 0; tries < kBlitDoneTries; ++tries) {
        status = plat::SurfaceGetBltStatus(dd().primary, plat::DdgbsIsBltDone);
        if (status == plat::DDErrSurfaceLost) {
            plat::SurfaceRestore(dd().primary);
            // A restore uses up a try as well, so a primary that stays lost ends the loop after
            // kBlitDoneTries.
            continue;
        }
        // DDOk and unexpected errors both leave here, and the caller gets whichever it was.
        if (status != plat::DDErrWasStillDrawing) break;
    }
    return status;
}

}  // namespace

// The cooperation level must already be set on the object; the argument only selects the kind of
// primary. On failure neither primary nor clipper is left behind, so callers have just their own
// steps to undo.
int32_t CreatePrimary(uint32_t cooperation) {
    DirectDrawState& s = dd();
    plat::DDSurfaceDesc request{};
    request.size = sizeof request;
    request.flags = plat::DdsdCaps;
    request.caps = plat::DdscapsPrimarySurface;
    if (plat::DDCreateSurface(s.directDraw, &request, &s.primary) != plat::DDOk || !s.primary) {
        s.primary = nullptr;
        return 0;
    }
    // Testing the exclusive bit is enough: 0x11 contains 0x10 and takes the full-screen path,
    // while the normal level 8 does not and gets a clipper.
    if (cooperation & plat::DdsclExclusive) {
        s.fullscreenActive = 1;
    } else {
        s.fullscreenActive = 0;
        if (plat::DDCreateClipper(s.directDraw, 0, &s.clipper) != plat::DDOk || !s.clipper) {
            s.clipper = nullptr;
            releasePrimary();
            return 0;
        }
        // The host window is the clipper's first window. Begin update later replaces it with the
        // window actually being drawn to.
        if (s.hostWindow) plat::ClipperSetHWnd(s.clipper, 0, s.hostWindow);
        plat::SurfaceSetClipper(s.primary, s.clipper);
        plat::SurfaceRestore(s.primary);
        // This second attach, after the restore, is the one that decides; the result of the first
        // is ignored.
        if (plat::SurfaceSetClipper(s.primary, s.clipper) != plat::DDOk) {
            releaseClipper();
            releasePrimary();
            return 0;
        }
    }
    // The description supplies the size of the rectangle cleared below. It starts zeroed, so if
    // both queries fail the rectangle is empty rather than random.
    plat::DDSurfaceDesc described{};
    described.size = sizeof described;
    if (plat::SurfaceGetSurfaceDesc(s.primary, &described) != plat::DDOk) {
        plat::SurfaceRestore(s.primary);
        plat::SurfaceGetSurfaceDesc(s.primary, &described);
    }
    if (s.fullscreenActive) {
        plat::Rect whole{0, 0, int32_t(described.width), int32_t(described.height)};
        plat::DDBltFx fill{};
        fill.size = sizeof fill;
        fill.fillColour = 0;
        // Clears what the previous mode left on the screen. A failed fill is only cosmetic and
        // does not make the primary fail.
        onceMoreIfLost(s.primary, [&] {
            return plat::SurfaceBlt(s.primary, &whole, nullptr, nullptr, plat::DdbltColourFill | plat::DdbltWait,
                                    &fill);
        });
    }
    return 1;
}

// Starts from an empty state, then builds object, cooperation, mode and primary in turn. Each
// failing step undoes the earlier ones in reverse and returns 0, with the object released last
// because the undoing calls need it.
int32_t OpenDirectDraw(plat::Window window) {
    DirectDrawState& s = dd();
    s = DirectDrawState{};
    s.hostWindow = window;
    const DirectDrawLibrary& library = directDrawLibrary;
    if (!library.createEntry || library.createEntry(nullptr, &s.directDraw, nullptr) != plat::DDOk ||
        !s.directDraw) {
        s.directDraw = nullptr;
        return 0;
    }
    // The entry was chosen beforehand: SetDisplayMode stores the index even while no object
    // exists.
    const DisplayModeEntry* entry = modeEntry(library.currentModeIndex);
    if (!entry) {
        releaseObject();
        return 0;
    }
    if (isDesktopEntry(*entry)) {
        if (setCooperation(nullptr, plat::DdsclNormal) != plat::DDOk || !CreatePrimary(plat::DdsclNormal)) {
            releaseObject();
            return 0;
        }
    } else {
        plat::Window owner = nullptr;
        if (!fullScreenWindow(&owner)) {
            releaseObject();
            return 0;
        }
        if (setCooperation(owner, kExclusiveFullScreen) != plat::DDOk) {
            // Only a window of the device's own is destroyed here; a window of the host's stays
            // untouched.
            if (owner == driverWindow) DestroyDriverWindow();
            releaseObject();
            return 0;
        }
        if (plat::DDSetDisplayMode(s.directDraw, uint32_t(entry->width), uint32_t(entry->height),
                                   uint32_t(entry->bitsPerPixel)) != plat::DDOk) {
            // Exclusive mode is given up before the window is destroyed, because that window may
            // be the one that owns it.
            setCooperation(nullptr, plat::DdsclNormal);
            DestroyDriverWindow();
            releaseObject();
            return 0;
        }
        // By now the screen has the new mode, so a failure must restore the old one while the
        // object and the exclusive level still exist.
        if (!CreatePrimary(kExclusiveFullScreen)) {
            plat::DDRestoreDisplayMode(s.directDraw);
            setCooperation(nullptr, plat::DdsclNormal);
            DestroyDriverWindow();
            releaseObject();
            return 0;
        }
    }
    return 1;
}

// Takes things down in reverse order of dependence: the clipper and primary, then exclusive mode,
// then the window that may own it, and the object last since setCooperation needs it. Each step
// tests for its object, so a partly opened or already closed state is accepted.
void CloseDirectDraw() {
    DirectDrawState& s = dd();
    releaseClipper();
    if (s.primary) {
        releasePrimary();
        if (s.fullscreenActive) {
            s.fullscreenActive = 0;
            setCooperation(nullptr, plat::DdsclNormal);
        }
    }
    if (driverWindow) DestroyDriverWindow();
    if (s.directDraw) releaseObject();
    s = DirectDrawState{};
}

// Before the device is open this only records the index for OpenDirectDraw. Afterwards it drops
// the old primary and makes one for the new mode; currentModeIndex moves only once every step has
// worked. Frame buffers are not touched, as they live in system memory.
int32_t SetDisplayMode(int32_t index) {
    DirectDrawState& s = dd();
    DirectDrawLibrary& library = directDrawLibrary;
    const DisplayModeEntry* entry = modeEntry(index);
    if (!entry) return 0;
    if (!s.directDraw) {
        library.currentModeIndex = index;
        return 1;
    }
    releaseClipper();
    // The old primary belongs to the old mode and must go before another is made. Leaving full
    // screen also restores the desktop mode, so both branches below start from the same point.
    if (s.primary) {
        releasePrimary();
        if (s.fullscreenActive) {
            s.fullscreenActive = 0;
            setCooperation(nullptr, plat::DdsclNormal);
            plat::DDRestoreDisplayMode(s.directDraw);
        }
    }
    if (isDesktopEntry(*entry)) {
        if (setCooperation(nullptr, plat::DdsclNormal) != plat::DDOk || !CreatePrimary(plat::DdsclNormal)) return 0;
    } else {
        plat::Window owner = nullptr;
        if (!fullScreenWindow(&owner)) return 0;
        // Here the mode is set before the exclusive level, the reverse of OpenDirectDraw, so the
        // failure paths below undo different steps.
        if (plat::DDSetDisplayMode(s.directDraw, uint32_t(entry->width), uint32_t(entry->height),
                                   uint32_t(entry->bitsPerPixel)) != plat::DDOk) {
            DestroyDriverWindow();
            return 0;
        }
        // The display mode is already changed here: a failure gives the screen its mode back, so
        // that the device's state (no full screen) and the screen agree.
        if (setCooperation(owner, kExclusiveFullScreen) != plat::DDOk) {
            plat::DDRestoreDisplayMode(s.directDraw);
            if (owner == driverWindow) DestroyDriverWindow();
            return 0;
        }
        if (!CreatePrimary(kExclusiveFullScreen)) {
            plat::DDRestoreDisplayMode(s.directDraw);
            setCooperation(nullptr, plat::DdsclNormal);
            DestroyDriverWindow();
            return 0;
        }
    }
    library.currentModeIndex = index;
    return 1;
}

namespace {

// The frame buffer itself, once the size is accepted and the DepthBuffer covers it.
int32_t makeDirectDrawFrameBuffer(CameraRecord* camera, int32_t width, int32_t height) {
    // Four bytes for each row pointer: a height of 480 takes 1920 bytes. The table belongs to this
    // camera even when the frame buffer is shared.
    camera->rowTable = static_cast<uint8_t**>(hostAllocate(4 * uint32_t(height)));
    if (!camera->rowTable) {
        diagnostic("create frame buffer (%d x %d): no memory for the row table", width, height);
        return 0;
    }

    RasterRecord* frame = camera->frameBuffer;
    if (!camera->createFrameBuffer) {  // the camera shares a frame buffer made for another camera
        // Sharing needs an exact match in size. The camera borrows the surface as its handle and
        // does not own it: DestroyDirectDrawFrameBuffer releases it only through a camera whose
        // create flag is set.
        if (frame->width == width && frame->height == height) {
            if (frame->present) {
                camera->deviceHandle = frame->present->surface;
                camera->flags |= CameraRebuildRows;
                return 1;
            }
            // A frame marked unavailable is accepted without a surface; begin update, end update
            // and show skip their surface work for it.
            if (frame->flags & RasterUnavailable) {
                frame->present = nullptr;
                camera->deviceHandle = nullptr;
                camera->flags |= CameraRebuildRows;
                return 1;
            }
        }
        diagnostic("create frame buffer (%d x %d): create flag 0, and the camera's frame-buffer raster (%d x %d) is "
                   "no frame buffer made for another camera",
                   width, height, frame->width, frame->height);
        releaseRowTable(camera);
        return 0;
    }

    // One block holds the record and the discard row behind it, so a single hostRelease frees
    // both.
    auto* record = static_cast<PresentRecord*>(hostAllocate(sizeof(PresentRecord) + discardRowBytes(width)));
    if (!record) {
        diagnostic("create frame buffer (%d x %d): no memory for the presentation record", width, height);
        releaseRowTable(camera);
        return 0;
    }
    *record = PresentRecord{};
    // No stretch size yet: show copies pixels one to one until both values are set.
    record->stretchWidth = kNoStretch;
    record->stretchHeight = kNoStretch;

    plat::DDSurfaceDesc request{};
    request.size = sizeof request;
    request.flags = kFrameSurfaceFields;
    request.width = uint32_t(width);
    request.height = uint32_t(height);
    request.caps = kFrameSurfaceCaps;
    // The format is spelled out as 16-bit 5-6-5 so that the surface matches the renderers and not
    // whatever the desktop uses.
    request.pixelFormat = {sizeof(plat::DDPixelFormat), plat::DdpfRgb, 0, 16, kRed565, kGreen565, kBlue565, 0};
    plat::DDSurface surface = nullptr;
    if (const plat::HResult made = plat::DDCreateSurface(dd().directDraw, &request, &surface);
        made != plat::DDOk || !surface) {
        diagnostic("create frame buffer (%d x %d): CreateSurface failed (error 0x%08X)", width, height,
                   static_cast<uint32_t>(made));
        // The record is not yet attached to the raster, so it can be released here without leaving
        // a dangling pointer.
        hostRelease(record);
        releaseRowTable(camera);
        return 0;
    }

    // A new frame starts black; the result does not matter.
    plat::DDBltFx fill{};
    fill.size = sizeof fill;
    plat::SurfaceBlt(surface, nullptr, nullptr, nullptr, plat::DdbltColourFill | plat::DdbltWait, &fill);

    plat::DDSurfaceDesc described{};
    described.size = sizeof described;
    plat::SurfaceGetSurfaceDesc(surface, &described);
    // The description was zeroed, so a failed query leaves a pitch of 0 and the packed size is
    // used: 1280 bytes for a width of 640. The first successful lock replaces it with the real
    // pitch.
    const int32_t pitch = described.pitch ? described.pitch : 2 * width;
    describeFrameRaster(frame, record, nullptr, width, height, pitch);  // the pixels: the lock at begin update
    // From here the record owns the surface; the camera's handle is only a second reference to it.
    record->surface = surface;
    camera->deviceHandle = surface;
    camera->flags |= CameraRebuildRows;
    return 1;
}

}  // namespace

// StartFrameBufferCreation must accept the size before anything is made. EndFrameBufferCreation
// then gets the outcome, 1 or 0, together with the growth that the start step recorded, and gives
// the final answer.
int32_t KX_CDECL CreateDirectDrawFrameBuffer(CameraRecord* camera, int32_t width, int32_t height) {
    DepthGrowth growth;
    if (!StartFrameBufferCreation(camera, width, height, growth)) return 0;
    return EndFrameBufferCreation(camera, width, height, makeDirectDrawFrameBuffer(camera, width, height), growth);
}

int32_t KX_CDECL DestroyDirectDrawFrameBuffer(CameraRecord* camera) {
    if (!camera) return 0;
    RasterRecord* frame = camera->frameBuffer;
    // Only the camera that made the frame buffer frees it. The row table and the camera's link to
    // the frame buffer are dropped in either case.
    if (camera->createFrameBuffer && frame && frame->present) {
        PresentRecord* record = frame->present;
        if (record->surface) plat::SurfaceRelease(record->surface);
        // The pointers are cleared as their objects go, so a second destroy finds no record and
        // releases nothing twice.
        record->surface = nullptr;
        camera->deviceHandle = nullptr;
        hostRelease(record);
        frame->present = nullptr;
        frame->pixels = nullptr;
    }
    releaseRowTable(camera);
    ForgetFrameBuffer(camera);
    return 1;
}

// The lock has to come before BeginUpdate, which works with the rows: they are marked as moved
// because the address may differ from the last lock, or pointed at the discard row when there is
// no memory.
int32_t KX_CDECL BeginDirectDrawUpdate(CameraRecord* camera, void* window) {
    dd().updateWindow = static_cast<plat::Window>(window);
    RasterRecord* frame = camera->frameBuffer;
    if (!(frame->flags & RasterUnavailable)) {
        if (dd().clipper) plat::ClipperSetHWnd(dd().clipper, 0, dd().updateWindow);
        if (lockFrame(frame)) frame->flags |= RasterRowsMoved;
        else discardFrame(camera);
    }
    return BeginUpdate(camera, window);
}

int32_t KX_CDECL EndDirectDrawUpdate(CameraRecord* camera) {
    // EndUpdate runs while the surface is still locked, since its work may still touch the pixels.
    // The unlock must follow before show, because a locked surface cannot be blitted.
    const int32_t replayed = EndUpdate(camera);
    RasterRecord* frame = camera->frameBuffer;
    if (!(frame->flags & RasterUnavailable)) unlockFrame(frame);
    return replayed;
}

// Takes x, y, width and height in viewport coordinates and answers a DirectDraw result, where 0 is
// success; an unavailable frame answers 1 without drawing.
int32_t KX_CDECL ShowDirectDraw(CameraRecord* camera, const int32_t* rect, void* targetDC) {
    DirectDrawState& s = dd();
    const RasterRecord* frame = camera->frameBuffer;
    if (frame->flags & RasterUnavailable) return 1;
    RealisePaletteForDirectDrawShow(static_cast<plat::DC>(targetDC));

    const int32_t x = rect[0], y = rect[1], width = rect[2], height = rect[3];
    // An empty rectangle draws nothing and serves as a request to wait until earlier blits have
    // finished.
    if (width <= 0 || height <= 0) {
        const plat::HResult status = waitForBlits();
        paletteState.paletteFlag3 = 1;
        return status;
    }

    plat::Point screen{0, 0};
    // In a window the primary still covers the whole desktop, so the client area's screen position
    // is added. In full screen the offset stays 0.
    if (!s.fullscreenActive) plat::ClientToScreen(s.updateWindow, &screen);
    const PresentRecord* record = frame->present;
    if (!record) {
        diagnostic("show: the camera's frame buffer was not made by the device (no presentation record)");
        return plat::DDErrGeneric;
    }
    const int32_t W = record->stretchWidth, H = record->stretchHeight;
    const int32_t vw = camera->width, vh = camera->height;
    const int32_t left0 = camera->windowX + screen.x, top0 = camera->windowY + screen.y;
    plat::Rect to;
    // A difference in one dimension is enough to scale, and an empty viewport is excluded because
    // it would be the divisor.
    const bool unscaled = W == kNoStretch || H == kNoStretch || (W == vw && H == vh) || vw <= 0 || vh <= 0;
    if (unscaled) {
        // With windowX 10, a client area starting at screen column 200, x 5 and width 50, the copy
        // runs from column 215 up to 265, the right edge being exclusive.
        to = {left0 + x, top0 + y, left0 + x + width, top0 + y + height};
    } else {
        to.left = stretchScaled(W, x, vw) + left0;
        // The right edge is the left edge plus the scaled width, not the scaled right edge, so the
        // size on screen does not vary with x.
        to.right = to.left + stretchScaled(W, width, vw);
        to.top = stretchScaled(H, y, vh) + top0;
        to.bottom = to.top + stretchScaled(H, height, vh);
    }
    // The source is shifted by the viewport's origin within the frame and never scaled; the blit
    // itself stretches it to the target.
    plat::Rect from{x + camera->originX, y + camera->originY, x + camera->originX + width,
                    y + camera->originY + height};
    const plat::HResult status = onceMoreIfLost(s.primary, [&] {
        return plat::SurfaceBlt(s.primary, &to, record->surface, &from, plat::DdbltWait, nullptr);
    });
    if (status != plat::DDOk)
        diagnostic("show: the blit to the primary surface failed (DirectDraw result 0x%08X); show answers it",
                   static_cast<uint32_t>(status));
    return status;
}

int32_t KX_CDECL LockDirectDrawRaster(RasterRecord* raster) {
    if (!raster) return 0;
    // A depth raster has no surface: it borrows the shared depth buffer's address, which is null
    // when none is allocated, and the answer is still 1.
    if (raster->kind == RasterDepth) {
        raster->pixels = reinterpret_cast<uint8_t*>(depthBuffer.base);
        return 1;
    }
    const CameraRecord* camera = cameraOf(raster);
    // A raster that is no camera's frame buffer needs no lock in this mode, so it is left as it is
    // and counts as success.
    if (!camera || (raster->flags & RasterUnavailable)) return 1;
    if (!lockFrame(raster)) {
        diagnostic("lock raster: the frame buffer's surface could not be locked; LockRaster answers 0");
        return 0;
    }
    raster->flags |= RasterRowsMoved;
    return 1;
}

int32_t KX_CDECL UnlockDirectDrawRaster(RasterRecord* raster) {
    if (!raster) return 0;
    if (raster->kind == RasterDepth) {
        raster->pixels = nullptr;
        return 1;
    }
    const CameraRecord* camera = cameraOf(raster);
    if (camera && !(raster->flags & RasterUnavailable)) {
        unlockFrame(raster);
        // The locked address is invalid once the surface is unlocked, so it is removed from the
        // raster.
        raster->pixels = nullptr;
    }
    return 1;
}

// This mode keeps nothing derived from the background, so there is nothing to update.
int32_t KX_CDECL DirectDrawBackgroundChanged(CameraRecord*) { return 1; }

}  // namespace kx
