// Primitive installation: which renderer serves every slot of both banks in both depth states,
// slot 44, refused frame-buffer depths, replay-first DirectPrimitives entries, deferred recording,
// and switching depth buffering with records still queued.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "primitives/renderers.h"
#include "raster/depth_buffer.h"
#include "raster/draw_nothing.h"
#include "support/raster_fixture.h"

namespace {

using kxtest::RasterFixture;
using kx::DirectEntry;

// The ids of the spies that ran, in call order. SetUp empties it, and the replay tests compare the
// whole sequence, so a record replayed twice, skipped or out of order shows up.
std::vector<int> drawn;
// Whether a depth buffer existed at the latest spy call. Each spy overwrites it, so after a replay
// it tells what the last record saw.
bool depthBufferDuringReplay = false;

// The id is a template parameter because queueRecord and DirectEntry take the renderer as a
// template argument: each id yields a function of its own, which can be told apart in `drawn`. The
// polygon and the reversed flag are ignored.
template <int id>
int32_t KX_CDECL spy(PolygonRecord*, int32_t) {
    drawn.push_back(id);
    depthBufferDuringReplay = kx::depthBuffer.base != nullptr;
    return 0;
}

// The tests compare only the address of this function with slot 44; they never call it or check
// the 7.
int32_t KX_CDECL clearSpy(const int32_t*) { return 7; }

// By kind 1..14, from the kinds table: the renderer without depth test, the one with.
struct KindRenderers { PrimitiveKind kind; PrimitiveFn plain, depthOn; };
// The order matters: kDirect below is read with the same index. With depth buffering on, the four
// translucent kinds map to recording functions instead of renderers that draw at once.
const KindRenderers kKinds[] = {
    {PrimitiveKind::PointsFlat, kx::PointsFlat, kx::PointsFlatDepth},
    {PrimitiveKind::PointsSmooth, kx::PointsSmooth, kx::PointsSmoothDepth},
    {PrimitiveKind::OutlineFlat, kx::OutlineFlat, kx::OutlineFlatDepth},
    {PrimitiveKind::OutlineSmooth, kx::OutlineSmooth, kx::OutlineSmoothDepth},
    {PrimitiveKind::PolylineFlat, kx::PolylineFlat, kx::PolylineFlatDepth},
    {PrimitiveKind::PolylineSmooth, kx::PolylineSmooth, kx::PolylineSmoothDepth},
    {PrimitiveKind::SolidFlat, kx::SolidFlat, kx::SolidFlatDepth},
    {PrimitiveKind::SolidSmooth, kx::SolidSmooth, kx::SolidSmoothDepth},
    {PrimitiveKind::SolidFlatTranslucent, kx::SolidFlatTranslucent, kx::queueRecordSolidFlatTranslucent},
    {PrimitiveKind::SolidSmoothTranslucent, kx::SolidSmoothTranslucent, kx::queueRecordSolidSmoothTranslucent},
    {PrimitiveKind::TexturedFlat, kx::DispatchTable1, kx::DispatchTable0},
    {PrimitiveKind::TexturedSmooth, kx::DispatchTable5, kx::DispatchTable7},
    {PrimitiveKind::TexturedFlatTranslucent, kx::DispatchTable3, kx::queueRecordTexturedFlatTranslucent},
    {PrimitiveKind::TexturedSmoothTranslucent, kx::DispatchTable6, kx::queueRecordTexturedSmoothTranslucent},
};
// The DirectPrimitives entry of each kind: replay, then the plain renderer.
const PrimitiveFn kDirect[] = {
    DirectEntry<kx::PointsFlat>, DirectEntry<kx::PointsSmooth>, DirectEntry<kx::OutlineFlat>,
    DirectEntry<kx::OutlineSmooth>, DirectEntry<kx::PolylineFlat>, DirectEntry<kx::PolylineSmooth>,
    DirectEntry<kx::SolidFlat>, DirectEntry<kx::SolidSmooth>, DirectEntry<kx::SolidFlatTranslucent>,
    DirectEntry<kx::SolidSmoothTranslucent>, DirectEntry<kx::DispatchTable1>, DirectEntry<kx::DispatchTable5>,
    DirectEntry<kx::DispatchTable3>, DirectEntry<kx::DispatchTable6>,
};

class InstallPrimitivesTest : public RasterFixture {
protected:
    // clearSpy takes the place of the remembered depth clear, so that a test can recognise it in
    // slot 44 whenever depth buffering is on.
    void SetUp() override {
        RasterFixture::SetUp();
        drawn.clear();
        kx::rememberedDepthClear = clearSpy;
        material = host::makeMaterial(0x1234);
        poly = host::makePolygon(&material->record, {{1, 1}, {5, 1}, {1, 5}});
    }
    void TearDown() override {
        // Only the test's own buffer is forgotten here. A buffer that SetDepthBuffering allocated
        // has another base address and stays in place for the base class to deal with.
        if (!depth.empty() && kx::depthBuffer.base == depth.data()) kx::depthBuffer = kx::DepthBufferState{};
        RasterFixture::TearDown();
    }
    // The renderers behind the entries draw for real: give them a small frame and a DepthBuffer of
    // the test's own (not the host's: TearDown forgets it before the raster layer is released).
    void giveFrame() {
        // 16 pixels by 8 rows of 16-bit words, so a row takes 32 bytes in both buffers. The
        // triangle from SetUp, with corners (1,1), (5,1) and (1,5), lies well inside.
        pixels.assign(16 * 8, 0);
        depth.assign(16 * 8, 0);
        rows.clear();
        // Row y starts at pixel 16 * y, so row 3 starts at pixel 48, 96 bytes in. The pointers
        // lead into `pixels`, which must not be resized while they are in use.
        for (int32_t y = 0; y < 8; ++y) rows.push_back(reinterpret_cast<uint8_t*>(&pixels[size_t(y) * 16]));
        kx::raster.RowTable = rows.data();
        kx::raster.frameStride = 32;
        // The clip limits are 16.16 fixed point, hence the shifts.
        kx::raster.ClipLimitX = 16 << 16;
        kx::raster.ClipLimitY = 8 << 16;
        kx::depthBuffer = kx::DepthBufferState{depth.data(), 32, 8};
    }
    std::unique_ptr<host::Material> material;
    std::unique_ptr<host::Polygon> poly;
    std::vector<uint16_t> pixels, depth;
    std::vector<uint8_t*> rows;
};

TEST_F(InstallPrimitivesTest, EverySlotOfBothBanksInBothStates) {
    // On comes first, so the second installation has to replace the depth renderers and the
    // recording functions left by the first.
    for (int32_t on : {1, 0}) {
        kx::DepthBufferingOn = on;
        ASSERT_EQ(kx::InstallPrimitives(record()), 1);
        for (int k = 0; k < 14; ++k) {
            const KindRenderers& r = kKinds[k];
            EXPECT_EQ(bankEntry(record()->scenePrimitives, r.kind), on ? r.depthOn : r.plain) << on << " kind " << k + 1;
            // The same expectation holds in both states, since the direct bank does not depend on
            // depth buffering.
            EXPECT_EQ(bankEntry(record()->directPrimitives, r.kind), kDirect[k]) << on << " kind " << k + 1;
        }
        EXPECT_EQ(record()->clearDepth, on ? ClearDepthFn(clearSpy) : ClearDepthFn(kx::ClearDepthNothing));
    }
    // The bank offsets are the host's: kind 14 of the scene bank at 412, kind 1 of the direct at 64.
    const auto* bytes = reinterpret_cast<const uint8_t*>(record());
    // The loop ended with depth buffering off, so offset 412 holds the plain renderer of kind 14,
    // not its recording function. Copying 4 bytes relies on 32-bit function pointers.
    PrimitiveFn at412, at64;
    std::memcpy(&at412, bytes + 412, 4);
    std::memcpy(&at64, bytes + 64, 4);
    EXPECT_EQ(at412, kx::DispatchTable6);
    EXPECT_EQ(at64, DirectEntry<kx::PointsFlat>);
}

TEST_F(InstallPrimitivesTest, LeavesTheWordsBetweenTheEntriesAlone) {
    // Offsets around the direct bank, which starts at 64; adding 256 gives the matching word for
    // the scene bank, which starts at 320. For example, 72 pairs with 328, and 160 with 416, the
    // first word after kind 14 of the scene bank.
    const uint32_t between[] = {72, 76, 88, 92, 104, 108, 128, 132, 136, 140, 160, 316};
    auto* bytes = reinterpret_cast<uint8_t*>(record());
    for (uint32_t offset : between) {
        std::memset(bytes + offset, 0x3C, 4);
        std::memset(bytes + offset + 256, 0x3C, 4);
    }
    kx::InstallPrimitives(record());
    for (uint32_t offset : between) {
        uint32_t word, scene;
        std::memcpy(&word, bytes + offset, 4);
        std::memcpy(&scene, bytes + offset + 256, 4);
        EXPECT_EQ(word, 0x3C3C3C3Cu) << offset;
        EXPECT_EQ(scene, 0x3C3C3C3Cu) << offset + 256;
    }
}

TEST_F(InstallPrimitivesTest, OtherFrameBufferDepthsAreRefused) {
    // A refused depth returns 0, leaves DrawNothing in both banks and does not touch slot 44. The
    // zero case shows that an unset depth is refused as well.
    for (uint32_t depth : {8u, 24u, 32u, 0u}) {
        kx::raster.frameBufferDepth = depth;
        EXPECT_EQ(kx::InstallPrimitives(record()), 0) << depth;
        EXPECT_EQ(record()->clearDepth, ClearDepthFn(clearSpy));
        for (const KindRenderers& r : kKinds) {
            EXPECT_EQ(bankEntry(record()->scenePrimitives, r.kind), kx::DrawNothing);
            EXPECT_EQ(bankEntry(record()->directPrimitives, r.kind), kx::DrawNothing);
        }
    }
    // 15 bits is accepted, and this also shows that earlier refusals do not block a later
    // installation.
    kx::raster.frameBufferDepth = 15;
    EXPECT_EQ(kx::InstallPrimitives(record()), 1);
}

// An open with an 8-bit frame buffer: the raster layer installs, the banks do not.
TEST_F(InstallPrimitivesTest, EightBitInstallationLeavesTheDrawNothingEntries) {
    // The fixture's raster layer has to go before another is installed with 8 bits per pixel.
    kx::ReleaseRasterLayer();
    ASSERT_EQ(kx::installRasterLayer(record(), 1024, 768, 8, 0), 1);
    EXPECT_EQ(kx::InstallPrimitives(record()), 0);
    EXPECT_EQ(bankEntry(record()->scenePrimitives, PrimitiveKind::SolidFlat), kx::DrawNothing);
}

TEST_F(InstallPrimitivesTest, DirectEntriesReplayTheQueueFirst) {
    giveFrame();
    kx::queueRecord<spy<1>>(poly->record(), 0);
    kx::queueRecord<spy<2>>(poly->record(), 0);
    EXPECT_EQ(DirectEntry<spy<3>>(poly->record(), 0), 0);
    EXPECT_EQ(drawn, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(kx::deferredQueue.pending, 0);
    // The queue is empty by now, so only the direct renderer runs: replayed records are not drawn
    // a second time.
    DirectEntry<spy<3>>(poly->record(), 0);
    EXPECT_EQ(drawn, (std::vector<int>{1, 2, 3, 3}));

    // Every installed DirectPrimitives entry replays, in both states.
    for (int32_t on : {1, 0}) {
        kx::DepthBufferingOn = on;
        kx::InstallPrimitives(record());
        for (const KindRenderers& r : kKinds) {
            drawn.clear();
            kx::queueRecord<spy<4>>(poly->record(), 0);
            EXPECT_EQ(bankEntry(record()->directPrimitives, r.kind)(poly->record(), 0), 0);
            // The installed renderers do not write to `drawn`, so the single 4 comes from the
            // queued record alone.
            EXPECT_EQ(drawn, std::vector<int>{4}) << static_cast<int>(r.kind);
            EXPECT_EQ(kx::deferredQueue.pending, 0);
        }
    }
}

TEST_F(InstallPrimitivesTest, OnlyTheTranslucentSceneKindsRecordAndOnlyWithDepthBuffering) {
    giveFrame();
    for (int32_t on : {1, 0}) {
        kx::DepthBufferingOn = on;
        kx::InstallPrimitives(record());
        // The first pass leaves records and a set pending flag behind; both are cleared so that
        // the check after the inner loop sees only this pass.
        kx::queueRelease();
        kx::deferredQueue.pending = 0;
        for (const KindRenderers& r : kKinds) {
            const uint32_t before = kx::deferredQueue.count;
            EXPECT_EQ(bankEntry(record()->scenePrimitives, r.kind)(poly->record(), 0), 0);
            const bool translucent = r.kind == PrimitiveKind::SolidFlatTranslucent ||
                                     r.kind == PrimitiveKind::SolidSmoothTranslucent ||
                                     r.kind == PrimitiveKind::TexturedFlatTranslucent ||
                                     r.kind == PrimitiveKind::TexturedSmoothTranslucent;
            EXPECT_EQ(kx::deferredQueue.count - before, on && translucent ? 1u : 0u) << on << " " << int(r.kind);
        }
        // Pending is a flag, not a count: the four translucent records of the first pass still
        // leave it at 1.
        EXPECT_EQ(kx::deferredQueue.pending, on);
    }
}

TEST_F(InstallPrimitivesTest, SwitchingOffReplaysQueuedRecordsBeforeTheDepthBufferGoes) {
    auto camera = host::makeCamera(64, 48);
    host::setCameraList(*engine, {camera.get()});
    // Set directly so that the next call is a real switch; SetDepthBuffering does nothing when
    // buffering is already on.
    kx::DepthBufferingOn = 0;
    ASSERT_EQ(kx::SetDepthBuffering(1), 1);
    ASSERT_NE(kx::depthBuffer.base, nullptr);
    kx::queueRecord<spy<1>>(poly->record(), 0);
    kx::queueRecord<spy<2>>(poly->record(), 1);

    EXPECT_EQ(kx::SetDepthBuffering(0), 1);
    EXPECT_EQ(drawn, (std::vector<int>{1, 2}));
    // The spies saw a buffer although it is gone afterwards, which proves that the replay comes
    // before the release.
    EXPECT_TRUE(depthBufferDuringReplay);
    EXPECT_EQ(kx::deferredQueue.pending, 0);
    EXPECT_EQ(kx::depthBuffer.base, nullptr);
    EXPECT_EQ(kx::DepthBufferingOn, 0);
    EXPECT_EQ(bankEntry(instance().device.scenePrimitives, PrimitiveKind::SolidFlatTranslucent), kx::SolidFlatTranslucent);
    EXPECT_EQ(instance().device.clearDepth, ClearDepthFn(kx::ClearDepthNothing));
}

TEST_F(InstallPrimitivesTest, SwitchingOnAllocatesForTheLargestFrameBuffer) {
    auto wide = host::makeCamera(300, 20);
    auto tall = host::makeCamera(40, 200);
    host::setCameraList(*engine, {wide.get(), tall.get()});
    kx::SetDepthBuffering(0);
    EXPECT_EQ(kx::SetDepthBuffering(1), 1);
    ASSERT_NE(kx::depthBuffer.base, nullptr);
    // Width and height are maximised separately: 300 pixels of 2 bytes from the wide camera give
    // 600, and the tall one gives 200 rows. The block of 120000 bytes is larger than either camera
    // needs alone.
    EXPECT_EQ(kx::depthBuffer.stride, 600);
    EXPECT_EQ(kx::depthBuffer.rows, 200);
    EXPECT_EQ(host::blockSize(kx::depthBuffer.base), 600u * 200);
    EXPECT_EQ(bankEntry(instance().device.scenePrimitives, PrimitiveKind::SolidFlatTranslucent),
              kx::queueRecordSolidFlatTranslucent);
    EXPECT_EQ(instance().device.clearDepth, ClearDepthFn(clearSpy));

    // Already on: nothing changes.
    uint16_t* buffer = kx::depthBuffer.base;
    EXPECT_EQ(kx::SetDepthBuffering(5), 1);
    EXPECT_EQ(kx::depthBuffer.base, buffer);
}

TEST_F(InstallPrimitivesTest, SwitchingOnWithoutCamerasOrMemory) {
    kx::SetDepthBuffering(0);
    // Without cameras there is no size to allocate for, yet the switch succeeds: the state is on
    // with a null base.
    EXPECT_EQ(kx::SetDepthBuffering(1), 1);
    EXPECT_EQ(kx::DepthBufferingOn, 1);
    EXPECT_EQ(kx::depthBuffer.base, nullptr);

    auto camera = host::makeCamera(64, 48);
    host::setCameraList(*engine, {camera.get()});
    kx::SetDepthBuffering(0);
    // A failed allocation makes the switch return 0 and leaves buffering off with the plain
    // renderers installed.
    host::failAllocation(host::Service::Allocate);
    EXPECT_EQ(kx::SetDepthBuffering(1), 0);
    EXPECT_EQ(kx::DepthBufferingOn, 0);
    EXPECT_EQ(bankEntry(instance().device.scenePrimitives, PrimitiveKind::SolidFlat), kx::SolidFlat);
}

TEST_F(InstallPrimitivesTest, SwitchingChangesOnlyTheSceneBankAndSlot44) {
    kx::InstallPrimitives(record());
    std::vector<uint8_t> on(reinterpret_cast<uint8_t*>(record()), reinterpret_cast<uint8_t*>(record()) + sizeof(DeviceRecord));
    kx::SetDepthBuffering(0);
    const auto* off = reinterpret_cast<const uint8_t*>(record());
    for (uint32_t offset = 0; offset < sizeof(DeviceRecord); offset += 4) {
        // The scene bank covers bytes 320 to 415, 24 words including the gaps between entries.
        const bool scene = offset >= 320 && offset < 416;
        if (scene || offset == 44) continue;
        EXPECT_EQ(std::memcmp(off + offset, on.data() + offset, 4), 0) << offset;
    }
    EXPECT_NE(std::memcmp(off + 44, on.data() + 44, 4), 0);
}

TEST_F(InstallPrimitivesTest, DepthBufferingIsKeptAcrossOpens) {
    kx::SetDepthBuffering(0);
    // These calls stand for closing the device and opening it again; the on/off setting must
    // survive both the release and the new installation.
    kx::ReleaseRasterLayer();
    kx::queueRelease();
    kx::queueReset();
    ASSERT_EQ(kx::installRasterLayer(record(), 1024, 768, 16, 0), 1);
    EXPECT_EQ(kx::DepthBufferingOn, 0);
    kx::InstallPrimitives(record());
    EXPECT_EQ(bankEntry(record()->scenePrimitives, PrimitiveKind::PointsFlat), kx::PointsFlat);
}

}  // namespace
