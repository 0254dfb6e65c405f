// Shared pieces of the textured-rasterizer tests: drawing one triangle through an entry, seeded
// random textures and triangles, and the fog globals.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "entry/entry_state.h"
#include "host/engine_host.h"
#include "rasterizers/member_table.h"
#include "perspective/x87.h"
#include "tests/raster_test_frame.h"

namespace kxtest {

// Draws the polygon's first three vertices as one triangle through `entry`.
inline void drawTriangle(kx::TriangleRasterizer entry, host::Polygon& polygon) {
    entry(polygon.record(), &polygon.vertices[0], &polygon.vertices[1], &polygon.vertices[2]);
}

// The entry of a member (its portable-lane twin) by name.
inline kx::TriangleRasterizer namedEntry(std::string_view name) {
    return kx::memberEntry(static_cast<kx::MemberId>(kx::memberIndex(name)));
}
inline kx::TriangleRasterizer namedReferenceEntry(std::string_view name) {
    return kx::memberReferenceEntry(static_cast<kx::MemberId>(kx::memberIndex(name)));
}

// A texture of one texel value everywhere.
inline std::unique_ptr<host::Material> solidTexture(int32_t size, uint16_t texel, uint8_t renderMode = 0,
                                                    uint8_t opacity = 255) {
    auto m = host::makeTexturedMaterial(size, [](int32_t, int32_t) -> uint16_t { return 1; }, renderMode, opacity);
    for (auto& t : m->texels) t = texel;
    return m;
}

// A texture whose texel (u, v) encodes its position: red = u, green = v (bits 6-10), blue = 1.
inline uint16_t positionTexel(int32_t u, int32_t v) {
    return static_cast<uint16_t>(((u & 31) << 11) | ((v & 31) << 6) | 1);
}

// Random texels, about one in eight transparent.
inline std::unique_ptr<host::Material> randomTexture(std::mt19937& rng, int32_t size, uint8_t renderMode,
                                                     uint8_t opacity) {
    auto m = host::makeTexturedMaterial(size, positionTexel, renderMode, opacity);
    for (auto& t : m->texels) t = (rng() & 7) == 0 ? 0 : static_cast<uint16_t>(rng() | 1);
    return m;
}

// A random triangle inside a width × height frame, in either orientation, with texture
// coordinates in -3 .. 3 repeats, depth 1 .. 200, light 0 .. 31.99 and camera depth 1 .. 120.
inline std::vector<host::VertexPlacement> randomTriangle(std::mt19937& rng, int32_t width, int32_t height) {
    std::uniform_real_distribution<double> x(0, width), y(0, height), uv(-3, 3), z(1, 200), light(0, 31.99),
        depth(1, 120);
    std::vector<host::VertexPlacement> v(3);
    for (auto& s : v) {
        s.x = x(rng), s.y = y(rng), s.z = z(rng), s.u = uv(rng), s.v = uv(rng);
        s.red = light(rng), s.green = light(rng), s.blue = light(rng);
        s.viewDepth = static_cast<float>(depth(rng));
    }
    return v;
}

// Two frames with the same random pixels and depths (0..219, so that equal depths occur).
inline void fillTwinFrames(std::mt19937& rng, TestFrame& a, TestFrame& b) {
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            a.pixelRef(x, y) = b.pixelRef(x, y) = static_cast<uint16_t>(rng());
            a.depthRef(x, y) = b.depthRef(x, y) = static_cast<uint16_t>(rng() % 220);
        }
}

// The polygon's first three vertices drawn through `entry` into a and through `reference` into
// b, in both vertex orders (a b c, then a c b). `around(draw)` runs each pair of draws, for a
// test that sets up the processor around them.
template <class Around>
inline void drawTwins(kx::TriangleRasterizer entry, kx::TriangleRasterizer reference, host::Polygon& polygon,
                      TestFrame& a, TestFrame& b, Around around) {
    for (int order = 0; order < 2; ++order) {
        VertexRecord* v = polygon.vertices.data();
        VertexRecord* second = order ? &v[2] : &v[1];
        VertexRecord* third = order ? &v[1] : &v[2];
        around([&] {
            a.install();
            entry(polygon.record(), &v[0], second, third);
            b.install();
            reference(polygon.record(), &v[0], second, third);
        });
    }
}
inline void drawTwins(kx::TriangleRasterizer entry, kx::TriangleRasterizer reference, host::Polygon& polygon,
                      TestFrame& a, TestFrame& b) {
    drawTwins(entry, reference, polygon, a, b, [](auto draw) { draw(); });
}

// How many frame words differ between two copies of a frame.
inline int64_t changedWords(const std::vector<uint16_t>& before, const std::vector<uint16_t>& after) {
    int64_t changed = 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) changed += before[i] != after[i];
    return changed;
}

// Fog of colour levels (red, green, blue) from `start` to the far distance of a host camera that
// the device takes as the current one.
struct FogScene {
    std::unique_ptr<host::Engine> engine = host::makeEngine();
    std::unique_ptr<host::Camera> camera = host::makeCamera(64, 64, 0);
    FogScene(int32_t red, int32_t green, int32_t blue, float start = 10.0f, float far = 100.0f) {
        camera->record.farDistance = far;
        host::setCameraList(*engine, {camera.get()});
        kx::engine = &engine->instance;
        kx::raster.fogStart = start;
        kx::raster.fogScale = 1.0f / (far - start);
        kx::raster.fogFar = far;
        kx::raster.fogRed = red, kx::raster.fogGreen = green, kx::raster.fogBlue = blue;
        kx::raster.fogOn = (red | green | blue) != 0;
    }
    ~FogScene() {
        kx::engine = nullptr;
        kx::raster.fogStart = kx::raster.fogScale = kx::raster.fogFar = 0.0f;
        kx::raster.fogRed = kx::raster.fogGreen = kx::raster.fogBlue = kx::raster.fogOn = 0;
    }
};

// Processor states a host may leave: x87 precision 64, 53 and 24 bits (rounding to nearest, and
// once toward zero), and MXCSR flushing denormals to zero (FTZ and DAZ) or rounding down. The
// members must not inherit any of them.
struct HostState {
    uint16_t control;
    uint32_t mxcsr;
};
constexpr HostState kHostStates[] = {
    {0x037F, 0x1F80}, {0x027F, 0x1F80}, {0x007F, 0x1F80}, {0x0C7F, 0x1F80},
    {0x027F, 0x9FC0}, {0x037F, 0x3F80}, {0x007F, 0xBFC0},
};
template <class Draw>
void asHost(const HostState& h, Draw&& draw) {
    const uint16_t control = kx::x87::controlWord();
    const uint32_t mxcsr = kx::x87::mxcsr();
    kx::x87::loadControlWord(h.control);
    kx::x87::loadMxcsr(h.mxcsr);
    draw();
    const uint16_t controlAfter = kx::x87::controlWord();
    const uint32_t mxcsrAfter = kx::x87::mxcsr();
    kx::x87::loadControlWord(control);
    kx::x87::loadMxcsr(mxcsr);
    EXPECT_EQ(controlAfter, h.control);
    EXPECT_EQ(mxcsrAfter & ~0x3Fu, h.mxcsr & ~0x3Fu);  // the exception flags are the arithmetic's
}

}  // namespace kxtest
