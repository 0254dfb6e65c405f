// The bitmap import (slot 56) and the resampler behind it: DIB sections of the simulated machine
// of every depth (1, 4, 8, 16, 24, 32 bits), either row order, random sizes, pixels and colour
// tables, and device-dependent bitmaps from CreateBitmap, imported into rasters preset to no depth,
// 8 or 24 bits, with the device's texture sizes with and without the small texture, random flags,
// a second import into the same raster, and now and then a refused allocation or GDI call.
#include <cstring>
#include <vector>

#include "device_record.h"
#include "fuzz/device_session.h"
#include "fuzz/fuzz_input.h"
#include "kxdev.h"
#include "open_option.h"
#include "platform/platform.h"

namespace {

// A bitmap selected into a memory context, as the host hands it to the import.
struct SourceBitmap {
    plat::DC dc = nullptr;
    plat::Bitmap bitmap = nullptr;
    void* handles[2] = {};
    ~SourceBitmap() {
        if (dc) plat::DeleteDC(dc);
        if (bitmap) plat::DeleteObject(bitmap);
    }
};

void sizeOf(fuzz::Input& in, int32_t& width, int32_t& height) {
    switch (in.range(0, 7)) {
    case 0: width = 128, height = 128 * in.range(1, 2); break;  // the texture's shape
    case 1: width = 16, height = 16 * in.range(1, 3); break;    // the small texture's
    case 2: width = in.range(1, 8), height = in.range(1, 256); break;
    case 3: width = in.range(1, 160), height = in.range(1, 4); break;
    default: width = in.range(1, 40), height = in.range(1, 40); break;
    }
}

bool makeSource(fuzz::Input& in, SourceBitmap& b) {
    static constexpr uint16_t depths[] = {1, 4, 8, 16, 24, 32};
    int32_t width, height;
    sizeOf(in, width, height);
    const uint16_t bits = in.pick(depths);
    const int32_t stride = (width * bits + 31) / 32 * 4;
    if (in.byte() < 32) {
        // A device-dependent bitmap; CreateBitmap rows are padded to 16 bits.
        const uint16_t ddbBits = bits == 1 ? 1 : 32;
        std::vector<uint8_t> pixels(size_t((width * ddbBits + 15) / 16 * 2) * height);
        for (uint8_t& p : pixels) p = in.byte();
        b.bitmap = plat::CreateBitmap(width, height, 1, ddbBits, pixels.data());
    } else {
        const uint32_t entries = bits <= 8 ? in.range(0, 1 << bits) : 0;
        std::vector<uint32_t> info(10 + (bits <= 8 ? 1u << bits : 0), 0);
        auto* header = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
        header->size = 40;
        header->width = width;
        header->height = in.flag() ? -height : height;
        header->planes = 1;
        header->bitCount = bits;
        header->colorsUsed = in.flag() ? entries : 0;
        for (uint32_t i = 0; i < entries; ++i) info[10 + i] = in.u32() & 0xFFFFFF;
        void* memory = nullptr;
        b.bitmap = plat::CreateDIBSection(nullptr, reinterpret_cast<plat::BitmapInfo*>(info.data()),
                                          plat::DibRgbColours, &memory, nullptr, 0);
        if (b.bitmap && memory) {
            auto* p = static_cast<uint8_t*>(memory);
            for (size_t i = 0; i < size_t(stride) * height; ++i) p[i] = in.byte();
        }
    }
    b.dc = plat::CreateCompatibleDC(nullptr);
    if (!b.bitmap || !b.dc) return false;
    plat::SelectObject(b.dc, b.bitmap);
    b.handles[0] = b.dc, b.handles[1] = b.bitmap;
    return true;
}

// A raster the host hands to the import: no depth, 8 or 24 bits, with or without a palette.
struct Destination {
    RasterRecord record{};
    std::vector<uint8_t> palette;
};

void preset(fuzz::Input& in, Destination& d) {
    static constexpr uint32_t depths[] = {0, 8, 24, 16, 32};
    d.record.depth = in.byte() < 16 ? in.pick(depths) : in.pick(depths) % 25;
    if (in.byte() < 48) {
        d.record.bitsPerPixel = d.record.depth;
        d.record.kind = d.record.depth == 8 ? RasterPalettized : RasterDirect;
    }
    if (in.byte() >= 24) {
        d.palette.assign(768, in.byte());
        d.record.palette = d.palette.data();
    }
}

// Refuses one host allocation or one GDI call of the next import, now and then.
void maybeFail(fuzz::Input& in) {
    static constexpr sim::Call calls[] = {sim::Call::GetDIBits, sim::Call::GetObjectA, sim::Call::RealizePalette};
    const uint8_t choice = in.byte();
    if (choice < 16) host::failAllocation(host::Service::Any, in.range(0, 4), 1);
    else if (choice < 28) sim::failCall(in.pick(calls), in.range(0, 40), 1);
}

void checkResult(uint32_t result, const RasterRecord& r) {
    if (!result) return;
    fuzz::require(r.pixels != nullptr, "an import answered a size without pixels");
    fuzz::require(r.depth == 8 || r.depth == 24, "an import made a raster of another depth");
    fuzz::require(r.width > 0 && r.height > 0 && r.stride >= r.width * int32_t(r.depth / 8),
                  "an import made a raster narrower than its rows");
    // Every byte the record describes is the host's to read and write.
    for (int32_t y = 0; y < r.height; ++y) {
        uint8_t* row = r.pixels + intptr_t(y) * r.stride;
        volatile uint8_t first = row[0], last = row[r.width * int32_t(r.depth / 8) - 1];
        (void)first, (void)last;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    auto engine = fuzz::freshDevice();
    DeviceRecord* record = fuzz::openDibSectionDevice(*engine);
    if (in.flag()) record->smallTextureWidth = 0;  // the small texture off

    for (int imports = 0; imports < 3 && !in.empty(); ++imports) {
        SourceBitmap source;
        if (!makeSource(in, source)) continue;
        Destination d;
        preset(in, d);
        const uint32_t flags = in.byte() < 200 ? in.byte() & 1 : in.u32();
        maybeFail(in);
        uint32_t result = record->importBitmap(source.handles, flags, &d.record);
        host::clearAllocationFailures();
        sim::clearFailures();
        checkResult(result, d.record);
        // A second import into the same raster, as a host reloading a texture does.
        if (result && in.byte() < 64) {
            result = record->importBitmap(source.handles, flags, &d.record);
            checkResult(result, d.record);
        }
        if (d.record.pixels) record->freePixels(&d.record);
    }
    record->close(0);
    fuzz::finishDevice(false);
    return 0;
}
