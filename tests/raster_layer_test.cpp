// The raster layer: installation (entries, values, tables, memory failures), the mathematical
// tables, release, begin update, fog start and the raster query and control codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera_record.h"
#include "raster/depth_buffer.h"
#include "raster/dither_seeds.h"
#include "raster/draw_nothing.h"
#include "raster/raster_pixels.h"
#include "raster/transform.h"
#include "raster_record.h"
#include "support/raster_fixture.h"

namespace {

using kxtest::RasterFixture;

// The base fixture installs the layer at 16 bits before each of these tests, so their bodies start
// with the tables built and the device entries filled in.
class RasterLayerTest : public RasterFixture {};

class RasterInstallTest : public RasterFixture {
protected:
    // Cleared in the constructor because gtest runs SetUp right after construction; clearing it in
    // a test body would come too late to stop the fixture's own installation.
    RasterInstallTest() { installOnSetUp = false; }
};

TEST_F(RasterLayerTest, InstallsEveryEntryAndValue) {
    DeviceRecord& r = *record();
    EXPECT_EQ(r.frameBufferDepth, 16u);
    EXPECT_EQ(r.value32, 32u);
    EXPECT_EQ(r.beginUpdate, kx::RasterBeginUpdate);
    EXPECT_NE(r.fillRectangle, nullptr);
    EXPECT_EQ(r.copyBackground, kx::CopyBackground);
    EXPECT_EQ(r.clearDepth, kx::ClearDepthNothing);
    EXPECT_EQ(r.convertRaster, kx::ConvertRaster);
    // An assertion rather than an expectation, because the next line calls through this pointer
    // and a null entry would crash the whole test program.
    ASSERT_NE(r.importBitmap, nullptr);
    EXPECT_EQ(r.importBitmap(nullptr, 0, nullptr), 0u);
    EXPECT_EQ(r.release, kx::ReleaseRasterLayer);
    EXPECT_EQ(r.colourToPixel, kx::ColourToPixel);
    EXPECT_EQ(r.pixelToColour, kx::PixelToColour);
    EXPECT_EQ(r.combine, kx::CombineValues);
    EXPECT_EQ(r.query, kx::RasterQuery);
    EXPECT_EQ(r.control, kx::RasterControl);
    EXPECT_EQ(r.freePixels, kx::FreeRasterPixels);
    EXPECT_EQ(r.backgroundChanged, kx::RasterBackgroundChanged);
    EXPECT_EQ(r.backgroundChanged(nullptr), 1);
    EXPECT_EQ(r.nearestPaletteIndex, kx::NearestPaletteIndex);
    // Without a raster the answer is all ones, not 0, because 0 would read as a valid palette
    // index.
    EXPECT_EQ(r.nearestPaletteIndex(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(r.transformVertices, kx::TransformVertices);
    EXPECT_EQ(r.lockRaster, kx::LockRaster);
    EXPECT_EQ(r.unlockRaster, kx::UnlockRaster);
    EXPECT_EQ(r.allocatePixels, kx::AllocateRasterPixels);
    EXPECT_EQ(r.applyMask, kx::ApplyMaskRaster);
    EXPECT_EQ(r.createShadeSet, kx::CreateShadeSet);
    EXPECT_EQ(r.destroyShadeSet, kx::DestroyShadeSet);
    EXPECT_EQ(r.selectShadeSet, kx::SelectShadeSet);
    EXPECT_EQ(r.setFogStart, kx::SetFogStart);
    // Both banks start with a callable function in each of the kinds 1 to 14, so drawing before
    // any renderer has been chosen does nothing instead of calling through null.
    for (PrimitiveBank* bank : {&r.directPrimitives, &r.scenePrimitives})
        for (uint32_t kind = 1; kind <= 14; ++kind)
            EXPECT_EQ(bankEntry(*bank, static_cast<PrimitiveKind>(kind)), kx::DrawNothing) << kind;
}

TEST_F(RasterLayerTest, LeavesTheSlotsOfOtherLayersAndTheWordsBetweenTheBanksAlone) {
    kx::ReleaseRasterLayer();  // the second installation below owns the tables from here
    auto engine2 = host::makeEngine();
    // The whole record is filled with one byte pattern first, so a word the installation writes
    // shows up as different from 0xA5A5A5A5.
    std::memset(&engine2->instance.device, 0xA5, sizeof(DeviceRecord));
    ASSERT_EQ(kx::installRasterLayer(&engine2->instance.device, 640, 480, 16, 0), 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&engine2->instance.device);
    // These are byte offsets into DeviceRecord, each naming one 32-bit word. They are tied to the
    // record's layout: adding, removing or resizing a field moves the words behind it and this
    // list has to move with them.
    const uint32_t untouched[] = {4, 12, 16, 20, 24, 28, 48, 60, 72, 76, 88, 92, 104, 108, 128, 140, 160, 316,
                                  328, 332, 576, 580, 612, 616, 628, 632, 636, 672, 680, 684, 688, 728};
    for (uint32_t offset : untouched) {
        uint32_t word;
        std::memcpy(&word, bytes + offset, 4);
        EXPECT_EQ(word, 0xA5A5A5A5u) << "offset " << offset;
    }
}

TEST_F(RasterLayerTest, ReciprocalTableHoldsTruncatedQuotients) {
    ASSERT_NE(kx::raster.ReciprocalTable, nullptr);
    // 65 rows for d = -32 to 32, with 32 entries each for j = 0 to 31, at 4 bytes an entry: 65 ×
    // 32 × 4 = 8320.
    EXPECT_EQ(host::blockSize(kx::raster.ReciprocalTable), 8320u);
    // Entries are d × 65536 / j, cut toward zero: -327680 / 3 = -109226.67 gives -109226, where
    // rounding down would give -109227. The pair 1/3 and -1/3 below checks the same symmetry.
    EXPECT_EQ(kx::reciprocalEntry(-5, 3), -109226);
    EXPECT_EQ(kx::reciprocalEntry(32, 1), 0x200000);
    EXPECT_EQ(kx::reciprocalEntry(-32, 1), -0x200000);
    // A zero numerator stays 0. Column j = 0 has no quotient, and no case here reads it.
    EXPECT_EQ(kx::reciprocalEntry(0, 17), 0);
    EXPECT_EQ(kx::reciprocalEntry(1, 3), 21845);
    EXPECT_EQ(kx::reciprocalEntry(-1, 3), -21845);
    EXPECT_EQ(kx::reciprocalEntry(31, 31), 65536);
    EXPECT_EQ(kx::reciprocalEntry(7, 31), 14798);  // 458752 / 31 = 14798.45
    // Row 32 + d, entry j, in the flat array.
    EXPECT_EQ(kx::raster.ReciprocalTable[32 * (32 - 5) + 3], -109226);
}

TEST_F(RasterLayerTest, DefaultLightTableIsAlignedInsideItsBlock) {
    ASSERT_NE(kx::raster.defaultLightBlock, nullptr);
    // 3072 bytes of table plus 256 bytes of slack for the alignment.
    EXPECT_EQ(host::blockSize(kx::raster.defaultLightBlock), 3328u);
    const auto block = reinterpret_cast<uintptr_t>(kx::raster.defaultLightBlock);
    const auto table = reinterpret_cast<uintptr_t>(kx::raster.LightTable);
    EXPECT_EQ(table % 256, 0u);
    // The table starts 1 to 256 bytes into the block, never at its first byte. A block that is
    // already aligned is moved on by a full 256, so the slack has to be 256 rather than 255; the
    // table then ends exactly at the block's end.
    EXPECT_GE(table, block + 1);
    EXPECT_LE(table, block + 256);
    EXPECT_LE(table + 3072, block + 3328);
    // Installation selects the default table as the current one. They are separate fields, and the
    // block pointer is a third, because the aligned address is not the one the allocator handed
    // out.
    EXPECT_EQ(kx::raster.LightTable, kx::raster.defaultLightTable);
}

// The block count tells how far each installation got: the reciprocal table comes first for any
// depth, the light table is added for 15 and 16 bits, and 8 bits adds a colour table as a third.
// Depths 1 and 2 succeed without a light table, while 24, 32 and 0 are refused.
TEST_F(RasterInstallTest, DepthDecidesTheLightTable) {
    struct Case { uint32_t depth; int32_t result; bool lightTable; uint32_t blocks; };
    const Case cases[] = {
        {1, 1, false, 1}, {2, 1, false, 1}, {15, 1, true, 2}, {16, 1, true, 2}, {8, 1, true, 3},
        {24, 0, false, 1}, {32, 0, false, 1}, {0, 0, false, 1},
    };
    for (const Case& k : cases) {
        // Counted anew for each case, so that blocks the fixture holds do not enter the
        // difference.
        const uint32_t before = host::memoryStats().liveBlocks;
        EXPECT_EQ(kx::installRasterLayer(record(), 1024, 768, k.depth, 0), k.result) << k.depth;
        EXPECT_EQ(kx::raster.LightTable != nullptr, k.lightTable) << k.depth;
        // The depth is stored even when the installation is refused, as the cases 24, 32 and 0
        // show.
        EXPECT_EQ(record()->frameBufferDepth, k.depth);
        EXPECT_EQ(host::memoryStats().liveBlocks - before, k.blocks) << k.depth;
        if (k.depth == 8) {
            EXPECT_EQ(host::blockSize(kx::raster.defaultLightBlock), 8448u);
            EXPECT_EQ(host::blockSize(kx::raster.eightBitColourBlock), 4896u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(kx::raster.eightBitColourTable) % 256, 0u);
        }
        // Refused depths need the release as well, since their reciprocal table is still allocated
        // when the installation returns 0.
        kx::ReleaseRasterLayer();
        EXPECT_EQ(host::memoryStats().liveBlocks, before) << k.depth;
    }
}

TEST_F(RasterInstallTest, MemoryFailuresReturnZero) {
    // The number of allocations let through before one fails: with 0 the reciprocal table is
    // refused, with 1 the reciprocal table is made and the light table is refused.
    for (int32_t skip : {0, 1}) {
        host::failAllocation(host::Service::Allocate, skip, 1);
        EXPECT_EQ(kx::installRasterLayer(record(), 1024, 768, 16, 0), 0) << skip;
        host::clearAllocationFailures();
        if (skip == 0) {
            EXPECT_EQ(kx::raster.ReciprocalTable, nullptr);
        }
        if (skip == 1) {
            EXPECT_EQ(kx::raster.LightTable, nullptr);
            // The primitive banks are filled even though the installation failed, so a caller that
            // draws regardless still reaches a real function.
            EXPECT_EQ(bankEntry(record()->scenePrimitives, PrimitiveKind::PointsFlat), kx::DrawNothing);
        }
        // Release has to cope with a half-built layer, where one or both of the tables are null.
        kx::ReleaseRasterLayer();
    }
}

// An open that fails after the raster layer installed itself (an 8-bit frame buffer) keeps its
// tables; the next open installs again, and one release must then free everything.
TEST_F(RasterInstallTest, ReinstallationLeavesNothingOfTheEarlierInstallationBehind) {
    const uint32_t before = host::memoryStats().liveBlocks;
    ASSERT_EQ(kx::installRasterLayer(record(), 1024, 768, 8, 0), 1);
    ASSERT_EQ(kx::installRasterLayer(record(), 1024, 768, 16, 0), 1);
    // 3328 bytes is the size of the 16-bit block; the 8-bit installation before it had made one of
    // 8448. The single release below must therefore account for both installations.
    EXPECT_EQ(host::blockSize(kx::raster.defaultLightBlock), 3328u);
    kx::ReleaseRasterLayer();
    EXPECT_EQ(host::memoryStats().liveBlocks, before);

    // The same after a 16-bit installation, and when the second one fails for memory.
    ASSERT_EQ(kx::installRasterLayer(record(), 1024, 768, 16, 0), 1);
    // The reciprocal table is allocated again and the light table fails, so the tables of the
    // earlier installation must be gone although the later one did not finish.
    host::failAllocation(host::Service::Allocate, 1, 1);
    EXPECT_EQ(kx::installRasterLayer(record(), 1024, 768, 16, 0), 0);
    host::clearAllocationFailures();
    kx::ReleaseRasterLayer();
    EXPECT_EQ(host::memoryStats().liveBlocks, before);
}

TEST_F(RasterInstallTest, InstallationForgetsTheDepthBuffer) {
    // Address 16 belongs to no allocated block, so the installation has to reset these fields
    // without reading through the pointer or handing it back to the host.
    kx::depthBuffer = {reinterpret_cast<uint16_t*>(16), 64, 9};
    ASSERT_EQ(kx::installRasterLayer(record(), 1024, 768, 16, 0), 1);
    EXPECT_EQ(kx::depthBuffer.base, nullptr);
    EXPECT_EQ(kx::depthBuffer.stride, 0);
    EXPECT_EQ(kx::depthBuffer.rows, 0);
}

TEST_F(RasterLayerTest, ReleaseFreesTheTablesAndTheDepthBuffer) {
    ASSERT_NE(kx::AllocateDepthBuffer(8, 8), nullptr);
    kx::ReleaseRasterLayer();
    EXPECT_EQ(kx::raster.LightTable, nullptr);
    EXPECT_EQ(kx::raster.defaultLightBlock, nullptr);
    EXPECT_EQ(kx::raster.ReciprocalTable, nullptr);
    EXPECT_EQ(kx::depthBuffer.base, nullptr);
    // The logarithm and power tables are not freed by ReleaseRasterLayer. Only after this second
    // call can the number of live blocks return to the fixture's baseline.
    kx::ReleaseMathTables();
    EXPECT_EQ(kx::raster.ExpTable, nullptr);
    EXPECT_EQ(host::memoryStats().liveBlocks, baseline);
}

// ---- LogTable and ExpTable, recomputed here with natural logarithms and pow -------------------

TEST_F(RasterLayerTest, LogTableIsTheMeanLogarithmOfEachInterval) {
    ASSERT_NE(kx::raster.LogTable, nullptr);
    // Indices below 256 stand for ratios under 1, whose logarithm is negative; the table holds 0
    // there instead.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(kx::raster.LogTable[i], 0) << i;
    EXPECT_EQ(kx::raster.LogTable[256], 0);
    EXPECT_EQ(kx::raster.LogTable[511], 255);
    for (int i : {257, 300, 384, 450, 510}) {
        const double a = std::log(i / 256.0) / std::log(2.0);
        const double b = std::log((i + 1) / 256.0) / std::log(2.0);
        // 128 × (a + b) is 256 times the mean of the two end logarithms. For i = 384 that is 128 ×
        // (0.58496 + 0.58871) = 150.2, so 150.
        EXPECT_EQ(kx::raster.LogTable[i], static_cast<int>(std::floor(128.0 * (a + b)))) << i;
    }
    EXPECT_EQ(kx::raster.LogTable[384], 150);  // log2(1.5) ≈ 0.585, log2(385/256) ≈ 0.589
}

// Recomputes one entry: v is 2^24 times the mean of 2^(k/256) and 2^((k-1)/256), so for k = 1 to
// 256 it lies between 2^24 and 2^25. A positive m shifts it right, zero or a negative m shifts it
// left; the left shift is done unsigned because high bits may run into the sign or be lost.
int32_t expected(int m, int k) {
    const double v = std::floor(8388608.0 * (std::pow(2.0, k / 256.0) + std::pow(2.0, (k - 1) / 256.0)));
    const uint32_t word = static_cast<uint32_t>(v);
    return m > 0 ? static_cast<int32_t>(word) >> m : static_cast<int32_t>(word << -m);
}

TEST_F(RasterLayerTest, ExpTableHoldsShiftedPowersAroundItsMiddle) {
    const int32_t* t = kx::raster.ExpTable;
    ASSERT_NE(t, nullptr);
    // ExpTable points at the middle of its block, 8192 entries in, so negative indices are valid.
    // 65536 bytes hold 16384 entries, indices -8192 to 8191, and it is the address t - 8192 that
    // belongs to the allocator.
    EXPECT_EQ(host::blockSize(t - 8192), 65536u);
    struct Case { int m, k; };
    // The index is 256 × m - k. The extremes are m = -31, k = 256, which gives -8192, the first
    // entry, and m = 31, k = 1, which gives 7935, the last one written.
    const Case cases[] = {{0, 1}, {0, 256}, {1, 256}, {1, 1}, {5, 100}, {-1, 1}, {-7, 128}, {-31, 256}, {-31, 1},
                          {31, 1}, {31, 256}, {30, 77}, {8, 200}};
    for (const Case& c : cases) EXPECT_EQ(t[256 * c.m - c.k], expected(c.m, c.k)) << c.m << " " << c.k;
    // Near 2^24 × 2^(-j/256): index -1 is about 2^24, index -256 about 2^25.
    EXPECT_GT(t[-1], 1 << 24);
    EXPECT_LT(t[-1], 16777216.0 * 1.0028);
    EXPECT_GT(t[-256], 33554432.0 * 0.997);
    EXPECT_LT(t[-256], 1 << 25);
    // Bits shifted out at the far left are lost: only bit 0 of v survives a shift by 31.
    EXPECT_EQ(static_cast<uint32_t>(t[-8192]) & 0x7FFFFFFFu, 0u);
    // v is below 2^25, so a right shift by 31 leaves nothing.
    EXPECT_EQ(t[7935], 0);  // m = 31, k = 1: v >> 31
}

// The top 256 indices are left as the host handed the block out.
void* KX_CDECL allocateFilled(uint32_t size) {
    // The allocator is taken from a new engine because the test below replaces the fixture
    // instance's entry with this very function; calling that one would recurse without end.
    void* p = host::makeEngine()->instance.allocate(size);
    // A null result is passed on unfilled, which lets the forced failure at the end of the test
    // reach BuildMathTables.
    if (p) std::memset(p, 0x5A, size);
    return p;
}

TEST_F(RasterInstallTest, ExpTableLeavesItsTopIndicesUnwrittenAndFailsWithoutMemory) {
    instance().allocate = allocateFilled;
    ASSERT_EQ(kx::BuildMathTables(), 1);
    // Index 7936 is 256 × 32 - 256 and would need m = 32, one more than the largest shift in the
    // table. The fill pattern proves that these 256 entries are not written, so their content
    // depends on the host's allocator.
    for (int i = 7936; i < 8192; ++i) ASSERT_EQ(static_cast<uint32_t>(kx::raster.ExpTable[i]), 0x5A5A5A5Au) << i;
    EXPECT_NE(static_cast<uint32_t>(kx::raster.ExpTable[7935]), 0x5A5A5A5Au);
    kx::ReleaseMathTables();

    // The release above has already set ExpTable to null, so the last check shows that a failed
    // build leaves no pointer behind.
    host::failAllocation(host::Service::Allocate);
    EXPECT_EQ(kx::BuildMathTables(), 0);
    EXPECT_EQ(kx::raster.ExpTable, nullptr);
}

// ---- begin update -------------------------------------------------------------------------------

class BeginUpdateTest : public RasterFixture {
protected:
    void SetUp() override {
        // The base set-up goes first, because it provides the engine whose camera list is set at
        // the end.
        RasterFixture::SetUp();
        camera = host::makeCamera(320, 200, 0, 13, 10);
        // 320 pixels of 2 bytes, negative for rows that run upward in memory; begin update must
        // pass the sign on unchanged.
        camera->frameBuffer.stride = -640;
        camera->record.rowTable = rows;
        host::setCameraList(*engine, {camera.get()});
    }
    std::unique_ptr<host::Camera> camera;
    // Only the address of this array is compared, so its entries can stay null.
    uint8_t* rows[4] = {};
};

TEST_F(BeginUpdateTest, PublishesTheCameraState) {
    kx::SetFogStart(200.0f);
    EXPECT_EQ(kx::RasterBeginUpdate(&camera->record, nullptr), 1);
    EXPECT_EQ(kx::raster.frameStride, -640);
    EXPECT_EQ(kx::raster.RowTable, rows);
    // The clip limits are in 16.16 fixed point, hence the factor 65536.
    EXPECT_EQ(kx::raster.ClipLimitX, 320 * 65536);
    EXPECT_EQ(kx::raster.ClipLimitY, 200 * 65536);
    EXPECT_EQ(kx::raster.RasterizerMask, 15u);
    // Horizontal origin 13 uses column base 5; vertical origin 10 uses row base 2.
    EXPECT_EQ(kx::raster.columnDitherBase, kx::ColumnDitherSeeds + 5);
    EXPECT_EQ(kx::raster.columnDitherBase[0], 0x0822288Au);
    EXPECT_EQ(kx::raster.columnDitherAltBase, kx::ColumnDitherSeedsAlt + 5);
    EXPECT_EQ(kx::raster.rowDitherBase[0], 0x0C03F030u);
    // Eight seeds can be read from any base without wrapping the index, so the seed arrays must
    // repeat their first entries after the eighth. With column base 5, i = 3 reads entry 8, which
    // must equal entry 0.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(kx::raster.columnDitherBase[i], kx::ColumnDitherSeeds[(5 + i) % 8]);
        EXPECT_EQ(kx::raster.rowDitherBase[i], kx::RowDitherSeeds[(2 + i) % 8]);
    }
    // The scale is 1 / (far distance - fog start): a start of 200 and a result of 1/800 mean a far
    // distance of 1000.
    EXPECT_FLOAT_EQ(kx::raster.fogScale, 1.0f / 800.0f);
    EXPECT_EQ(kx::raster.fogFar, camera->record.farDistance) << "the fog's far distance, taken once";
}

// The clip limits are the camera's viewport where its frame buffer holds it, and what the frame
// buffer holds from the origin on where a host enlarged the viewport or moved its origin past it
// (the guard then keeps every triangle inside the frame buffer's rows and columns).
TEST_F(BeginUpdateTest, ClipLimitsStayInsideTheFrameBuffer) {
    // Each axis is decided on its own, so a bad column origin leaves the row limit intact. A
    // negative origin gives an empty range rather than a shifted one. In the last case origin plus
    // width does not fit in 32 bits, and the limit must still come out as 0 instead of wrapping
    // round.
    const struct {
        int32_t viewWidth, viewHeight, originX, originY, clipWidth, clipHeight;
    } cases[] = {
        {320, 200, 0, 0, 320, 200},     // the frame buffer of the viewport's size
        {300, 180, 20, 20, 300, 180},   // a viewport inside, up to the last column and row
        {640, 480, 0, 0, 320, 200},     // enlarged after the frame buffer was made
        {320, 200, 100, 50, 220, 150},  // moved: cut at the frame buffer's right and bottom
        {320, 200, 320, 200, 0, 0},     // origin on the far corner: nothing left
        {320, 200, 400, 0, 0, 200},     // origin past the right edge
        {320, 200, -1, 0, 0, 200},      // columns before the pixels
        {320, 200, 0, -8, 320, 0},      // rows before the pixels
        {0x7FFFFFFF, 200, 0x7FFFFFF0, 0, 0, 200},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.viewWidth << " x " << k.viewHeight << " at " << k.originX << ", "
                                        << k.originY);
        camera->record.width = k.viewWidth;
        camera->record.height = k.viewHeight;
        camera->record.originX = k.originX;
        camera->record.originY = k.originY;
        EXPECT_EQ(kx::RasterBeginUpdate(&camera->record, nullptr), 1);
        EXPECT_EQ(kx::raster.ClipLimitX, k.clipWidth * 65536);
        EXPECT_EQ(kx::raster.ClipLimitY, k.clipHeight * 65536);
    }
    // originX still holds 0x7FFFFFF0 from the last case, so the limit of 640 also shows that the
    // origin plays no part when there is no frame buffer.
    camera->record.frameBuffer = nullptr;  // no frame-buffer raster: the camera's viewport as it is
    camera->record.width = 640;
    camera->record.height = 480;
    EXPECT_EQ(kx::RasterBeginUpdate(&camera->record, nullptr), 1);
    EXPECT_EQ(kx::raster.ClipLimitX, 640 * 65536);
    EXPECT_EQ(kx::raster.ClipLimitY, 480 * 65536);
}

// The dither bases follow the low three bits of the window origin: origins that agree in two
// bits but not in three pick different seeds.
TEST_F(BeginUpdateTest, DitherBasesFollowTheLowThreeBitsOfTheWindowOrigin) {
    // The base is origin & 7: 13 gives 5 and 12 gives 4. For -2 it gives 6, where the % operator
    // would give -2 and point before the array.
    const struct { int32_t origin; uint32_t base; } cases[] = {{6, 6}, {13, 5}, {7, 7}, {4, 4}, {12, 4}, {-2, 6}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.origin);
        camera->record.windowX = k.origin;
        camera->record.windowY = k.origin;
        EXPECT_EQ(kx::RasterBeginUpdate(&camera->record, nullptr), 1);
        EXPECT_EQ(kx::raster.columnDitherBase, kx::ColumnDitherSeeds + k.base);
        EXPECT_EQ(kx::raster.columnDitherAltBase, kx::ColumnDitherSeedsAlt + k.base);
        EXPECT_EQ(kx::raster.rowDitherBase, kx::RowDitherSeeds + k.base);
        // The column origin alone moves only the column bases.
        camera->record.windowX = k.origin + 1;
        kx::RasterBeginUpdate(&camera->record, nullptr);
        // The column base wraps within eight: for origin 7 the next column gives (7 + 1) & 7 = 0.
        EXPECT_EQ(kx::raster.columnDitherBase, kx::ColumnDitherSeeds + ((k.base + 1) & 7));
        EXPECT_EQ(kx::raster.rowDitherBase, kx::RowDitherSeeds + k.base);
    }
}

TEST_F(BeginUpdateTest, ProjectionDecidesTheMask) {
    // Projections 0 and 1 give 15; the other values tried, up to 0xFFFFFFFF, give 13, which lacks
    // the bit of value 2.
    const struct { uint32_t projection, mask; } cases[] = {{2, 13}, {1, 15}, {0, 15}, {3, 13}, {0xFFFFFFFF, 13}};
    for (const auto& k : cases) {
        camera->record.projection = k.projection;
        kx::RasterBeginUpdate(&camera->record, nullptr);
        EXPECT_EQ(kx::raster.RasterizerMask, k.mask) << k.projection;
    }
}

TEST_F(BeginUpdateTest, FogScaleUsesTheEngineCurrentCamera) {
    auto other = host::makeCamera(8, 8);
    other->record.farDistance = 100.0f;
    // This camera is not the one passed to begin update. The fog must take its far distance from
    // here: 1 / (100 - 20) = 1/80.
    instance().currentCamera = &other->record;
    EXPECT_EQ(kx::SetFogStart(20.0f), 1);
    EXPECT_EQ(kx::raster.fogStart, 20.0f);
    kx::RasterBeginUpdate(&camera->record, nullptr);
    EXPECT_EQ(kx::raster.fogScale, 1.0f / 80.0f);
    EXPECT_EQ(kx::raster.fogFar, 100.0f);
    // Negative origins keep their low three bits.
    camera->record.windowX = -3;
    kx::RasterBeginUpdate(&camera->record, nullptr);
    EXPECT_EQ(kx::raster.columnDitherBase, kx::ColumnDitherSeeds + 5);
}

// ---- query and control codes ----------------------------------------------------------------

TEST_F(RasterLayerTest, QueryCodesAt16Bits) {
    // The answer 0xEEEEEEEE is the value put in beforehand, so a refused code must leave the
    // output word untouched. Answers are raw 32-bit words, and some hold a float: 0x3F400000 is
    // the bit pattern of 0.75.
    struct Case { int32_t code, result; uint32_t answer; };
    const Case cases[] = {
        {1, 1, 16}, {2, 1, 0}, {3, 1, 0}, {5, 0, 0xEEEEEEEE}, {8, 1, 0x41F80000}, {9, 1, 0x7FFFFF00},
        {10, 1, 255}, {11, 0, 0xEEEEEEEE}, {13, 1, 0}, {17, 1, 0}, {18, 1, 0x3F400000},
        {0, 0, 0xEEEEEEEE}, {4, 0, 0xEEEEEEEE}, {12, 0, 0xEEEEEEEE}, {16, 0, 0xEEEEEEEE}, {1000, 0, 0xEEEEEEEE},
    };
    for (const Case& k : cases) {
        uint32_t out = 0xEEEEEEEE;
        EXPECT_EQ(kx::RasterQuery(k.code, &out, 4), k.result) << k.code;
        EXPECT_EQ(out, k.answer) << k.code;
        out = 0xEEEEEEEE;
        // The last argument is the size of the output in bytes. Fewer than 4 is refused even for a
        // known code, and nothing is written.
        EXPECT_EQ(kx::RasterQuery(k.code, &out, 3), 0) << k.code;
        EXPECT_EQ(out, 0xEEEEEEEEu) << k.code;
    }
    EXPECT_EQ(kx::RasterQuery(1, nullptr, 4), 0);
    uint32_t out = 0;
    EXPECT_EQ(kx::RasterQuery(1, &out, 0), 0);
    // The size has to be compared as a signed number; taken as unsigned, -4 would be huge and
    // pass.
    EXPECT_EQ(kx::RasterQuery(1, &out, -4), 0);
}

TEST_F(RasterInstallTest, QueryCodesAt8Bits) {
    ASSERT_EQ(kx::installRasterLayer(record(), 1024, 768, 8, 0), 1);
    struct Case { int32_t code; uint32_t answer; };
    // Codes 5 and 11, refused at 16 bits, have answers here, and codes 2 and 3 change from 0 to 1.
    // The size of 8 shows that an output larger than one word is accepted.
    for (const Case& k : {Case{1, 8}, Case{2, 1}, Case{3, 1}, Case{5, 256}, Case{11, 32}}) {
        uint32_t out = 0;
        EXPECT_EQ(kx::RasterQuery(k.code, &out, 8), 1) << k.code;
        EXPECT_EQ(out, k.answer) << k.code;
    }
    kx::ReleaseRasterLayer();
}

TEST_F(RasterLayerTest, ControlCodesOnlyForEightBitsAnswerZero) {
    uint32_t word = 0;
    for (int32_t code : {1, 2, 10, 11, 12, 13, 14, 0, 3, 7, 1000})
        EXPECT_EQ(kx::RasterControl(code, 1, &word, 4), 0) << code;
    // Code 9 is given a null pointer together with a size of 4, and it too must answer 0 at this
    // depth.
    EXPECT_EQ(kx::RasterControl(9, 0, nullptr, 4), 0);
    // None of the refused calls may have changed the threshold, which still has the value that
    // query code 18 reports.
    EXPECT_EQ(kx::raster.lightThreshold, 0.75f);
}

}  // namespace
