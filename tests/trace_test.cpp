// Session traces (docs/trace.md): a small host session recorded through the diagnostic twin
// (loaded afresh with KXMMXDEV_TRACE set) and replayed through the shipped library. Every shown
// frame replays equal; a change to one polygon makes exactly its frame differ and is named; a trace
// cut anywhere or with a blob byte changed ends the replay with a message at the right byte and
// never a crash; a host that crashes inside the device leaves a trace of every call before; a trace
// with the frame hashed after each call names the call after which a replay first differs; the
// shipped library writes no trace.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/engine_host.h"
#include "kxdev.h"
#include "open_option.h"
#include "replay/replayer.h"
#include "support/fresh_library.h"
#include "trace/trace_format.h"
#include "trace/trace_variable.h"

namespace {

using kxtest::readFileBytes;
using kxtest::tempPath;

uint16_t checker(int32_t u, int32_t v) { return ((u / 8 + v / 8) & 1) ? 0xF800 : 0x07FF; }

void* KX_CDECL crashingAllocate(uint32_t) {
    std::abort();
}
void* KX_CDECL crashingAllocateZeroed(uint32_t, uint32_t) {
    std::abort();
}
void* KX_CDECL crashingReallocate(void*, uint32_t) {
    std::abort();
}

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr int kFrames = 3;

// The host session: open with DIB sections, a shade set and fog, one camera, kFrames frames of a
// fill, a depth clear, textured, solid, translucent (deferred) and line primitives on both banks,
// each frame shown. `crashInFrame` >= 0 ends the process with a fault inside the device in that
// frame, inside the device's call, as a host whose services fail that way does.
void hostSession(const kxtest::FreshLibrary& library, int crashInFrame = -1) {
    auto engine = host::makeEngine();
    DeviceRecord& r = engine->instance.device;
    ASSERT_TRUE(kxtest::startDevice(library.kxdev(), *engine));
    OpenOption options[] = {{1007, 0}};
    ASSERT_EQ(r.open(&r, nullptr, 1, options), 1);
    const int32_t shade[3] = {0x8000, 0x9000, 0xC000};
    ShadeSet* set = r.createShadeSet(shade);
    ASSERT_NE(set, nullptr);
    r.selectShadeSet(set);
    r.setFogStart(10.0f);

    auto camera = host::makeCamera(kWidth, kHeight);
    camera->record.backgroundPixel = 0x1234;
    host::setCameraList(*engine, {camera.get()});
    ASSERT_EQ(r.createFrameBuffer(&camera->record, kWidth, kHeight), 1);
    auto textured = host::makeTexturedMaterial(128, checker, RenderLit);
    auto small = host::makeTexturedMaterial(16, checker, RenderLit | RenderSmallTexture);
    auto solid = host::makeMaterial(0x7C1F);
    auto glass = host::makeMaterial(0x03FF, 0, 128);
    const int32_t all[4] = {0, 0, kWidth, kHeight};
    for (int frame = 0; frame < kFrames; ++frame) {
        const double s = frame * 3.0;
        r.beginUpdate(&camera->record, nullptr);
        r.fillRectangle(&camera->record, all);
        r.clearDepth(all);
        // Counter-clockwise on the screen, as the rasterizers draw them.
        auto a = host::makePolygon(&textured->record, {{2 + s, 2, 100, 0, 0, 20, 20, 20},
                                                       {20 + s, 40, 100, 1, 2, 20, 20, 20},
                                                       {40 + s, 6, 100, 2, 0, 20, 20, 20}});
        r.scenePrimitives.texturedSmooth(a->record(), 0);
        auto b = host::makePolygon(&small->record, {{30, 10 + s, 200, 0, 0}, {50, 44, 200, 1, 1}, {60, 12 + s, 200, 1, 0}});
        r.scenePrimitives.texturedFlat(b->record(), 0);
        auto c = host::makePolygon(&solid->record, {{5, 30, 150}, {15, 46, 150}, {25, 28 + s, 150}});
        r.scenePrimitives.solidFlat(c->record(), 0);
        auto d = host::makePolygon(&glass->record, {{10, 10, 300}, {30, 30 + s, 300}, {50, 14, 300}});
        r.scenePrimitives.solidFlatTranslucent(d->record(), 0);
        if (frame == crashInFrame) {
            // The host's memory services fault: the process dies inside the device's call.
            engine->instance.allocate = crashingAllocate;
            engine->instance.allocateZeroed = crashingAllocateZeroed;
            engine->instance.reallocate = crashingReallocate;
            auto second = host::makeCamera(32, 32);
            r.createFrameBuffer(&second->record, 32, 32);
        }
        auto e = host::makePolygon(&solid->record, {{1, 1 + s, 0}, {60, 40, 0}, {62, 2, 0}});
        r.directPrimitives.polylineFlat(e->record(), 0);
        r.endUpdate(&camera->record);
        r.show(&camera->record, all, nullptr);
    }
    r.destroyFrameBuffer(&camera->record);
    r.destroyShadeSet(set);
    r.close(0);
    r.release();
}

// Runs the session through a fresh copy of `libraryPath` loaded with the variable naming `trace`.
void sessionWithVariable(const char* libraryPath, const std::filesystem::path& trace, int crashInFrame = -1,
                         bool eachCall = false) {
    kxtest::FreshLibrary::Variables variables = {{trace::kTraceVariable, trace.string()}};
    if (eachCall) variables.push_back({trace::kTraceEachCallVariable, "1"});
    const kxtest::FreshLibrary library(libraryPath, "kx_trace_library.so", variables);
    ASSERT_NE(library.handle(), nullptr) << library.error();
    hostSession(library, crashInFrame);
}

// Records the session through the twin into `trace`.
void record(const std::filesystem::path& trace, int crashInFrame = -1) {
    sessionWithVariable(KX_DIAGNOSTIC_LIBRARY_PATH, trace, crashInFrame);
}

// Replays through a fresh copy of the shipped library.
replay::Report replayBytes(const std::vector<uint8_t>& bytes, bool compare = true) {
    std::optional<kxtest::FreshLibrary> library;
    replay::Library lib;
    lib.load = [&]() -> replay::KxdevFn {
        library.emplace(KX_LIBRARY_PATH, "kx_trace_shipped.so");
        return library->kxdev();
    };
    lib.unload = [&] { library.reset(); };
    replay::Options options;
    options.compare = compare;
    return replay::replayTrace(bytes.data(), bytes.size(), lib, options, {});
}

// The records of a trace: offset, tag and payload length of each, in order.
struct RecordAt {
    size_t offset;
    trace::Tag tag;
    uint32_t length;
};
std::vector<RecordAt> recordsOf(const std::vector<uint8_t>& bytes) {
    std::vector<RecordAt> records;
    for (size_t at = trace::kHeaderBytes; at + trace::kRecordHeaderBytes <= bytes.size();) {
        const uint32_t length = trace::Hasher::loadWord(&bytes[at + 1]);
        records.push_back({at, trace::Tag(bytes[at]), length});
        at += trace::kRecordHeaderBytes + length;
    }
    return records;
}

uint32_t callSlot(const std::vector<uint8_t>& bytes, const RecordAt& r) {
    return trace::Hasher::loadWord(&bytes[r.offset + trace::kRecordHeaderBytes]);
}

class Trace : public testing::Test {
protected:
    static void SetUpTestSuite() {
        path = new std::filesystem::path(tempPath("kx_session.trace"));
        std::filesystem::remove(*path);
        record(*path);
        bytes = new std::vector<uint8_t>(readFileBytes(*path));
    }
    static void TearDownTestSuite() {
        std::filesystem::remove(*path);
        delete path;
        delete bytes;
    }
    static std::filesystem::path* path;
    static std::vector<uint8_t>* bytes;
};
std::filesystem::path* Trace::path = nullptr;
std::vector<uint8_t>* Trace::bytes = nullptr;

TEST_F(Trace, EveryShownFrameReplaysEqualThroughTheShippedLibrary) {
    ASSERT_GT(bytes->size(), trace::kHeaderBytes);
    ASSERT_EQ(std::memcmp(bytes->data(), trace::kMagic, 8), 0);
    const std::vector<RecordAt> records = recordsOf(*bytes);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().tag, trace::Tag::End) << "a session that unloads the library ends cleanly";
    // The 128 x 128 texture is stored once, though three frames draw with it.
    size_t bigBlobs = 0;
    for (const RecordAt& r : records) bigBlobs += r.tag == trace::Tag::Blob && r.length == 12 + 128 * 128 * 2;
    EXPECT_EQ(bigBlobs, 1u);

    const replay::Report report = replayBytes(*bytes);
    EXPECT_EQ(report.error, "") << "at byte " << report.errorOffset;
    EXPECT_EQ(report.frames, kFrames);
    EXPECT_EQ(report.compared, kFrames);
    EXPECT_EQ(report.differing, 0) << report.firstDifference;
    EXPECT_NE(report.notes.find("opened in mode 2"), std::string::npos) << report.notes;
}

// Moves the first vertex of frame 1's first polygon one pixel to the right; returns the index of
// its call among the trace's calls, or -1.
int moveAVertexOfFrameOne(std::vector<uint8_t>& trace) {
    int shows = 0, calls = 0;
    for (const RecordAt& r : recordsOf(trace)) {
        if (r.tag != trace::Tag::Call) continue;
        const uint32_t slot = callSlot(trace, r);
        if (slot == offsetof(DeviceRecord, show)) ++shows;
        if (shows == 1 && slot == offsetof(DeviceRecord, scenePrimitives.texturedSmooth)) {
            // After the slot: present, reversed, material, three lights, the count; then screenX.
            trace[r.offset + trace::kRecordHeaderBytes + 4 + 24 + 1 + 2] += 1;
            return calls;
        }
        ++calls;
    }
    return -1;
}

TEST_F(Trace, AMovedVertexMakesItsFrameDifferAndIsNamed) {
    std::vector<uint8_t> changed = *bytes;
    ASSERT_GE(moveAVertexOfFrameOne(changed), 0);
    const replay::Report report = replayBytes(changed);
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.differing, 1);
    EXPECT_NE(report.firstDifference.find("frame 1 differs"), std::string::npos) << report.firstDifference;
    EXPECT_NE(report.firstDifference.find("Frame 0 was equal"), std::string::npos) << report.firstDifference;
}

TEST(TraceOfEachCall, NamesTheFirstCallAfterWhichTheFrameDiffers) {
    const std::filesystem::path path = tempPath("kx_each_call.trace");
    std::filesystem::remove(path);
    sessionWithVariable(KX_DIAGNOSTIC_LIBRARY_PATH, path, -1, true);
    std::vector<uint8_t> bytes = readFileBytes(path);
    std::filesystem::remove(path);
    const replay::Report same = replayBytes(bytes);
    EXPECT_EQ(same.error, "");
    EXPECT_EQ(same.firstCallDifference, "") << "every call's frame replays equal";
    EXPECT_EQ(same.compared, kFrames);

    const int moved = moveAVertexOfFrameOne(bytes);
    ASSERT_GE(moved, 0);
    const replay::Report report = replayBytes(bytes);
    const std::string slot = std::to_string(offsetof(DeviceRecord, scenePrimitives.texturedSmooth));
    EXPECT_EQ(report.firstCallDifference.rfind("call " + std::to_string(moved) + " (slot " + slot + ",", 0), 0u)
        << report.firstCallDifference;
    EXPECT_NE(report.firstCallDifference.find("in frame 1"), std::string::npos) << report.firstCallDifference;
    EXPECT_EQ(report.differing, 1);
}

TEST_F(Trace, ACutTraceReplaysWhatItHoldsAndNamesWhereItStops) {
    const std::vector<RecordAt> records = recordsOf(*bytes);
    // Cut inside every record (a byte after its start) and right after every call record.
    for (size_t i = 0; i < records.size(); i += 1) {
        const RecordAt& r = records[i];
        std::vector<uint8_t> inside(bytes->begin(), bytes->begin() + r.offset + 3);
        const replay::Report cut = replayBytes(inside);
        ASSERT_NE(cut.error.find("truncated"), std::string::npos) << "cut at " << r.offset + 3 << ": " << cut.error;
        EXPECT_EQ(cut.errorOffset, r.offset);
        EXPECT_EQ(cut.differing, 0) << cut.firstDifference;
        if (r.tag == trace::Tag::Call) {
            std::vector<uint8_t> after(bytes->begin(), bytes->begin() + r.offset + trace::kRecordHeaderBytes + r.length);
            const replay::Report stopped = replayBytes(after);
            EXPECT_EQ(stopped.error, "") << "cut after the call at " << r.offset;
            EXPECT_NE(stopped.notes.find("ends inside call"), std::string::npos) << stopped.notes;
            EXPECT_EQ(stopped.differing, 0);
        }
    }
}

TEST_F(Trace, AChangedBlobByteIsRefusedAtItsRecord) {
    for (const RecordAt& r : recordsOf(*bytes)) {
        if (r.tag != trace::Tag::Blob) continue;
        std::vector<uint8_t> changed = *bytes;
        changed[r.offset + r.length] ^= 0x40;
        const replay::Report report = replayBytes(changed);
        EXPECT_NE(report.error.find("does not match its hash"), std::string::npos) << report.error;
        EXPECT_EQ(report.errorOffset, r.offset);
        return;
    }
    FAIL() << "no blob in the trace";
}

TEST_F(Trace, OddTracesEndWithAMessageNotACrash) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> version = *bytes;
    version[8] = 9;
    std::vector<uint8_t> unknownTag = *bytes;
    unknownTag[trace::kHeaderBytes] = 'X';
    std::vector<uint8_t> longLength = *bytes;
    longLength[trace::kHeaderBytes + 4] = 0x7F;
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"not a trace", {'h', 'e', 'l', 'l', 'o'}, "not the start"},
        {"another version", version, "version 9"},
        {"an unknown tag", unknownTag, "unknown record tag"},
        {"a length past the end", longLength, "runs past the end"},
    };
    for (const Case& c : cases) {
        const replay::Report report = replayBytes(c.bytes);
        EXPECT_NE(report.error.find(c.message), std::string::npos) << c.what << ": " << report.error;
    }
}

TEST(TraceOfACrash, AHostThatCrashesInsideTheDeviceLeavesEveryCallBefore) {
    const std::filesystem::path path = tempPath("kx_crash.trace");
    std::filesystem::remove(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        record(path, 2);
        _exit(0);  // not reached: the device faults in frame 2
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child died with its copy of the library loaded: the copy is removed here.
    std::filesystem::remove(std::filesystem::temp_directory_path() / ("kx_trace_library.so-" + std::to_string(child)));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the host was meant to crash";
    const std::vector<uint8_t> bytes = readFileBytes(path);
    std::filesystem::remove(path);
    const replay::Report report = replayBytes(bytes);
    EXPECT_EQ(report.error, "") << "at byte " << report.errorOffset;
    EXPECT_EQ(report.compared, 2) << "the two frames shown before the crash";
    EXPECT_EQ(report.differing, 0) << report.firstDifference;
    const std::string slot = std::to_string(offsetof(DeviceRecord, createFrameBuffer));
    EXPECT_NE(report.notes.find("ends inside call"), std::string::npos) << report.notes;
    EXPECT_NE(report.notes.find("(slot " + slot), std::string::npos) << report.notes;
}

TEST(TraceOfTheShippedLibrary, TheShippedLibraryWritesNoTrace) {
    const std::filesystem::path path = tempPath("kx_shipped.trace");
    std::filesystem::remove(path);
    sessionWithVariable(KX_LIBRARY_PATH, path);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
