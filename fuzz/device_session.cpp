/*
 * Brackets each fuzz input between freshDevice and finishDevice through one file-wide session, so
 * inputs must run one after another. A failed requirement prints its message and aborts, which the
 * fuzzer records as a crash.
 */
#include "fuzz/device_session.h"

#include <cstdio>
#include <cstdlib>

#include "kxdev.h"
#include "open_option.h"
#include "tests/support/device_session.h"

namespace fuzz {
namespace {
kxtest::DeviceSession session;  // the engine is the caller's; the session keeps what the end checks
}

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

std::unique_ptr<host::Engine> freshDevice(const sim::MachineConfig& config) {
    session = kxtest::startDeviceSession(config);
    // Only the engine moves out; the rest of the session stays here for finishDevice.
    return std::move(session.engine);
}

DeviceRecord* openDibSectionDevice(host::Engine& engine) {
    DeviceRecord* record = engine.record();
    record->version = kHostVersion;
    DeviceInitFn init = _kxdev("MSWindows", nullptr, &engine.instance);
    require(init && init(record) == 1, "the device did not initialise");
    OpenOption dibSection[] = {{1007, 0}};
    require(record->open(record, nullptr, 1, dibSection) == 1, "the device did not open");
    return record;
}

std::unique_ptr<host::Polygon> polygonOf(MaterialRecord* material, std::vector<VertexRecord> vertices) {
    auto polygon = host::makePolygon(material, {});
    // Counted before the move below empties the parameter.
    const uint32_t count = static_cast<uint32_t>(vertices.size());
    polygon->vertices = std::move(vertices);
    polygon->bytes.assign(polygonRecordBytes(count), 0);
    PolygonRecord* p = polygon->record();
    p->material = material;
    // The field keeps one byte, so callers pass at most 255 vertices; 256 would be stored as 0.
    p->count = static_cast<uint8_t>(count);
    auto** pointers = reinterpret_cast<VertexRecord**>(polygon->bytes.data() + 60);
    // The pointers aim into the polygon's own vector, so growing it later would leave them
    // dangling.
    for (uint32_t i = 0; i < count; ++i) pointers[i] = &polygon->vertices[i];
    return polygon;
}

void finishDevice(bool attemptedOpen) {
    const std::string left = kxtest::endDeviceSession(session, attemptedOpen);
    require(left.empty(), left.c_str());
}

}  // namespace fuzz
