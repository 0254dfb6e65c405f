/*
 * Supplies counted memory services to an engine instance and builds the records a device reads.
 * The services share one static ledger: an allocation first asks the injected failures whether to
 * answer null, then enters its block, and releasing a block that is not entered aborts the
 * process. Cameras, materials and polygons come back as heap objects whose records hold raw
 * pointers into the same object, so the object must outlive every use of its record.
 */
#include "host/engine_host.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace host {
namespace {

// The skip count runs down first, then times. An entry with times 0 is spent but stays in the list
// until cleared; a negative times never runs out.
struct Failure {
    Service service = Service::Any;
    int32_t skip = 0;
    int32_t times = 0;
};

struct Memory {
    // Maps a block's address to the size the caller asked for. A request for 0 bytes is listed as
    // 0, although one byte is allocated so that the address is not null.
    std::unordered_map<const void*, uint32_t> live;
    MemoryStats stats;
    std::vector<Failure> failures;
};

Memory& memory() {
    static Memory m;
    return m;
}

// Decides whether this call of `service` is answered with null.
bool shouldFail(Service service) {
    // Entries are tried in the order they were added. One that is still skipping counts this call
    // and lets later entries see it too; the one that fires ends the search, so entries after it
    // do not count the call. Alone, skip 2 and times 1 let two matching calls pass and fail the
    // third.
    for (Failure& f : memory().failures) {
        if (f.times == 0 || (f.service != Service::Any && f.service != service)) continue;
        if (f.skip > 0) {
            --f.skip;
            continue;
        }
        if (f.times > 0) --f.times;
        ++memory().stats.failures;
        return true;
    }
    return false;
}

void track(void* p, uint32_t size) {
    memory().live[p] = size;
    ++memory().stats.liveBlocks;
    memory().stats.liveBytes += size;
    ++memory().stats.allocations;
}

void untrack(void* p) {
    auto it = memory().live.find(p);
    if (it == memory().live.end()) std::abort();  // the device released something it does not own
    memory().stats.liveBytes -= it->second;
    --memory().stats.liveBlocks;
    memory().live.erase(it);
}

void* KX_CDECL serviceAllocate(uint32_t size) {
    if (shouldFail(Service::Allocate)) return nullptr;
    void* p = std::malloc(size ? size : 1);
    if (p) track(p, size);
    return p;
}

void* KX_CDECL serviceAllocateZeroed(uint32_t count, uint32_t size) {
    if (shouldFail(Service::AllocateZeroed)) return nullptr;
    // The product needs 64 bits: 0x10000 items of 0x10000 bytes would wrap to 0 in 32 bits, but
    // here exceed the limit and give null, without counting as an injected failure.
    uint64_t total = uint64_t(count) * size;
    if (total > 0xFFFFFFFFu) return nullptr;
    void* p = std::calloc(total ? total : 1, 1);
    if (p) track(p, static_cast<uint32_t>(total));
    return p;
}

void* KX_CDECL serviceReallocate(void* pointer, uint32_t size) {
    if (shouldFail(Service::Reallocate)) return nullptr;
    if (pointer && !memory().live.count(pointer)) std::abort();
    // A new block is taken even when shrinking, so the address changes and pointers into the old
    // block are dead afterwards. If this fails, the old block is still live and unchanged.
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    if (pointer) {
        uint32_t old = memory().live[pointer];
        std::memcpy(p, pointer, old < size ? old : size);
        untrack(pointer);
        ++memory().stats.releases;
        std::free(pointer);
    }
    track(p, size);
    return p;
}

void KX_CDECL serviceRelease(void* pointer) {
    if (!pointer) return;
    untrack(pointer);
    ++memory().stats.releases;
    std::free(pointer);
}

}  // namespace

void failAllocation(Service service, int32_t skip, int32_t times) {
    memory().failures.push_back({service, skip, times});
}

void clearAllocationFailures() { memory().failures.clear(); }

MemoryStats memoryStats() { return memory().stats; }

bool isLiveBlock(const void* pointer) { return memory().live.count(pointer) != 0; }

uint32_t blockSize(const void* pointer) {
    auto it = memory().live.find(pointer);
    // A live block requested with size 0 also gives 0; isLiveBlock tells the two cases apart.
    return it == memory().live.end() ? 0 : it->second;
}

std::unique_ptr<Engine> makeEngine(uint32_t hostVersion) {
    auto engine = std::make_unique<Engine>();
    engine->instance.device.version = hostVersion;
    engine->instance.allocate = serviceAllocate;
    engine->instance.allocateZeroed = serviceAllocateZeroed;
    engine->instance.reallocate = serviceReallocate;
    engine->instance.release = serviceRelease;
    return engine;
}

std::unique_ptr<Camera> makeCamera(int32_t width, int32_t height, uint32_t createFlag, int32_t x, int32_t y) {
    auto camera = std::make_unique<Camera>();
    CameraRecord& c = camera->record;
    c.windowX = x;
    c.windowY = y;
    c.width = width;
    c.height = height;
    c.nearDistance = 1.0f;
    c.farDistance = 1000.0f;
    c.projection = ProjectionPerspective;
    // These point into the Camera object, which keeps its address when the unique_ptr is moved.
    c.frameBuffer = &camera->frameBuffer;
    c.depthRaster = &camera->depth;
    c.background = &camera->background;
    c.createFrameBuffer = createFlag;
    camera->frameBuffer.depth = 16;
    camera->frameBuffer.width = width;
    camera->frameBuffer.height = height;
    if (!createFlag) {
        RasterRecord& r = camera->frameBuffer;
        camera->hostPixels.assign(size_t(width) * height, 0);
        r.kind = RasterDirect;
        r.bitsPerPixel = 16;
        r.redMask = 0xF800;
        r.greenMask = 0x07E0;
        r.blueMask = 0x001F;
        r.pixels = reinterpret_cast<uint8_t*>(camera->hostPixels.data());
        r.stride = width * 2;
    }
    return camera;
}

void setCameraList(Engine& engine, const std::vector<Camera*>& cameras) {
    // Linked from the back, so that each camera can point at the one after it and the last gets
    // null. An empty list sets both engine pointers to null.
    CameraRecord* next = nullptr;
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
        (*it)->record.next = next;
        next = &(*it)->record;
    }
    engine.instance.cameras = next;
    engine.instance.currentCamera = next;
}

std::unique_ptr<Material> makeMaterial(uint16_t colour, uint8_t renderMode, uint8_t opacity) {
    auto material = std::make_unique<Material>();
    material->record.colour = colour;
    material->record.renderMode = renderMode;
    material->record.opacity = opacity;
    material->record.texture = &material->descriptor;
    return material;
}

std::unique_ptr<Material> makeTexturedMaterial(int32_t size, uint16_t (*texel)(int32_t u, int32_t v),
                                               uint8_t renderMode, uint8_t opacity) {
    auto material = makeMaterial(0, renderMode, opacity);
    material->texels.resize(size_t(size) * size);
    for (int32_t v = 0; v < size; ++v)
        for (int32_t u = 0; u < size; ++u) material->texels[size_t(v) * size + u] = texel(u, v);
    // Taken after the texels are sized; resizing them later could move them and leave this pointer
    // dangling.
    material->descriptor.texels = material->texels.data();
    return material;
}

VertexRecord makeVertex(const VertexPlacement& placement) {
    VertexRecord v{};
    v.screenX = fixed(placement.x);
    v.screenY = fixed(placement.y);
    v.screenZ = fixed(placement.z);
    v.texU = fixed(placement.u);
    v.texV = fixed(placement.v);
    v.vertexRed = fixed(placement.red);
    v.vertexGreen = fixed(placement.green);
    v.vertexBlue = fixed(placement.blue);
    v.viewDepth = placement.viewDepth;
    v.cameraX = static_cast<float>(placement.x);
    v.cameraY = static_cast<float>(placement.y);
    v.clipFlags = placement.clipFlags;
    return v;
}

std::unique_ptr<Polygon> makePolygon(MaterialRecord* material, const std::vector<VertexPlacement>& vertices,
                                     double lightRed, double lightGreen, double lightBlue) {
    auto polygon = std::make_unique<Polygon>();
    const uint32_t count = static_cast<uint32_t>(vertices.size());
    polygon->bytes.assign(polygonRecordBytes(count), 0);
    // The vertices must be complete before their addresses are stored below, since push_back may
    // move them.
    for (const VertexPlacement& placement : vertices) polygon->vertices.push_back(makeVertex(placement));
    PolygonRecord* p = polygon->record();
    p->material = material;
    p->lightRed = fixed(lightRed);
    p->lightGreen = fixed(lightGreen);
    p->lightBlue = fixed(lightBlue);
    p->count = static_cast<uint8_t>(count);
    auto** pointers = reinterpret_cast<VertexRecord**>(polygon->bytes.data() + 60);
    for (uint32_t i = 0; i < count; ++i) pointers[i] = &polygon->vertices[i];
    return polygon;
}

}  // namespace host
