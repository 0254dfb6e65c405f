// The DeferredQueue: record layout and exact-size growth, replay order through the copies,
// the shrink rule, memory failures, reset and release.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entry/host_services.h"
#include "primitives/renderers.h"
#include "support/raster_fixture.h"

namespace {

// Bytes one record of an n-vertex polygon occupies in the queue: handler, reversed, renderer, the
// polygon header, the vertices (116 bytes each).
constexpr uint32_t queueRecordBytes(uint32_t vertexCount) {
    return 4 + 8 + polygonRecordBytes(vertexCount) + 116 * vertexCount;
}

using kxtest::RasterFixture;

// What a renderer saw when the queue replayed a record.
struct Seen {
    // The template argument of the spy that ran, which tells which stored renderer the replay
    // called.
    int renderer;
    // Kept for its address only: tests check that it lies inside the queue's buffer and do not
    // read through it after the replay.
    PolygonRecord* polygon;
    int32_t reversed;
    int32_t lightRed;
    // One byte of hostData16, recorded to show that the host's own data in the polygon header is
    // copied as well.
    uint8_t hostByte;
    std::vector<int32_t> x;            // screenX of each vertex, read through the polygon's pointers
    std::vector<VertexRecord*> vertices;
};
// Global because a renderer is a plain function pointer and has no other place to report to. SetUp
// clears it for each test.
std::vector<Seen> seen;

// Each id yields a separate function with its own address, so the queue can store several
// distinguishable renderers. The values are read during the replay, while the record is still in
// the buffer.
template <int id>
int32_t KX_CDECL spy(PolygonRecord* polygon, int32_t reversed) {
    Seen s{id, polygon, reversed, polygon->lightRed, polygon->hostData16[41], {}, {}};
    for (uint32_t i = 0; i < polygon->count; ++i) {
        s.vertices.push_back(polygonVertex(polygon, i));
        s.x.push_back(polygonVertex(polygon, i)->screenX);
    }
    seen.push_back(s);
    return 0;
}

class DeferredQueueTest : public RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        seen.clear();
        material = host::makeMaterial(0x1234);
    }
    // Vertex i stands at (x0 + i, 2i), so a different x0 for each polygon makes its vertices
    // recognisable after the replay. The 7 is the light value that later reads back as lightRed.
    // The polygon refers to the fixture's material, which must outlive it.
    std::unique_ptr<host::Polygon> polygon(int n, double x0 = 1) {
        std::vector<host::VertexPlacement> placements;
        for (int i = 0; i < n; ++i) placements.push_back({x0 + i, 2.0 * i});
        return host::makePolygon(&material->record, placements, 7);
    }
    // The one global queue that the kx functions work on, which lets tests set its counters and
    // storage directly.
    kx::DeferredQueue& q = kx::deferredQueue;
    std::unique_ptr<host::Material> material;
};

TEST_F(DeferredQueueTest, RecordsTakeExactlyTheirSizeAndDrawNothing) {
    auto two = polygon(2);
    auto three = polygon(3);
    EXPECT_EQ(kx::queueRecord<spy<1>>(two->record(), 0), 0);
    EXPECT_EQ(q.used, 4u + 8 + 68 + 232);
    EXPECT_EQ(q.capacity, q.used);
    EXPECT_EQ(host::blockSize(q.buffer), q.capacity);
    EXPECT_EQ(q.count, 1u);
    EXPECT_EQ(q.indexCapacity, 1u);
    EXPECT_EQ(q.pending, 1);

    EXPECT_EQ(kx::queueRecord<spy<1>>(three->record(), 0), 0);
    EXPECT_EQ(q.used, 312u + 4 + 8 + 72 + 348);
    EXPECT_EQ(q.capacity, q.used);
    EXPECT_EQ(q.index[0], 0u);
    EXPECT_EQ(q.index[1], 312u);
    EXPECT_EQ(q.indexCapacity, 2u);
    EXPECT_EQ(host::blockSize(q.index), 8u);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(queueRecordBytes(2), 312u);
    EXPECT_EQ(queueRecordBytes(3), 432u);

    // One- and zero-vertex polygons still carry a 68-byte header.
    auto one = polygon(1);
    auto none = polygon(0);
    kx::queueRecord<spy<1>>(one->record(), 0);
    kx::queueRecord<spy<1>>(none->record(), 0);
    EXPECT_EQ(q.used, 312u + 432 + (4 + 8 + 68 + 116) + (4 + 8 + 68));
}

TEST_F(DeferredQueueTest, ReplayDrawsInOrderFromTheCopies) {
    auto a = polygon(3, 10);
    auto b = polygon(4, 20);
    auto c = polygon(2, 30);
    a->record()->hostData16[41] = 0xAB;
    kx::queueRecord<spy<1>>(a->record(), 0);
    kx::queueRecord<spy<2>>(b->record(), 1);
    kx::queueRecord<spy<3>>(c->record(), -5);

    // The host reuses its memory at once.
    for (auto* p : {a.get(), b.get(), c.get()}) {
        p->record()->lightRed = 99;
        p->record()->hostData16[41] = 0;
        for (VertexRecord& v : p->vertices) v.screenX = -1;
    }
    std::memset(b->record()->vertices, 0, 8);  // pointers the replay must not follow

    EXPECT_EQ(kx::queueReplay(), 1);
    ASSERT_EQ(seen.size(), 3u);
    const int expectedX0[3] = {10, 20, 30};
    const int32_t reversed[3] = {0, 1, -5};
    const uint32_t counts[3] = {3, 4, 2};
    for (int r = 0; r < 3; ++r) {
        const Seen& s = seen[r];
        EXPECT_EQ(s.renderer, r + 1);
        EXPECT_EQ(s.reversed, reversed[r]);
        EXPECT_EQ(s.lightRed, host::fixed(7));
        ASSERT_EQ(s.x.size(), counts[r]);
        const auto* header = reinterpret_cast<uint8_t*>(s.polygon);
        EXPECT_GE(header, q.buffer);
        EXPECT_LT(header, q.buffer + q.capacity);
        for (uint32_t i = 0; i < counts[r]; ++i) {
            EXPECT_EQ(s.x[i], host::fixed(expectedX0[r] + i)) << r << " " << i;
            EXPECT_EQ(reinterpret_cast<uint8_t*>(s.vertices[i]),
                      header + polygonRecordBytes(counts[r]) + 116 * i);
        }
    }
    EXPECT_EQ(seen[0].hostByte, 0xAB);

    // Emptied, storage kept; pending is the callers' to clear.
    EXPECT_EQ(q.used, 0u);
    EXPECT_EQ(q.count, 0u);
    EXPECT_GE(q.capacity, queueRecordBytes(3) + queueRecordBytes(4) + queueRecordBytes(2));
    EXPECT_EQ(host::blockSize(q.buffer), q.capacity);
    EXPECT_EQ(q.indexCapacity, 3u);
    EXPECT_EQ(q.pending, 1);
    seen.clear();
    EXPECT_EQ(kx::queueReplay(), 1);
    EXPECT_TRUE(seen.empty());
}

TEST_F(DeferredQueueTest, ReplayIfPendingRunsOnlyWhenPendingAndClearsIt) {
    // With nothing pending the result is 0 and the counter stands still, so idle calls do not
    // bring the shrink check nearer.
    EXPECT_EQ(kx::replayIfPending(), 0);
    EXPECT_EQ(q.replayCounter, 0);

    auto p = polygon(3);
    kx::queueRecord<spy<1>>(p->record(), 0);
    EXPECT_EQ(kx::replayIfPending(), 1);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(q.pending, 0);
    EXPECT_EQ(q.replayCounter, 1);

    // Pending with nothing recorded (a reset in between) only advances the counter.
    kx::queueRecord<spy<1>>(p->record(), 0);
    kx::queueRelease();
    // Releasing the storage leaves pending set, so the next call still counts as a replay although
    // there is nothing to draw.
    EXPECT_EQ(q.pending, 1);
    EXPECT_EQ(kx::replayIfPending(), 1);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(q.replayCounter, 2);
    EXPECT_EQ(q.pending, 0);
}

TEST_F(DeferredQueueTest, EverySixtyFourthReplayShrinksAnOversizedBuffer) {
    struct Case { uint32_t largestUse, capacityAfter; };
    // The limit is two thirds of the capacity: 6666 is just below 6666.67 and shrinks the buffer
    // to exactly that size, while 6667 is above it and leaves all 10000 bytes.
    for (const Case& k : {Case{1000, 1000}, Case{7000, 10000}, Case{6666, 6666}, Case{6667, 10000}}) {
        kx::queueRelease();
        q.replayCounter = 0;
        q.highWater = 0;
        q.buffer = static_cast<uint8_t*>(kx::hostAllocate(10000));
        q.capacity = 10000;
        for (int replay = 1; replay <= 64; ++replay) {
            // Use is set by hand with no records behind it, so nothing is drawn. The peak comes at
            // replay 30 and not at the last one, which shows that the largest use of the whole
            // period decides.
            q.used = replay == 30 ? k.largestUse : 100;
            kx::queueReplay();
            if (replay < 64) {
                ASSERT_EQ(q.capacity, 10000u) << replay;
            }
        }
        EXPECT_EQ(q.capacity, k.capacityAfter) << k.largestUse;
        EXPECT_EQ(host::blockSize(q.buffer), k.capacityAfter) << k.largestUse;
        // Both start over after the check, so an old peak cannot hold up a later shrink.
        EXPECT_EQ(q.highWater, 0u);
        EXPECT_EQ(q.replayCounter, 0);
    }
}

TEST_F(DeferredQueueTest, AnIdlePeriodGivesTheBufferBack) {
    q.buffer = static_cast<uint8_t*>(kx::hostAllocate(10000));
    q.capacity = 10000;
    // One short of 64, so the next replay makes the shrink check.
    q.replayCounter = 63;
    q.highWater = 0;
    const uint32_t live = host::memoryStats().liveBlocks;
    kx::queueReplay();
    // With a high-water mark of 0 the new size is 0, which frees the block; the pointer must
    // become null for later growth to start from nothing.
    EXPECT_EQ(q.buffer, nullptr);
    EXPECT_EQ(q.capacity, 0u);
    EXPECT_EQ(host::memoryStats().liveBlocks, live - 1);
    auto p = polygon(3, 10);
    kx::queueRecord<spy<1>>(p->record(), 0);  // and the queue grows again from nothing
    EXPECT_EQ(q.count, 1u);
    EXPECT_EQ(q.capacity, 4u + 8 + 72 + 3 * 116);
}

TEST_F(DeferredQueueTest, AFailedShrinkKeepsTheBuffer) {
    q.buffer = static_cast<uint8_t*>(kx::hostAllocate(10000));
    q.capacity = 10000;
    q.replayCounter = 63;
    // Far below two thirds of 10000, so a shrink is certain to be tried, and its reallocation
    // fails.
    q.highWater = 500;
    uint8_t* buffer = q.buffer;
    host::failAllocation(host::Service::Reallocate);
    kx::queueReplay();
    EXPECT_EQ(q.buffer, buffer);
    EXPECT_EQ(q.capacity, 10000u);
    // The period ends even though the shrink failed; the next attempt waits for another 64 replays
    // and their own peak.
    EXPECT_EQ(q.highWater, 0u);
}

// A busy frame: the buffer and the index grow by half their size, so N records cost O(log N)
// moves, the next frame none, and the frame after a shrink O(log N) again; the buffer never holds
// more than half as much again as the frame needed, so the shrink leaves a busy scene alone.
TEST_F(DeferredQueueTest, ABusyFrameGrowsTheQueueGeometrically) {
    auto triangle = polygon(3);
    const uint32_t records = 20000;
    auto frame = [&] {
        const uint32_t before = host::memoryStats().allocations;
        for (uint32_t i = 0; i < records; ++i) kx::queueRecord<spy<1>>(triangle->record(), 0);
        return host::memoryStats().allocations - before;
    };
    const uint32_t first = frame();
    EXPECT_LE(first, 60u) << "buffer and index moved per record";
    EXPECT_EQ(q.count, records);
    EXPECT_EQ(q.used, records * queueRecordBytes(3));
    EXPECT_LT(uint64_t(q.capacity), uint64_t(q.used) * 3 / 2);
    EXPECT_GE(q.capacity, q.used);
    EXPECT_EQ(host::blockSize(q.buffer), q.capacity);
    EXPECT_EQ(host::blockSize(q.index), 4 * q.indexCapacity);
    for (uint32_t i = 0; i < records; ++i) ASSERT_EQ(q.index[i], i * queueRecordBytes(3)) << i;
    kx::queueReplay();
    EXPECT_EQ(seen.size(), records);
    seen.clear();
    EXPECT_EQ(frame(), 0u) << "the next busy frame reuses the storage";
    // Busy frames for a whole period of 64 replays: no shrink.
    const uint32_t capacity = q.capacity;
    for (int i = 0; i < 64; ++i) {
        kx::queueReplay();
        if (i < 63) frame();
    }
    EXPECT_EQ(q.capacity, capacity) << "a busy scene keeps its buffer";
    // A whole idle period gives it back; the next busy frame grows it again at the same cost.
    for (int i = 0; i < 128; ++i) kx::queueReplay();
    EXPECT_EQ(q.capacity, 0u);
    EXPECT_LE(frame(), first);
    kx::queueReplay();
}

TEST_F(DeferredQueueTest, AllocationFailureDropsExactlyThatPrimitive) {
    auto a = polygon(3, 10);
    auto b = polygon(3, 20);
    auto c = polygon(3, 30);
    // Buffer growth fails for b.
    kx::queueRecord<spy<1>>(a->record(), 0);
    host::failAllocation(host::Service::Reallocate);
    kx::queueRecord<spy<2>>(b->record(), 0);
    host::clearAllocationFailures();
    kx::queueRecord<spy<3>>(c->record(), 0);
    kx::replayIfPending();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].renderer, 1);
    EXPECT_EQ(seen[1].renderer, 3);
    EXPECT_EQ(seen[1].x[0], host::fixed(30));

    // Index growth fails for b: the grown buffer stays, b is dropped, c fits without growing it.
    seen.clear();
    kx::queueRelease();
    kx::queueRecord<spy<1>>(a->record(), 0);
    host::failAllocation(host::Service::Reallocate, 1, 1);  // buffer grows, index does not
    kx::queueRecord<spy<2>>(b->record(), 0);
    host::clearAllocationFailures();
    EXPECT_EQ(q.count, 1u);
    EXPECT_EQ(q.used, queueRecordBytes(3));
    EXPECT_EQ(q.capacity, 2 * queueRecordBytes(3));
    EXPECT_EQ(q.indexCapacity, 1u);
    kx::queueRecord<spy<3>>(c->record(), 0);
    EXPECT_EQ(q.capacity, 2 * queueRecordBytes(3));
    kx::replayIfPending();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].renderer, 1);
    EXPECT_EQ(seen[1].renderer, 3);

    // A failure on an empty queue leaves pending clear.
    kx::queueRelease();
    host::failAllocation(host::Service::Reallocate);
    kx::queueRecord<spy<2>>(b->record(), 0);
    EXPECT_EQ(q.pending, 0);
    EXPECT_EQ(q.count, 0u);
}

TEST_F(DeferredQueueTest, ResetForgetsStorageAndReleaseFreesIt) {
    auto p = polygon(3);
    kx::queueRecord<spy<1>>(p->record(), 0);
    // Arbitrary values that show the reset touches only storage and counts, not the shrink
    // bookkeeping or pending.
    q.replayCounter = 17;
    q.highWater = 55;
    uint8_t* buffer = q.buffer;
    uint32_t* index = q.index;
    kx::queueReset();
    EXPECT_EQ(q.buffer, nullptr);
    EXPECT_EQ(q.capacity, 0u);
    EXPECT_EQ(q.used, 0u);
    EXPECT_EQ(q.index, nullptr);
    EXPECT_EQ(q.indexCapacity, 0u);
    EXPECT_EQ(q.count, 0u);
    EXPECT_EQ(q.pending, 1);
    EXPECT_EQ(q.replayCounter, 17);
    EXPECT_EQ(q.highWater, 55u);
    // queueReset drops the pointers without freeing them, so the test must release both blocks
    // itself through the saved copies.
    kx::hostRelease(buffer);  // what a close before the open would have released
    kx::hostRelease(index);

    kx::queueRecord<spy<1>>(p->record(), 0);
    const uint32_t blocks = host::memoryStats().liveBlocks;
    EXPECT_EQ(kx::queueRelease(), 1);
    // Two blocks go: the record buffer and the index.
    EXPECT_EQ(host::memoryStats().liveBlocks, blocks - 2);
    EXPECT_EQ(q.buffer, nullptr);
    EXPECT_EQ(q.capacity, 0u);
    EXPECT_EQ(q.count, 0u);
}

TEST_F(DeferredQueueTest, TranslucentRecordersStoreTheirDepthTestedRenderers) {
    struct Case { PrimitiveFn recorder; PrimitiveFn renderer; };
    const Case cases[] = {
        {kx::queueRecordSolidFlatTranslucent, kx::SolidFlatTranslucentDepth},
        {kx::queueRecordSolidSmoothTranslucent, kx::SolidSmoothTranslucentDepth},
        {kx::queueRecordTexturedFlatTranslucent, kx::DispatchTable2},
        {kx::queueRecordTexturedSmoothTranslucent, kx::DispatchTable4},
    };
    auto p = polygon(3);
    for (const Case& k : cases) {
        // Empties the queue so that each case's record starts at offset 0, where the reads below
        // expect it.
        kx::queueRelease();
        EXPECT_EQ(k.recorder(p->record(), 1), 0);
        ASSERT_EQ(q.count, 1u);
        kx::QueueReplayHandler handler;
        int32_t reversed;
        PrimitiveFn renderer;
        // The record is packed: handler at 0, reversed at 4, renderer at 8, header from 12.
        // Function pointers take 4 bytes here, and memcpy reads them without relying on alignment.
        std::memcpy(&handler, q.buffer, 4);
        std::memcpy(&reversed, q.buffer + 4, 4);
        std::memcpy(&renderer, q.buffer + 8, 4);
        EXPECT_EQ(handler, kx::queueReplayRecord);
        EXPECT_EQ(reversed, 1);
        EXPECT_EQ(renderer, k.renderer);
        // The 72 bytes include the three vertex pointers, so the header is stored just as the host
        // gave it; the pointers are turned to the copies only at replay.
        EXPECT_EQ(std::memcmp(q.buffer + 12, p->bytes.data(), 72), 0);
    }
}

}  // namespace
