// A small stand-in for the engine core: an EngineInstance with the four memory services (with
// failure injection and a record of live blocks) and builders for the host records the device
// reads. Shared by the unit tests, the Windows test program, the demo and the benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camera_record.h"
#include "engine_instance.h"
#include "primitive_records.h"
#include "raster_record.h"

namespace host {

// ---- memory services -------------------------------------------------------------------------

// Which service a failure applies to.
enum class Service { Any, Allocate, AllocateZeroed, Reallocate };

struct MemoryStats {
    uint32_t liveBlocks = 0;       // blocks handed out and not yet released
    uint64_t liveBytes = 0;
    uint32_t allocations = 0;      // successful calls of allocate, allocateZeroed and reallocate
    uint32_t releases = 0;
    uint32_t failures = 0;         // calls answered with null by injection
};

// Makes the services fail: `skip` more calls of the service succeed, then `times` fail (-1: all).
void failAllocation(Service service = Service::Any, int32_t skip = 0, int32_t times = 1);
void clearAllocationFailures();
MemoryStats memoryStats();
// True when pointer is a live block handed out by the services.
bool isLiveBlock(const void* pointer);
// Size of a live block (0 when not live).
uint32_t blockSize(const void* pointer);

// ---- the engine instance ---------------------------------------------------------------------

// A zeroed EngineInstance with the four services installed and a version word that the device
// accepts (its own version in the upper half).
struct Engine {
    EngineInstance instance{};
    DeviceRecord* record() { return &instance.device; }
};
std::unique_ptr<Engine> makeEngine(uint32_t hostVersion = 0x02160000);

// ---- records ---------------------------------------------------------------------------------

// A camera with its frame-buffer and depth rasters. The records live as long as the Camera.
struct Camera {
    CameraRecord record{};
    RasterRecord frameBuffer{};
    RasterRecord depth{};
    RasterRecord background{};
    std::vector<uint16_t> hostPixels;  // frame memory when the host supplies the frame buffer
};
// width × height viewport at window position (x, y); createFlag 1 lets the device make the frame
// buffer, 0 gives the camera a host-made 16-bit frame buffer (pixels, stride, 5-6-5 description).
std::unique_ptr<Camera> makeCamera(int32_t width, int32_t height, uint32_t createFlag = 1, int32_t x = 0,
                                   int32_t y = 0);
// Links the cameras into the engine's camera list in the given order (and makes the first current).
void setCameraList(Engine& engine, const std::vector<Camera*>& cameras);

struct Material {
    MaterialRecord record{};
    TextureDescriptor descriptor{};
    std::vector<uint16_t> texels;
};
// Untextured material with a packed colour.
std::unique_ptr<Material> makeMaterial(uint16_t colour, uint8_t renderMode = 0, uint8_t opacity = 255);
// Textured material: size × size texels (128 or 16) made by the given function of (column, row).
std::unique_ptr<Material> makeTexturedMaterial(int32_t size, uint16_t (*texel)(int32_t u, int32_t v),
                                               uint8_t renderMode = 0, uint8_t opacity = 255);

struct VertexPlacement {
    double x = 0, y = 0;        // screen position in pixels
    double z = 0;               // screenZ in whole units (16.16 integer part)
    double u = 0, v = 0;        // texture coordinates, 1.0 = one repeat
    double red = 0, green = 0, blue = 0;  // vertex light levels 0..31
    float viewDepth = 1.0f;
    uint8_t clipFlags = 0;
};
VertexRecord makeVertex(const VertexPlacement& placement);

// A polygon record with its own vertex copies: the pointers at offset 60 point into `vertices`.
struct Polygon {
    std::vector<uint8_t> bytes;         // the PolygonRecord, max(68, 60 + 4 × count) bytes
    std::vector<VertexRecord> vertices;
    PolygonRecord* record() { return reinterpret_cast<PolygonRecord*>(bytes.data()); }
};
// Face light levels 0..31 as 16.16.
std::unique_ptr<Polygon> makePolygon(MaterialRecord* material, const std::vector<VertexPlacement>& vertices,
                                     double lightRed = 31, double lightGreen = 31, double lightBlue = 31);

// 16.16 from a double, truncated.
constexpr int32_t fixed(double value) { return static_cast<int32_t>(value * 65536.0); }

}  // namespace host
