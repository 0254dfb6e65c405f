// What both benchmark programs draw into and measure with: the frame, the DepthBuffer and the
// tables the renderers read, installed into the raster globals; the counter of the pixels a
// triangle's spans cover; and the texels of the benchmark textures.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camera_record.h"
#include "entry/entry_state.h"
#include "host/engine_host.h"
#include "raster/depth_buffer.h"
#include "raster/raster_layer.h"
#include "raster/raster_state.h"
#include "rasterizers/triangle_model.h"
#include "tests/support/raster_globals.h"

namespace bench {

// A width × height frame and DepthBuffer, both 16-byte aligned, with fog from 10 to the far
// distance 100 in a grey-blue fog colour. It installs the globals when made; a frame that outlives
// another (which installed its own) installs them again before it draws.
struct BenchFrame {
    int32_t width, height;
    std::vector<uint16_t> pixels;
    std::vector<uint16_t> depth;
    std::vector<uint8_t*> rows;
    kxtest::RasterTables tables;
    std::unique_ptr<host::Engine> engine = host::makeEngine();
    std::unique_ptr<host::Camera> camera;

    BenchFrame(int32_t frameWidth, int32_t frameHeight)
        : width(frameWidth), height(frameHeight), pixels(size_t(frameWidth) * frameHeight + 16, 0x2104),
          depth(size_t(frameWidth) * frameHeight + 8, 0), camera(host::makeCamera(frameWidth, frameHeight, 0)) {
        uint16_t* base = aligned(pixels.data());
        for (int32_t y = 0; y < height; ++y) rows.push_back(reinterpret_cast<uint8_t*>(base + y * width));
        camera->record.farDistance = 100.0f;
        camera->record.backgroundPixel = 0x18E3;
        host::setCameraList(*engine, {camera.get()});
        install();
    }

    void install() {
        kxtest::installRasterGlobals(tables, {rows.data(), width * 2, width, height, aligned(depth.data()), width * 2, 3, 5});
        kx::raster.RasterizerMask = 13;
        kx::engine = &engine->instance;
        kx::raster.fogStart = 10.0f;
        kx::raster.fogScale = 1.0f / 90.0f;
        kx::raster.fogFar = 100.0f;
        kx::raster.fogRed = 12, kx::raster.fogGreen = 14, kx::raster.fogBlue = 20, kx::raster.fogOn = 1;
    }

    uint8_t* frameBytes() const { return rows[0]; }
    size_t frameSize() const { return size_t(width) * height * 2; }

  private:
    static uint16_t* aligned(uint16_t* p) {
        while (reinterpret_cast<uintptr_t>(p) & 15) ++p;
        return p;
    }
};

// A family whose spans only count their pixels, walked by the device's own triangle walk.
inline uint64_t coverageCount = 0;
struct CountSpan {
    static void span(kx::SpanState&, int32_t first, int32_t end) { coverageCount += uint64_t(end - first); }
};
using CoverageFamily = kx::SpanOnlyFamily<CountSpan>;

// The pixels the spans of a triangle cover (0 when it faces away or falls outside the frame).
inline uint64_t coveredPixels(host::Polygon& triangle) {
    coverageCount = 0;
    VertexRecord* v = triangle.vertices.data();
    kx::rasterizeTriangle<CoverageFamily>(triangle.record(), &v[0], &v[1], &v[2]);
    return coverageCount;
}

// The benchmark textures' texels: a coloured weave with a few transparent texels (value 0).
inline uint16_t benchTexel(int32_t u, int32_t v) {
    if (((u ^ v) & 15) == 3) return 0;
    return static_cast<uint16_t>(((u * 7) & 31) << 11 | ((v * 5) & 31) << 6 | ((u + v) & 31) | 0x0841);
}

}  // namespace bench
