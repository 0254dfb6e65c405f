// What a show is compared by: the hashes of the camera's viewport in its frame buffer and of the
// same rectangle of the DepthBuffer (read through the camera's depth raster). The recorder takes
// them just before the show it records and kxreplay just before the show it replays, through the
// same lock and unlock entries a host reads its frame with.
#pragma once

#include <cstdint>
#include <vector>

#include "camera_record.h"
#include "device_record.h"
#include "raster_record.h"
#include "trace/trace_format.h"

namespace trace {

struct ShownFrame {
    uint64_t frameHash = 0;
    uint64_t depthHash = 0;
    int32_t width = 0;   // the rectangle hashed: the viewport, cut to the raster
    int32_t height = 0;
};

// The first pixel of row y of the viewport and its extent inside `raster` (16 bits per pixel);
// false when the raster has no readable 16-bit pixels.
struct ViewportRows {
    const uint8_t* first = nullptr;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
};

inline ViewportRows viewportRows(const CameraRecord& camera, const RasterRecord& raster, bool withOrigin) {
    ViewportRows rows;
    if (!raster.pixels || raster.bitsPerPixel != 16) return rows;
    const int32_t x = withOrigin ? camera.originX : 0, y = withOrigin ? camera.originY : 0;
    if (x < 0 || y < 0 || x >= raster.width || y >= raster.height) return rows;
    rows.width = camera.width < raster.width - x ? camera.width : raster.width - x;
    rows.height = camera.height < raster.height - y ? camera.height : raster.height - y;
    if (rows.width <= 0 || rows.height <= 0) return ViewportRows{};
    rows.stride = raster.stride;
    rows.first = raster.pixels + intptr_t(y) * raster.stride + intptr_t(x) * 2;
    return rows;
}

inline uint64_t hashRows(const ViewportRows& rows) {
    Hasher h;
    for (int32_t y = 0; y < rows.height; ++y) h.bytes(rows.first + intptr_t(y) * rows.stride, size_t(rows.width) * 2);
    return h.finish();
}

// Locks `raster` for reading when it has no pixels and its entry exists; returns whether the
// caller must unlock it after.
inline bool lockForReading(DeviceRecord& record, RasterRecord* raster, bool needsLock) {
    if (!raster || raster->pixels || !needsLock || !record.lockRaster) return false;
    return record.lockRaster(raster) != 0;
}

// Both hashes of the camera's frame as it stands now.
inline ShownFrame hashShownFrame(DeviceRecord& record, CameraRecord& camera) {
    ShownFrame shown;
    RasterRecord* frame = camera.frameBuffer;
    if (frame) {
        const bool unlock = lockForReading(record, frame, (frame->flags & RasterNeedsLock) != 0);
        const ViewportRows rows = viewportRows(camera, *frame, true);
        shown.width = rows.width;
        shown.height = rows.height;
        if (rows.first) shown.frameHash = hashRows(rows);
        if (unlock && record.unlockRaster) record.unlockRaster(frame);
    }
    RasterRecord* depth = camera.depthRaster;
    if (depth && (depth->kind == RasterDepth || depth->kind == RasterDepth3)) {
        const bool unlock = lockForReading(record, depth, true);
        const ViewportRows rows = viewportRows(camera, *depth, false);
        if (rows.first) shown.depthHash = hashRows(rows);
        if (unlock && record.unlockRaster) record.unlockRaster(depth);
    }
    return shown;
}

}  // namespace trace
