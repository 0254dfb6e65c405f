// Primitives outside the contract: vertices anywhere (just past each edge of the viewport, far
// away, at the extremes of 16.16) and view depths that are zero, negative, infinite or NaN. The
// device may draw anything or nothing for them, but reads and writes stay inside the frame, the
// DepthBuffer, the RowTable and the texture: the DepthBuffer, RowTable and textures are blocks of
// exactly their size, so the sanitizer sees any byte outside them, and the host-made frame has
// guard words around it and between its rows (a write past the end of a row lands in the next
// row's memory, which the sanitizer cannot tell from a pixel).
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "camera_record.h"
#include "device_record.h"
#include "fuzz/device_session.h"
#include "fuzz/fuzz_input.h"
#include "kxdev.h"
#include "open_option.h"

namespace {

constexpr uint16_t kGuard = 0xA5A5;
constexpr int32_t kGuardWords = 64, kPadWords = 8;

// A coordinate of a viewport `limit` pixels long, in 16.16: inside, on an edge, just past one,
// or anything at all.
int32_t coordinate(fuzz::Input& in, int32_t limit) {
    switch (in.range(0, 5)) {
    case 0: return in.range(0, limit << 16);
    case 1: return in.range(-16 << 16, -1);
    case 2: return in.range((limit << 16) + 1, (limit + 16) << 16);
    case 3: return in.flag() ? 0 : limit << 16;
    default: return int32_t(in.u32());
    }
}

float viewDepth(fuzz::Input& in) {
    static constexpr float odd[] = {0.0f, -0.0f, -1.0f, -1e30f, 1e-30f, 1e30f,
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::denorm_min()};
    if (in.flag()) return float(in.range(1, 1 << 16)) / 16.0f;
    return in.pick(odd);
}

VertexRecord vertexAnywhere(fuzz::Input& in, const CameraRecord& c) {
    VertexRecord v{};
    v.screenX = coordinate(in, c.width);
    v.screenY = coordinate(in, c.height);
    v.screenZ = int32_t(in.u32());
    v.viewDepth = viewDepth(in);
    v.vertexRed = in.light();
    v.vertexGreen = in.light();
    v.vertexBlue = in.light();
    v.texU = int32_t(in.u32());
    v.texV = int32_t(in.u32());
    v.clipFlags = in.byte();
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    auto engine = fuzz::freshDevice();
    DeviceRecord* record = fuzz::openDibSectionDevice(*engine);
    if (!in.flag()) record->control(7, 0, nullptr, 0);  // depth buffering off

    // A host-made frame buffer with guard words before, after and between its rows.
    const int32_t width = in.range(1, 96), height = in.range(1, 64);
    auto camera = host::makeCamera(width, height, 0, in.range(0, 7), in.range(0, 7));
    camera->record.projection = in.range(0, 3);
    const int32_t strideWords = width + kPadWords;
    std::vector<uint16_t> frame(size_t(strideWords) * height + 2 * kGuardWords, kGuard);
    camera->frameBuffer.pixels = reinterpret_cast<uint8_t*>(&frame[kGuardWords]);
    camera->frameBuffer.stride = 2 * strideWords;
    host::setCameraList(*engine, {camera.get()});
    fuzz::require(record->createFrameBuffer(&camera->record, width, height) == 1, "no frame buffer");
    auto guardsIntact = [&] {
        for (size_t i = 0; i < frame.size(); ++i) {
            const int64_t inside = int64_t(i) - kGuardWords;
            const bool pixel = inside >= 0 && inside < int64_t(strideWords) * height && inside % strideWords < width;
            if (!pixel && frame[i] != kGuard) return false;
        }
        return true;
    };
    record->beginUpdate(&camera->record, nullptr);
    const int32_t all[4] = {0, 0, width, height};
    record->clearDepth(all);

    std::vector<uint16_t> texels128(128 * 128), texels16(16 * 16);
    for (size_t i = 0; i < texels128.size(); ++i) texels128[i] = uint16_t(i * 2654435761u >> 7) | 1;
    for (size_t i = 0; i < texels16.size(); ++i) texels16[i] = uint16_t(i * 40503u) | 1;
    auto material = host::makeMaterial(0x7FFF);

    for (int primitives = 0; primitives < 64 && !in.empty(); ++primitives) {
        material->record.renderMode = in.byte();
        material->record.opacity = in.byte();
        material->record.colour = in.u16();
        material->descriptor.texels = (material->record.renderMode & RenderSmallTexture) ? texels16.data() : texels128.data();
        const auto kind = static_cast<PrimitiveKind>(in.range(1, kPrimitiveKindCount));
        PrimitiveBank& bank = in.flag() ? record->scenePrimitives : record->directPrimitives;
        std::vector<VertexRecord> vertices(in.range(1, 6));
        for (VertexRecord& v : vertices) v = vertexAnywhere(in, camera->record);
        auto polygon = fuzz::polygonOf(&material->record, std::move(vertices));
        polygon->record()->lightRed = in.light();
        polygon->record()->lightGreen = in.light();
        polygon->record()->lightBlue = in.light();
        bankEntry(bank, kind)(polygon->record(), in.flag());
        // Replays the queue while the polygon's material still holds these features.
        if (in.flag()) record->endUpdate(&camera->record);
        fuzz::require(guardsIntact(), "a primitive wrote outside the frame's pixels");
    }
    record->endUpdate(&camera->record);
    fuzz::require(guardsIntact(), "a primitive wrote outside the frame's pixels");
    record->destroyFrameBuffer(&camera->record);
    record->close(0);
    fuzz::finishDevice(false);
    return 0;
}
