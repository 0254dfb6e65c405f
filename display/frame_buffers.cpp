/*
 * Keeps an unordered array of the cameras with live frame buffers, so that one DepthBuffer can be
 * sized to cover them together. A creation runs in two halves: StartFrameBufferCreation reserves a
 * slot and grows the DepthBuffer, then EndFrameBufferCreation records the camera or undoes the
 * growth, and both must get the same DepthGrowth. ForgetFrameBuffer and ReclaimFrameBuffers take
 * entries out, and the block goes back to the host with the last one.
 */
#include "display/frame_buffers.h"

#include "display/frame_update.h"
#include "entry/host_services.h"
#include "platform/diagnostic_log.h"
#include "raster_record.h"

namespace kx {
namespace {

LiveFrameBuffer* liveEntry(const CameraRecord* camera) {
    for (uint32_t i = 0; i < liveFrameBuffers.count; ++i)
        if (liveFrameBuffers.entries[i].camera == camera) return &liveFrameBuffers.entries[i];
    return nullptr;
}

// Room for one more entry: the list grows by half its size, so a host making many cameras pays
// for few moves.
bool reserveEntry() {
    LiveFrameBuffers& live = liveFrameBuffers;
    if (live.count < live.capacity) return true;
    // Capacities run 4, 6, 9, 13; the floor of 4 matters because half of 0 or 1 rounds down to 0
    // and the list would not grow.
    const uint32_t capacity = live.capacity < 4 ? 4 : live.capacity + live.capacity / 2;
    auto* grown = static_cast<LiveFrameBuffer*>(hostReallocate(live.entries, capacity * sizeof(LiveFrameBuffer)));
    if (!grown) return false;
    live.entries = grown;
    live.capacity = capacity;
    return true;
}

// An empty list gives its block back, so that no frame buffer means no memory held for them.
void releaseIfEmpty() {
    if (liveFrameBuffers.count > 0) return;
    hostRelease(liveFrameBuffers.entries);
    liveFrameBuffers = LiveFrameBuffers{};
}

}  // namespace

int32_t StartFrameBufferCreation(CameraRecord* camera, int32_t width, int32_t height, DepthGrowth& growth) {
    growth = DepthGrowth{};
    if (!camera) {
        diagnostic("create frame buffer (%d x %d): no camera", width, height);
        return 0;
    }
    if (!camera->frameBuffer) {
        diagnostic("create frame buffer (%d x %d): the camera has no frame-buffer raster (offset 256)", width, height);
        return 0;
    }
    if (width <= 0 || height <= 0) {
        diagnostic("create frame buffer (%d x %d): no such size", width, height);
        return 0;
    }
    if (width > kLargestFrameSide || height > kLargestFrameSide) {
        diagnostic("create frame buffer (%d x %d): larger than %d pixels a side, the largest viewport", width, height,
                   kLargestFrameSide);
        return 0;
    }
    // Reserving here lets EndFrameBufferCreation append without a way to fail. A camera already
    // listed reuses its entry and needs no room.
    if (!liveEntry(camera) && !reserveEntry()) {
        diagnostic("create frame buffer (%d x %d): no memory for the list of frame buffers", width, height);
        return 0;
    }
    if (DepthBufferingOn) {
        // Width and height are maximised separately: a live 800 x 300 frame and a new 640 x 480
        // one ask for 800 x 480. The camera's own old entry is skipped because this size replaces
        // it.
        int32_t coverWidth = width, coverHeight = height;
        for (uint32_t i = 0; i < liveFrameBuffers.count; ++i) {
            const LiveFrameBuffer& other = liveFrameBuffers.entries[i];
            if (other.camera == camera) continue;
            if (other.width > coverWidth) coverWidth = other.width;
            if (other.height > coverHeight) coverHeight = other.height;
        }
        if (!GrowDepthBuffer(coverWidth, coverHeight, growth)) {
            diagnostic("create frame buffer (%d x %d): no memory for the depth buffer (%d x %d)", width, height,
                       coverWidth, coverHeight);
            return 0;
        }
    }
    // Comes after the growth because the description copies the DepthBuffer's current stride.
    DescribeDepthRaster(camera, width, height);
    return 1;
}

int32_t EndFrameBufferCreation(CameraRecord* camera, int32_t width, int32_t height, int32_t succeeded,
                               DepthGrowth& growth) {
    if (!succeeded) {
        UndoDepthGrowth(growth);
        // A failed first creation may have reserved a block while the count is still 0.
        releaseIfEmpty();
        return 0;
    }
    KeepDepthGrowth(growth);
    LiveFrameBuffer* entry = liveEntry(camera);
    if (!entry) entry = &liveFrameBuffers.entries[liveFrameBuffers.count++];  // reserved at the start
    *entry = LiveFrameBuffer{camera, width, height};
    return 1;
}

// The last entry moves into the freed place, so order is not kept and a pointer to an entry must
// not be held across this call.
void ForgetFrameBuffer(const CameraRecord* camera) {
    LiveFrameBuffer* entry = liveEntry(camera);
    if (!entry) return;
    *entry = liveFrameBuffers.entries[--liveFrameBuffers.count];
    releaseIfEmpty();
}

void ReclaimFrameBuffers(DestroyFrameBufferFn destroy) {
    LiveFrameBuffers& live = liveFrameBuffers;
    while (live.count > 0) {
        CameraRecord* camera = live.entries[live.count - 1].camera;
        if (destroy) destroy(camera);
        // A destroy that went through ForgetFrameBuffer has already shortened the list; if the
        // same camera is still last, the entry is dropped here, so the loop always ends.
        if (live.count > 0 && live.entries[live.count - 1].camera == camera) {
            // A mode without a destroy entry: only the RowTable is the device's.
            hostRelease(camera->rowTable);
            camera->rowTable = nullptr;
            --live.count;
        }
    }
    releaseIfEmpty();
}

}  // namespace kx
