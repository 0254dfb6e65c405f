// GDI bitmap import (slot 56): the bitmap is read one scan line at a time as a device-independent
// bitmap of 1, 4, 8 or 24 bits and each line handed to the row converter (raster/bitmap_rows.h).
#include "display/bitmap_import.h"

#include "engine_instance.h"
#include "entry/entry_state.h"
#include "entry/host_services.h"
#include "platform/platform.h"
#include "raster/bitmap_rows.h"
#include "raster_record.h"

namespace kx {
namespace {

// The result word carries width and height in 16 bits each.
constexpr int32_t kLargestSide = 0xFFFF;

// Import depth from planes × bits per pixel.
int32_t importDepth(uint32_t bits) { return bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24; }

// Texture shape: as wide as the texture and a whole number of textures high, or the same for the
// small texture when the device has one.
bool textureShape(const DeviceRecord& d, int32_t width, int32_t height) {
    auto fits = [&](uint32_t w, uint32_t h) { return w != 0 && h != 0 && uint32_t(width) == w && height % h == 0; };
    return fits(d.textureWidth, d.textureHeight) ||
           (d.smallTextureWidth != 0 && fits(d.smallTextureWidth, d.smallTextureHeight));
}

// The two buffers of one import, released together on every way out.
struct ImportBuffers {
    plat::BitmapInfo* info = nullptr;
    uint8_t* row = nullptr;
    ~ImportBuffers() {
        hostRelease(row);
        hostRelease(info);
    }
};

}  // namespace

uint32_t KX_CDECL ImportBitmap(void* source, uint32_t flags, RasterRecord* raster) {
    if (!source || !raster || !engine) return 0;
    void* const* handles = static_cast<void* const*>(source);
    const plat::DC dc = static_cast<plat::DC>(handles[0]);
    const plat::Bitmap bitmap = static_cast<plat::Bitmap>(handles[1]);

    raster->flags |= RasterNeedsLock;
    flags |= kRowsBottomUp;
    plat::RealizePalette(dc);
    plat::BitmapObjectInfo object{};
    if (plat::GetObjectA(bitmap, sizeof object, &object) != int32_t(sizeof object)) return 0;
    const int32_t width = object.width, height = object.height;
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return 0;

    const int32_t depth = importDepth(uint32_t(object.planes) * object.bitsPixel);
    if (depth == 24) flags |= kRowSwapRedBlue;
    if (depth == 8 && textureShape(engine->device, width, height)) flags &= ~kRowResample;
    const uint32_t entries = depth == 24 ? 0 : 1u << depth;
    // The colour table goes into the raster's palette: without one there is nowhere to put it.
    if (entries && !raster->palette) return 0;

    ImportBuffers buffers;
    buffers.info = static_cast<plat::BitmapInfo*>(hostAllocate(sizeof(plat::BitmapInfoHeader) + 4 * entries));
    if (!buffers.info) return 0;
    plat::BitmapInfoHeader& header = buffers.info->header;
    header = plat::BitmapInfoHeader{};
    header.size = sizeof(plat::BitmapInfoHeader);
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitCount = uint16_t(depth);
    // The format and colour table; a failure leaves the table unset, so nothing may be copied.
    if (plat::GetDIBits(dc, bitmap, 0, 1, nullptr, buffers.info, plat::DibRgbColours) <= 0) return 0;

    buffers.row = static_cast<uint8_t*>(hostAllocate(uint32_t(bitmapRowBytes(width))));
    if (!buffers.row) return 0;

    const auto* table = reinterpret_cast<const plat::RgbQuad*>(buffers.info->colours);
    for (uint32_t i = 0; i < entries; ++i) {
        raster->palette[3 * i] = table[i].red;
        raster->palette[3 * i + 1] = table[i].green;
        raster->palette[3 * i + 2] = table[i].blue;
    }

    // GDI's order: with a positive height in the header, scan line 0 is the bottom row.
    for (int32_t s = 0; s < height; ++s) {
        if (plat::GetDIBits(dc, bitmap, uint32_t(s), 1, buffers.row, buffers.info, plat::DibRgbColours) <= 0) return 0;
        if (!convertBitmapRow(buffers.row, width, height, depth, s, raster, flags)) return 0;
    }
    return uint32_t(width) << 16 | uint32_t(height);
}

}  // namespace kx
