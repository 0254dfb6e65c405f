/*
 * Walks a trace record by record: state records rebuild, by id, the objects a host held, and call
 * records become calls through the entries of the DeviceRecord. Replay::run drives the walk and
 * gives each handler a Cursor over one record; Host holds one session's objects and Report the
 * counts, notes and first error. A session header loads the library, DeviceInit makes the engine,
 * an object is described before a call names it, and a Return follows its call. The first failure
 * ends the walk. Ending a session hands objects back to the device, unloads the library and only
 * then frees the records.
 */
#include "replay/replayer.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "camera_record.h"
#include "engine_instance.h"
#include "host/engine_host.h"
#include "open_option.h"
#include "primitive_records.h"
#include "raster_record.h"
#include "trace/frame_hash.h"
#include "trace/trace_format.h"

namespace replay {
namespace {

using trace::Cursor;
using trace::Tag;

// The trace names an entry by its byte offset in DeviceRecord, and this gives the same number as a
// constant that can be a case label. Moving a field of DeviceRecord changes these numbers, and
// traces recorded with the old layout then no longer match.
#define KX_SLOT(field) uint32_t(offsetof(DeviceRecord, field))

// Bounds widths, heights and rectangle coordinates taken from the trace, so that sizes worked out
// from them fit 32 bits: 16384 pixels of 4 bytes are 65536 bytes a row, and 16384 such rows are 2
// to the power of 30.
constexpr int32_t kMaxExtent = 16384;
// Size of the buffers lent to query, control and palette calls. A full palette of 256 entries of 4
// bytes fits exactly.
constexpr size_t kScratchBytes = 1024;

// A view into the trace data, not a copy, so it is good only while the caller's data lives. The
// table of blobs is kept from one session to the next, and a repeated id replaces the earlier
// view.
struct Blob {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// record.pixels points either into block, when the trace gives the rows, or at memory the device
// made. The code that frees or reads pixels has to tell the two apart, because block belongs to a
// vector and must not reach the device's free.
struct Raster {
    RasterRecord record{};
    std::vector<uint8_t> block;    // the host block when the trace gives the rows
    std::vector<uint8_t> palette;  // 768 bytes when it gives a palette
    trace::PixelOwner owner = trace::PixelOwner::None;
    const uint8_t* allocated = nullptr;  // pixels the device allocated here (convert, allocate pixels)
    bool deviceSet = false;  // the device here describes it (a frame buffer, a converted texture): the
                             // trace's view of it is the recording device's and is not applied
};

struct Camera {
    CameraRecord record{};
    // Raster ids from the latest camera record, 0 for none. They are kept beside the pointers in
    // record so that a later camera record can be checked for a change of raster, and so that the
    // rasters can be marked when a frame buffer is made or destroyed.
    uint32_t frame = 0, depth = 0, background = 0;
    bool created = false;  // its frame buffer was made by the device here
    int32_t createdWidth = 0, createdHeight = 0;  // the size asked for
    int32_t rowTableRows = 0;                      // the rows of the RowTable the device made
};

// record points to descriptor and descriptor to texels, all inside this one object. The chain
// therefore stays good as long as the object is not moved or copied.
struct Material {
    MaterialRecord record{};
    TextureDescriptor descriptor{};
    std::vector<uint16_t> texels;  // always 128 x 128, whatever the trace gave
    bool hasTexels = false;
};

// One session's host: the engine, the records rebuilt from the trace by id, and what the replay
// knows of the device's state to keep every call inside a host's contract.
struct Host {
    std::unique_ptr<host::Engine> engine;
    // Each object is held by pointer so that its address survives the move into the old lists
    // below. Cameras point at raster records, and the device is given the addresses of all these
    // records in calls.
    std::unordered_map<uint32_t, std::unique_ptr<Camera>> cameras;
    std::unordered_map<uint32_t, std::unique_ptr<Raster>> rasters;
    std::unordered_map<uint32_t, std::unique_ptr<Material>> materials;
    std::unordered_map<uint32_t, ShadeSet*> shadeSets;  // by the id the recording gave them
    std::vector<ShadeSet*> liveShadeSets;                // every one made here and not destroyed
    // Records of earlier DeviceRecords are kept to the end: the device may still point at them.
    std::vector<std::unique_ptr<Camera>> oldCameras;
    std::vector<std::unique_ptr<Raster>> oldRasters;
    std::vector<std::unique_ptr<Material>> oldMaterials;
    bool initialised = false;
    bool opened = false;    // an open succeeded and no close came since
    bool released = false;  // DeviceRelease came after the last DeviceInit
    // An id, 0 when no update is open. It decides which camera the drawing calls are checked
    // against, and which changes to cameras and rasters are refused.
    uint32_t updating = 0;  // the camera between begin and end update
    // The DepthBuffer as far as the replay can tell from the calls: on when the library is
    // loaded, and at least this large (the device may hold a larger one).
    bool depthOn = true;
    int32_t depthWidth = 0, depthHeight = 0;
    // Storage for the polygon of the current primitive call, kept here so that its memory is used
    // again by the next one.
    std::vector<uint8_t> polygonBytes;
    std::vector<VertexRecord> vertices;
};

// Holds the caller's data, library, options and frame callback by pointer or reference, so all of
// them have to outlive it. replayTrace sees to this by keeping the object on its own stack.
struct Replay {
    const uint8_t* data;
    size_t size;
    const Library& library;
    const Options& options;
    const std::function<void(int32_t, const host::Image565&)>& onFrame;
    Report report;
    std::unordered_map<uint32_t, Blob> blobs;
    KxdevFn kxdev = nullptr;
    bool loaded = false;
    Host host;
    size_t recordOffset = 0;       // of the record being replayed
    uint32_t pendingSlot = 0;      // a call whose Return has not come yet
    size_t pendingOffset = 0;
    bool pending = false;
    // The result word of the Return record, read before the call is made; 0 also stands for a call
    // without a readable Return.
    uint32_t recordedResult = 0;
    // The last frame found equal before any difference, or -1 when there was none. With
    // callsAtLastEqual it gives the stretch of calls in which the first difference must have
    // arisen.
    int32_t lastEqualFrame = -1;
    uint32_t callsAtLastEqual = 0;
    // Set once the last wanted frame was shown. The walk then ends without an error, though the
    // Return of that show has not been read.
    bool stop = false;
    std::vector<std::unique_ptr<host::Engine>> oldEngines;
    std::chrono::steady_clock::time_point firstShownAt;

    Replay(const uint8_t* d, size_t s, const Library& l, const Options& o,
           const std::function<void(int32_t, const host::Image565&)>& f)
        : data(d), size(s), library(l), options(o), onFrame(f) {}

    // Keeps only the first error, with the offset of the record being replayed, so that failures
    // that follow from it do not hide it. It returns false so that a handler can return its result
    // directly. Lookups report through it and return null, which is why handlers test report.error
    // after a group of lookups.
    bool fail(const std::string& message) {
        if (report.error.empty()) {
            report.error = message;
            report.errorOffset = recordOffset;
        }
        return false;
    }
    // Needs an engine. call refuses every entry but DeviceInit until there is one, so the call
    // handlers can use this without a test of their own.
    DeviceRecord& record() { return host.engine->instance.device; }

    // ---- lookups -------------------------------------------------------------------------------

    template <class T> T* find(std::unordered_map<uint32_t, std::unique_ptr<T>>& map, uint32_t id, const char* what,
                               bool allowNull) {
        // Id 0 stands for no object. When allowNull is set, null comes back both for id 0 and for
        // an unknown id, and only the second records an error, so such callers have to look at
        // report.error to tell them apart.
        if (!id) {
            if (!allowNull) fail(std::string("no ") + what + " where one is needed");
            return nullptr;
        }
        auto found = map.find(id);
        if (found == map.end()) {
            fail(std::string(what) + " " + std::to_string(id) + " is not described before it is used");
            return nullptr;
        }
        return found->second.get();
    }
    CameraRecord* cameraRecord(uint32_t id, bool allowNull = false) {
        Camera* c = find(host.cameras, id, "camera", allowNull);
        return c ? &c->record : nullptr;
    }
    Raster* raster(uint32_t id, bool allowNull = false) { return find(host.rasters, id, "raster", allowNull); }
    const Blob* blob(uint32_t id) {
        auto found = blobs.find(id);
        if (found == blobs.end()) {
            fail("blob " + std::to_string(id) + " is not in the trace before it is used");
            return nullptr;
        }
        return &found->second;
    }

    // ---- state records ---------------------------------------------------------------------------

    bool blobRecord(Cursor& c) {
        // The content is whatever follows the id and the hash, left where it is in the trace.
        // Checking the hash here stops a damaged trace before its bytes reach the device as
        // pixels, texels or a matrix.
        const uint32_t id = c.u32();
        const uint64_t hash = c.u64();
        if (!c.ok || !id) return fail("a blob record too short or without an id");
        Blob b{c.data + c.at, c.size - c.at};
        if (trace::contentHash(b.data, b.size) != hash) return fail("blob " + std::to_string(id) + " does not match its hash");
        blobs[id] = b;
        return true;
    }

    // Rebuilds the engine's camera list by linking the named cameras through next in the recorded
    // order: ids 3, 1, 2 become 3, then 1, then 2, then null. The ids are resolved first, so an
    // unknown camera ends the record before the engine is changed. Camera records therefore have
    // to come before the engine record that lists them.
    bool engineRecord(Cursor& c) {
        const int32_t red = c.i32(), green = c.i32(), blue = c.i32();
        const uint32_t current = c.u32(), count = c.u32();
        if (!c.ok || count > trace::kMaxListedCameras) return fail("an engine record with a bad camera list");
        std::vector<CameraRecord*> list;
        for (uint32_t i = 0; i < count; ++i) list.push_back(cameraRecord(c.u32()));
        if (!c.atEnd()) return fail("an engine record of the wrong length");
        CameraRecord* currentCamera = cameraRecord(current, true);
        if (!report.error.empty()) return false;
        if (!host.engine) return fail("an engine record before any DeviceInit");
        EngineInstance& e = host.engine->instance;
        e.shadeRed = red;
        e.shadeGreen = green;
        e.shadeBlue = blue;
        e.currentCamera = currentCamera;
        for (size_t i = 0; i < list.size(); ++i) {
            // A camera has a single next field, so a second listing would overwrite its first
            // link: the list 1, 2, 1 would leave camera 1 with no successor and camera 2 out of
            // the chain.
            for (size_t j = 0; j < i; ++j)
                if (list[j] == list[i]) return fail("an engine record lists a camera twice");
            list[i]->next = i + 1 < list.size() ? list[i + 1] : nullptr;
        }
        e.cameras = list.empty() ? nullptr : list[0];
        return true;
    }

    // Makes the camera when its id is first seen and otherwise updates it in place, so that the
    // address given to the device in earlier calls stays right. The forbidden changes are looked
    // for before the first field is written. The rasters are found by id, so their own records
    // have to come first.
    bool cameraRecordOf(Cursor& c) {
        uint32_t w[trace::kCameraWords];
        for (uint32_t& v : w) v = c.u32();
        if (!c.atEnd() || !w[0]) return fail("a camera record of the wrong length");
        if (!host.engine) return fail("a camera record before any DeviceInit");
        auto& slot = host.cameras[w[0]];
        if (!slot) slot = std::make_unique<Camera>();
        Camera& cam = *slot;
        CameraRecord& r = cam.record;
        // The rows of an updating camera were set up at its begin update: its viewport and frame
        // buffer stay as they were until its end update.
        if (host.updating == w[0] &&
            (r.width != int32_t(w[3]) || r.height != int32_t(w[4]) || r.originX != int32_t(w[5]) ||
             r.originY != int32_t(w[6]) || ((r.flags ^ w[16]) & CameraEveryOtherRow) || cam.frame != w[17]))
            return fail("a camera whose viewport or frame buffer changes inside its update");
        // Destroying the frame buffer later clears the marks on the rasters named by cam.frame and
        // cam.depth, so these ids must still be the ones the buffer was made with. rowTable is
        // tested as well because a close clears created for all cameras without touching their
        // records.
        if ((cam.created || r.rowTable) && (cam.frame != w[17] || cam.depth != w[18] || r.createFrameBuffer != w[14]))
            return fail("a camera given another frame-buffer or depth raster while it has a frame buffer");
        // Floats are stored as their 32-bit patterns, and copying the bytes reads them back
        // without a conversion: the word 0x3F800000 gives 1.0.
        auto f = [&](int i) {
            float v;
            std::memcpy(&v, &w[i], 4);
            return v;
        };
        r.windowX = int32_t(w[1]);
        r.windowY = int32_t(w[2]);
        r.width = int32_t(w[3]);
        r.height = int32_t(w[4]);
        r.originX = int32_t(w[5]);
        r.originY = int32_t(w[6]);
        r.xScale = f(7);
        r.yScale = f(8);
        r.nearDistance = f(9);
        r.farDistance = f(10);
        r.depthOffset = f(11);
        r.depthScale = f(12);
        r.backgroundPixel = w[13];
        r.createFrameBuffer = w[14];
        r.projection = w[15];
        // A host may ask for its rows to be rebuilt; only the device's begin update says they are.
        r.flags = w[16] | (r.flags & CameraRebuildRows);
        Raster* frame = raster(w[17], true);
        Raster* depth = raster(w[18], true);
        Raster* background = raster(w[19], true);
        if (!report.error.empty()) return false;
        // The ids are replaced only when all three lookups went well, together with the pointers:
        // the replay's checks compare ids while the device follows the pointers, and the two must
        // name the same rasters.
        cam.frame = w[17];
        cam.depth = w[18];
        cam.background = w[19];
        r.frameBuffer = frame ? &frame->record : nullptr;
        r.depthRaster = depth ? &depth->record : nullptr;
        r.background = background ? &background->record : nullptr;
        return true;
    }

    // Sets a raster's shape and who owns its pixels; the rows themselves come in a pixels record
    // after it. Three cases follow from the owner: no pixels at all, memory that the device here
    // has to provide, or a block that the replay makes and fills.
    bool rasterRecordOf(Cursor& c) {
        uint32_t w[trace::kRasterWords];
        for (uint32_t& v : w) v = c.u32();
        if (!c.atEnd() || !w[0]) return fail("a raster record of the wrong length");
        if (w[12] > uint32_t(trace::PixelOwner::Host)) return fail("a raster record with an unknown pixel owner");
        if (!host.engine) return fail("a raster record before any DeviceInit");
        auto& slot = host.rasters[w[0]];
        if (!slot) slot = std::make_unique<Raster>();
        Raster& ra = *slot;
        const auto owner = trace::PixelOwner(w[12]);
        // The fit of the frame buffer is tested at the begin update, and the drawing calls after
        // it are held against the viewport only. A shape that changed in between would make that
        // earlier test worthless, so it is refused for the updating camera's own raster.
        if (host.updating) {
            Camera* cam = find(host.cameras, host.updating, "camera", false);
            if (cam && cam->frame == w[0] && ra.owner == trace::PixelOwner::Host &&
                (owner != ra.owner || ra.record.width != int32_t(w[7]) || ra.record.height != int32_t(w[8]) ||
                 ra.record.stride != int32_t(w[10]) || ra.record.bitsPerPixel != w[2]))
                return fail("a host frame buffer whose rows change inside its camera's update");
        }
        // Rasters the device describes keep what the device here wrote into them.
        if (ra.deviceSet) return true;
        // For pixels owned by the device only the owner is noted. The shape and the address have
        // to come from the device here, so the other fields stay as they are.
        ra.owner = owner;
        if (owner == trace::PixelOwner::Device) return true;
        RasterRecord& r = ra.record;
        r.kind = w[1];
        r.bitsPerPixel = w[2];
        r.redMask = w[3];
        r.greenMask = w[4];
        r.blueMask = w[5];
        r.alphaMask = w[6];
        r.width = int32_t(w[7]);
        r.height = int32_t(w[8]);
        r.depth = w[9];
        r.stride = int32_t(w[10]);
        // The mark of a lost DirectDraw surface is the device's to set, never the host's.
        r.flags = w[11] & ~RasterUnavailable;
        // Points again at the palette an earlier pixels record gave, so that a new description of
        // the raster does not lose it.
        r.palette = ra.palette.empty() ? nullptr : ra.palette.data();
        if (owner == trace::PixelOwner::None) {
            r.pixels = nullptr;
            return true;
        }
        // A host block: rows at the recorded stride, filled by the Pixels records.
        const uint32_t row = rowBytesOf(r);
        const int64_t stride = r.stride < 0 ? -int64_t(r.stride) : r.stride;
        // One pixel in bytes, which the stride must be a multiple of; for 24 bits any stride
        // passes. A 16-bit raster 5 pixels wide needs 10 bytes a row, so a stride of 12 is
        // accepted and 11 is not. The test of row has to stay first in the condition below: a
        // depth of 4 bits would make this 0, and row is 0 then too, so the remainder is never
        // worked out.
        const uint32_t unit = r.bitsPerPixel == 24 ? 1 : r.bitsPerPixel / 8;
        if (!row || stride < row || stride > int64_t(kMaxExtent) * 4 || stride % unit)
            return fail("raster " + std::to_string(w[0]) + " has host pixels in a shape no host block has");
        const size_t bytes = size_t(stride) * size_t(r.height);
        // Replaced only when the size changes, so a repeated description keeps the rows already
        // filled in and the address the device may have been given.
        if (ra.block.size() != bytes) ra.block.assign(bytes, 0);
        // With a negative stride row 0 is the last one in the block, and adding the stride steps
        // back through it. A stride of -8 and 3 rows make a block of 24 bytes with row 0 at byte
        // 16 and row 2 at byte 0.
        r.pixels = ra.block.data() + (r.stride < 0 ? size_t(stride) * size_t(r.height - 1) : 0);
        return true;
    }

    // The bytes of pixels in one row, without padding. It gives 0 for a raster that is empty,
    // larger than kMaxExtent or of a depth other than 8, 16, 24 or 32 bits, so callers can refuse
    // all of these with one test.
    static uint32_t rowBytesOf(const RasterRecord& r) {
        const uint32_t bits = r.bitsPerPixel;
        if (r.width <= 0 || r.height <= 0 || r.width > kMaxExtent || r.height > kMaxExtent) return 0;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
        return uint32_t(r.width) * (bits / 8);
    }

    bool pixelsRecord(Cursor& c) {
        // The blob holds the rows packed without padding, row 0 first, whatever the stride of the
        // raster: 5 x 3 pixels of 16 bits are exactly 30 bytes, even at a stride of 12. A palette
        // id of 0 means none is given. Each lookup depends on the one before it, so a failed one
        // is not followed through a null pointer.
        const uint32_t id = c.u32(), pixels = c.u32(), palette = c.u32();
        if (!c.atEnd()) return fail("a pixels record of the wrong length");
        Raster* ra = raster(id);
        const Blob* rows = ra ? blob(pixels) : nullptr;
        const Blob* colours = rows && palette ? blob(palette) : nullptr;
        if (!report.error.empty()) return false;
        RasterRecord& r = ra->record;
        const uint32_t row = rowBytesOf(r);
        if (ra->owner != trace::PixelOwner::Host || !r.pixels || rows->size != size_t(row) * size_t(r.height))
            return fail("the rows of raster " + std::to_string(id) + " do not fit its description");
        // The row number is made a signed type as wide as a pointer, so that a negative stride
        // gives a step back from the last row of the block.
        for (int32_t y = 0; y < r.height; ++y) std::memcpy(r.pixels + intptr_t(y) * r.stride, rows->data + size_t(y) * row, row);
        if (colours) {
            if (colours->size != 768) return fail("a palette that is not 256 entries of 3 bytes");
            // Filled before the pointer is set, since the vector may take new memory when it grows
            // from empty to 768 bytes.
            ra->palette.assign(colours->data, colours->data + 768);
            r.palette = ra->palette.data();
        }
        return true;
    }

    bool materialRecord(Cursor& c) {
        const uint32_t id = c.u32();
        const uint8_t opacity = c.u8(), renderMode = c.u8();
        // Two bytes are read and dropped here, so that the colour after them is read from its own
        // place.
        c.u8();
        c.u8();
        const uint32_t colour = c.u32(), texels = c.u32();
        if (!c.atEnd() || !id) return fail("a material record of the wrong length");
        // A texels id of 0 is a material without a texture. It still gets a zeroed buffer and a
        // descriptor below, and hasTexels is what keeps textured primitives from using it.
        const Blob* b = texels ? blob(texels) : nullptr;
        if (!report.error.empty()) return false;
        if (b && b->size != trace::kTexels128 * 2 && b->size != trace::kTexels16 * 2)
            return fail("a texture of neither 128 x 128 nor 16 x 16 texels");
        auto& slot = host.materials[id];
        if (!slot) slot = std::make_unique<Material>();
        Material& m = *slot;
        m.record.opacity = opacity;
        m.record.renderMode = renderMode;
        m.record.colour = colour;
        // The buffer is cleared at its full size and the blob then fills the front of it. A 16 x
        // 16 texture covers the first 256 texels and the rest stay 0, so a texture coordinate
        // meant for the larger size still lands inside the buffer.
        m.texels.assign(trace::kTexels128, 0);
        m.hasTexels = b != nullptr;
        if (b) std::memcpy(m.texels.data(), b->data, b->size);
        m.descriptor.texels = m.texels.data();
        m.record.texture = &m.descriptor;
        return true;
    }

    // ---- calls -----------------------------------------------------------------------------------

    template <class T> T* entry(uint32_t slot) {
        // Reads the function pointer at a byte offset inside the DeviceRecord. The offset comes
        // from the trace, so only values that matched a known field may get here; call sees to
        // that with its case labels and the list of primitive offsets. An entry that is null here
        // ends the replay instead of being called.
        void* e = *reinterpret_cast<void**>(reinterpret_cast<uint8_t*>(&record()) + slot);
        if (!e) fail("the device has no entry in slot " + std::to_string(slot) + " here, where the host called one");
        return reinterpret_cast<T*>(e);
    }
    template <class Fn> Fn slotFn(uint32_t slot) {
        return reinterpret_cast<Fn>(entry<void>(slot));
    }

    bool readRect(Cursor& c, int32_t r[4], bool& present) {
        // The four numbers are in the record even when the host passed no rectangle, so they are
        // read in both cases; otherwise the fields behind them would be read from the wrong place.
        present = c.u32() != 0;
        for (int i = 0; i < 4; ++i) r[i] = c.i32();
        return c.ok;
    }

    // A rectangle inside the viewport of `camera` (or one that covers nothing).
    // A rectangle of no rows covers nothing; one of no columns still names a row and a pixel.
    bool insideViewport(const int32_t r[4], const CameraRecord& camera, int32_t extra) {
        // Limits the size of the numbers before they are used, even for a rectangle without rows,
        // which is accepted next.
        for (int i = 0; i < 4; ++i)
            if (r[i] < -kMaxExtent || r[i] > kMaxExtent) return false;
        if (r[3] <= 0) return true;
        // The numbers are x, y, width and height. In a viewport of 640 x 480, x 600 with width 40
        // passes because 640 is not more than 640, and width 41 does not. A width of 0 counts as
        // 1, so such a rectangle at x 640 is refused.
        return r[0] >= 0 && r[1] >= 0 && r[2] >= 0 && int64_t(r[0]) + (r[2] ? r[2] : 1) + extra <= camera.width &&
               int64_t(r[1]) + r[3] <= camera.height;
    }

    // The camera a call names, with the frame and depth rasters every camera call reads.
    Camera* callCamera(uint32_t id) {
        Camera* c = find(host.cameras, id, "camera", false);
        if (c && (!c->record.frameBuffer || !c->record.depthRaster)) {
            fail("a camera without its frame-buffer or depth raster");
            return nullptr;
        }
        return c;
    }

    // Primitive and depth-clear records do not name a camera, so what they are checked against is
    // the one between its begin and its end update.
    Camera* updatingCamera() {
        if (!host.updating) {
            fail("a drawing call outside an update");
            return nullptr;
        }
        Camera* c = find(host.cameras, host.updating, "camera", false);
        return c;
    }

    // The frame buffer the device draws the camera's viewport into holds it.
    bool viewportFits(Camera& cam) {
        // The test made at a begin update, on which the drawing calls rely: they are checked only
        // against the viewport, so the viewport itself has to lie inside the frame rows, the
        // RowTable, the size asked for at creation and the DepthBuffer.
        const CameraRecord& c = cam.record;
        Raster* frame = find(host.rasters, cam.frame, "frame buffer", false);
        if (!frame) return false;
        const RasterRecord& r = frame->record;
        // With CameraEveryOtherRow each viewport row takes up two rows of the buffer: an origin of
        // 10 and a height of 200 need (10 + 200) * 2 = 420 rows.
        const int32_t rows = (c.flags & CameraEveryOtherRow) ? 2 : 1;
        // A host-made frame buffer holds 16-bit rows the replay gave it; a device-made one may
        // have its pixels only while it is locked.
        const bool hostRows = c.createFrameBuffer || (frame->owner == trace::PixelOwner::Host && r.pixels &&
                                                      r.bitsPerPixel == 16 && readable(frame));
        // The origins are known not to be negative when the sums are made, and the sums are made
        // in 64 bits, so a huge origin or size from the trace cannot wrap round and appear to fit.
        // The whole height of the frame buffer is held against the RowTable, not just the
        // viewport's part of it.
        if (!cam.created || !hostRows || c.width <= 0 || c.height <= 0 || c.originX < 0 || c.originY < 0 ||
            int64_t(c.originX) + c.width > r.width || (int64_t(c.originY) + c.height) * rows > r.height ||
            r.height > cam.rowTableRows || c.width > cam.createdWidth || c.height > cam.createdHeight)
            return fail("the camera's viewport is not inside a frame buffer the device made or described here");
        if (host.depthOn && (c.width > host.depthWidth || c.height > host.depthHeight))
            return fail("the camera's viewport is larger than the depth buffer the device was asked for");
        if (!record().show && !record().endUpdate) return fail("an update before the device opened");
        return true;
    }

    // A host raster the device is about to read: its description fits the rows the replay holds.
    bool readable(Raster* ra) {
        if (!ra) return fail("no raster where one is needed");
        const RasterRecord& r = ra->record;
        // A raster without pixels passes, as there are no rows to measure. A caller that needs
        // pixels tests for them itself, as the background copy does.
        if (!r.pixels) return true;
        if (ra->owner != trace::PixelOwner::Host || r.pixels < ra->block.data() ||
            r.pixels >= ra->block.data() + ra->block.size())
            return true;  // pixels the device made here, in the shape it gave them
        const uint32_t row = rowBytesOf(r);
        const int64_t stride = r.stride < 0 ? -int64_t(r.stride) : r.stride;
        // The device is given these records by pointer, so the shape is measured again against the
        // bytes the block really has, not taken on from the time the block was made.
        if (!row || stride < row || size_t(stride) * size_t(r.height) > ra->block.size())
            return fail("a raster read in a shape its rows do not have");
        if (r.kind == RasterPalettized && !r.palette) return true;
        return true;
    }

    void frameImage(CameraRecord& camera, host::Image565& image) {
        // Copies the camera's viewport into a packed image of 16-bit pixels. The image is left
        // empty when the camera has no frame buffer or no rows can be had from it, and the frame
        // callback has to allow for that.
        RasterRecord* frame = camera.frameBuffer;
        if (!frame) return;
        // Tells whether a lock was taken here, and the unlock at the end is made only then, so
        // that a lock held by someone else is left in place.
        const bool unlock = trace::lockForReading(record(), frame, (frame->flags & RasterNeedsLock) != 0);
        const trace::ViewportRows rows = trace::viewportRows(camera, *frame, true);
        if (rows.first) {
            image.width = rows.width;
            image.height = rows.height;
            image.pixels.resize(size_t(rows.width) * rows.height);
            // Row by row, because the rows of the frame buffer lie stride bytes apart while the
            // image has no gaps between its rows.
            for (int32_t y = 0; y < rows.height; ++y)
                std::memcpy(&image.pixels[size_t(y) * rows.width], rows.first + intptr_t(y) * rows.stride,
                            size_t(rows.width) * 2);
        }
        if (unlock && record().unlockRaster) record().unlockRaster(frame);
    }

    static std::string hex(uint64_t v) {
        char text[24];
        std::snprintf(text, sizeof text, "%016" PRIX64, v);
        return text;
    }

    bool showCall(Cursor& c) {
        // Hashes and copies the frame before the device's show is called, while the finished frame
        // is still in the buffer; whatever show does to the buffer then has no effect on the
        // comparison. The hashes in the record are only compared when the frame is in range and
        // comparing was asked for.
        const uint32_t id = c.u32();
        int32_t r[4];
        bool present;
        readRect(c, r, present);
        c.u32();
        trace::ShownFrame recorded;
        recorded.frameHash = c.u64();
        recorded.depthHash = c.u64();
        recorded.width = c.i32();
        recorded.height = c.i32();
        if (!c.atEnd()) return fail("a show call of the wrong length");
        Camera* cam = callCamera(id);
        if (!cam) return false;
        if (!present || !insideViewport(r, cam->record, 0)) return fail("a show of a rectangle outside the viewport");
        if (!cam->created) return fail("a show of a camera without a frame buffer");
        // Counted whether or not the frame is in range, so a frame has the same number with and
        // without --frames.
        const int32_t frame = report.frames++;
        const bool inRange = frame >= options.firstFrame && frame <= options.lastFrame;
        if (inRange && options.compare) {
            const trace::ShownFrame replayed = trace::hashShownFrame(record(), cam->record);
            ++report.compared;
            const bool same = replayed.frameHash == recorded.frameHash && replayed.depthHash == recorded.depthHash &&
                              replayed.width == recorded.width && replayed.height == recorded.height;
            if (!same) {
                // The text is made for the first differing frame only; later ones just add to the
                // count.
                if (!report.differing) {
                    char text[512];
                    // The strings made in the argument list are temporaries that live until this
                    // statement ends, which is why their c_str() pointers can be used in it. A
                    // text too long for the buffer is cut off, not written past its end.
                    std::snprintf(text, sizeof text,
                                  "frame %d differs: the show of call %u (byte %zu); frame hash recorded %s, replayed "
                                  "%s; depth hash recorded %s, replayed %s; %d x %d recorded, %d x %d replayed. %s",
                                  frame, report.calls, recordOffset, hex(recorded.frameHash).c_str(),
                                  hex(replayed.frameHash).c_str(), hex(recorded.depthHash).c_str(),
                                  hex(replayed.depthHash).c_str(), recorded.width, recorded.height, replayed.width,
                                  replayed.height,
                                  lastEqualFrame < 0
                                      ? "No frame before it was equal: it arose in calls 0 to this one."
                                      : ("Frame " + std::to_string(lastEqualFrame) + " was equal: it arose in calls " +
                                         std::to_string(callsAtLastEqual) + " to " + std::to_string(report.calls) +
                                         ".")
                                            .c_str());
                    report.firstDifference = text;
                }
                ++report.differing;
            } else if (!report.differing) {
                // No longer moved once a frame has differed. report.calls is still the number of
                // this show, because run counts a call only after it has returned: if frame 4 was
                // equal at call 900 and frame 5 differs at call 1100, the message names calls 900
                // to 1100.
                lastEqualFrame = frame;
                callsAtLastEqual = report.calls;
            }
        }
        if (inRange && options.wantImages && onFrame) {
            host::Image565 image;
            frameImage(cam->record, image);
            onFrame(frame, image);
        }
        auto show = slotFn<ShowFn>(KX_SLOT(show));
        if (!show) return false;
        show(&cam->record, r, nullptr);
        if (inRange) {
            const auto now = std::chrono::steady_clock::now();
            // The clock starts when the first show in range has returned, so rangeSeconds covers
            // one gap fewer than there are shows.
            if (!report.framesInRange++) firstShownAt = now;
            report.rangeSeconds = std::chrono::duration<double>(now - firstShownAt).count();
        }
        // The range includes lastFrame, so the walk stops only after this show was made.
        if (frame >= options.lastFrame) stop = true;
        return true;
    }

    bool initCall(Cursor& c) {
        // A DeviceInit with a record the host had used before keeps all the objects and only
        // offers the device again. A new record, or the first one of a session, starts with empty
        // tables and a fresh engine.
        const uint32_t device = c.u32(), newRecord = c.u32(), version = c.u32();
        if (!c.atEnd() || device > 1) return fail("a DeviceInit call of the wrong shape");
        if (newRecord || !host.engine) {
            // A new DeviceRecord: the records of the old one are kept as the recording host left
            // them (the device may still point at them), and nothing is given back for it.
            for (auto& [id, cam] : host.cameras) host.oldCameras.push_back(std::move(cam));
            for (auto& [id, ra] : host.rasters) host.oldRasters.push_back(std::move(ra));
            for (auto& [id, m] : host.materials) host.oldMaterials.push_back(std::move(m));
            // The moves above leave null pointers under the old ids. Without the clear, a lookup
            // of such an id would return null without recording an error.
            host.cameras.clear();
            host.rasters.clear();
            host.materials.clear();
            // Only the table by id is emptied. liveShadeSets keeps the sets made for the earlier
            // record, so that the end of the session can still destroy them.
            host.shadeSets.clear();
            host.updating = 0;
            // The old engine stays: the device keeps its pointer until the next offer.
            if (host.engine) oldEngines.push_back(std::move(host.engine));
            host.engine = host::makeEngine(version);
        }
        host.engine->instance.device.version = version;
        const DeviceInitFn init = kxdev(device ? "MSWindowsDD" : "MSWindows", nullptr, &host.engine->instance);
        if (!init) return fail("the library does not offer the recorded device on this processor");
        const int32_t result = init(&record());
        // A result of 0 is not an error of the replay. It leaves the host uninitialised, and call
        // then accepts only the few entries a host may use in that state.
        host.initialised = result != 0;
        host.released = false;
        return true;
    }

    bool openCall(Cursor& c, uint32_t slot) {
        // open and probe have records of the same shape and share this handler, but only open
        // changes what the host knows of the device. The first two words are read past and not
        // used.
        c.u32();
        c.u32();
        const int32_t count = c.i32();
        const uint32_t n = c.u32();
        // count is what the host passed and n is how many options the record holds. A positive
        // count has to equal n, unless n is kMaxOptions, the most a record can list.
        if (!c.ok || n > trace::kMaxOptions || (count > 0 && n != uint32_t(count) && n != trace::kMaxOptions))
            return fail("an open call with a bad option list");
        std::vector<OpenOption> options(n ? n : 1);
        for (uint32_t i = 0; i < n; ++i) {
            options[i].code = c.u32();
            options[i].value = c.i32();
        }
        if (!c.atEnd()) return fail("an open call of the wrong length");
        auto open = slotFn<DeviceOpenFn>(slot);
        if (!open) return false;
        // When options are listed their number n is passed as the count, so that the device does
        // not read past a list that was cut short. With none listed, the host's own count goes
        // through with a null pointer.
        const int32_t result = open(&record(), nullptr, n ? int32_t(n) : count, n ? options.data() : nullptr);
        // Only an open that worked when recorded and does not work here is an error, because the
        // calls after it would have no opened device. The result of a probe is not compared.
        if (slot == KX_SLOT(open) && recordedResult == 1 && result != 1)
            return fail("the device does not open here with the options it opened with when recorded");
        if (slot == KX_SLOT(open) && result == 1) host.opened = true;
        if (slot == KX_SLOT(open) && result == 1) {
            // Both start at 0, so a query that writes nothing counts as a no. When both answer,
            // mode 3 is the one named.
            uint32_t mode3 = 0, mode2 = 0;
            record().query(1100, &mode3, 4);
            record().query(1004, &mode2, 4);
            report.notes += "call " + std::to_string(report.calls) + ": the device opened in mode " +
                            std::to_string(mode3 ? 3 : mode2 ? 2 : 0) + "\n";
        }
        return true;
    }

    bool primitiveCall(Cursor& c, uint32_t slot) {
        // Builds a PolygonRecord and its vertices from the record, checks what the device would
        // use as an index or a pointer, and makes the call. The vertices already hold screen
        // positions, so no transform call is needed before it.
        const uint32_t present = c.u32();
        const int32_t reversed = c.i32();
        const uint32_t materialId = c.u32();
        const int32_t red = c.i32(), green = c.i32(), blue = c.i32();
        const uint32_t count = c.u8();
        if (!c.ok || !present) return fail("a primitive call without a polygon");
        // The rest of the record must be exactly the vertices, so the reads in the loop below
        // cannot run out of bytes. The count is a single byte and can be 255 at most.
        if (c.size - c.at != size_t(count) * trace::kVertexBytes) return fail("a primitive call of the wrong length");
        // The two banks have the same layout, so the offset inside the bank says which kind of
        // primitive it is, and those from texturedFlat onward need texels. Choosing the bank with
        // one comparison depends on scenePrimitives lying behind directPrimitives in DeviceRecord.
        const uint32_t inBank = slot >= KX_SLOT(scenePrimitives) ? slot - KX_SLOT(scenePrimitives)
                                                                 : slot - KX_SLOT(directPrimitives);
        const bool textured = inBank >= offsetof(PrimitiveBank, texturedFlat);
        Material* m = find(host.materials, materialId, "material", false);
        if (!m) return false;
        if (textured && !m->hasTexels) return fail("a textured polygon whose material has no texture");
        if (!updatingCamera() || !host.engine->instance.currentCamera)
            return fail("a primitive outside an update or without a current camera");
        // Light levels select LightTable rows: their integer parts lie in 0..31.
        auto lightLevel = [](int32_t v) { return v >= 0 && v < (32 << 16); };
        // The levels carry 16 bits of fraction: 31.5 is 2064384 and passes, while 32 << 16, which
        // is 2097152, is the first value refused.
        if (!lightLevel(red) || !lightLevel(green) || !lightLevel(blue))
            return fail("a face light outside the levels 0 to 31");
        host.vertices.resize(count ? count : 1);
        for (uint32_t i = 0; i < count; ++i) {
            VertexRecord& v = host.vertices[i];
            // The vertices are used again from call to call, so each is reset first. Otherwise
            // fields that the trace does not give would keep values from an earlier polygon.
            v = VertexRecord{};
            v.screenX = c.i32();
            v.screenY = c.i32();
            v.screenZ = c.i32();
            v.vertexRed = c.i32();
            v.vertexGreen = c.i32();
            v.vertexBlue = c.i32();
            v.texU = c.i32();
            v.texV = c.i32();
            v.viewDepth = c.f32();
            v.clipFlags = c.u8();
            if (!lightLevel(v.vertexRed) || !lightLevel(v.vertexGreen) || !lightLevel(v.vertexBlue))
                return fail("a vertex light outside the levels 0 to 31");
        }
        // The record has a variable length, a fixed part followed by one pointer for each vertex.
        // Filling it with zeros gives 0 to the fields that the trace does not hold.
        host.polygonBytes.assign(polygonRecordBytes(count), 0);
        auto* p = reinterpret_cast<PolygonRecord*>(host.polygonBytes.data());
        p->material = &m->record;
        p->lightRed = red;
        p->lightGreen = green;
        p->lightBlue = blue;
        p->count = uint8_t(count);
        // The pointers start at byte 60. With pointers of 4 bytes those of a triangle take up
        // bytes 60 to 71. The vertex vector was brought to its full size before the loop, so the
        // addresses stored here do not move before the call.
        auto** pointers = reinterpret_cast<VertexRecord**>(host.polygonBytes.data() + 60);
        for (uint32_t i = 0; i < count; ++i) pointers[i] = &host.vertices[i];
        auto draw = slotFn<PrimitiveFn>(slot);
        if (!draw) return false;
        draw(p, reversed);
        return true;
    }

    bool transformCall(Cursor& c) {
        // The transformed vertices are dropped: nothing compares them, and primitive calls bring
        // their own screen positions from the trace.
        const int32_t count = c.i32(), mode = c.i32();
        const uint32_t cameraId = c.u32(), matrixBlob = c.u32();
        float matrix[16] = {};
        // A vertex is three floats and one byte of clip flags, which makes the 13 bytes used
        // below. n has to equal a positive count and be 0 for any other, and its limit of 65536
        // keeps the product at 851968 bytes or less.
        const uint32_t n = c.u32();
        if (!c.ok || n > (1u << 16) || (count > 0 && n != uint32_t(count)) || (count <= 0 && n) ||
            c.size - c.at != size_t(n) * 13)
            return fail("a transform call of the wrong shape");
        CameraRecord* camera = cameraRecord(cameraId);
        if (!camera) return false;
        if (!matrixBlob && n) return fail("a transform without a matrix");
        if (matrixBlob) {
            const Blob* m = blob(matrixBlob);
            if (!m) return false;
            if (m->size != 48) return fail("a matrix that is not twelve numbers");
            // The blob leaves out the last number in each group of four: its fourth number goes to
            // element 4, and elements 3, 7, 11 and 15 stay 0. Twelve numbers of 4 bytes give the
            // 48 bytes asked for above.
            static constexpr int kUsed[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
            for (int i = 0; i < 12; ++i) std::memcpy(&matrix[kUsed[i]], m->data + 4 * i, 4);
        }
        std::vector<VertexRecord> v(n ? n : 1);
        for (uint32_t i = 0; i < n; ++i) {
            v[i].objectX = c.f32();
            v[i].objectY = c.f32();
            v[i].objectZ = c.f32();
            v[i].clipFlags = c.u8();
        }
        auto transform = slotFn<TransformVerticesFn>(KX_SLOT(transformVertices));
        if (!transform) return false;
        transform(v.data(), n ? int32_t(n) : count, matrix, camera, mode);
        return true;
    }

    bool controlCall(Cursor& c) {
        // n counts the buffer bytes that the record holds, and size is the number the host passed.
        // Words of the buffer that the record does not give are 0.
        const int32_t code = c.i32(), value = c.i32(), size = c.i32();
        const uint32_t hasBuffer = c.u32(), n = c.u32();
        if (!c.ok || n > 12 || c.size - c.at != n) return fail("a control call of the wrong shape");
        uint32_t buffer[kScratchBytes / 4] = {};
        if (n == 12 && code == 1000) {
            buffer[0] = c.u32();
            buffer[1] = c.u32();
            // The host's buffer has the address of a camera in this word, while the trace has the
            // camera's id. The id is turned into the address of the record rebuilt here, and an id
            // of 0 into null. Copying 4 bytes depends on pointers of that size.
            CameraRecord* camera = cameraRecord(c.u32(), true);
            if (!report.error.empty()) return false;
            std::memcpy(&buffer[2], &camera, 4);
        } else if (n == 4) {
            buffer[0] = c.u32();
        } else if (n) {
            return fail("a control call with a buffer the device does not read");
        }
        auto control = slotFn<DeviceControlFn>(KX_SLOT(control));
        if (!control) return false;
        // The viewport was checked against the DepthBuffer at the begin update, and switching it
        // here would take that buffer away or replace it while drawing goes on.
        if (code == 7 && host.updating) return fail("depth buffering switched inside an update");
        const int32_t result = control(code, value, hasBuffer ? buffer : nullptr, size);
        if (code == 7 && result == 1) {
            // Off frees the DepthBuffer; on (from off) sizes it for the largest frame buffer listed.
            if (!value) {
                host.depthOn = false;
                host.depthWidth = host.depthHeight = 0;
            } else if (!host.depthOn) {
                host.depthOn = true;
                host.depthWidth = host.depthHeight = 0;
                // Width and height are raised separately, so buffers of 640 x 200 and 320 x 480
                // give 640 x 480. Cameras without a frame buffer do not count. The list walked
                // here is the one set by the latest engine record.
                for (CameraRecord* cam = host.engine->instance.cameras; cam; cam = cam->next) {
                    if (!cam->frameBuffer) continue;
                    host.depthWidth = cam->frameBuffer->width > host.depthWidth ? cam->frameBuffer->width : host.depthWidth;
                    host.depthHeight =
                        cam->frameBuffer->height > host.depthHeight ? cam->frameBuffer->height : host.depthHeight;
                }
            }
        }
        return true;
    }

    bool call(Cursor& c) {
        // Sends the record to the code for its entry. Each branch reads the whole record and
        // checks it before it calls the device, and a false result means that fail has already
        // noted the reason. run counts the call only when this returns true.
        const uint32_t slot = c.u32();
        if (!c.ok) return fail("a call record without its entry");
        if (slot == trace::kEntryDeviceInit) return initCall(c);
        // Until a DeviceInit has returned something other than 0, only open, probe, query, control
        // and release go through.
        if (!host.initialised && slot != KX_SLOT(open) && slot != KX_SLOT(probe) && slot != KX_SLOT(query) &&
            slot != KX_SLOT(control) && slot != KX_SLOT(release))
            return fail("a call before the device accepted the host");
        if (!host.engine) return fail("a call before any DeviceInit");
        // Primitive entries are recognised by range, before the switch, since each bank holds a
        // whole group of them. The offset must also be one from the list, so a slot that points
        // into the middle of the bank's other words is not called as a function.
        const bool inDirect = slot >= KX_SLOT(directPrimitives) && slot < KX_SLOT(directPrimitives) + sizeof(PrimitiveBank);
        const bool inScene = slot >= KX_SLOT(scenePrimitives) && slot < KX_SLOT(scenePrimitives) + sizeof(PrimitiveBank);
        if (inDirect || inScene) {
            const uint32_t inBank = slot - (inDirect ? KX_SLOT(directPrimitives) : KX_SLOT(scenePrimitives));
            for (uint32_t offset : kPrimitiveBankOffsets)
                if (offset == inBank) return primitiveCall(c, slot);
            return fail("a call of a word between the primitive entries");
        }
        int32_t r[4];
        bool present = false;
        switch (slot) {
        case KX_SLOT(createFrameBuffer): {
            const uint32_t id = c.u32();
            const int32_t width = c.i32(), height = c.i32();
            if (!c.atEnd()) return fail("a create-frame-buffer call of the wrong length");
            Camera* cam = callCamera(id);
            if (!cam) return false;
            if (width < 1 || height < 1 || width > 4096 || height > 4096)
                return fail("a frame buffer of a size no host asks for");
            if (host.updating == id) return fail("a frame buffer made again inside its camera's update");
            if (cam->created || cam->record.rowTable) return fail("a frame buffer made again for a camera that has one");
            // Without createFrameBuffer the camera is drawn into the host's own raster, so that
            // raster must already have rows of 16 bits and be at least as large as the size asked
            // for.
            if (!cam->record.createFrameBuffer) {
                Raster* frame = find(host.rasters, cam->frame, "frame buffer", false);
                if (!frame) return false;
                if (frame->owner != trace::PixelOwner::Host || frame->record.bitsPerPixel != 16 ||
                    frame->record.width < width || frame->record.height < height)
                    return fail("a host frame buffer without 16-bit rows for its size");
            }
            auto create = slotFn<CreateFrameBufferFn>(slot);
            if (!create) return false;
            // Read before the call, because the device is given the camera and may write to the
            // raster's description.
            const int32_t frameRows = cam->record.frameBuffer ? cam->record.frameBuffer->height : 0;
            const int32_t result = create(&cam->record, width, height);
            cam->created = result == 1;
            cam->createdWidth = width;
            cam->createdHeight = height;
            // For a host's frame buffer that is taller than asked, the table covers the whole
            // raster: 480 rows with 400 asked for give 480. In the other cases it has the rows
            // asked for.
            cam->rowTableRows = !cam->record.createFrameBuffer && frameRows > height ? frameRows : height;
            if (cam->created) {
                Raster* frame = raster(cam->frame, true);
                Raster* depth = raster(cam->depth, true);
                // From here on the device's own description counts, and deviceSet makes later
                // raster records leave it alone. A frame buffer the host made is left out, since
                // the trace goes on describing that one. The depth raster is marked in both cases.
                if (frame && cam->record.createFrameBuffer) frame->deviceSet = true;
                if (depth) depth->deviceSet = true;
            }
            // The known size only grows here, each side for itself; a close or a switch of depth
            // buffering is what sets it back.
            if (cam->created && host.depthOn) {
                host.depthWidth = width > host.depthWidth ? width : host.depthWidth;
                host.depthHeight = height > host.depthHeight ? height : host.depthHeight;
            }
            if (recordedResult == 1 && result != 1)
                return fail("the device does not make here the frame buffer it made when recorded");
            return true;
        }
        // These three entries take a camera and nothing else, so they share one record shape and
        // are called through the same function type. The checks in between belong to one entry
        // each.
        case KX_SLOT(destroyFrameBuffer):
        case KX_SLOT(endUpdate):
        case KX_SLOT(backgroundChanged): {
            const uint32_t id = c.u32();
            if (!c.atEnd()) return fail("a camera call of the wrong length");
            Camera* cam = callCamera(id);
            if (!cam) return false;
            if (slot == KX_SLOT(endUpdate)) {
                if (host.updating != id) return fail("an end update of a camera that is not updating");
                // Cleared before the call is made. run keeps the id from before the call, so that
                // the finished frame can still be compared.
                host.updating = 0;
            }
            if (slot == KX_SLOT(destroyFrameBuffer)) {
                if (host.updating == id) return fail("a frame buffer destroyed inside its update");
                if (!cam->created) return fail("a frame buffer destroyed that the device did not make");
                // Marked before the call, so the clean-up at the end of the session does not go by
                // this flag for a buffer that was already given back.
                cam->created = false;
            }
            auto e = slotFn<DestroyFrameBufferFn>(slot);
            if (!e) return false;
            e(&cam->record);
            if (slot == KX_SLOT(destroyFrameBuffer)) {
                // The rasters are the host's again.
                for (uint32_t r : {cam->frame, cam->depth})
                    if (Raster* ra = raster(r, true)) ra->deviceSet = false;
            }
            return true;
        }
        case KX_SLOT(beginUpdate): {
            const uint32_t id = c.u32();
            c.u32();
            if (!c.atEnd()) return fail("a begin-update call of the wrong length");
            Camera* cam = callCamera(id);
            if (!cam || !viewportFits(*cam)) return false;
            // A second begin update for the camera that is already updating is let through, after
            // its viewport has been tested again. host.updating is set only once the call has
            // returned.
            if (host.updating && host.updating != id) return fail("a begin update inside another camera's update");
            auto begin = slotFn<BeginUpdateFn>(slot);
            if (!begin) return false;
            begin(&cam->record, nullptr);
            host.updating = id;
            return true;
        }
        case KX_SLOT(fillRectangle): {
            const uint32_t id = c.u32();
            readRect(c, r, present);
            if (!c.atEnd()) return fail("a fill call of the wrong length");
            Camera* cam = updatingCamera();
            if (!cam) return false;
            if (id != host.updating || !present || !insideViewport(r, cam->record, 0))
                return fail("a fill outside the updating camera's viewport");
            auto fill = slotFn<FillRectangleFn>(slot);
            if (!fill) return false;
            fill(&cam->record, r);
            return true;
        }
        case KX_SLOT(copyBackground): {
            const uint32_t id = c.u32();
            readRect(c, r, present);
            const int32_t x = c.i32(), y = c.i32();
            if (!c.atEnd()) return fail("a background copy of the wrong length");
            Camera* cam = updatingCamera();
            if (!cam) return false;
            Raster* bg = find(host.rasters, cam->background, "background raster", false);
            if (!bg || !readable(bg)) return false;
            // The source rectangle and the target share one size: a copy of 64 x 32 to x 576, y
            // 448 ends at 640 and 480 and just fits a viewport of that size.
            const int32_t to[4] = {x, y, r[2], r[3]};
            const RasterRecord& b = bg->record;
            // The background is measured only when there are rows and columns to copy, so an empty
            // copy passes even from a background without pixels. A negative source position is
            // refused in both cases.
            if (id != host.updating || !present || !insideViewport(to, cam->record, 0) || r[0] < 0 || r[1] < 0 ||
                (r[2] > 0 && r[3] > 0 && (!b.pixels || b.bitsPerPixel != 16 || int64_t(r[0]) + r[2] > b.width ||
                                          int64_t(r[1]) + r[3] > b.height)))
                return fail("a background copy outside the background or the viewport");
            auto copy = slotFn<CopyBackgroundFn>(slot);
            if (!copy) return false;
            copy(&cam->record, r, x, y);
            return true;
        }
        case KX_SLOT(clearDepth): {
            readRect(c, r, present);
            if (!c.atEnd()) return fail("a depth clear of the wrong length");
            Camera* cam = updatingCamera();
            if (!cam) return false;
            if (!present || !insideViewport(r, cam->record, 0))
                return fail("a depth clear outside the updating camera's viewport");
            auto clear = slotFn<ClearDepthFn>(slot);
            if (!clear) return false;
            clear(r);
            return true;
        }
        case KX_SLOT(show):
            return showCall(c);
        case KX_SLOT(convertRaster): {
            const uint32_t s = c.u32(), d = c.u32(), flags = c.u32();
            if (!c.atEnd()) return fail("a convert call of the wrong length");
            Raster* source = raster(s, true);
            Raster* destination = raster(d, true);
            if (!report.error.empty()) return false;
            if (!source || !destination) return fail("a convert without its source or destination");
            if (!readable(source)) return false;
            if (source->record.pixels && source->owner != trace::PixelOwner::Host)
                return fail("a convert from pixels the trace does not give");
            auto convert = slotFn<ConvertRasterFn>(slot);
            if (!convert) return false;
            const uint8_t* before = destination->record.pixels;
            convert(&source->record, &destination->record, flags);
            // A new address means that the device allocated the destination. Its description is
            // then the device's own, which later raster records must not overwrite, and the
            // address is kept so that a later free can be matched to it. With the address
            // unchanged, the raster stays as the trace describes it.
            if (destination->record.pixels != before) {
                destination->deviceSet = true;
                destination->allocated = destination->record.pixels;
            }
            return true;
        }
        case KX_SLOT(importBitmap):
            // A GDI bitmap of the recording machine: nothing here to import it from.
            ++report.skipped;
            return true;
        // The two entries are called through one function type. Their results are dropped: the
        // recorded result is used only for opening, for creating frame buffers and for shade sets.
        case KX_SLOT(colourToPixel):
        case KX_SLOT(nearestPaletteIndex): {
            const uint32_t has = c.u32();
            uint32_t colour[3];
            for (uint32_t& v : colour) v = c.u32();
            if (!c.atEnd() || !has) return fail("a colour call without a colour");
            auto e = slotFn<ColourToPixelFn>(slot);
            if (!e) return false;
            e(colour);
            return true;
        }
        case KX_SLOT(pixelToColour): {
            const uint32_t pixel = c.u32();
            c.u32();
            if (!c.atEnd()) return fail("a pixel call of the wrong length");
            uint32_t colour[3];
            auto e = slotFn<PixelToColourFn>(slot);
            if (!e) return false;
            e(pixel, colour);
            return true;
        }
        case KX_SLOT(combine): {
            const uint32_t a = c.u32(), b = c.u32();
            if (!c.atEnd()) return fail("a combine call of the wrong length");
            auto e = slotFn<CombineFn>(slot);
            if (!e) return false;
            e(a, b);
            return true;
        }
        case KX_SLOT(release): {
            if (!c.atEnd()) return fail("a release call of the wrong length");
            auto e = slotFn<DeviceReleaseFn>(slot);
            if (!e) return false;
            e();
            // Remembered so that the end of the session does not release the device a second time.
            // A later DeviceInit sets it back.
            host.released = true;
            return true;
        }
        case KX_SLOT(query): {
            const int32_t code = c.i32(), size = c.i32();
            const uint32_t hasOut = c.u32();
            if (!c.atEnd()) return fail("a query call of the wrong length");
            uint32_t out[kScratchBytes / 4] = {};
            auto e = slotFn<DeviceQueryFn>(slot);
            if (!e) return false;
            // The size is cut down to the buffer lent here: a host that asked for 4096 bytes gets
            // 1024, and the device is not told of more room than there is.
            e(code, hasOut ? out : nullptr, size < int32_t(kScratchBytes) ? size : int32_t(kScratchBytes));
            return true;
        }
        case KX_SLOT(control):
            return controlCall(c);
        case KX_SLOT(freePixels):
        case KX_SLOT(lockRaster):
        case KX_SLOT(unlockRaster):
        case KX_SLOT(allocatePixels): {
            const uint32_t id = c.u32();
            if (!c.atEnd()) return fail("a raster call of the wrong length");
            Raster* ra = raster(id);
            if (!ra) return false;
            RasterRecord& rr = ra->record;
            // True when the pixels lie inside the block that the replay itself allocated for this
            // raster.
            const bool hostBlock = rr.pixels && ra->owner == trace::PixelOwner::Host && !ra->block.empty() &&
                                   rr.pixels >= ra->block.data() && rr.pixels < ra->block.data() + ra->block.size();
            if (slot == KX_SLOT(freePixels)) {
                // Only the address the device handed out for this very raster may be freed. A
                // raster without pixels passes, and the entry is called for it as the host did.
                if (hostBlock || (rr.pixels && rr.pixels != ra->allocated))
                    return fail("a free of pixels the device did not allocate");
                auto e = slotFn<FreePixelsFn>(slot);
                if (!e) return false;
                e(&rr);
                rr.pixels = nullptr;  // freed once: a second free of the same pixels does nothing here
                ra->deviceSet = false;
                ra->allocated = nullptr;
                return true;
            }
            const uint8_t* before = rr.pixels;
            if (slot == KX_SLOT(allocatePixels)) {
                if (rr.width < 0 || rr.height < 0 || rr.width > kMaxExtent || rr.height > kMaxExtent)
                    return fail("pixels asked for a raster of a size no host has");
                auto e = slotFn<AllocatePixelsFn>(slot);
                if (!e) return false;
                e(&rr);
                // As with a conversion, a new address marks the raster as described by the device
                // and is noted for the free that should follow.
                if (rr.pixels != before) {
                    ra->deviceSet = true;
                    ra->allocated = rr.pixels;
                }
                return true;
            }
            // A frame buffer that needs a lock has its rows only while it is locked, so it may not
            // be unlocked while its camera is being drawn. Depth rasters are left out of this
            // rule.
            if (host.updating && rr.kind != RasterDepth && rr.kind != RasterDepth3) {
                Camera* cam = find(host.cameras, host.updating, "camera", false);
                if (cam && &rr == cam->record.frameBuffer && slot == KX_SLOT(unlockRaster) &&
                    (rr.flags & RasterNeedsLock))
                    return fail("an unlock of the frame buffer inside its update");
            }
            auto e = slotFn<LockRasterFn>(slot);
            if (!e) return false;
            e(&rr);
            // A lock may give the raster an address of its own, and an unlock may take it away. In
            // both cases the description is the device's from then on.
            if (rr.pixels != before) ra->deviceSet = true;
            return true;
        }
        case KX_SLOT(applyMask): {
            const uint32_t t = c.u32(), m = c.u32();
            if (!c.atEnd()) return fail("a mask call of the wrong length");
            Raster* target = raster(t, true);
            Raster* mask = raster(m, true);
            if (!report.error.empty()) return false;
            // Either raster may be missing, and null is then passed on as the host passed it. The
            // test of the error above has already ruled out an id that is not known.
            if ((target && !readable(target)) || (mask && !readable(mask))) return false;
            auto e = slotFn<ApplyMaskFn>(slot);
            if (!e) return false;
            e(target ? &target->record : nullptr, mask ? &mask->record : nullptr);
            return true;
        }
        case KX_SLOT(setPaletteEntries):
        case KX_SLOT(getPaletteEntries): {
            const int32_t first = c.i32(), count = c.i32();
            const uint32_t has = c.u32(), n = c.u32();
            if (!c.ok || n > kScratchBytes || c.size - c.at != n) return fail("a palette call of the wrong shape");
            uint8_t entries[kScratchBytes] = {};
            if (n) std::memcpy(entries, c.take(n), n);
            // Complete entries are demanded only when the whole range lies in 10 to 245: first 10
            // with count 236 ends at 246 and needs 944 bytes. Ranges that touch the first or the
            // last ten of the 256 entries are not tested here.
            if (slot == KX_SLOT(setPaletteEntries) && has && count > 0 && n != uint32_t(count) * 4 &&
                first >= 10 && int64_t(first) + count <= 246)
                return fail("a palette call without the entries it sets");
            auto e = slotFn<PaletteEntriesFn>(slot);
            if (!e) return false;
            e(first, count, has ? entries : nullptr);
            return true;
        }
        case KX_SLOT(open):
        case KX_SLOT(probe):
            return openCall(c, slot);
        case KX_SLOT(close): {
            const int32_t ignored = c.i32();
            if (!c.atEnd()) return fail("a close call of the wrong length");
            if (host.updating) return fail("a close inside an update");
            auto e = slotFn<DeviceCloseFn>(slot);
            if (!e) return false;
            e(ignored);
            host.opened = false;
            // After a close no camera counts as having a frame buffer, so a begin update is
            // refused until one has been made again.
            for (auto& [id, cam] : host.cameras) cam->created = false;
            host.depthWidth = host.depthHeight = 0;  // the close frees the DepthBuffer
            return true;
        }
        case KX_SLOT(transformVertices):
            return transformCall(c);
        case KX_SLOT(createShadeSet): {
            const uint32_t has = c.u32();
            int32_t colour[3];
            for (int32_t& v : colour) v = c.i32();
            if (!c.atEnd() || !has) return fail("a shade set asked for without a colour");
            auto e = slotFn<CreateShadeSetFn>(slot);
            if (!e) return false;
            ShadeSet* set = e(colour);
            if (set) host.liveShadeSets.push_back(set);
            // Later records name the set by the result it had when recorded, so the set made here
            // is filed under that number. One that was recorded as 0 is kept in liveShadeSets
            // only, for the clean-up.
            if (recordedResult && set) host.shadeSets[recordedResult] = set;
            return true;
        }
        case KX_SLOT(destroyShadeSet):
        case KX_SLOT(selectShadeSet): {
            const uint32_t id = c.u32();
            if (!c.atEnd()) return fail("a shade-set call of the wrong length");
            ShadeSet* set = nullptr;
            if (id) {
                auto found = host.shadeSets.find(id);
                if (found == host.shadeSets.end()) {
                    // A set the device did not make here (or one the host never had): leave it.
                    ++report.skipped;
                    return true;
                }
                set = found->second;
            }
            // Id 0 is passed on as null when it is selected, but there is nothing to destroy under
            // it, so such a destroy is counted as skipped.
            if (slot == KX_SLOT(destroyShadeSet) && !set) {
                ++report.skipped;
                return true;
            }
            auto e = slotFn<SelectShadeSetFn>(slot);
            if (!e) return false;
            e(set);
            if (slot == KX_SLOT(destroyShadeSet)) {
                // The set must leave both lists: a later record could otherwise find it by its id,
                // and the end of the session would destroy it again.
                host.shadeSets.erase(id);
                std::erase(host.liveShadeSets, set);
            }
            return true;
        }
        case KX_SLOT(setFogStart): {
            const float start = c.f32();
            if (!c.atEnd()) return fail("a fog call of the wrong length");
            auto e = slotFn<SetFogStartFn>(slot);
            if (!e) return false;
            e(start);
            return true;
        }
        default:
            return fail("a call of slot " + std::to_string(slot) + ", which holds no entry");
        }
    }

    // The Return record after a call: the result it had when recorded (read before the call is
    // made, so that the replay can compare).
    uint32_t peekResult(size_t next) {
        // The result is the first word of the Return record's body. 0 is returned when the trace
        // ends here or another record follows, which callers take as no recorded result.
        if (next + trace::kRecordHeaderBytes + 4 > size || data[next] != uint8_t(Tag::Return)) return 0;
        return trace::Hasher::loadWord(data + next + trace::kRecordHeaderBytes);
    }

    // An each-call trace's Return holds the updating camera's frame hash after the call: the first call
    // after which the replayed frame differs is named.
    void compareAfterCall(size_t next, uint32_t cameraId, const Cursor& callRecord) {
        // Works only while comparing, and stays silent after the first difference or an error, so
        // the earliest call is the one that is kept.
        if (!options.compare || !report.firstCallDifference.empty() || !report.error.empty()) return;
        // next is never past the end of the trace, as run has checked the record's length, so the
        // subtraction cannot wrap. A Return without a hash is passed over.
        if (size - next < trace::kRecordHeaderBytes + trace::kReturnWithHashBytes ||
            data[next] != uint8_t(Tag::Return) ||
            trace::Hasher::loadWord(data + next + 1) != trace::kReturnWithHashBytes)
            return;
        auto found = host.cameras.find(cameraId);
        if (found == host.cameras.end() || !found->second->created) return;
        // The body is the 4-byte result and then the 8-byte hash, so the cursor starts 4 bytes
        // into it and covers the hash alone.
        Cursor r{data + next + trace::kRecordHeaderBytes + 4, 8};
        const uint64_t frame = r.u64();
        const trace::ShownFrame now = trace::hashShownFrame(record(), found->second->record);
        if (now.frameHash == frame) return;
        Cursor slot{callRecord.data, callRecord.size};
        // The call has already been counted, so its number is one less than the count: the first
        // call of a trace is call 0. The slot is read again from a cursor that still stands at the
        // start of the record.
        report.firstCallDifference = "call " + std::to_string(report.calls - 1) + " (slot " +
                                     std::to_string(slot.u32()) + ", byte " + std::to_string(recordOffset) +
                                     ") is the first after which the frame differs, in frame " +
                                     std::to_string(report.frames);
    }

    // ---- the file --------------------------------------------------------------------------------

    bool startSession(size_t at) {
        if (size - at < trace::kHeaderBytes || std::memcmp(data + at, trace::kMagic, sizeof trace::kMagic) != 0)
            return fail("not the start of a trace session");
        const uint32_t version = trace::Hasher::loadWord(data + at + 8);
        if (version != trace::kVersion)
            return fail("a trace of format version " + std::to_string(version) + "; this replayer reads version " +
                        std::to_string(trace::kVersion));
        // A header can follow a session that has no End record. The earlier session is closed
        // first, since its objects belong to the library as it is loaded now, and they have to go
        // back before load is called again.
        endSession();
        kxdev = library.load();
        if (!kxdev) return fail("the library could not be loaded");
        loaded = true;
        ++report.sessions;
        return true;
    }

    // What a host gives back when its trace stops early or moves to another DeviceRecord: the
    // update ended, the frame buffers destroyed, the pixels the device allocated freed.
    void releaseHostObjects() {
        // Runs after errors as well as after a normal end, so it reads the entries straight from
        // the record and passes over those that are null; slotFn would record a new error for
        // them. The order goes from the inside out: update, frame buffers, pixels, shade sets,
        // close, release.
        if (!host.engine || !host.initialised) return;
        DeviceRecord& r = record();
        if (host.updating && r.endUpdate) r.endUpdate(&host.cameras[host.updating]->record);
        host.updating = 0;
        for (auto& [id, cam] : host.cameras)
            if ((cam->created || cam->record.rowTable) && r.destroyFrameBuffer) r.destroyFrameBuffer(&cam->record);
        // Pixels are freed only when the raster still has the address the device gave it. A
        // replayed free sets that address to null, so the same pixels are not freed twice.
        for (auto& [id, ra] : host.rasters)
            if (ra->allocated && ra->record.pixels == ra->allocated && r.freePixels) r.freePixels(&ra->record);
        for (ShadeSet* set : host.liveShadeSets)
            if (r.destroyShadeSet) r.destroyShadeSet(set);
        host.liveShadeSets.clear();
        host.shadeSets.clear();
        if (host.opened && r.close) r.close(0);
        host.opened = false;
        if (!host.released && r.release) r.release();
        host.released = true;
    }

    void endSession() {
        // Does nothing when no library is loaded, so it can be called from a new header, from an
        // End record and again at the end of the walk.
        if (!loaded) return;
        // The library last: its state points into the host's records.
        releaseHostObjects();
        library.unload();
        // The records are freed only now that the library has been unloaded. The report and the
        // blobs belong to the whole trace and are kept.
        host = Host{};
        oldEngines.clear();
        loaded = false;
    }

    // A session without its End record: the host stopped before it unloaded the library.
    void unfinished(size_t start, size_t end) {
        report.notes += "the session from byte " + std::to_string(start) + " stops at byte " + std::to_string(end) +
                        " without its end record: the host crashed or ended without unloading the library\n";
    }

    void run() {
        // Each turn of the loop deals with one session header or one record. at moves forward in
        // every turn that goes on, and an error or a stop ends the loop at its condition.
        size_t at = 0, sessionStart = 0;
        bool inSession = false;
        while (!stop && report.error.empty()) {
            recordOffset = at;
            // The trace may end in the middle of a session. That is noted, but it is no error:
            // what was replayed up to here still counts.
            if (at == size) {
                if (inSession) unfinished(sessionStart, at);
                break;
            }
            const bool header = size - at >= sizeof trace::kMagic &&
                                std::memcmp(data + at, trace::kMagic, sizeof trace::kMagic) == 0;
            // Outside a session only a header can come next. Inside one, a zero byte or a new
            // header in the place of a tag shows that the session broke off there.
            if (!inSession || data[at] == 0 || header) {
                if (inSession) unfinished(sessionStart, at);
                inSession = false;
                // Zero bytes after a session are what a crashed host may leave; a session follows.
                while (at < size && data[at] == 0) ++at;
                if (at == size) break;
                sessionStart = at;
                // Moved past the zero bytes, so that an error in the header names the byte where
                // the header should begin.
                recordOffset = at;
                if (!startSession(at)) break;
                at += trace::kHeaderBytes;
                inSession = true;
                continue;
            }
            if (size - at < trace::kRecordHeaderBytes) {
                fail("the trace ends inside a record header (truncated)");
                break;
            }
            const Tag tag = Tag(data[at]);
            const uint32_t length = trace::Hasher::loadWord(data + at + 1);
            // The length comes from the trace and is held against what is left of it. Adding it to
            // the position first could wrap in 32 bits for a length near 4294967295, and the
            // record would then appear to fit.
            if (length > size - at - trace::kRecordHeaderBytes) {
                fail("a record of " + std::to_string(length) + " bytes runs past the end of the trace (truncated)");
                break;
            }
            // The cursor covers this record alone, so a handler that reads too far runs out of
            // bytes and does not go on into the next record.
            Cursor c{data + at + trace::kRecordHeaderBytes, length};
            const size_t next = at + trace::kRecordHeaderBytes + length;
            if (pending && tag != Tag::Return) {
                fail("a call without its result");
                break;
            }
            switch (tag) {
            case Tag::Blob: blobRecord(c); break;
            case Tag::Engine: engineRecord(c); break;
            case Tag::Camera: cameraRecordOf(c); break;
            case Tag::Raster: rasterRecordOf(c); break;
            case Tag::Pixels: pixelsRecord(c); break;
            case Tag::Material: materialRecord(c); break;
            case Tag::Call: {
                pendingOffset = at;
                if (next == size || data[next] == 0) {
                    // The host stopped inside this call: it crashed or was ended there.
                    Cursor s{c.data, c.size};
                    report.notes += "the session ends inside call " + std::to_string(report.calls) + " (slot " +
                                    std::to_string(s.u32()) + ", byte " + std::to_string(at) +
                                    "): the host stopped there, so it is not replayed\n";
                    at = next;
                    unfinished(sessionStart, at);
                    inSession = false;
                    continue;
                }
                recordedResult = peekResult(next);
                // An end update sets host.updating to 0. With the id from before the call, the
                // frame can still be compared after the last call of its update.
                const uint32_t updatingBefore = host.updating;
                // A copy taken before the handlers move the cursor on, from which the slot can be
                // read again for the message.
                const Cursor callCursor = c;
                if (call(c)) {
                    // Counted after the call has returned, so while a call is running report.calls
                    // is its own number.
                    ++report.calls;
                    compareAfterCall(next, host.updating ? host.updating : updatingBefore, callCursor);
                }
                pending = true;
                break;
            }
            // Only the place and the length are checked here. The result and the hash were read
            // when the call was replayed.
            case Tag::Return:
                if (!pending || (length != trace::kReturnBytes && length != trace::kReturnWithHashBytes))
                    fail("a result without its call");
                pending = false;
                break;
            case Tag::End:
                if (length != 4) fail("an end record of the wrong length");
                inSession = false;
                // The library is unloaded here, at the place where the recording host unloaded it.
                // A further session in the same trace loads it again.
                endSession();
                break;
            default:
                fail("an unknown record tag " + std::to_string(int(tag)));
                break;
            }
            at = next;
        }
        // After a stop, the Return of the last show has not been read, so a pending call is only
        // an error when the walk was not ended on purpose.
        if (pending && report.error.empty() && !stop) fail("the trace ends after a call without its result");
        // Reached after an error too, so a bad trace still gives back what the device made and
        // unloads the library before the report is returned.
        endSession();
    }
};

}  // namespace

Report replayTrace(const uint8_t* data, size_t size, const Library& library, const Options& options,
                   const std::function<void(int32_t, const host::Image565&)>& onFrame) {
    Replay replay(data, size, library, options, onFrame);
    // Told apart here because the loop in run would reach the end of an empty trace at once and
    // report nothing wrong.
    if (!size) replay.fail("the trace is empty");
    else replay.run();
    if (replay.report.skipped)
        replay.report.notes += std::to_string(replay.report.skipped) +
                               " calls could not be made here (GDI bitmap imports, shade sets the device did not make)\n";
    return replay.report;
}

}  // namespace replay
