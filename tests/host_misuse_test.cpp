// Mistakes a host can make with sound intentions: a textured material without texels, a raster of
// negative size. Each draws nothing or answers 0. (A primitive after DeviceClose draws nothing:
// tests/frame_buffer_lifecycle_test.cpp.)
#include <gtest/gtest.h>

#include "entry/entry_state.h"
#include "host/engine_host.h"
#include "primitives/renderers.h"
#include "raster/raster_pixels.h"
#include "raster_record.h"
#include "tests/raster_test_frame.h"

namespace {

using namespace kx;

TEST(HostMisuse, ATexturedMaterialWithoutTexelsDrawsNothing) {
    using Dispatcher = int32_t(KX_CDECL*)(PolygonRecord*, int32_t);
    // Eight dispatchers, sixteen columns, two kinds of missing texture and both values of the
    // second argument make 512 calls, each of which must answer 0.
    const Dispatcher tables[] = {DispatchTable0, DispatchTable1, DispatchTable2, DispatchTable3,
                                 DispatchTable4, DispatchTable5, DispatchTable6, DispatchTable7};
    kxtest::TestFrame frame(32, 24, 0x4210);
    raster.RasterizerMask = 15;
    // Bit 3 of the column also picks the texture side: columns 0 to 7 use 128 texels, 8 to 15 use
    // 16.
    for (int column = 0; column < 16; ++column) {
        for (bool noDescriptor : {false, true}) {
            auto material = host::makeTexturedMaterial(column & 8 ? 16 : 128, [](int32_t, int32_t) -> uint16_t { return 0xFFFF; },
                                                       static_cast<uint8_t>(column), 128);
            // The material is rebuilt on each pass, so clearing its pointers here cannot leak into
            // the next case. The second pass removes the descriptor as well as its texels.
            material->descriptor.texels = nullptr;
            if (noDescriptor) material->record.texture = nullptr;
            // All three corners lie inside the 32 × 24 frame, so a triangle drawn by mistake would
            // change pixels the count below sees.
            auto polygon = host::makePolygon(&material->record, {{2, 2, 50, 0, 0, 31, 31, 31}, {10, 20, 50, 0, 1, 31, 31, 31},
                                                                 {28, 4, 50, 1, 0, 31, 31, 31}});
            for (Dispatcher dispatch : tables) {
                EXPECT_EQ(dispatch(polygon->record(), 0), 0);
                EXPECT_EQ(dispatch(polygon->record(), 1), 0);
            }
        }
    }
    EXPECT_EQ(frame.countNot(0x4210), 0);
    EXPECT_TRUE(frame.guardsIntact());
}

TEST(HostMisuse, ARasterOfNegativeSizeGetsNoPixels) {
    struct Case {
        int32_t width, height;
        bool answered;
    };
    // A width of 0 is answered with a non-null result although it gets no pixels; negative sides
    // are answered with null.
    const Case cases[] = {{-1, 4, false}, {4, -1, false}, {INT32_MIN, 1, false}, {0, 4, true}};
    auto engine = host::makeEngine();
    kx::engine = &engine->instance;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << " x " << k.height);
        RasterRecord r{};
        r.depth = 16;
        r.width = k.width;
        r.height = k.height;
        // Counted afresh for each case, so a block left allocated is charged to the size that
        // caused it.
        const uint32_t blocks = host::memoryStats().liveBlocks;
        EXPECT_EQ(AllocateRasterPixels(&r) != nullptr, k.answered);
        EXPECT_EQ(r.pixels, nullptr);
        EXPECT_EQ(host::memoryStats().liveBlocks, blocks);
    }
    // The global points into the local engine, so it is cleared before that goes out of scope.
    kx::engine = nullptr;
}

}  // namespace
