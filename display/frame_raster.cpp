/*
 * Small helpers that work only on the records and numbers passed in and keep no state between
 * calls.
 */
#include "display/frame_raster.h"

#include "entry/host_services.h"
#include "raster/raster_pixels.h"

namespace kx {

void releaseRowTable(CameraRecord* camera) {
    hostRelease(camera->rowTable);
    camera->rowTable = nullptr;
}

void describeFrameRaster(RasterRecord* frame, PresentRecord* record, uint8_t* pixels, int32_t width, int32_t height,
                         int32_t stride) {
    // Must be read before both fields are overwritten with 16 below, or a 15-bit request would get
    // the 5-6-5 masks.
    const bool fifteen = frame->depth == 15 || frame->bitsPerPixel == 15;
    frame->pixels = pixels;
    frame->present = record;
    frame->width = width;
    frame->stride = stride;
    frame->height = height;
    frame->bitsPerPixel = 16;
    frame->depth = 16;
    frame->flags |= RasterNeedsLock;
    frame->kind = RasterDirect;
    frame->redMask = fifteen ? kRed555 : kRed565;
    frame->greenMask = fifteen ? kGreen555 : kGreen565;
    frame->blueMask = fifteen ? kBlue555 : kBlue565;
    frame->alphaMask = 0;
}

int32_t stretchScaled(int32_t factor, int32_t value, int32_t divisor) {
    // Multiplying as unsigned makes an overflow wrap, where a signed one would be undefined. 640 *
    // 100 / 320 gives 200; the divisor must not be 0.
    const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(factor) * static_cast<uint32_t>(value));
    return product / divisor;
}

}  // namespace kx
