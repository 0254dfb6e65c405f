// Raster pixel storage, depth-raster lock and unlock, and colour to 5-6-5 pixel and back.
#include "raster/raster_pixels.h"

#include "entry/host_services.h"
#include "raster/depth_buffer.h"

namespace kx {
namespace {

struct PixelFormat {
    uint32_t kind, bitsPerPixel, red, green, blue, alpha;
};

// An unknown depth yields all zeros, not an error, so AllocateRasterPixels still succeeds and
// leaves kind and bitsPerPixel at 0.
constexpr PixelFormat formatForDepth(uint32_t depth) {
    switch (depth) {
    case 8: return {RasterPalettized, 8, 0, 0, 0, 0};
    case 15: return {RasterDirect, 16, kRed555, kGreen555, kBlue555, 0};
    case 16: return {RasterDirect, 16, kRed565, kGreen565, kBlue565, 0};
    case 24: return {RasterDirect, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
    default: return {0, 0, 0, 0, 0, 0};
    }
}

constexpr uint32_t kFlagsWithPixels = 11;     // written, lock needed, rows moved
constexpr uint32_t kFlagsWithoutPixels = 9;   // written, rows moved

}  // namespace

RasterRecord* KX_CDECL AllocateRasterPixels(RasterRecord* raster) {
    // A negative size is no raster: null, rather than a raster without pixels.
    if (!raster || raster->width < 0 || raster->height < 0) return nullptr;
    const int64_t bits = raster->depth == 15 ? 16 : raster->depth;
    // Bits round up to whole bytes, then to a multiple of 4: 5 pixels at 24 bits are 120 bits, 15
    // bytes, stride 16.
    const int64_t stride = ((bits * raster->width + 7) / 8 + 3) & ~int64_t(3);
    uint8_t* pixels = nullptr;
    if (stride != 0) {
        const int64_t bytes = stride * raster->height;
        // The size is checked in 64 bits before the cast to uint32_t, which would otherwise wrap
        // to a block too small.
        if (stride < 0 || bytes < 0 || bytes > 0x7FFFFFFF) return nullptr;
        pixels = static_cast<uint8_t*>(hostAllocate(static_cast<uint32_t>(bytes)));
        if (!pixels) return nullptr;
    }
    // The record is first written here, after every failure return, so a null result leaves it
    // unchanged.
    raster->pixels = pixels;
    raster->stride = static_cast<int32_t>(stride);
    raster->present = nullptr;
    raster->flags = pixels ? kFlagsWithPixels : kFlagsWithoutPixels;
    // A non-zero bitsPerPixel keeps the caller's kind and masks; the stride above still follows
    // depth.
    if (raster->bitsPerPixel == 0) {
        const PixelFormat format = formatForDepth(raster->depth);
        raster->kind = format.kind;
        raster->bitsPerPixel = format.bitsPerPixel;
        raster->redMask = format.red;
        raster->greenMask = format.green;
        raster->blueMask = format.blue;
        raster->alphaMask = format.alpha;
    }
    return raster;
}

void KX_CDECL FreeRasterPixels(RasterRecord* raster) {
    if (raster && raster->pixels) hostRelease(raster->pixels);
}

int32_t KX_CDECL LockRaster(RasterRecord* raster) {
    if (raster && (raster->kind == RasterDepth3 || raster->kind == RasterDepth))
        raster->pixels = reinterpret_cast<uint8_t*>(depthBuffer.base);
    return 1;
}

int32_t KX_CDECL UnlockRaster(RasterRecord* raster) {
    // Clearing the borrowed pointer also keeps a later FreeRasterPixels from releasing the shared
    // depth buffer.
    if (raster && (raster->kind == RasterDepth3 || raster->kind == RasterDepth)) raster->pixels = nullptr;
    return 1;
}

uint32_t KX_CDECL ColourToPixel(const uint32_t* colour) {
    // Low bits are cut, not rounded: {0xFFFF, 0x8000, 0xFFFF} gives 0xFC1F.
    return (colour[0] & 0xF800) | ((colour[1] & 0xFC00) >> 5) | ((colour[2] & 0xF800) >> 11);
}

uint32_t KX_CDECL PixelToColour(uint32_t pixel, uint32_t* colour) {
    // Each channel returns to the top of its 16 bits with zeros below, so 0xFC1F gives {0xF800,
    // 0x8000, 0xF800}, which ColourToPixel maps back to 0xFC1F.
    colour[0] = pixel & 0xF800;
    colour[1] = (pixel & 0x07E0) * 32;
    colour[2] = (pixel & 0x001F) * 2048;
    return colour[1];
}

// A b above 255 carries into a's part: (1, 300) gives 556.
uint32_t KX_CDECL CombineValues(uint32_t a, uint32_t b) { return a * 256 + b; }

}  // namespace kx
