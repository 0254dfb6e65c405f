// The polygon dispatchers: fan order, the table column from renderMode AND RasterizerMask, and the
// textured kinds on the two banks with the deferred queue.
#include <gtest/gtest.h>

#include <tuple>

#include "device/install_primitives.h"
#include "primitives/polygon_dispatch.h"
#include "primitives/renderers.h"
#include "rasterizers/rasterizer_tables.h"
#include "tests/support/raster_fixture.h"
#include "tests/textured_test_support.h"

namespace {

using Triangle = std::tuple<int, int, int>;

// The fan of an n-vertex polygon as vertex indices.
std::vector<Triangle> fanOf(int n, int32_t reversed) {
    // At least one vertex is allocated, so vertices.data() has an element behind it even for n =
    // 0. The callback subtracts this base from each pointer it receives, which names a triangle by
    // vertex position, not by coordinates.
    std::vector<VertexRecord> vertices(std::max(n, 1));
    std::vector<uint8_t> bytes(polygonRecordBytes(n), 0);
    auto* polygon = reinterpret_cast<PolygonRecord*>(bytes.data());
    polygon->count = static_cast<uint8_t>(n);
    // The vertex pointers live inside the record, starting 60 bytes from its beginning, hence the
    // byte buffer sized for n of them. Only count and these pointers are filled in; the rest stays
    // zero.
    auto** pointers = reinterpret_cast<VertexRecord**>(bytes.data() + 60);
    for (int i = 0; i < n; ++i) pointers[i] = &vertices[i];
    std::vector<Triangle> fan;
    kx::fanSplit(polygon, reversed, [&](PolygonRecord* p, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        EXPECT_EQ(p, polygon);
        fan.emplace_back(int(a - vertices.data()), int(b - vertices.data()), int(c - vertices.data()));
    });
    return fan;
}

// The fan runs from the last triangle back to the first around vertex 0: (0, n-2, n-1) down to (0,
// 1, 2). A non-zero reversed swaps the last two vertices of each triangle. The vectors compare in
// order, so a change of drawing order fails here too.
TEST(PolygonFan, QuadrilateralBothWays) {
    EXPECT_EQ(fanOf(4, 0), (std::vector<Triangle>{{0, 2, 3}, {0, 1, 2}}));
    EXPECT_EQ(fanOf(4, 1), (std::vector<Triangle>{{0, 3, 2}, {0, 2, 1}}));
    EXPECT_EQ(fanOf(4, -7), fanOf(4, 1)) << "any non-zero reversed";
    EXPECT_EQ(fanOf(6, 0), (std::vector<Triangle>{{0, 4, 5}, {0, 3, 4}, {0, 2, 3}, {0, 1, 2}}));
}

// The first call (0, n-2, n-1) is made as soon as there are two vertices, which for n = 2 gives
// (0, 0, 1), or (0, 1, 0) when reversed. With three vertices the fan stops at (0, 1, 2), so no
// triangle with a repeated vertex is added.
TEST(PolygonFan, TwoVerticesMakeOneDegenerateCallFewerMakeNone) {
    EXPECT_EQ(fanOf(3, 0), (std::vector<Triangle>{{0, 1, 2}}));
    EXPECT_EQ(fanOf(2, 0), (std::vector<Triangle>{{0, 0, 1}}));
    EXPECT_EQ(fanOf(2, 1), (std::vector<Triangle>{{0, 1, 0}}));
    EXPECT_TRUE(fanOf(1, 0).empty());
    EXPECT_TRUE(fanOf(0, 1).empty());
}

TEST(PolygonColumn, RenderModeAndMask) {
    auto material = host::makeMaterial(0);
    // Sets both inputs before asking for the column. The mask is global state and outlives the
    // call.
    auto columnOf = [&](uint8_t mode, uint32_t mask) {
        material->record.renderMode = mode;
        kx::raster.RasterizerMask = mask;
        return kx::rasterizerColumn(&material->record);
    };
    // 15 keeps the whole low nibble of 0x4F; 13 is binary 1101 and drops bit 1, so the same mode
    // moves from column 15 to 13.
    EXPECT_EQ(columnOf(0x4F, 15), 15u);
    EXPECT_EQ(columnOf(0x4F, 13), 13u);
    // Bits 4 to 7 never reach the column.
    for (uint32_t mode = 0; mode < 256; ++mode)
        for (uint32_t mask : {13u, 15u}) ASSERT_EQ(columnOf(static_cast<uint8_t>(mode), mask), mode & mask & 15);
    // Puts the global raster state back, since this test has no fixture to do it.
    kx::raster = kx::RasterLayer{};
}

struct Dispatch : ::testing::Test {
    kxtest::TestFrame frame{32, 32, 0};
    std::unique_ptr<host::Material> material = host::makeTexturedMaterial(128, kxtest::positionTexel, 0, 128);
    // A quadrilateral covering rows 2..25, in the order the rasterizers accept.
    std::unique_ptr<host::Polygon> quad(double z = 10) {
        // The order goes down the left side, along the bottom and up the right side, and both fan
        // triangles inherit that winding. The area is 24 by 24 = 576 pixels, the base of the count
        // thresholds in the tests below.
        return host::makePolygon(&material->record, {{.x = 4, .y = 2, .z = z, .u = 0, .v = 0},
                                                     {.x = 4, .y = 26, .z = z, .u = 0, .v = 0.2},
                                                     {.x = 28, .y = 26, .z = z, .u = 0.2, .v = 0.2},
                                                     {.x = 28, .y = 2, .z = z, .u = 0.2, .v = 0}});
    }
};

TEST_F(Dispatch, DrawsEachFanTriangleWithTheTableEntry) {
    const PrimitiveFn dispatchers[8] = {kx::DispatchTable0, kx::DispatchTable1, kx::DispatchTable2,
                                            kx::DispatchTable3, kx::DispatchTable4, kx::DispatchTable5,
                                            kx::DispatchTable6, kx::DispatchTable7};
    auto polygon = quad();
    for (int table = 0; table < 8; ++table)
        for (uint8_t mode : {0x00, 0x01, 0x05, 0x09, 0x4D, 0xF3}) {
            material->record.renderMode = mode;
            frame.fill(0x0841);
            frame.fillDepth(0);
            EXPECT_EQ(dispatchers[table](polygon->record(), 0), 0);
            const std::vector<uint16_t> dispatched = frame.frame, dispatchedDepth = frame.depth;
            EXPECT_GT(frame.countNot(0x0841), 24 * 24 / 4) << table << " " << int(mode);  // screen door: about half

            frame.fill(0x0841);
            frame.fillDepth(0);
            // The expected column is the low nibble alone: 0x4D gives 13 and 0xF3 gives 3. This
            // holds only while RasterizerMask keeps those bits; under mask 13, mode 0xF3 would
            // land in column 1.
            const kx::TriangleRasterizer entry = kx::rasterizerEntry(table, mode & 15);
            VertexRecord* v = polygon->vertices.data();
            // Direct calls repeat the fan order of a quadrilateral, (0, 2, 3) before (0, 1, 2).
            // Frame and depth were refilled first because blending and depth tests depend on what
            // is already stored.
            entry(polygon->record(), &v[0], &v[2], &v[3]);
            entry(polygon->record(), &v[0], &v[1], &v[2]);
            EXPECT_EQ(frame.frame, dispatched) << "table " << table << " mode " << int(mode);
            EXPECT_EQ(frame.depth, dispatchedDepth) << "table " << table << " mode " << int(mode);
        }
}

TEST_F(Dispatch, ReversedTurnsARejectedPolygonIntoADrawnOne) {
    // Same square as quad(), but running along the top edge first, which gives the opposite
    // winding. With reversed set, the swap of the last two vertices restores the accepted one.
    auto polygon = host::makePolygon(&material->record, {{.x = 4, .y = 2}, {.x = 28, .y = 2}, {.x = 28, .y = 26}, {.x = 4, .y = 26}});
    kx::DispatchTable1(polygon->record(), 0);
    EXPECT_EQ(frame.countNot(0), 0) << "the wrong orientation draws nothing";
    kx::DispatchTable1(polygon->record(), 1);
    EXPECT_GT(frame.countNot(0), 24 * 24 / 2);
}

TEST_F(Dispatch, TheMaskSelectsTheColumnOncePerPolygon) {
    // Column 15 while perspective is allowed, 13 under mask 13: both exist and draw.
    material->record.renderMode = 0x4F;
    auto polygon = quad();
    kx::raster.RasterizerMask = 13;
    kx::DispatchTable0(polygon->record(), 0);
    const std::vector<uint16_t> masked = frame.frame;
    frame.fill(0);
    frame.fillDepth(0);
    VertexRecord* v = polygon->vertices.data();
    // Mode 0x4F under mask 13 must give column 13 of table 0, so the expected image is drawn by
    // naming that member directly, with the same two triangles.
    kx::memberEntry(kx::MemberId::Affine16FlatDitherDepth)(polygon->record(), &v[0], &v[2], &v[3]);
    kx::memberEntry(kx::MemberId::Affine16FlatDitherDepth)(polygon->record(), &v[0], &v[1], &v[2]);
    EXPECT_EQ(frame.frame, masked);
}

// Calls a primitive entry with the stack pointer `skew` bytes past a 16-byte boundary at the call,
// as a host that keeps only 4-byte stack alignment may.
extern "C" int32_t kxtestCallWithSkewedStack(PrimitiveFn entry, PolygonRecord* polygon, int32_t reversed,
                                             uint32_t skew);
// After the prologue, entry, polygon, reversed and skew are at 8, 12, 16 and 20(%ebp). The 8 bytes
// subtracted plus two 4-byte pushes make 16, so at the call the stack pointer is a 16-byte
// boundary minus skew. Restoring %esp from %ebp drops the arguments and the padding together, and
// the entry's result passes through in %eax.
asm(R"(
    .text
    .globl kxtestCallWithSkewedStack
    .type kxtestCallWithSkewedStack, @function
kxtestCallWithSkewedStack:
    push %ebp
    mov %esp, %ebp
    and $-16, %esp
    sub 20(%ebp), %esp
    sub $8, %esp
    push 16(%ebp)
    push 12(%ebp)
    call *8(%ebp)
    mov %ebp, %esp
    pop %ebp
    ret
    .size kxtestCallWithSkewedStack, .-kxtestCallWithSkewedStack
)");

TEST_F(Dispatch, EntriesDrawFromAStackWithOnlyFourByteAlignment) {
    // The lit members of the opaque and translucent tables run SIMD span loops; called from a
    // 4-byte aligned stack they must draw exactly what an aligned call draws.
    const PrimitiveFn dispatchers[8] = {kx::DispatchTable0, kx::DispatchTable1, kx::DispatchTable2,
                                        kx::DispatchTable3, kx::DispatchTable4, kx::DispatchTable5,
                                        kx::DispatchTable6, kx::DispatchTable7};
    auto polygon = quad();
    for (int table = 0; table < 8; ++table)
        for (uint8_t mode : {0x00, 0x01}) {
            material->record.renderMode = mode;
            frame.fill(0x0841);
            frame.fillDepth(0);
            // The reference image goes through the same helper with skew 0, so stack alignment is
            // the only difference between the runs.
            kxtestCallWithSkewedStack(dispatchers[table], polygon->record(), 0, 0);
            const std::vector<uint16_t> aligned = frame.frame, alignedDepth = frame.depth;
            for (uint32_t skew : {4u, 8u, 12u}) {
                // Each skewed call runs in a child process: an alignment fault kills only the
                // child and counts as a failure, while exit code 0 means both buffers matched the
                // reference.
                EXPECT_EXIT(
                    {
                        frame.fill(0x0841);
                        frame.fillDepth(0);
                        kxtestCallWithSkewedStack(dispatchers[table], polygon->record(), 0, skew);
                        std::exit(frame.frame == aligned && frame.depth == alignedDepth ? 0 : 1);
                    },
                    ::testing::ExitedWithCode(0), "")
                    << "table " << table << " mode " << int(mode) << " skew " << skew;
            }
        }
}

// The textured kinds on the installed banks with depth buffering on: a translucent kind on the
// scene bank waits in the queue; the direct bank replays the queue, then draws at once.
struct DispatchBanks : kxtest::RasterFixture {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(32 * 32, 0x0841);
    std::vector<uint16_t> depth = std::vector<uint16_t>(32 * 32, 0);
    std::vector<uint8_t*> rows;
    std::unique_ptr<host::Material> material = host::makeTexturedMaterial(128, kxtest::positionTexel, 0, 100);

    void SetUp() override {
        RasterFixture::SetUp();
        // The row pointers point into pixels, so that vector must not be resized while a test
        // runs.
        for (int y = 0; y < 32; ++y) rows.push_back(reinterpret_cast<uint8_t*>(&pixels[32 * y]));
        kx::raster.RowTable = rows.data();
        // 32 pixels of 2 bytes make a 64-byte row. The clip limits below are the same 32 in 16.16
        // fixed point.
        kx::raster.frameStride = 64;
        kx::raster.ClipLimitX = 32 << 16;
        kx::raster.ClipLimitY = 32 << 16;
        kx::raster.columnDitherBase = kx::ColumnDitherSeeds;
        kx::raster.rowDitherBase = kx::RowDitherSeeds;
        kx::depthBuffer = {depth.data(), 64, 32};
        // Set before the install, so the banks are filled with depth buffering already on.
        kx::DepthBufferingOn = 1;
        ASSERT_EQ(kx::InstallPrimitives(record()), 1);
    }
    void TearDown() override {
        kx::depthBuffer = {};  // the test's own memory, not the host's
        RasterFixture::TearDown();
    }
    std::unique_ptr<host::Polygon> triangle(double x, double z) {
        // A right triangle whose row y spans about x to x + (y - 2). For x = 2, row 10 covers
        // columns 2 to 10; for x = 8, row 15 covers 8 to 21.
        return host::makePolygon(&material->record, {{.x = x, .y = 2, .z = z, .u = 0.1, .v = 0},
                                                     {.x = x, .y = 20, .z = z, .u = 0, .v = 0.1},
                                                     {.x = x + 18, .y = 20, .z = z, .u = 0.1, .v = 0.1}});
    }
};

TEST_F(DispatchBanks, TranslucentKindDeferredOnTheSceneBankAndDrawnAtOnceOnTheDirectBank) {
    auto queued = triangle(2, 30);
    auto direct = triangle(8, 10);
    PrimitiveBank& scene = record()->scenePrimitives;
    PrimitiveBank& directBank = record()->directPrimitives;

    EXPECT_EQ(scene.texturedFlatTranslucent(queued->record(), 0), 0);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint16_t p) { return p == 0x0841; }))
        << "nothing drawn until the next replay point";
    EXPECT_EQ(kx::deferredQueue.pending, 1);

    EXPECT_EQ(directBank.texturedFlatTranslucent(direct->record(), 0), 0);
    EXPECT_EQ(kx::deferredQueue.pending, 0);
    const std::vector<uint16_t> banked = pixels, bankedDepth = depth;

    // The same as drawing the queued polygon with depth (table 2), then the direct one without
    // depth (table 3).
    std::fill(pixels.begin(), pixels.end(), 0x0841);
    std::fill(depth.begin(), depth.end(), 0);
    // The order matters because the two triangles overlap, for example in columns 8 to 15 of row
    // 15, and the later one blends over the earlier.
    kx::DispatchTable2(queued->record(), 0);
    kx::DispatchTable3(direct->record(), 0);
    EXPECT_EQ(pixels, banked);
    EXPECT_EQ(depth, bankedDepth);
    // Column 6 of row 10 lies left of the direct triangle, and column 20 of row 15 lies right of
    // the queued one, so each pixel proves one polygon alone.
    EXPECT_NE(banked[32 * 10 + 6], 0x0841) << "the queued polygon was drawn";
    EXPECT_NE(banked[32 * 15 + 20], 0x0841) << "the direct polygon was drawn";
    EXPECT_EQ(bankedDepth[32 * 15 + 20], 0) << "the direct bank draws without depth";
}

TEST_F(DispatchBanks, OpaqueTexturedKindsDrawAtOnceOnBothBanks) {
    material->record.renderMode = 1;
    auto polygon = triangle(4, 30);
    record()->scenePrimitives.texturedSmooth(polygon->record(), 0);
    EXPECT_EQ(kx::deferredQueue.pending, 0);
    EXPECT_EQ(depth[32 * 10 + 6], 30) << "scene bank with depth: table 7";
    // Only the pixels are reset, so the next check cannot pass on the scene bank's drawing. The
    // depths of 30 remain, equal to those of the polygon drawn again.
    std::fill(pixels.begin(), pixels.end(), 0x0841);
    record()->directPrimitives.texturedFlat(polygon->record(), 0);
    EXPECT_NE(pixels[32 * 10 + 6], 0x0841);
}

}  // namespace
