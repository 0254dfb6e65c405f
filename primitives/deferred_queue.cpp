// The DeferredQueue. Record layout, each field directly behind the previous one:
//   handler (4) | reversed (4) | renderer (4) | polygon header (L) | count × vertex copy (116)
// with L = max(68, 60 + 4 × count). queueAllocate stores the handler and returns the address
// behind it.
#include "primitives/deferred_queue.h"

#include <cstring>

#include "entry/host_services.h"
#include "primitives/renderers.h"

namespace kx {
namespace {

// Copies polygons into one growing byte buffer so that they can be drawn later, in the order they
// were recorded. An index holds each record's offset, and the handler stored in front of a record
// tells queueReplay how to play it back. Recording raises the pending flag, which replayIfPending
// tests and clears. Replay empties the queue but keeps its memory, trimming the buffer now and
// then.
constexpr uint32_t kVertexBytes = sizeof(VertexRecord);
// Must be a power of two, because queueReplay wraps its counter with a mask.
constexpr uint32_t kShrinkPeriod = 64;

struct RecordHead {
    int32_t reversed;
    PrimitiveFn renderer;
};
// Holds only where a function pointer takes 4 bytes; queueRecordWith reserves exactly 8 for this
// head.
static_assert(sizeof(RecordHead) == 8);

// Drops the pointers without freeing them, so queueRelease must free both blocks first.
void forgetStorage() {
    DeferredQueue& q = deferredQueue;
    q.buffer = nullptr;
    q.capacity = 0;
    q.used = 0;
    q.index = nullptr;
    q.indexCapacity = 0;
    q.count = 0;
}


// What a buffer of `capacity` grows to when it must hold `need`: half as much again (so that a
// frame of N records moves its records O(log N) times, not N), at least `need`, and never past
// what 32 bits count; 0 when `need` itself does not fit.
uint32_t grownCapacity(uint32_t capacity, uint64_t need) {
    if (need > 0xFFFFFFFFu) return 0;
    const uint64_t half = uint64_t(capacity) + capacity / 2;
    return static_cast<uint32_t>(half > need ? (half > 0xFFFFFFFFu ? need : half) : need);
}

}  // namespace

uint8_t* queueAllocate(uint32_t size, QueueReplayHandler handler) {
    DeferredQueue& q = deferredQueue;
    const uint64_t need = uint64_t(q.used) + size + 4;
    if (q.capacity < need) {
        const uint32_t capacity = grownCapacity(q.capacity, need);
        auto* grown = capacity ? static_cast<uint8_t*>(hostReallocate(q.buffer, capacity)) : nullptr;
        if (!grown) return nullptr;
        q.buffer = grown;
        q.capacity = capacity;
    }
    if (q.count >= q.indexCapacity) {
        const uint32_t entries = grownCapacity(q.indexCapacity, uint64_t(q.count) + 1);
        auto* grown = entries && entries <= 0x3FFFFFFFu
                          ? static_cast<uint32_t*>(hostReallocate(q.index, 4 * entries))
                          : nullptr;
        if (!grown) return nullptr;
        q.index = grown;
        q.indexCapacity = entries;
    }
    q.index[q.count] = q.used;
    std::memcpy(q.buffer + q.used, &handler, sizeof handler);
    uint8_t* const result = q.buffer + q.used + 4;
    q.count += 1;
    q.used += size + 4;
    return result;
}

int32_t queueRecordWith(PrimitiveFn renderer, PolygonRecord* polygon, int32_t reversed) {
    const uint32_t n = polygon->count;
    const uint32_t headerBytes = polygonRecordBytes(n);
    // For 3 vertices the header takes 60 + 12 = 72 bytes, so 8 + 72 + 348 = 428 are requested, and
    // the handler adds 4 more.
    uint8_t* p = queueAllocate(8 + headerBytes + kVertexBytes * n, queueReplayRecord);
    if (!p) return 0;
    const RecordHead head{reversed, renderer};
    std::memcpy(p, &head, sizeof head);
    uint8_t* const header = p + sizeof head;
    // This also copies the caller's vertex pointers, which queueReplayRecord later replaces.
    std::memcpy(header, polygon, headerBytes);
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(header + headerBytes + kVertexBytes * i, polygonVertex(polygon, i), kVertexBytes);
    deferredQueue.pending = 1;
    return 0;
}

void KX_CDECL queueReplayRecord(uint8_t* record) {
    RecordHead head;
    std::memcpy(&head, record, sizeof head);
    uint8_t* const header = record + sizeof head;
    auto* polygon = reinterpret_cast<PolygonRecord*>(header);
    const uint32_t n = polygon->count;
    const uint32_t headerBytes = polygonRecordBytes(n);
    auto* vertices = reinterpret_cast<VertexRecord**>(header + kPolygonHeaderBytes);
    // The pointers are set only now, when the record's final address is known; they lead to the
    // copies stored behind the header.
    for (uint32_t i = 0; i < n; ++i)
        vertices[i] = reinterpret_cast<VertexRecord*>(header + headerBytes + kVertexBytes * i);
    head.renderer(polygon, head.reversed);
}

// Takes the same arguments as the renderer it postpones; drawing happens at replay.
int32_t KX_CDECL queueRecordSolidFlatTranslucent(PolygonRecord* polygon, int32_t reversed) {
    return queueRecordWith(SolidFlatTranslucentDepth, polygon, reversed);
}
int32_t KX_CDECL queueRecordSolidSmoothTranslucent(PolygonRecord* polygon, int32_t reversed) {
    return queueRecordWith(SolidSmoothTranslucentDepth, polygon, reversed);
}
int32_t KX_CDECL queueRecordTexturedFlatTranslucent(PolygonRecord* polygon, int32_t reversed) {
    return queueRecordWith(DispatchTable2, polygon, reversed);
}
int32_t KX_CDECL queueRecordTexturedSmoothTranslucent(PolygonRecord* polygon, int32_t reversed) {
    return queueRecordWith(DispatchTable4, polygon, reversed);
}

int32_t queueReplay() {
    DeferredQueue& q = deferredQueue;
    for (uint32_t i = 0; i < q.count; ++i) {
        uint8_t* const at = q.buffer + q.index[i];
        QueueReplayHandler handler;
        std::memcpy(&handler, at, sizeof handler);
        handler(at + 4);
    }
    if (q.used > q.highWater) q.highWater = q.used;
    // Counts 0 to 63 and wraps, so the check below runs once in 64 replays.
    q.replayCounter = (q.replayCounter + 1) & (kShrinkPeriod - 1);
    if (q.replayCounter == 0) {
        // Shrinks only when the buffer exceeds one and a half times the period's peak. With a peak
        // of 1000, a capacity of 2000 drops to 1000 while 1500 stays. If the reallocation fails,
        // the old block remains in use.
        if (q.highWater + q.highWater / 2 < q.capacity) {
            if (q.highWater == 0) {
                // Nothing was queued for a whole period: give the block back rather than asking
                // for a zero-byte block, which an allocator may answer by freeing the old one.
                hostRelease(q.buffer);
                q.buffer = nullptr;
                q.capacity = 0;
            } else if (auto* shrunk = static_cast<uint8_t*>(hostReallocate(q.buffer, q.highWater))) {
                q.buffer = shrunk;
                q.capacity = q.highWater;
            }
        }
        // The next period measures its own peak.
        q.highWater = 0;
    }
    q.used = 0;
    q.count = 0;
    return 1;
}

int32_t replayIfPending() {
    if (!deferredQueue.pending) return 0;
    const int32_t result = queueReplay();
    deferredQueue.pending = 0;
    return result;
}

// Forgets the blocks without freeing them, unlike queueRelease.
void queueReset() { forgetStorage(); }

int32_t queueRelease() {
    hostRelease(deferredQueue.buffer);
    hostRelease(deferredQueue.index);
    forgetStorage();
    return 1;
}

}  // namespace kx
