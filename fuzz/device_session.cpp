#include "fuzz/device_session.h"

#include <cstdio>
#include <cstdlib>

#include "colour/palette.h"
#include "device/device_entries.h"
#include "device/install_primitives.h"
#include "device/open_state.h"
#include "display/ddraw_presentation.h"
#include "display/ddraw_probe.h"
#include "raster/depth_buffer.h"
#include "display/frame_update.h"
#include "display/span_inputs.h"
#include "entry/entry_state.h"
#include "primitives/deferred_queue.h"
#include "raster/raster_state.h"

namespace fuzz {
namespace {
uint32_t liveBlocksAtStart = 0;
}

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

std::unique_ptr<host::Engine> freshDevice(const sim::MachineConfig& config) {
    sim::reset(config);
    host::clearAllocationFailures();
    kx::forcedDepth = 0;
    kx::DepthBufferingOn = 1;
    kx::openState = kx::OpenState{};
    kx::deviceIsOpen = 0;
    kx::paletteState = kx::PaletteState{};
    kx::SystemPalette = kx::SystemPaletteArrays{};
    kx::raster = kx::RasterLayer{};
    kx::depthBuffer = kx::DepthBufferState{};
    kx::deferredQueue = kx::DeferredQueue{};
    kx::spanInputs = kx::SpanInputs{};
    kx::previousBeginUpdate = nullptr;
    kx::directDrawState = kx::DirectDrawState{};
    liveBlocksAtStart = host::memoryStats().liveBlocks;
    return host::makeEngine();
}

std::unique_ptr<host::Polygon> polygonOf(MaterialRecord* material, std::vector<VertexRecord> vertices) {
    auto polygon = host::makePolygon(material, {});
    const uint32_t count = static_cast<uint32_t>(vertices.size());
    polygon->vertices = std::move(vertices);
    polygon->bytes.assign(polygonRecordBytes(count), 0);
    PolygonRecord* p = polygon->record();
    p->material = material;
    p->count = static_cast<uint8_t>(count);
    auto** pointers = reinterpret_cast<VertexRecord**>(polygon->bytes.data() + 60);
    for (uint32_t i = 0; i < count; ++i) pointers[i] = &polygon->vertices[i];
    return polygon;
}

void finishDevice(bool attemptedOpen) {
    host::clearAllocationFailures();
    sim::clearFailures();
    // A failed open undoes nothing: a careful host closes every attempted open.
    if (attemptedOpen) kx::DeviceClose(0);
    kx::DeviceRelease();
    require(host::memoryStats().liveBlocks == liveBlocksAtStart, "host memory left behind after close");
    require(sim::liveObjectCount() == 0, "platform objects left behind after close");
}

}  // namespace fuzz
