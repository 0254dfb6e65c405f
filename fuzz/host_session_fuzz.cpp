// A host session: the bytes choose a machine and a sequence of host calls (open and reopen with
// options and either device name, frame buffers of several cameras and sizes, updates with
// fills, clears, background copies and every primitive kind on both banks, materials,
// textures, shade sets, palettes, control and query codes, show, close), all inside the
// contract: vertices inside the viewport, positive perspective depths, lifecycle calls between
// frames; and what a host's bad record or bad luck brings: lights over the whole 32-bit range,
// frame buffers up to and past 32767 pixels a side, frames with thousands of translucent
// primitives, creations and destructions with a failure in them. The sanitizers and the leak check at the end of the input catch the faults.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "camera_record.h"
#include "device_record.h"
#include "fuzz/device_session.h"
#include "fuzz/fuzz_input.h"
#include "kxdev.h"
#include "open_option.h"
#include "platform/platform.h"
#include "raster/shade_set.h"

namespace {

constexpr int kCameras = 3;
constexpr int kMaterials = 4;
constexpr int kShadeSets = 4;
// Widths are drawn from 1..256, exactly 256 values, so Input::range spends one byte on them. A
// larger limit would make it read two and change the meaning of everything after it in an existing
// input.
constexpr int32_t kMaxWidth = 256, kMaxHeight = 192;

// A camera outlives its frame buffer: created goes false when the buffer is destroyed, while the
// camera stays until the next createFrameBuffer replaces it. The background vector owns the pixels
// that the camera's background record points at.
struct Slot {
    std::unique_ptr<host::Camera> camera;
    std::vector<uint16_t> background;
    bool created = false;  // the device made (or described) its frame buffer
};

// Both sizes are kept for every material, because its render mode can switch between them without
// a refill. Each is a separate block of exactly its size.
struct Texture {
    std::vector<uint16_t> texels128 = std::vector<uint16_t>(128 * 128);
    std::vector<uint16_t> texels16 = std::vector<uint16_t>(16 * 16);
};

// Three fields drive the session: updating >= 0 implies open, and open implies needsClose. Shade
// set pointers are either null or live sets of the open device.
struct Session {
    fuzz::Input in{nullptr, 0};
    std::unique_ptr<host::Engine> engine;
    DeviceRecord* record = nullptr;
    Slot slots[kCameras];
    std::unique_ptr<host::Material> materials[kMaterials];
    Texture textures[kMaterials];
    ShadeSet* shadeSets[kShadeSets] = {};
    bool open = false;          // the last open succeeded and no close followed
    bool needsClose = false;    // an open was attempted and not closed since
    int updating = -1;          // the camera inside begin update, or -1
};

// One byte picks the whole machine: the low three bits index the depth table, half of which is 16,
// and creation fails only when both top bits are set. For example 0xC5 gives a 32-bit screen with
// DirectDraw present but failing to create; 0 gives a plain 16-bit one.
sim::MachineConfig machineFrom(fuzz::Input& in) {
    sim::MachineConfig config;
    const uint8_t choice = in.byte();
    static constexpr int32_t depths[] = {16, 16, 16, 16, 24, 32, 8, 15};
    config.screenBitsPerPixel = depths[choice & 7];
    config.screen555 = choice & 0x08;
    config.paletteCapable = choice & 0x10;
    config.ddrawPresent = !(choice & 0x20);
    config.ddrawCreateFails = (choice & 0xC0) == 0xC0;
    return config;
}

// Five bytes are read whatever the pattern, and the same function of u and v fills both sizes. In
// the last pattern texel (2, 3) gets b, since 5 % 5 is 0, and (2, 4) gets 0.
void fillTexture(Texture& t, fuzz::Input& in) {
    const uint16_t a = in.u16(), b = in.u16();
    const uint8_t pattern = in.byte();
    auto texel = [&](int32_t u, int32_t v) -> uint16_t {
        switch (pattern & 3) {
        case 0: return a;
        case 1: return ((u ^ v) & 1) ? a : b;
        case 2: return uint16_t(a + u * 37 + v * 11);
        default: return ((u + v) % 5) ? 0 : b;  // mostly transparent
        }
    };
    for (int32_t v = 0; v < 128; ++v)
        for (int32_t u = 0; u < 128; ++u) t.texels128[size_t(v) * 128 + u] = texel(u, v);
    for (int32_t v = 0; v < 16; ++v)
        for (int32_t u = 0; u < 16; ++u) t.texels16[size_t(v) * 16 + u] = texel(u, v);
}

// The material's texture follows its render mode: small-texture members read 16 × 16 texels.
void describeMaterial(Session& s, int i, uint8_t renderMode, uint8_t opacity, uint16_t colour) {
    host::Material& m = *s.materials[i];
    m.record.renderMode = renderMode;
    m.record.opacity = opacity;
    m.record.colour = colour;
    // The descriptor borrows this pointer. fillTexture rewrites texels in place and never resizes
    // the vectors, so a later refill shows through without describing the material again.
    m.descriptor.texels = (renderMode & RenderSmallTexture) ? s.textures[i].texels16.data() : s.textures[i].texels128.data();
}

// Rebuilds the engine's list from scratch, so a replaced camera drops out of it. Slots whose frame
// buffer was destroyed are still listed, because their camera is alive.
void linkCameras(Session& s) {
    std::vector<host::Camera*> list;
    for (Slot& slot : s.slots)
        if (slot.camera) list.push_back(slot.camera.get());
    host::setCameraList(*s.engine, list);
}

// The name is picked afresh at each initialisation, so one input can move from one device name to
// another.
void initDevice(Session& s) {
    static constexpr const char* names[] = {"MSWindows", "MSWindowsDD", "mswindowsdd"};
    DeviceInitFn init = _kxdev(s.in.pick(names), nullptr, &s.engine->instance);
    fuzz::require(init != nullptr, "_kxdev refused a device name it offers");
    // The handshake clears the host's half of the word when the versions agree: a host that
    // initialises again writes its version again.
    s.record->version = (s.record->version & 0xFFFF) | fuzz::kHostVersion;
    fuzz::require(init(s.record) == 1, "DeviceInit refused the host's version");
}

void openDevice(Session& s) {
    static constexpr uint32_t codes[] = {1, 2, 1000, 1002, 1003, 1004, 1005, 1006, 1007, 1007, 1002, 0x800003EE, 77};
    static constexpr int32_t values[] = {0, 1, 8, 16, 15, -1};
    // Up to five options, possibly none, drawn independently: the same code may appear twice with
    // different values. Codes listed twice in the table are picked more often.
    std::vector<OpenOption> options(s.in.range(0, 5));
    for (OpenOption& o : options) o = {s.in.pick(codes), s.in.pick(values)};
    // A reopen initialises again only if the record no longer has an open entry.
    if (!s.record->open) initDevice(s);
    if (s.in.flag() && s.record->probe)
        s.record->probe(s.record, nullptr, int32_t(options.size()), options.data());
    s.needsClose = true;
    s.open = s.record->open(s.record, nullptr, int32_t(options.size()), options.data()) == 1;
    // finishDevice also releases the device and runs the leak check in mid-session. That check can
    // demand nothing left over because closeDevice has already destroyed the frame buffers and
    // shade sets of any earlier open. The release is why initDevice follows without testing the
    // record.
    if (!s.open) {
        // A careful host closes a failed open before it tries again.
        fuzz::finishDevice(true);
        s.needsClose = false;
        initDevice(s);
    }
}

// Does nothing outside an update, so closeDevice can call it in either state.
void endUpdate(Session& s) {
    if (s.updating < 0) return;
    s.record->endUpdate(&s.slots[s.updating].camera->record);
    s.updating = -1;
}

void destroyFrameBuffer(Session& s, int i) {
    Slot& slot = s.slots[i];
    if (!slot.created) return;
    s.record->destroyFrameBuffer(&slot.camera->record);
    slot.created = false;
}

// Undoes things in dependency order: the update ends while its camera still has a frame buffer,
// then buffers and shade sets go while the device is still open, and close comes last.
void closeDevice(Session& s) {
    endUpdate(s);
    for (int i = 0; i < kCameras; ++i) destroyFrameBuffer(s, i);
    // Taken by reference so the stored pointer itself is nulled; otherwise shadeSetCall could
    // select or destroy a set from before the close after a reopen.
    for (ShadeSet*& set : s.shadeSets) {
        if (set) s.record->destroyShadeSet(set);
        set = nullptr;
    }
    s.record->close(0);
    s.open = false;
    s.needsClose = false;
}

// Frame-buffer sizes: mostly small, now and then a side at or past 32767 pixels, the largest a
// 16.16 viewport has (the other side then 1 or 2).
void frameBufferSize(fuzz::Input& in, int32_t& width, int32_t& height) {
    static constexpr int32_t wide[] = {32766, 32767, 32768, 40000, 65535, 0x3FFFFFF0};
    width = in.range(1, kMaxWidth), height = in.range(1, kMaxHeight);
    const uint8_t choice = in.byte();
    if (choice >= 248) width = in.pick(wide), height = in.range(1, 2);
    else if (choice >= 240) height = in.pick(wide), width = in.range(1, 2);
}

void createFrameBuffer(Session& s, int i) {
    Slot& slot = s.slots[i];
    if (slot.created) destroyFrameBuffer(s, i);
    int32_t width, height;
    frameBufferSize(s.in, width, height);
    const bool pastTheLimit = width > 32767 || height > 32767;
    // A host-made frame buffer past the limit would need gigabytes of host pixels: the device makes
    // those, and refuses them.
    const uint32_t createFlag = pastTheLimit || s.in.byte() % 4 != 0;
    slot.camera = host::makeCamera(width, height, createFlag, s.in.range(-20, 40), s.in.range(-20, 40));
    CameraRecord& c = slot.camera->record;
    c.projection = s.in.range(0, 3);
    c.farDistance = float(s.in.range(2, 4000));
    slot.background.assign(pastTheLimit ? 1 : size_t(width) * height, s.in.u16());
    RasterRecord& b = slot.camera->background;
    b.kind = RasterDirect;
    b.bitsPerPixel = 16;
    b.depth = 16;
    b.width = width;
    b.height = height;
    b.stride = 2 * width;
    b.pixels = reinterpret_cast<uint8_t*>(slot.background.data());
    linkCameras(s);
    slot.created = s.record->createFrameBuffer(&c, width, height) == 1;
    fuzz::require(!(slot.created && pastTheLimit), "a frame buffer past 32767 pixels a side was made");
}

// A creation with one host allocation or one platform call failing in it, then perhaps the
// destruction: what a failed creation made must all be given back (the leak check at the end sees
// it), and the cameras made before keep working.
void createWithAFailure(Session& s, int i) {
    static constexpr sim::Call calls[] = {sim::Call::CreateCompatibleDC, sim::Call::CreateDIBSection,
                                          sim::Call::SelectObject, sim::Call::DDCreateSurface, sim::Call::SurfaceBlt,
                                          sim::Call::SurfaceGetSurfaceDesc};
    destroyFrameBuffer(s, i);  // not under the failure: a destruction that fails leaves what it could not free
    if (s.in.flag()) host::failAllocation(host::Service::Any, s.in.range(0, 5), 1);
    else sim::failCall(s.in.pick(calls), s.in.range(0, 2), 1);
    createFrameBuffer(s, i);
    host::clearAllocationFailures();
    sim::clearFailures();
    if (s.in.flag()) destroyFrameBuffer(s, i);
}

// A rectangle inside width × height; empty ones too.
std::array<int32_t, 4> rectInside(fuzz::Input& in, int32_t width, int32_t height) {
    // The extent is limited by what is left after the origin: with width 256 and x 250, the
    // rectangle is 0 to 6 pixels wide. Width and height must be at least 1, or the origin's range
    // would be inverted.
    const int32_t x = in.range(0, width - 1), y = in.range(0, height - 1);
    return {x, y, in.range(0, width - x), in.range(0, height - y)};
}

VertexRecord vertexInside(fuzz::Input& in, const CameraRecord& c) {
    VertexRecord v{};
    v.screenX = in.range(0, c.width << 16);
    v.screenY = in.range(0, c.height << 16);
    v.screenZ = in.range(0, 0x7FFFFFFF);
    v.viewDepth = float(in.range(1, 1 << 20)) / 64.0f;
    v.vertexRed = in.light();
    v.vertexGreen = in.light();
    v.vertexBlue = in.light();
    v.texU = in.range(-(64 << 16), 64 << 16);
    v.texV = in.range(-(64 << 16), 64 << 16);
    v.clipFlags = in.byte() & 0xC0;
    v.cameraX = float(v.screenX >> 16);
    v.cameraY = float(v.screenY >> 16);
    return v;
}

void drawPrimitive(Session& s) {
    const CameraRecord& c = s.slots[s.updating].camera->record;
    const auto kind = static_cast<PrimitiveKind>(s.in.range(1, kPrimitiveKindCount));
    PrimitiveBank& bank = s.in.flag() ? s.record->scenePrimitives : s.record->directPrimitives;
    const int32_t count = s.in.byte() < 240 ? s.in.range(1, 8) : s.in.range(1, 255);
    const bool nearlyFlat = s.in.flag();
    std::vector<VertexRecord> vertices(count);
    for (int32_t i = 0; i < count; ++i) {
        vertices[i] = vertexInside(s.in, c);
        // Thin and degenerate shapes: vertices that share a row with the first.
        if (nearlyFlat && i > 0) vertices[i].screenY = vertices[0].screenY;
    }
    auto polygon = fuzz::polygonOf(&s.materials[s.in.range(0, kMaterials - 1)]->record, std::move(vertices));
    PolygonRecord* p = polygon->record();
    p->lightRed = s.in.light();
    p->lightGreen = s.in.light();
    p->lightBlue = s.in.light();
    PrimitiveFn entry = bankEntry(bank, kind);
    fuzz::require(entry != nullptr, "an open device left a primitive entry empty");
    // Entries may keep records by value (the deferred queue), never by reference: the polygon
    // goes when this call returns.
    entry(p, s.in.flag());
}

// A busy frame: hundreds to thousands of translucent scene primitives, queued until the next
// replay point.
void translucentBurst(Session& s) {
    static constexpr PrimitiveKind kinds[] = {PrimitiveKind::SolidFlatTranslucent, PrimitiveKind::SolidSmoothTranslucent,
                                              PrimitiveKind::TexturedFlatTranslucent,
                                              PrimitiveKind::TexturedSmoothTranslucent};
    const CameraRecord& c = s.slots[s.updating].camera->record;
    const PrimitiveFn entry = bankEntry(s.record->scenePrimitives, s.in.pick(kinds));
    MaterialRecord* material = &s.materials[s.in.range(0, kMaterials - 1)]->record;
    const int32_t count = s.in.range(200, 3000);
    std::vector<VertexRecord> corners = {vertexInside(s.in, c), vertexInside(s.in, c), vertexInside(s.in, c)};
    for (int32_t i = 0; i < count; ++i) {
        std::vector<VertexRecord> vertices = corners;
        for (VertexRecord& v : vertices) v.screenZ = int32_t(uint32_t(v.screenZ) + uint32_t(i) * 0x10000u);
        auto polygon = fuzz::polygonOf(material, std::move(vertices));
        entry(polygon->record(), i & 1);
    }
}

void frameCall(Session& s) {
    Slot& slot = s.slots[s.updating];
    CameraRecord& c = slot.camera->record;
    switch (s.in.range(0, 10)) {
    case 10: translucentBurst(s); break;
    case 0: {
        const auto r = rectInside(s.in, c.width, c.height);
        c.backgroundPixel = s.in.u32();
        s.record->fillRectangle(&c, r.data());
        break;
    }
    case 1: {
        const auto r = rectInside(s.in, c.width, c.height);
        s.record->clearDepth(r.data());
        break;
    }
    case 2: {
        const auto r = rectInside(s.in, c.width, c.height);
        const int32_t x = s.in.range(0, c.width - r[2]), y = s.in.range(0, c.height - r[3]);
        s.record->copyBackground(&c, r.data(), x, y);
        break;
    }
    case 3: endUpdate(s); break;
    default: drawPrimitive(s); break;
    }
}

// The largest size in the table equals the buffer, so the size passed on never overstates it. A
// null buffer can still come with a nonzero size.
void controlCall(Session& s) {
    static constexpr int32_t codes[] = {3, 4, 7, 7, 1000, 1001, 1002, 1101, 1104, 5, 9, 12, 0x7FFFFFFF};
    static constexpr int32_t values[] = {0, 1, 2, -1, 8, 16, 15, 3};
    static constexpr int32_t sizes[] = {0, 4, 12, 20, 3, 64};
    alignas(8) uint8_t buffer[64] = {};
    const int32_t code = s.in.pick(codes);
    const int32_t value = s.in.pick(values);
    const int32_t size = s.in.pick(sizes);
    // This code's packet carries a camera pointer, so it is built from a real camera or null, not
    // from input bytes. The pointer is laid at byte 8, right after the two numbers, and may name a
    // camera whose frame buffer is gone.
    if (code == 1000) {
        int32_t words[3] = {s.in.range(-1, 1000), s.in.range(-1, 800), 0};
        const Slot& slot = s.slots[s.in.range(0, kCameras - 1)];
        CameraRecord* camera = slot.camera && s.in.flag() ? &slot.camera->record : nullptr;
        std::memcpy(buffer, words, 8);
        std::memcpy(buffer + 8, &camera, sizeof camera);
    }
    s.record->control(code, value, s.in.flag() ? buffer : nullptr, size);
}

void queryCall(Session& s) {
    static constexpr int32_t codes[] = {3, 4, 5, 6, 7, 8, 9, 12, 13, 16, 1000, 1001, 1002, 1003, 1004, 1100, -1, 0x4000};
    static constexpr int32_t sizes[] = {0, 3, 4, 8, 64};
    alignas(8) uint8_t buffer[64] = {};
    s.record->query(s.in.pick(codes), buffer, s.in.pick(sizes));
}

// Only the first four entries get input bytes; the rest stay zero. The ranges stray on purpose
// below 0 and past 256, but first + count stays within 260: a first of 250 allows at most 10
// entries, and the buffer has room for 300.
void paletteCall(Session& s) {
    uint8_t entries[300 * 4] = {};
    for (int i = 0; i < 16; ++i) entries[i] = s.in.byte();
    const int32_t first = s.in.range(-4, 260), count = s.in.range(-4, 260 - (first > 0 ? first : 0));
    if (count > 300) return;
    if (s.in.flag()) s.record->setPaletteEntries(first, count, entries);
    else s.record->getPaletteEntries(first, count, entries);
}

// The set destroyed here may be the one selected last. Selecting passes null on a clear flag, and
// also when the slot is empty.
void shadeSetCall(Session& s) {
    ShadeSet*& set = s.shadeSets[s.in.range(0, kShadeSets - 1)];
    switch (s.in.range(0, 2)) {
    case 0: {
        if (set) s.record->destroyShadeSet(set);
        const int32_t colour[3] = {s.in.range(0, 0x10000), s.in.range(0, 0x10000), s.in.range(0, 0x10000)};
        set = s.record->createShadeSet(colour);
        break;
    }
    case 1: s.record->selectShadeSet(s.in.flag() ? set : nullptr); break;
    default:
        if (set) s.record->destroyShadeSet(set);
        set = nullptr;
        break;
    }
}

void betweenFrames(Session& s) {
    const int i = s.in.range(0, kCameras - 1);
    switch (s.in.range(0, 13)) {
    case 0: createFrameBuffer(s, i); break;
    case 13: createWithAFailure(s, i); break;
    case 1: destroyFrameBuffer(s, i); break;
    case 2: case 3: case 4:
        if (s.slots[i].created) {
            s.record->beginUpdate(&s.slots[i].camera->record, nullptr);
            s.updating = i;
        }
        break;
    case 5:
        if (s.slots[i].created) {
            const CameraRecord& c = s.slots[i].camera->record;
            const auto r = rectInside(s.in, c.width, c.height);
            const plat::DC dc = plat::GetDC(nullptr);
            s.record->show(&s.slots[i].camera->record, r.data(), dc);
            plat::ReleaseDC(nullptr, dc);
        }
        break;
    case 6: controlCall(s); break;
    case 7: queryCall(s); break;
    case 8: paletteCall(s); break;
    case 9: shadeSetCall(s); break;
    case 10: {
        const int m = s.in.range(0, kMaterials - 1);
        describeMaterial(s, m, s.in.byte(), s.in.byte(), s.in.u16());
        if (s.in.flag()) fillTexture(s.textures[m], s.in);
        break;
    }
    case 11: s.record->setFogStart(float(s.in.range(0, 3000))); break;
    default: closeDevice(s); break;
    }
}

}  // namespace

// The machine is chosen first because freshDevice resets the simulator with it. Every material is
// then made and described before the first step, since drawPrimitive may pick any of them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session s;
    s.in = {data, size};
    s.engine = fuzz::freshDevice(machineFrom(s.in));
    s.record = s.engine->record();
    for (int i = 0; i < kMaterials; ++i) {
        s.materials[i] = host::makeMaterial(0);
        fillTexture(s.textures[i], s.in);
        describeMaterial(s, i, s.in.byte(), s.in.byte(), s.in.u16());
    }
    initDevice(s);
    // Each step goes to one of three handlers according to the state the previous one left. The
    // cap bounds the time a long input can take.
    for (int steps = 0; steps < 400 && !s.in.empty(); ++steps) {
        if (!s.open) openDevice(s);
        else if (s.updating >= 0) frameCall(s);
        else betweenFrames(s);
    }
    // closeDevice also ends an unfinished update and clears needsClose, so finishDevice does not
    // close a second time. Its release and leak check run even if the device was initialised but
    // never opened.
    if (s.open) closeDevice(s);
    fuzz::finishDevice(s.needsClose);
    return 0;
}
