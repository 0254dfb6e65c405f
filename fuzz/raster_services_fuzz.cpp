// The raster services of an open device: convert raster, apply mask, copy background, allocate
// and free pixels, colour to pixel and back, and the vertex transform, with random formats,
// masks, sizes, strides (bottom-up ones too), flags and lock requests. Host rasters are memory of
// exactly the size their records describe, so the sanitizer sees any byte outside them.
#include <cstring>
#include <memory>
#include <vector>

#include "camera_record.h"
#include "device_record.h"
#include "fuzz/device_session.h"
#include "fuzz/fuzz_input.h"
#include "kxdev.h"
#include "open_option.h"

namespace {


// A host raster over its own memory.
struct HostRaster {
    RasterRecord record{};
    std::vector<uint8_t> memory;
    std::vector<uint8_t> palette;
};

uint32_t mask(fuzz::Input& in) {
    static constexpr uint32_t usual[] = {0, 0xF800, 0x07E0, 0x001F, 0x7C00, 0x03E0, 0x8000, 0xFF0000, 0xFF00, 0xFF,
                                         0xFF000000, 0xF00, 0xF0, 0xF, 0xF000, 0x80000000, 0xFFFFFFFF};
    return in.flag() ? in.pick(usual) : in.u32();
}

std::unique_ptr<HostRaster> hostRaster(fuzz::Input& in, int32_t width, int32_t height) {
    static constexpr uint32_t bits[] = {8, 16, 24, 32, 15, 0, 1, 4};
    auto r = std::make_unique<HostRaster>();
    RasterRecord& rec = r->record;
    // Kinds 3 and 4 are depth rasters, which the device describes and locks onto its DepthBuffer.
    rec.kind = in.range(0, 2);
    rec.bitsPerPixel = in.pick(bits);
    rec.depth = in.flag() ? rec.bitsPerPixel : in.pick(bits);
    rec.redMask = mask(in), rec.greenMask = mask(in), rec.blueMask = mask(in), rec.alphaMask = mask(in);
    rec.width = width;
    rec.height = height;
    // Rows as wide as the widest reading of the record (4 bytes a pixel) and a random pad.
    const int32_t rowBytes = 4 * width + in.range(0, 7);
    r->memory.resize(size_t(rowBytes) * height);
    for (uint8_t& b : r->memory) b = in.byte();
    const bool bottomUp = in.byte() < 64 && height > 0;
    rec.stride = bottomUp ? -rowBytes : rowBytes;
    rec.pixels = r->memory.empty() ? nullptr : r->memory.data() + (bottomUp ? size_t(rowBytes) * (height - 1) : 0);
    if (in.flag()) {
        r->palette.resize(768);
        for (uint8_t& b : r->palette) b = in.byte();
        rec.palette = r->palette.data();
    }
    rec.flags = in.byte() & (RasterNeedsLock | RasterWritten);
    return r;
}

// A destination the device describes and fills: only its depth and flags are the host's.
RasterRecord destination(fuzz::Input& in) {
    static constexpr uint32_t depths[] = {8, 15, 16, 24, 32, 0, 12};
    RasterRecord d{};
    d.depth = in.pick(depths);
    if (in.byte() < 64) {
        d.kind = RasterDirect;
        d.bitsPerPixel = 16;
        d.redMask = mask(in), d.greenMask = mask(in), d.blueMask = mask(in), d.alphaMask = mask(in);
    }
    d.flags = in.byte() & RasterNeedsLock;
    return d;
}

void convert(DeviceRecord* record, fuzz::Input& in) {
    auto source = hostRaster(in, in.range(0, 48), in.range(0, 48));
    RasterRecord d = destination(in);
    RasterRecord* result = record->convertRaster(&source->record, &d, in.u32());
    fuzz::require(result == nullptr || result == &d, "conversion answered another raster");
    if (d.pixels) record->freePixels(&d);
}

void applyMask(DeviceRecord* record, fuzz::Input& in) {
    const int32_t width = in.range(0, 32), height = in.range(0, 32);
    auto target = hostRaster(in, width, height);
    auto mask = in.flag() ? hostRaster(in, width, height) : hostRaster(in, in.range(0, 32), in.range(0, 32));
    RasterRecord* result = record->applyMask(in.byte() < 8 ? nullptr : &target->record, &mask->record);
    fuzz::require(result == nullptr || result == &target->record, "apply mask answered another raster");
}

void allocate(DeviceRecord* record, fuzz::Input& in) {
    RasterRecord r = destination(in);
    r.width = in.range(0, 300);
    r.height = in.range(0, 300);
    if (record->allocatePixels(&r) && r.pixels) {
        fuzz::require(int64_t(r.stride) * r.height >= 0, "a negative pixel block");
        std::memset(r.pixels, 0x5A, size_t(r.stride) * r.height);  // the whole block is the host's to write
        record->freePixels(&r);
    }
}

void colours(DeviceRecord* record, fuzz::Input& in) {
    const uint32_t colour[3] = {in.u32(), in.u32(), in.u32()};
    const uint32_t pixel = record->colourToPixel(colour);
    uint32_t back[3] = {};
    record->pixelToColour(in.flag() ? pixel : in.u32(), back);
    record->combine(in.u32(), in.u32());
}

void transform(DeviceRecord* record, fuzz::Input& in, CameraRecord& camera) {
    std::vector<VertexRecord> vertices(in.range(0, 12));
    auto real = [&in](float scale) { return float(int16_t(in.u16())) * scale; };
    for (VertexRecord& v : vertices) {
        v.objectX = real(1.0f / 256), v.objectY = real(1.0f / 256), v.objectZ = real(1.0f / 256);
        v.clipFlags = in.byte();
    }
    float matrix[16];
    for (float& m : matrix) m = real(1.0f / 4096);
    camera.xScale = real(1024.0f);
    camera.yScale = real(1024.0f);
    camera.nearDistance = real(1.0f / 64);
    camera.farDistance = real(1.0f);
    camera.depthOffset = real(1.0f / 16);
    camera.depthScale = real(16.0f);
    camera.projection = in.range(0, 3);
    // The clip test keeps the projection of every vertex it lets through inside the view.
    record->transformVertices(vertices.data(), int32_t(vertices.size()), matrix, &camera, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    auto engine = fuzz::freshDevice();
    DeviceRecord* record = fuzz::openDibSectionDevice(*engine);

    // A camera with a device-made frame buffer and a background raster of its size.
    const int32_t width = in.range(1, 64), height = in.range(1, 48);
    auto camera = host::makeCamera(width, height);
    std::vector<uint16_t> background(size_t(width) * height, 0x1234);
    camera->background.pixels = reinterpret_cast<uint8_t*>(background.data());
    camera->background.stride = 2 * width;
    camera->background.width = width;
    camera->background.height = height;
    host::setCameraList(*engine, {camera.get()});
    fuzz::require(record->createFrameBuffer(&camera->record, width, height) == 1, "no frame buffer");

    for (int calls = 0; calls < 24 && !in.empty(); ++calls) {
        switch (in.range(0, 5)) {
        case 0: convert(record, in); break;
        case 1: applyMask(record, in); break;
        case 2: allocate(record, in); break;
        case 3: colours(record, in); break;
        case 4: transform(record, in, camera->record); break;
        default: {
            record->beginUpdate(&camera->record, nullptr);
            const int32_t sx = in.range(0, width - 1), sy = in.range(0, height - 1);
            const int32_t rect[4] = {sx, sy, in.range(0, width - sx), in.range(0, height - sy)};
            record->copyBackground(&camera->record, rect, in.range(0, width - rect[2]), in.range(0, height - rect[3]));
            record->endUpdate(&camera->record);
            break;
        }
        }
    }
    record->destroyFrameBuffer(&camera->record);
    record->close(0);
    fuzz::finishDevice(false);
    return 0;
}
