/*
 * Prepares a camera's rows for drawing and brackets the update. BeginUpdate rebuilds the RowTable
 * if either mark asks for it, chains to previousBeginUpdate and publishes the stride in the shared
 * raster state; EndUpdate replays what was deferred.
 */
#include "display/frame_update.h"

#include "camera_record.h"
#include "primitives/deferred_queue.h"
#include "raster/depth_buffer.h"
#include "raster/raster_state.h"
#include "raster_record.h"

namespace kx {

void DescribeDepthRaster(CameraRecord* camera, int32_t width, int32_t height) {
    RasterRecord* depth = camera->depthRaster;
    if (!depth) return;
    depth->flags |= RasterNeedsLock;
    depth->width = width;
    depth->height = height;
    depth->stride = depthBuffer.stride;
    depth->bitsPerPixel = 16;
    depth->depth = 16;
    depth->kind = RasterDepth;
    depth->redMask = depth->greenMask = depth->blueMask = depth->alphaMask = 0;
}

int32_t bytesPerPixel(uint32_t bits) {
    switch (bits) {
        case 8: return 1;
        case 15:
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        // An unknown depth gives 0, so originX then moves nothing in RebuildRowTable.
        default: return 0;
    }
}

void RebuildRowTable(CameraRecord* camera) {
    RasterRecord* frame = camera->frameBuffer;
    // Addresses are formed as integers: the pixels of a raster not yet described are none.
    uintptr_t p = reinterpret_cast<uintptr_t>(frame->pixels) + uintptr_t(intptr_t(camera->originY) * frame->stride) +
                  uintptr_t(intptr_t(camera->originX) * bytesPerPixel(frame->depth));
    // The start address above used the undoubled stride, so originY counts single frame rows. The
    // doubled stride, say 2560 for 1280, stays in the raster for BeginUpdate to publish.
    if (camera->flags & CameraEveryOtherRow) frame->stride *= 2;
    uint8_t** rows = camera->rowTable;
    if (rows) {
        for (int32_t i = 0; i < frame->height; ++i) {
            rows[i] = reinterpret_cast<uint8_t*>(p);
            // A negative stride wraps as an unsigned value and so steps p back to lower addresses.
            p += uintptr_t(intptr_t(frame->stride));
        }
    }
    frame->flags &= ~RasterRowsMoved;
    camera->flags &= ~CameraRebuildRows;
}

int32_t KX_CDECL BeginUpdate(CameraRecord* camera, void* window) {
    RasterRecord* frame = camera->frameBuffer;
    // Runs first because the rebuild can change the stride that is published and returned below.
    if ((frame->flags & RasterRowsMoved) || (camera->flags & CameraRebuildRows)) RebuildRowTable(camera);
    if (previousBeginUpdate) previousBeginUpdate(camera, window);
    raster.frameStride = frame->stride;  // the raster layer's begin update sets it too, when it is the previous one
    return frame->stride;
}

int32_t KX_CDECL EndUpdate(CameraRecord*) { return replayIfPending(); }

}  // namespace kx
