// The primitive banks by depth-buffering state. DirectPrimitives never depends on it; while it is
// on, ScenePrimitives tests depth and defers the four translucent kinds to the DeferredQueue.
#include "device/install_primitives.h"

#include "camera_record.h"
#include "engine_instance.h"
#include "entry/entry_state.h"
#include "primitives/renderers.h"
#include "raster/depth_buffer.h"
#include "raster/raster_state.h"
#include "raster_record.h"

namespace kx {
namespace {

using Bank = PrimitiveFn[kPrimitiveKindCount];  // by kind 1..14

// DirectPrimitives, both states: replay first, then the kind's renderer without depth test.
constexpr Bank kDirectBank = {
    DirectEntry<PointsFlat>,           DirectEntry<PointsSmooth>,
    DirectEntry<OutlineFlat>,          DirectEntry<OutlineSmooth>,
    DirectEntry<PolylineFlat>,         DirectEntry<PolylineSmooth>,
    DirectEntry<SolidFlat>,            DirectEntry<SolidSmooth>,
    DirectEntry<SolidFlatTranslucent>, DirectEntry<SolidSmoothTranslucent>,
    DirectEntry<DispatchTable1>,       DirectEntry<DispatchTable5>,
    DirectEntry<DispatchTable3>,       DirectEntry<DispatchTable6>,
};

// ScenePrimitives while depth buffering is on.
constexpr Bank kSceneDepthBank = {
    PointsFlatDepth,   PointsSmoothDepth,
    OutlineFlatDepth,  OutlineSmoothDepth,
    PolylineFlatDepth, PolylineSmoothDepth,
    SolidFlatDepth,    SolidSmoothDepth,
    queueRecordSolidFlatTranslucent,    queueRecordSolidSmoothTranslucent,
    DispatchTable0,    DispatchTable7,
    queueRecordTexturedFlatTranslucent, queueRecordTexturedSmoothTranslucent,
};

// ScenePrimitives while depth buffering is off: every kind drawn at once, without depth test.
constexpr Bank kSceneFlatBank = {
    PointsFlat,           PointsSmooth,
    OutlineFlat,          OutlineSmooth,
    PolylineFlat,         PolylineSmooth,
    SolidFlat,            SolidSmooth,
    SolidFlatTranslucent, SolidSmoothTranslucent,
    DispatchTable1,       DispatchTable5,
    DispatchTable3,       DispatchTable6,
};

void fill(PrimitiveBank& bank, const Bank& entries) {
    for (int k = 0; k < kPrimitiveKindCount; ++k) bankEntry(bank, static_cast<PrimitiveKind>(k + 1)) = entries[k];
}

}  // namespace

int32_t InstallPrimitives(DeviceRecord* record) {
    record->clearDepth = (DepthBufferingOn && rememberedDepthClear) ? rememberedDepthClear : ClearDepthNothing;
    if (raster.frameBufferDepth != 15 && raster.frameBufferDepth != 16) return 0;
    fill(record->scenePrimitives, DepthBufferingOn ? kSceneDepthBank : kSceneFlatBank);
    fill(record->directPrimitives, kDirectBank);
    return 1;
}

int32_t SetDepthBuffering(int32_t value) {
    if (value != 0) {
        if (DepthBufferingOn == 1) return 1;
        int32_t width = 0, height = 0;
        const CameraRecord* camera = engine ? engine->cameras : nullptr;
        const bool anyCamera = camera != nullptr;
        for (; camera; camera = camera->next) {
            if (!camera->frameBuffer) continue;
            if (camera->frameBuffer->width > width) width = camera->frameBuffer->width;
            if (camera->frameBuffer->height > height) height = camera->frameBuffer->height;
        }
        if (anyCamera && !AllocateDepthBuffer(width, height)) return 0;
        DepthBufferingOn = 1;
    } else {
        // Records still queued are drawn now, against the DepthBuffer they were meant for.
        replayIfPending();
        if (DepthBufferingOn) ReleaseDepthBuffer();
        DepthBufferingOn = 0;
    }
    if (engine) InstallPrimitives(&engine->device);
    return 1;
}

}  // namespace kx
