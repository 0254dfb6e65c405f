// The session recorder of the diagnostic twin (docs/trace.md). Linked into the twin only, where
// the twin's copy of the export hands out the two DeviceInit entries below instead of the
// device's own; the shipped library has none of this, reads no environment and writes no file.
//
// How calls are seen: when KXMMXDEV_TRACE names a file at load, each DeviceInit puts a wrapper
// into every function slot of the host's DeviceRecord. A wrapper records the call (arguments and
// the host records they lead to, by content), and forwards it. While the device runs, the record
// holds the device's own entries again: the wrappers are taken out before the call and put back,
// over whatever the device installed meanwhile, after it. So the device never meets a wrapper
// (no previous handler it keeps, no slot it calls through the record, lock and unlock included),
// and the entries it installs during a call are found and wrapped as they appear.
//
// Each call is written to the file, and the file flushed, before the device is entered: a host
// that crashes leaves every call up to the one it crashed in.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "camera_record.h"
#include "device_record.h"
#include "engine_instance.h"
#include "entry/device_selection.h"
#include "entry/entry_state.h"
#include "open_option.h"
#include "primitive_records.h"
#include "raster_record.h"
#include "trace/frame_hash.h"
#include "trace/trace_format.h"
#include "trace/trace_variable.h"

namespace trace {
namespace {

#define KX_SLOT(field) uint32_t(offsetof(DeviceRecord, field))

// ---- the file --------------------------------------------------------------------------------

struct ObjectState {
    uint32_t id = 0;
    std::vector<uint32_t> emitted;     // the fields last written
    uint64_t contentHash = 0;          // of the pixel rows last written (host rasters)
    const uint8_t* devicePixels = nullptr;  // the pixels the device last left in a raster
};

struct MaterialCache {
    uint32_t id = 0;
    uint8_t opacity = 0, renderMode = 0;
    uint32_t colour = 0;
    const uint16_t* texels = nullptr;
    uint32_t texelCount = 0;
    uint32_t epoch = 0;
};

struct TexelCache {
    uint32_t blob = 0;
    uint32_t count = 0;
    uint32_t epoch = 0;
};

constexpr uint32_t kSlotWords = sizeof(DeviceRecord) / 4;

struct Recorder {
    std::FILE* file = nullptr;
    RecordWriter w;
    RecordWriter state;  // state records are built here while a call record is open in `w`
    DeviceRecord* record = nullptr;
    void* real[kSlotWords] = {};      // the device's entries, as it installed them
    void* lastReal[kSlotWords] = {};  // the last non-null one of each slot
    int depth = 0;
    uint32_t calls = 0;
    uint32_t epoch = 1;  // one per begin update: texels are read again once per frame
    uint32_t nextId = 1;
    uint32_t nextBlob = 1;
    std::unordered_map<const void*, ObjectState> cameras, rasters;
    std::unordered_map<const void*, uint32_t> shadeSets;
    std::unordered_map<const void*, MaterialCache> materials;
    std::unordered_map<const void*, TexelCache> texels;
    std::unordered_map<uint64_t, uint32_t> blobs;          // content hash -> blob id
    std::unordered_map<uint64_t, uint32_t> materialIds;    // content hash -> material id
    std::vector<uint32_t> engineEmitted;
    // Rasters whose pixel pointers the call may change, with the pointer before it.
    std::vector<std::pair<RasterRecord*, const uint8_t*>> involved;
    std::vector<uint8_t> pending;  // whole records not yet in the file
    bool eachCall = false;         // hash the frame after every call that draws
    CameraRecord* updating = nullptr;  // from its begin update to after its end update
};

Recorder recorder;

// Records wait here until the next call is written; the file gets whole records only, in one
// write per call, so that a host that crashes leaves none cut short.
void write(const std::vector<uint8_t>& bytes) { recorder.pending.insert(recorder.pending.end(), bytes.begin(), bytes.end()); }

void flushPending() {
    if (recorder.file && !recorder.pending.empty()) {
        std::fwrite(recorder.pending.data(), 1, recorder.pending.size(), recorder.file);
        std::fflush(recorder.file);
    }
    recorder.pending.clear();
}

void writeHeader() {
    RecordWriter h;
    h.raw(kMagic, sizeof kMagic);
    h.u32(kVersion);
#ifdef _WIN32
    h.u32(uint32_t(RecorderPlatform::Windows));
#else
    h.u32(uint32_t(RecorderPlatform::Linux));
#endif
    write(h.bytes);
    flushPending();
}

// ---- content -----------------------------------------------------------------------------------

// The blob holding these bytes, written once.
uint32_t blobOf(const void* data, size_t size) {
    const uint64_t hash = contentHash(data, size);
    auto found = recorder.blobs.find(hash);
    if (found != recorder.blobs.end()) return found->second;
    const uint32_t id = recorder.nextBlob++;
    recorder.blobs.emplace(hash, id);
    RecordWriter& s = recorder.state;
    s.begin(Tag::Blob);
    s.u32(id);
    s.u64(hash);
    s.raw(data, size);
    write(s.finish());
    return id;
}

void emitIfChanged(Tag tag, ObjectState& o, const std::vector<uint32_t>& fields) {
    if (o.emitted == fields) return;
    o.emitted = fields;
    RecordWriter& s = recorder.state;
    s.begin(tag);
    for (uint32_t v : fields) s.u32(v);
    write(s.finish());
}

uint32_t floatBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

ObjectState& objectOf(std::unordered_map<const void*, ObjectState>& map, const void* p) {
    ObjectState& o = map[p];
    if (!o.id) o.id = recorder.nextId++;
    return o;
}

// Bytes of one pixel row of a raster as it describes itself; 0 when it describes none.
uint32_t rowBytes(const RasterRecord& r) {
    const uint32_t bits = r.bitsPerPixel;
    if (r.width <= 0 || r.height <= 0 || r.width > 16384 || r.height > 16384) return 0;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    return uint32_t(r.width) * (bits / 8);
}

uint32_t syncRaster(RasterRecord* r) {
    if (!r) return 0;
    ObjectState& o = objectOf(recorder.rasters, r);
    PixelOwner owner = PixelOwner::None;
    if (r->pixels) owner = r->pixels == o.devicePixels ? PixelOwner::Device : PixelOwner::Host;
    emitIfChanged(Tag::Raster, o,
                  {o.id, r->kind, r->bitsPerPixel, r->redMask, r->greenMask, r->blueMask, r->alphaMask,
                   uint32_t(r->width), uint32_t(r->height), r->depth, uint32_t(r->stride), r->flags,
                   uint32_t(owner)});
    recorder.involved.push_back({r, r->pixels});
    return o.id;
}

// The rows (and palette) of a host-owned raster the device is about to read.
void syncPixels(RasterRecord* r) {
    if (!r || !r->pixels) return;
    ObjectState& o = objectOf(recorder.rasters, r);
    if (r->pixels == o.devicePixels) return;
    const uint32_t row = rowBytes(*r);
    const int64_t stride = r->stride < 0 ? -int64_t(r->stride) : r->stride;
    if (!row || stride < row) return;
    std::vector<uint8_t> rows(size_t(row) * uint32_t(r->height));
    for (int32_t y = 0; y < r->height; ++y)
        std::memcpy(&rows[size_t(y) * row], r->pixels + intptr_t(y) * r->stride, row);
    uint32_t palette = 0;
    if (r->kind == RasterPalettized && r->palette) palette = blobOf(r->palette, 768);
    const uint64_t hash = contentHash(rows.data(), rows.size()) ^ palette;
    if (hash == o.contentHash && o.contentHash) return;
    o.contentHash = hash;
    const uint32_t pixels = blobOf(rows.data(), rows.size());
    RecordWriter& s = recorder.state;
    s.begin(Tag::Pixels);
    s.u32(o.id);
    s.u32(pixels);
    s.u32(palette);
    write(s.finish());
}

uint32_t syncCamera(CameraRecord* c) {
    if (!c) return 0;
    ObjectState& o = objectOf(recorder.cameras, c);
    const uint32_t frame = syncRaster(c->frameBuffer), depth = syncRaster(c->depthRaster),
                   background = syncRaster(c->background);
    emitIfChanged(Tag::Camera, o,
                  {o.id, uint32_t(c->windowX), uint32_t(c->windowY), uint32_t(c->width), uint32_t(c->height),
                   uint32_t(c->originX), uint32_t(c->originY), floatBits(c->xScale), floatBits(c->yScale),
                   floatBits(c->nearDistance), floatBits(c->farDistance), floatBits(c->depthOffset),
                   floatBits(c->depthScale), c->backgroundPixel, c->createFrameBuffer, c->projection, c->flags,
                   frame, depth, background});
    return o.id;
}

// The engine's fields the device reads, and every camera of its list.
void syncEngine() {
    EngineInstance* e = kx::engine;
    if (!e) return;
    std::vector<uint32_t> fields = {uint32_t(e->shadeRed), uint32_t(e->shadeGreen), uint32_t(e->shadeBlue),
                                    syncCamera(e->currentCamera)};
    std::vector<uint32_t> list;
    uint32_t n = 0;
    for (CameraRecord* c = e->cameras; c && n < kMaxListedCameras; c = c->next, ++n) list.push_back(syncCamera(c));
    fields.push_back(n);
    fields.insert(fields.end(), list.begin(), list.end());
    if (fields == recorder.engineEmitted) return;
    recorder.engineEmitted = fields;
    RecordWriter& s = recorder.state;
    s.begin(Tag::Engine);
    for (uint32_t v : fields) s.u32(v);
    write(s.finish());
}

uint32_t materialOf(MaterialRecord* m, bool textured) {
    if (!m) return 0;
    const uint16_t* texels = nullptr;
    uint32_t count = 0;
    if (textured && m->texture && m->texture->texels) {
        texels = m->texture->texels;
        count = (m->renderMode & RenderSmallTexture) ? kTexels16 : kTexels128;
    }
    MaterialCache& cache = recorder.materials[m];
    if (cache.id && cache.epoch == recorder.epoch && cache.opacity == m->opacity &&
        cache.renderMode == m->renderMode && cache.colour == m->colour && cache.texels == texels &&
        cache.texelCount == count)
        return cache.id;
    uint32_t texelBlob = 0;
    if (texels) {
        TexelCache& t = recorder.texels[texels];
        if (!t.blob || t.epoch != recorder.epoch || t.count != count) {
            t.blob = blobOf(texels, size_t(count) * 2);
            t.epoch = recorder.epoch;
            t.count = count;
        }
        texelBlob = t.blob;
    }
    RecordWriter content;
    content.u8(m->opacity);
    content.u8(m->renderMode);
    content.u8(0);
    content.u8(0);
    content.u32(m->colour);
    content.u32(texelBlob);
    const uint64_t key = contentHash(content.bytes.data(), content.bytes.size());
    uint32_t& id = recorder.materialIds[key];
    if (!id) {
        id = recorder.nextId++;
        RecordWriter& s = recorder.state;
        s.begin(Tag::Material);
        s.u32(id);
        s.raw(content.bytes.data(), content.bytes.size());
        write(s.finish());
    }
    cache = {id, m->opacity, m->renderMode, m->colour, texels, count, recorder.epoch};
    return id;
}

uint32_t shadeSetId(const void* set) {
    if (!set) return 0;
    auto found = recorder.shadeSets.find(set);
    return found == recorder.shadeSets.end() ? 0xFFFFFFFFu : found->second;
}

// ---- the slots -----------------------------------------------------------------------------------

void*& slotAt(DeviceRecord* r, uint32_t offset) {
    return *reinterpret_cast<void**>(reinterpret_cast<uint8_t*>(r) + offset);
}

struct Wrapper {
    uint32_t slot;
    void* entry;
};
extern const Wrapper kWrappers[];
extern const size_t kWrapperCount;

// The device's entries back into the record.
void unwrap() {
    for (size_t i = 0; i < kWrapperCount; ++i) {
        const uint32_t s = kWrappers[i].slot;
        if (recorder.real[s / 4]) slotAt(recorder.record, s) = recorder.real[s / 4];
    }
}

// The wrappers over what the device left in the record.
void wrap() {
    for (size_t i = 0; i < kWrapperCount; ++i) {
        const uint32_t s = kWrappers[i].slot;
        void*& slot = slotAt(recorder.record, s);
        if (slot == kWrappers[i].entry) continue;
        recorder.real[s / 4] = slot;
        if (slot) {
            recorder.lastReal[s / 4] = slot;
            slot = kWrappers[i].entry;
        }
    }
}

// The calls after which an each-call trace hashes the updating camera's frame: those that draw.
bool drawsOrUpdates(uint32_t slot) {
    const bool direct = slot >= KX_SLOT(directPrimitives) && slot < KX_SLOT(directPrimitives) + sizeof(PrimitiveBank);
    const bool scene = slot >= KX_SLOT(scenePrimitives) && slot < KX_SLOT(scenePrimitives) + sizeof(PrimitiveBank);
    return direct || scene || slot == KX_SLOT(endUpdate) || slot == KX_SLOT(fillRectangle) ||
           slot == KX_SLOT(copyBackground) || slot == KX_SLOT(clearDepth);
}

// One host call through a wrapper. Only calls from the host are recorded: one the device makes
// while it runs (none reaches a wrapper while the record is unwrapped) or one made from a host
// service during a device call is forwarded as it is.
struct Call {
    uint32_t slot;
    bool top;

    explicit Call(uint32_t s) : slot(s), top(recorder.depth++ == 0 && recorder.file && recorder.record) {
        if (!top) return;
        recorder.involved.clear();
        unwrap();
        syncEngine();
    }
    template <class Fn> Fn forward() const {
        void* e = recorder.real[slot / 4] ? recorder.real[slot / 4] : recorder.lastReal[slot / 4];
        return reinterpret_cast<Fn>(e);
    }
    RecordWriter& begin() {
        recorder.w.begin(Tag::Call);
        recorder.w.u32(slot);
        return recorder.w;
    }
    // The call record is complete: out to the file before the device runs.
    void enter() {
        write(recorder.w.finish());
        flushPending();
        ++recorder.calls;
    }
    void result(uint32_t value) {
        if (!top) return;
        RecordWriter& s = recorder.state;
        s.begin(Tag::Return);
        s.u32(value);
        if (recorder.eachCall && recorder.updating && drawsOrUpdates(slot)) {
            // The frame only: the DepthBuffer holds what the host's allocator left until it is
            // cleared, and is compared at show.
            s.u64(hashShownFrame(*recorder.record, *recorder.updating).frameHash);
        }
        write(s.finish());
        // Pixels a call set are the device's.
        for (auto& [raster, before] : recorder.involved)
            if (raster->pixels != before) recorder.rasters[raster].devicePixels = raster->pixels;
    }
    ~Call() {
        if (top) wrap();
        --recorder.depth;
    }
};

void rect(RecordWriter& w, const int32_t* r) {
    w.u32(r ? 1 : 0);
    for (int i = 0; i < 4; ++i) w.i32(r ? r[i] : 0);
}

// ---- the wrappers --------------------------------------------------------------------------------

int32_t KX_CDECL TracedCreateFrameBuffer(CameraRecord* camera, int32_t width, int32_t height) {
    Call call(KX_SLOT(createFrameBuffer));
    if (call.top) {
        const uint32_t c = syncCamera(camera);
        if (camera && !camera->createFrameBuffer) syncPixels(camera->frameBuffer);
        RecordWriter& w = call.begin();
        w.u32(c);
        w.i32(width);
        w.i32(height);
        call.enter();
    }
    const int32_t r = call.forward<CreateFrameBufferFn>()(camera, width, height);
    call.result(uint32_t(r));
    return r;
}

// The entries that take only a camera.
template <uint32_t Slot, class Fn> int32_t KX_CDECL TracedCameraEntry(CameraRecord* camera) {
    Call call(Slot);
    if (call.top) {
        const uint32_t c = syncCamera(camera);
        call.begin().u32(c);
        call.enter();
    }
    const int32_t r = call.forward<Fn>()(camera);
    call.result(uint32_t(r));
    if (call.top && (Slot == KX_SLOT(endUpdate) || Slot == KX_SLOT(destroyFrameBuffer)) && camera == recorder.updating)
        recorder.updating = nullptr;
    return r;
}

int32_t KX_CDECL TracedBeginUpdate(CameraRecord* camera, void* window) {
    Call call(KX_SLOT(beginUpdate));
    if (call.top) {
        ++recorder.epoch;
        const uint32_t c = syncCamera(camera);
        if (camera && !camera->createFrameBuffer) syncPixels(camera->frameBuffer);
        RecordWriter& w = call.begin();
        w.u32(c);
        w.u32(window ? 1 : 0);
        call.enter();
    }
    const int32_t r = call.forward<BeginUpdateFn>()(camera, window);
    if (call.top) recorder.updating = camera;
    call.result(uint32_t(r));
    return r;
}

int32_t KX_CDECL TracedFillRectangle(CameraRecord* camera, const int32_t* r) {
    Call call(KX_SLOT(fillRectangle));
    if (call.top) {
        const uint32_t c = syncCamera(camera);
        RecordWriter& w = call.begin();
        w.u32(c);
        rect(w, r);
        call.enter();
    }
    const int32_t result = call.forward<FillRectangleFn>()(camera, r);
    call.result(uint32_t(result));
    return result;
}

int32_t KX_CDECL TracedCopyBackground(CameraRecord* camera, const int32_t* r, int32_t x, int32_t y) {
    Call call(KX_SLOT(copyBackground));
    if (call.top) {
        const uint32_t c = syncCamera(camera);
        if (camera) syncPixels(camera->background);
        RecordWriter& w = call.begin();
        w.u32(c);
        rect(w, r);
        w.i32(x);
        w.i32(y);
        call.enter();
    }
    const int32_t result = call.forward<CopyBackgroundFn>()(camera, r, x, y);
    call.result(uint32_t(result));
    return result;
}

int32_t KX_CDECL TracedClearDepth(const int32_t* r) {
    Call call(KX_SLOT(clearDepth));
    if (call.top) {
        rect(call.begin(), r);
        call.enter();
    }
    const int32_t result = call.forward<ClearDepthFn>()(r);
    call.result(uint32_t(result));
    return result;
}

int32_t KX_CDECL TracedShow(CameraRecord* camera, const int32_t* r, void* dc) {
    Call call(KX_SLOT(show));
    if (call.top) {
        const uint32_t c = syncCamera(camera);
        const ShownFrame shown = camera ? hashShownFrame(*recorder.record, *camera) : ShownFrame{};
        RecordWriter& w = call.begin();
        w.u32(c);
        rect(w, r);
        w.u32(dc ? 1 : 0);
        w.u64(shown.frameHash);
        w.u64(shown.depthHash);
        w.i32(shown.width);
        w.i32(shown.height);
        call.enter();
    }
    const int32_t result = call.forward<ShowFn>()(camera, r, dc);
    call.result(uint32_t(result));
    return result;
}

RasterRecord* KX_CDECL TracedConvertRaster(RasterRecord* source, RasterRecord* destination, uint32_t flags) {
    Call call(KX_SLOT(convertRaster));
    if (call.top) {
        const uint32_t s = syncRaster(source), d = syncRaster(destination);
        syncPixels(source);
        RecordWriter& w = call.begin();
        w.u32(s);
        w.u32(d);
        w.u32(flags);
        call.enter();
    }
    RasterRecord* result = call.forward<ConvertRasterFn>()(source, destination, flags);
    call.result(!result ? 0 : result == destination ? 1 : 2);
    return result;
}

uint32_t KX_CDECL TracedImportBitmap(void* source, uint32_t flags, RasterRecord* raster) {
    Call call(KX_SLOT(importBitmap));
    if (call.top) {
        const uint32_t r = syncRaster(raster);
        RecordWriter& w = call.begin();
        w.u32(source ? 1 : 0);
        w.u32(flags);
        w.u32(r);
        call.enter();
    }
    const uint32_t result = call.forward<ImportBitmapFn>()(source, flags, raster);
    call.result(result);
    return result;
}

template <uint32_t Slot> uint32_t KX_CDECL TracedColourEntry(const uint32_t* colour) {
    Call call(Slot);
    if (call.top) {
        RecordWriter& w = call.begin();
        w.u32(colour ? 1 : 0);
        for (int i = 0; i < 3; ++i) w.u32(colour ? colour[i] : 0);
        call.enter();
    }
    const uint32_t result = call.forward<ColourToPixelFn>()(colour);
    call.result(result);
    return result;
}

uint32_t KX_CDECL TracedPixelToColour(uint32_t pixel, uint32_t* colour) {
    Call call(KX_SLOT(pixelToColour));
    if (call.top) {
        RecordWriter& w = call.begin();
        w.u32(pixel);
        w.u32(colour ? 1 : 0);
        call.enter();
    }
    const uint32_t result = call.forward<PixelToColourFn>()(pixel, colour);
    call.result(result);
    return result;
}

uint32_t KX_CDECL TracedCombine(uint32_t a, uint32_t b) {
    Call call(KX_SLOT(combine));
    if (call.top) {
        RecordWriter& w = call.begin();
        w.u32(a);
        w.u32(b);
        call.enter();
    }
    const uint32_t result = call.forward<CombineFn>()(a, b);
    call.result(result);
    return result;
}

void KX_CDECL TracedRelease() {
    Call call(KX_SLOT(release));
    if (call.top) {
        call.begin();
        call.enter();
    }
    call.forward<DeviceReleaseFn>()();
    call.result(0);
}

int32_t KX_CDECL TracedQuery(int32_t code, void* out, int32_t size) {
    Call call(KX_SLOT(query));
    if (call.top) {
        RecordWriter& w = call.begin();
        w.i32(code);
        w.i32(size);
        w.u32(out ? 1 : 0);
        call.enter();
    }
    const int32_t result = call.forward<DeviceQueryFn>()(code, out, size);
    call.result(uint32_t(result));
    return result;
}

int32_t KX_CDECL TracedControl(int32_t code, int32_t value, void* buffer, int32_t size) {
    Call call(KX_SLOT(control));
    if (call.top) {
        // The buffer's content only where the device reads it: the threshold word of code 9 and
        // the stretch record of code 1000 (its camera by id).
        RecordWriter input;
        const uint32_t base = uint32_t(code) & 0x7FFFFFFFu;
        if (buffer && base == 9 && size >= 4) {
            input.u32(*static_cast<const uint32_t*>(buffer));
        } else if (buffer && code == 1000 && size == 12) {
            const auto* words = static_cast<const int32_t*>(buffer);
            input.i32(words[0]);
            input.i32(words[1]);
            input.u32(syncCamera(*reinterpret_cast<CameraRecord* const*>(words + 2)));
        }
        RecordWriter& w = call.begin();
        w.i32(code);
        w.i32(value);
        w.i32(size);
        w.u32(buffer ? 1 : 0);
        w.u32(uint32_t(input.bytes.size()));
        w.raw(input.bytes.data(), input.bytes.size());
        call.enter();
    }
    const int32_t result = call.forward<DeviceControlFn>()(code, value, buffer, size);
    call.result(uint32_t(result));
    return result;
}

// free pixels, lock, unlock, allocate pixels: one raster each.
template <uint32_t Slot, class Fn, class R> R KX_CDECL TracedRasterEntry(RasterRecord* raster) {
    Call call(Slot);
    if (call.top) {
        const uint32_t r = syncRaster(raster);
        call.begin().u32(r);
        call.enter();
    }
    if constexpr (std::is_void_v<R>) {
        call.forward<Fn>()(raster);
        call.result(0);
    } else {
        const R result = call.forward<Fn>()(raster);
        if constexpr (std::is_pointer_v<R>) call.result(!result ? 0 : result == raster ? 1 : 2);
        else call.result(uint32_t(result));
        return result;
    }
}

RasterRecord* KX_CDECL TracedApplyMask(RasterRecord* target, RasterRecord* mask) {
    Call call(KX_SLOT(applyMask));
    if (call.top) {
        const uint32_t t = syncRaster(target), m = syncRaster(mask);
        syncPixels(target);
        syncPixels(mask);
        RecordWriter& w = call.begin();
        w.u32(t);
        w.u32(m);
        call.enter();
    }
    RasterRecord* result = call.forward<ApplyMaskFn>()(target, mask);
    call.result(!result ? 0 : result == target ? 1 : 2);
    return result;
}

template <uint32_t Slot> int32_t KX_CDECL TracedPaletteEntries(int32_t first, int32_t count, uint8_t* entries) {
    Call call(Slot);
    if (call.top) {
        RecordWriter& w = call.begin();
        w.i32(first);
        w.i32(count);
        w.u32(entries ? 1 : 0);
        // The entries the device reads when it sets them: four bytes each, inside 10..245.
        const bool read = Slot == KX_SLOT(setPaletteEntries) && entries && count > 0 && first >= 10 &&
                          int64_t(first) + count <= 246;
        w.u32(read ? uint32_t(count) * 4 : 0);
        if (read) w.raw(entries, size_t(count) * 4);
        call.enter();
    }
    const int32_t result = call.forward<PaletteEntriesFn>()(first, count, entries);
    call.result(uint32_t(result));
    return result;
}

template <uint32_t Slot> int32_t KX_CDECL TracedOpen(DeviceRecord* r, void* window, int32_t count, OpenOption* options) {
    Call call(Slot);
    if (call.top) {
        RecordWriter& w = call.begin();
        const uint32_t n = options && count > 0 ? (uint32_t(count) < kMaxOptions ? uint32_t(count) : kMaxOptions) : 0;
        w.u32(r == recorder.record ? 1 : 0);
        w.u32(window ? 1 : 0);
        w.i32(count);
        w.u32(n);
        for (uint32_t i = 0; i < n; ++i) {
            w.u32(options[i].code);
            w.i32(options[i].value);
        }
        call.enter();
    }
    const int32_t result = call.forward<DeviceOpenFn>()(r, window, count, options);
    call.result(uint32_t(result));
    return result;
}

int32_t KX_CDECL TracedClose(int32_t ignored) {
    Call call(KX_SLOT(close));
    if (call.top) {
        call.begin().i32(ignored);
        call.enter();
    }
    const int32_t result = call.forward<DeviceCloseFn>()(ignored);
    call.result(uint32_t(result));
    if (call.top) recorder.updating = nullptr;
    return result;
}

void KX_CDECL TracedTransform(VertexRecord* vertices, int32_t count, const float* matrix, CameraRecord* camera,
                              int32_t mode) {
    Call call(KX_SLOT(transformVertices));
    const uint32_t n = vertices && count > 0 ? uint32_t(count) : 0;
    if (call.top) {
        const uint32_t c = syncCamera(camera);
        // The twelve entries the transform reads, stored once: a host hands the same matrix to
        // many calls.
        uint32_t m = 0;
        if (matrix) {
            static constexpr int kUsed[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
            float used[12];
            for (int i = 0; i < 12; ++i) used[i] = matrix[kUsed[i]];
            m = blobOf(used, sizeof used);
        }
        RecordWriter& w = call.begin();
        w.i32(count);
        w.i32(mode);
        w.u32(c);
        w.u32(m);
        w.u32(n);
        for (uint32_t i = 0; i < n; ++i) {
            w.f32(vertices[i].objectX);
            w.f32(vertices[i].objectY);
            w.f32(vertices[i].objectZ);
            w.u8(vertices[i].clipFlags);
        }
        call.enter();
    }
    call.forward<TransformVerticesFn>()(vertices, count, matrix, camera, mode);
    if (call.top) {
        // What the transform wrote, folded into the result.
        Hasher h;
        for (uint32_t i = 0; i < n; ++i) {
            const VertexRecord& v = vertices[i];
            h.bytes(&v.cameraX, 8);
            h.bytes(&v.viewDepth, 16);
            h.bytes(&v.clipFlags, 1);
        }
        call.result(uint32_t(h.finish()));
    }
}

ShadeSet* KX_CDECL TracedCreateShadeSet(const int32_t* colour) {
    Call call(KX_SLOT(createShadeSet));
    if (call.top) {
        RecordWriter& w = call.begin();
        w.u32(colour ? 1 : 0);
        for (int i = 0; i < 3; ++i) w.i32(colour ? colour[i] : 0);
        call.enter();
    }
    ShadeSet* set = call.forward<CreateShadeSetFn>()(colour);
    if (call.top) {
        uint32_t id = 0;
        if (set) {
            id = recorder.nextId++;
            recorder.shadeSets[set] = id;
        }
        call.result(id);
    }
    return set;
}

template <uint32_t Slot, class Fn> int32_t KX_CDECL TracedShadeSetEntry(ShadeSet* set) {
    Call call(Slot);
    if (call.top) {
        call.begin().u32(shadeSetId(set));
        call.enter();
    }
    const int32_t result = call.forward<Fn>()(set);
    if (call.top && Slot == KX_SLOT(destroyShadeSet)) recorder.shadeSets.erase(set);
    call.result(uint32_t(result));
    return result;
}

int32_t KX_CDECL TracedSetFogStart(float start) {
    Call call(KX_SLOT(setFogStart));
    if (call.top) {
        call.begin().f32(start);
        call.enter();
    }
    const int32_t result = call.forward<SetFogStartFn>()(start);
    call.result(uint32_t(result));
    return result;
}

// The 28 primitive entries: the polygon with its material and vertices by content.
template <uint32_t Slot> int32_t KX_CDECL TracedPrimitive(PolygonRecord* polygon, int32_t reversed) {
    Call call(Slot);
    if (call.top) {
        constexpr uint32_t inBank = Slot >= KX_SLOT(scenePrimitives) ? Slot - KX_SLOT(scenePrimitives)
                                                                     : Slot - KX_SLOT(directPrimitives);
        constexpr bool textured = inBank >= offsetof(PrimitiveBank, texturedFlat);
        const uint32_t material = polygon ? materialOf(polygon->material, textured) : 0;
        RecordWriter& w = call.begin();
        w.u32(polygon ? 1 : 0);
        w.i32(reversed);
        w.u32(material);
        const uint32_t count = polygon ? polygon->count : 0;
        w.i32(polygon ? polygon->lightRed : 0);
        w.i32(polygon ? polygon->lightGreen : 0);
        w.i32(polygon ? polygon->lightBlue : 0);
        w.u8(uint8_t(count));
        for (uint32_t i = 0; i < count; ++i) {
            const VertexRecord* v = polygonVertex(polygon, i);
            w.i32(v->screenX);
            w.i32(v->screenY);
            w.i32(v->screenZ);
            w.i32(v->vertexRed);
            w.i32(v->vertexGreen);
            w.i32(v->vertexBlue);
            w.i32(v->texU);
            w.i32(v->texV);
            w.f32(v->viewDepth);
            w.u8(v->clipFlags);
        }
        call.enter();
    }
    const int32_t result = call.forward<PrimitiveFn>()(polygon, reversed);
    call.result(uint32_t(result));
    return result;
}

#define KX_PRIMITIVES(bank)                                                                          \
    {bank + 0, reinterpret_cast<void*>(TracedPrimitive<bank + 0>)},                                   \
    {bank + 4, reinterpret_cast<void*>(TracedPrimitive<bank + 4>)},                                   \
    {bank + 16, reinterpret_cast<void*>(TracedPrimitive<bank + 16>)},                                 \
    {bank + 20, reinterpret_cast<void*>(TracedPrimitive<bank + 20>)},                                 \
    {bank + 32, reinterpret_cast<void*>(TracedPrimitive<bank + 32>)},                                 \
    {bank + 36, reinterpret_cast<void*>(TracedPrimitive<bank + 36>)},                                 \
    {bank + 48, reinterpret_cast<void*>(TracedPrimitive<bank + 48>)},                                 \
    {bank + 52, reinterpret_cast<void*>(TracedPrimitive<bank + 52>)},                                 \
    {bank + 56, reinterpret_cast<void*>(TracedPrimitive<bank + 56>)},                                 \
    {bank + 60, reinterpret_cast<void*>(TracedPrimitive<bank + 60>)},                                 \
    {bank + 80, reinterpret_cast<void*>(TracedPrimitive<bank + 80>)},                                 \
    {bank + 84, reinterpret_cast<void*>(TracedPrimitive<bank + 84>)},                                 \
    {bank + 88, reinterpret_cast<void*>(TracedPrimitive<bank + 88>)},                                 \
    {bank + 92, reinterpret_cast<void*>(TracedPrimitive<bank + 92>)}

#define KX_WRAP(field, fn) {KX_SLOT(field), reinterpret_cast<void*>(fn)}

constexpr uint32_t kDirect = KX_SLOT(directPrimitives), kScene = KX_SLOT(scenePrimitives);

const Wrapper kWrappers[] = {
    KX_WRAP(createFrameBuffer, TracedCreateFrameBuffer),
    KX_WRAP(destroyFrameBuffer, (TracedCameraEntry<KX_SLOT(destroyFrameBuffer), DestroyFrameBufferFn>)),
    KX_WRAP(beginUpdate, TracedBeginUpdate),
    KX_WRAP(fillRectangle, TracedFillRectangle),
    KX_WRAP(copyBackground, TracedCopyBackground),
    KX_WRAP(clearDepth, TracedClearDepth),
    KX_WRAP(convertRaster, TracedConvertRaster),
    KX_WRAP(importBitmap, TracedImportBitmap),
    KX_PRIMITIVES(kDirect),
    KX_PRIMITIVES(kScene),
    KX_WRAP(endUpdate, (TracedCameraEntry<KX_SLOT(endUpdate), EndUpdateFn>)),
    KX_WRAP(show, TracedShow),
    KX_WRAP(release, TracedRelease),
    KX_WRAP(colourToPixel, TracedColourEntry<KX_SLOT(colourToPixel)>),
    KX_WRAP(pixelToColour, TracedPixelToColour),
    KX_WRAP(combine, TracedCombine),
    KX_WRAP(query, TracedQuery),
    KX_WRAP(control, TracedControl),
    KX_WRAP(freePixels, (TracedRasterEntry<KX_SLOT(freePixels), FreePixelsFn, void>)),
    KX_WRAP(setPaletteEntries, TracedPaletteEntries<KX_SLOT(setPaletteEntries)>),
    KX_WRAP(getPaletteEntries, TracedPaletteEntries<KX_SLOT(getPaletteEntries)>),
    KX_WRAP(backgroundChanged, (TracedCameraEntry<KX_SLOT(backgroundChanged), BackgroundChangedFn>)),
    KX_WRAP(nearestPaletteIndex, TracedColourEntry<KX_SLOT(nearestPaletteIndex)>),
    KX_WRAP(open, TracedOpen<KX_SLOT(open)>),
    KX_WRAP(probe, TracedOpen<KX_SLOT(probe)>),
    KX_WRAP(close, TracedClose),
    KX_WRAP(transformVertices, TracedTransform),
    KX_WRAP(lockRaster, (TracedRasterEntry<KX_SLOT(lockRaster), LockRasterFn, int32_t>)),
    KX_WRAP(unlockRaster, (TracedRasterEntry<KX_SLOT(unlockRaster), LockRasterFn, int32_t>)),
    KX_WRAP(allocatePixels, (TracedRasterEntry<KX_SLOT(allocatePixels), AllocatePixelsFn, RasterRecord*>)),
    KX_WRAP(applyMask, TracedApplyMask),
    KX_WRAP(createShadeSet, TracedCreateShadeSet),
    KX_WRAP(destroyShadeSet, (TracedShadeSetEntry<KX_SLOT(destroyShadeSet), DestroyShadeSetFn>)),
    KX_WRAP(selectShadeSet, (TracedShadeSetEntry<KX_SLOT(selectShadeSet), SelectShadeSetFn>)),
    KX_WRAP(setFogStart, TracedSetFogStart),
};
const size_t kWrapperCount = sizeof kWrappers / sizeof kWrappers[0];

// Every function slot of the record has its wrapper: the eight below the banks, the 28 primitive
// entries and the 25 from end update on.
static_assert(sizeof kWrappers / sizeof kWrappers[0] == 8 + 28 + 25);

// A DeviceInit, recorded: the device it initialises and the host's version word, then the
// wrappers over the slots it installed.
int32_t tracedInit(DeviceRecord* r, uint32_t device, DeviceInitFn init) {
    if (!recorder.file || recorder.depth) return init(r);
    ++recorder.depth;
    const bool newRecord = r != recorder.record;
    if (newRecord) {
        // A new DeviceRecord: a new host session, whose objects may reuse the old addresses.
        recorder.cameras.clear();
        recorder.rasters.clear();
        recorder.shadeSets.clear();
        recorder.materials.clear();
        recorder.texels.clear();
        recorder.engineEmitted.clear();
        recorder.updating = nullptr;
        std::memset(recorder.real, 0, sizeof recorder.real);
        std::memset(recorder.lastReal, 0, sizeof recorder.lastReal);
    } else if (recorder.record) {
        unwrap();
    }
    recorder.record = r;
    // DeviceInit reads no host record but its version word; the next call writes the engine.
    RecordWriter& w = recorder.w;
    w.begin(Tag::Call);
    w.u32(kEntryDeviceInit);
    w.u32(device);
    w.u32(newRecord ? 1 : 0);
    w.u32(r ? r->version : 0);
    write(w.finish());
    flushPending();
    ++recorder.calls;
    const int32_t result = init(r);
    RecordWriter& s = recorder.state;
    s.begin(Tag::Return);
    s.u32(uint32_t(result));
    write(s.finish());
    if (r) wrap();
    --recorder.depth;
    return result;
}

// Opens the trace named in the environment when the library is loaded; ends the session cleanly
// when it is unloaded.
struct TraceFromEnvironment {
    TraceFromEnvironment() {
        const char* path = std::getenv(kTraceVariable);
        if (!path || !*path) return;
        recorder.file = std::fopen(path, "ab");
        if (!recorder.file) return;
        std::setvbuf(recorder.file, nullptr, _IONBF, 0);
        recorder.eachCall = std::getenv(kTraceEachCallVariable) != nullptr;
        writeHeader();
    }
    ~TraceFromEnvironment() {
        if (!recorder.file) return;
        RecordWriter& s = recorder.state;
        s.begin(Tag::End);
        s.u32(recorder.calls);
        write(s.finish());
        flushPending();
        std::fclose(recorder.file);
        recorder.file = nullptr;
    }
};
const TraceFromEnvironment traceFromEnvironment;

}  // namespace
}  // namespace trace

namespace kx {

// The twin's copy of the export hands these out (CMakeLists.txt renames the two it names).
int32_t KX_CDECL TracedDeviceInitWindows(DeviceRecord* record) {
    return trace::tracedInit(record, 0, DeviceInitWindows);
}
int32_t KX_CDECL TracedDeviceInitWindowsDD(DeviceRecord* record) {
    return trace::tracedInit(record, 1, DeviceInitWindowsDD);
}

}  // namespace kx
