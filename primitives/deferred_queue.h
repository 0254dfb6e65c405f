// The DeferredQueue: translucent scene primitives copied, with their vertices, into one growing
// block while depth buffering is on, and drawn later in submission order by their depth-tested
// renderers. Records are addressed by offset because the block moves when it grows.
#pragma once

#include "device_record.h"
#include "primitive_records.h"

namespace kx {

// A record's replay handler, called with the address just behind its stored handler pointer.
using QueueReplayHandler = void (KX_CDECL*)(uint8_t* record);

struct DeferredQueue {
    uint8_t* buffer = nullptr;     // the recorded primitives back to back
    uint32_t capacity = 0;         // bytes of buffer
    uint32_t used = 0;             // bytes of buffer in use
    uint32_t* index = nullptr;     // byte offset of each record, in submission order
    uint32_t indexCapacity = 0;    // entries the index can hold
    uint32_t count = 0;            // records
    int32_t pending = 0;           // set when a record was added since the last replay
    int32_t replayCounter = 0;     // replays modulo 64
    uint32_t highWater = 0;        // largest `used` seen at a replay since the last shrink check
};
inline DeferredQueue deferredQueue;

// Room for `size` bytes behind a stored handler pointer, or null when the host's memory fails
// (a buffer growth that succeeded before an index failure stays). The buffer and the index grow by
// half their size (at least to what is needed), so a busy frame pays few moves; the shrink of the
// replay gives the memory back after a busy scene.
uint8_t* queueAllocate(uint32_t size, QueueReplayHandler handler);

// The replay handler every record stores: re-points the copied header's vertex pointers at the
// copies behind it and calls the stored renderer with (header, reversed).
void KX_CDECL queueReplayRecord(uint8_t* record);

// Records (polygon, reversed) for drawing by `renderer` at the next replay; returns 0. On a memory
// failure the primitive is dropped silently and pending is left as it was.
int32_t queueRecordWith(PrimitiveFn renderer, PolygonRecord* polygon, int32_t reversed);
template <PrimitiveFn renderer>
int32_t KX_CDECL queueRecord(PolygonRecord* polygon, int32_t reversed) {
    return queueRecordWith(renderer, polygon, reversed);
}

// The recorders of the four translucent kinds, each bound to its depth-tested renderer
// (SolidFlatTranslucentDepth, SolidSmoothTranslucentDepth, DispatchTable2, DispatchTable4).
int32_t KX_CDECL queueRecordSolidFlatTranslucent(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL queueRecordSolidSmoothTranslucent(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL queueRecordTexturedFlatTranslucent(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL queueRecordTexturedSmoothTranslucent(PolygonRecord* polygon, int32_t reversed);

// Draws every record in order and empties the queue (storage kept; every 64th replay shrinks the
// buffer to the high-water mark when it is more than one and a half times that). Does not touch
// pending. Returns 1.
int32_t queueReplay();

// The replay points (DirectPrimitives entries, depth clear, end update, depth buffering switched
// off) call this: when pending, clears it, replays and returns the replay's result; else 0.
int32_t replayIfPending();

// Device open: forgets the storage (buffer, capacity, used, index, indexCapacity, count := 0);
// pending, replayCounter and highWater keep their values.
void queueReset();
// Device close: releases buffer and index through the host and leaves the queue empty. Returns 1.
int32_t queueRelease();

}  // namespace kx
