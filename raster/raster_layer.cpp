// Raster-layer installation, release, the per-camera begin update, fog start and the raster query
// and control codes.
#include "raster/raster_layer.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "camera_record.h"
#include "device_codes.h"
#include "engine_instance.h"
#include "entry/entry_state.h"
#include "entry/host_services.h"
#include "raster/depth_buffer.h"
#include "raster/dither_seeds.h"
#include "raster/draw_nothing.h"
#include "raster/raster_pixels.h"
#include "raster/resampler.h"
#include "raster/transform.h"
#include "raster_record.h"

namespace kx {
namespace {

// Query code 8 hands this float out as its raw 32 bits, so the build stops where floats are
// encoded differently.
static_assert(std::bit_cast<uint32_t>(31.0f) == 0x41F80000u);

constexpr uint32_t kEightBitLightBlockBytes = 8448;
constexpr uint32_t kEightBitColourBlockBytes = 4896;

// Slot 36 until the open installs the background fill.
int32_t KX_CDECL FillNothing(CameraRecord*, const int32_t*) { return 0; }
// Slot 56 until the open installs the GDI bitmap import.
uint32_t KX_CDECL ImportNothing(void*, uint32_t, RasterRecord*) { return 0; }

// Copies raster.frameBufferDepth into the record, so that field must be set first. It runs before
// the layer's first allocation, so even a failed install leaves the record with its release entry.
void installEntries(DeviceRecord* record) {
    record->frameBufferDepth = raster.frameBufferDepth;
    record->value32 = 32;
    record->beginUpdate = RasterBeginUpdate;
    record->fillRectangle = FillNothing;
    record->copyBackground = CopyBackground;
    record->clearDepth = ClearDepthNothing;
    record->convertRaster = ConvertRaster;
    record->importBitmap = ImportNothing;
    record->release = ReleaseRasterLayer;
    record->colourToPixel = ColourToPixel;
    record->pixelToColour = PixelToColour;
    record->combine = CombineValues;
    record->query = RasterQuery;
    record->control = RasterControl;
    record->freePixels = FreeRasterPixels;
    record->backgroundChanged = RasterBackgroundChanged;
    record->nearestPaletteIndex = NearestPaletteIndex;
    record->transformVertices = TransformVertices;
    record->lockRaster = LockRaster;
    record->unlockRaster = UnlockRaster;
    record->allocatePixels = AllocateRasterPixels;
    record->applyMask = ApplyMaskRaster;
    record->createShadeSet = CreateShadeSet;
    record->destroyShadeSet = DestroyShadeSet;
    record->selectShadeSet = SelectShadeSet;
    record->setFogStart = SetFogStart;
}

// Row r, column j holds (r - 32) / j in 16.16 fixed point, truncated toward zero. For r = 35 and j
// = 2, index 1122 gets 196608 / 2 = 98304, which is 1.5. Row 32 is all zeros, and the last index
// written is 2079, so the block must hold 2080 entries.
void fillReciprocalTable(int32_t* table) {
    for (int32_t r = 0; r <= 64; ++r) {
        const int32_t numerator = (r - 32) * 65536;
        for (int32_t j = 1; j < 32; ++j) table[32 * r + j] = numerator / j;  // entry 0 is never read
    }
}

// An aligned table in a fresh block of `bytes`; null when the host has no memory.
uint8_t* allocateAligned(uint32_t bytes, void*& block) {
    // The table may begin past the start of the block, so the caller keeps both pointers: the
    // table to read and write, the block to release.
    block = hostAllocate(bytes);
    return block ? alignedTable(block) : nullptr;
}

// Writes exactly four bytes even when the caller offers more, and nothing when it offers fewer.
// The memcpy lets `out` have any alignment.
bool writeAnswer(void* out, int32_t size, uint32_t answer) {
    if (size < 4) return false;
    std::memcpy(out, &answer, sizeof answer);
    return true;
}

// A table replaced by a fresh one is released: an open that failed after installing the layer is
// never closed, and the host's next open installs the layer again.
template <class Table>
void replace(Table*& table, Table* fresh) {
    // Call this only once the fresh allocation has succeeded; a failed one then leaves the old
    // table in place, still owned by the layer.
    hostRelease(table);
    table = fresh;
}

}  // namespace

int32_t installRasterLayer(DeviceRecord* record, int32_t, int32_t, uint32_t frameBufferDepth, int32_t) {
    depthBuffer = DepthBufferState{};
    raster.frameBufferDepth = frameBufferDepth;
    raster.record = record;
    installEntries(record);

    auto* reciprocal = static_cast<int32_t*>(hostAllocate(kReciprocalTableBytes));
    if (!reciprocal) return 0;
    fillReciprocalTable(reciprocal);
    replace(raster.ReciprocalTable, reciprocal);

    InstallDrawNothing(record);

    raster.LightTable = nullptr;
    switch (frameBufferDepth) {
    case 1:
    case 2:
        return 1;
    case 15:
    case 16: {
        void* block = nullptr;
        uint8_t* table = allocateAligned(kLightTableBlockBytes, block);
        if (!table) return 0;
        replace(raster.defaultLightBlock, block);
        raster.LightTable = raster.defaultLightTable = table;
        return 1;
    }
    case 8: {
        void* lightBlock = nullptr;
        uint8_t* table = allocateAligned(kEightBitLightBlockBytes, lightBlock);
        if (!table) return 0;
        replace(raster.defaultLightBlock, lightBlock);
        raster.LightTable = raster.defaultLightTable = table;
        void* colourBlock = nullptr;
        uint8_t* colours = allocateAligned(kEightBitColourBlockBytes, colourBlock);
        if (!colours) return 0;
        replace(raster.eightBitColourBlock, colourBlock);
        raster.eightBitColourTable = colours;
        return 1;
    }
    default:
        return 0;
    }
}

// Pointers are cleared along with their blocks; a stale one would be released a second time by
// replace() on the next install. ExpTable is not handled here but in ReleaseMathTables.
void KX_CDECL ReleaseRasterLayer() {
    // Only the default block is released. LightTable is merely dropped, whatever table it points
    // to.
    if (raster.LightTable || raster.defaultLightBlock) {
        hostRelease(raster.defaultLightBlock);
        raster.defaultLightBlock = nullptr;
        raster.defaultLightTable = nullptr;
        raster.LightTable = nullptr;
    }
    hostRelease(raster.eightBitColourBlock);
    raster.eightBitColourBlock = nullptr;
    raster.eightBitColourTable = nullptr;
    ReleaseDepthBuffer();
    hostRelease(raster.ReciprocalTable);
    raster.ReciprocalTable = nullptr;
    releaseResampler();
}

void ResetRasterLayerState() {
    raster = RasterLayer{};
    depthBuffer = DepthBufferState{};
    DepthBufferingOn = 1;
    resampler = ResamplerState{};
    liveShadeSets = nullptr;
}

// The viewport the renderers may draw in: the camera's, where its frame buffer holds it. A
// viewport reaching past its frame buffer (a host that enlarged the camera, or moved its origin,
// after the frame buffer was made) is cut to the frame buffer's pixels from the origin on, and a
// negative origin leaves nothing to draw, so that no row or column outside the frame buffer is
// addressed. A frame buffer without pixels (unavailable this frame, or its lock failed: its rows
// lead nowhere or to the discard row) leaves nothing to draw. A viewport inside a frame buffer
// with pixels is the camera's own.
ViewportExtent drawableExtent(const CameraRecord& camera) {
    ViewportExtent extent{camera.width, camera.height};
    const RasterRecord* frame = camera.frameBuffer;
    if (!frame) return extent;
    if (!frame->pixels) return {0, 0};  // a frame with no memory this frame (unavailable, or its lock failed)
    auto limit = [](int32_t& side, int64_t frameSide, int32_t origin) {
        const int64_t room = origin < 0 ? 0 : frameSide - int64_t(origin);  // rows before the pixels: none
        if (int64_t(side) > room) side = room > 0 ? int32_t(room) : 0;
    };
    limit(extent.width, frame->width, camera.originX);
    limit(extent.height, frame->height, camera.originY);
    return extent;
}

int32_t KX_CDECL RasterBeginUpdate(CameraRecord* camera, void*) {
    if (!camera) return 0;
    raster.frameStride = camera->frameBuffer ? camera->frameBuffer->stride : 0;
    raster.RowTable = camera->rowTable;
    const ViewportExtent extent = drawableExtent(*camera);
    raster.ClipLimitX = static_cast<int32_t>(static_cast<uint32_t>(extent.width) << 16);
    raster.ClipLimitY = static_cast<int32_t>(static_cast<uint32_t>(extent.height) << 16);
    raster.RasterizerMask = (~camera->projection & 2u) | 13u;

    const uint32_t column = static_cast<uint32_t>(camera->windowX) & 7;
    const uint32_t row = static_cast<uint32_t>(camera->windowY) & 7;
    raster.columnDitherBase = ColumnDitherSeeds + column;
    raster.rowDitherBase = RowDitherSeeds + row;
    raster.columnDitherAltBase = ColumnDitherSeedsAlt + column;

    const CameraRecord* current = (engine && engine->currentCamera) ? engine->currentCamera : camera;
    raster.fogFar = current->farDistance;
    raster.fogScale = static_cast<float>(1.0 / static_cast<double>(current->farDistance - raster.fogStart));
    return 1;
}

// fogScale keeps its old value until the next RasterBeginUpdate recomputes it from this start.
int32_t KX_CDECL SetFogStart(float start) {
    raster.fogStart = start;
    return 1;
}

// CopyBackground reads the camera's background afresh on each call, so there is nothing to refresh
// here.
int32_t KX_CDECL RasterBackgroundChanged(CameraRecord*) { return 1; }

uint32_t KX_CDECL NearestPaletteIndex(const uint32_t*) { return 0xFFFFFFFFu; }

int32_t KX_CDECL RasterQuery(int32_t code, void* out, int32_t size) {
    if (!out || size <= 0) return 0;
    const bool eightBit = raster.frameBufferDepth == 8;
    switch (code) {
    case QueryFrameBufferDepth:
        return writeAnswer(out, size, raster.record ? raster.record->frameBufferDepth : raster.frameBufferDepth);
    case QueryEightBitFrameBuffer:
    case QueryPaletteDisplay:  // the raster layer's 3, the same as 2; after an open the device layer answers 3
        return writeAnswer(out, size, eightBit ? 1 : 0);
    case QueryPaletteSize: return eightBit && writeAnswer(out, size, 256);
    case QueryFloatThirtyOne: return writeAnswer(out, size, std::bit_cast<uint32_t>(31.0f));
    case QueryWord7FFFFF00: return writeAnswer(out, size, 0x7FFFFF00u);
    case QueryValue255: return writeAnswer(out, size, 255);
    case QueryThirtyTwoAtEightBits: return eightBit && writeAnswer(out, size, 32);
    case QueryModeCount: return writeAnswer(out, size, 0);  // the raster layer's 13; the device layer answers first
    case QueryLightShaping: return writeAnswer(out, size, static_cast<uint32_t>(raster.lightShaping));
    case QueryLightThreshold:
        return writeAnswer(out, size, std::bit_cast<uint32_t>(raster.lightThreshold));
    default: return 0;
    }
}

int32_t KX_CDECL RasterControl(int32_t code, int32_t value, void* buffer, int32_t size) {
    switch (code) {
    case ControlLightShaping:
        raster.lightShaping = value != 0 ? 1 : 0;
        BuildLightTables();
        return 1;
    case ControlLightThreshold:
        if (size < 4 || !buffer) return 0;
        std::memcpy(&raster.lightThreshold, buffer, sizeof raster.lightThreshold);
        BuildLightTables();
        return 1;
    default:
        // 1, 2 and 10..14 act only at 8 bits per pixel, where no open succeeds.
        return 0;
    }
}

}  // namespace kx
