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
#include "raster/dither_seeds.h"
#include "raster/raster_layer.h"
#include "raster/raster_state.h"
#include "rasterizers/triangle_model.h"

namespace bench {

// A width × height frame and DepthBuffer, both 16-byte aligned, with fog from 10 to the far
// distance 100 in a grey-blue fog colour. Only one may be alive at a time: it owns the globals.
struct BenchFrame {
    int32_t width, height;
    std::vector<uint16_t> pixels;
    std::vector<uint16_t> depth;
    std::vector<uint8_t*> rows;
    std::vector<int32_t> reciprocal = std::vector<int32_t>(65 * 32, 0);
    std::vector<uint8_t> lightBlock = std::vector<uint8_t>(3072 + 256, 0);
    std::vector<int32_t> expTable = std::vector<int32_t>(16384);
    std::unique_ptr<host::Engine> engine = host::makeEngine();
    std::unique_ptr<host::Camera> camera;

    BenchFrame(int32_t frameWidth, int32_t frameHeight)
        : width(frameWidth), height(frameHeight), pixels(size_t(frameWidth) * frameHeight + 16, 0x2104),
          depth(size_t(frameWidth) * frameHeight + 8, 0), camera(host::makeCamera(frameWidth, frameHeight, 0)) {
        uint16_t* base = aligned(pixels.data());
        for (int32_t y = 0; y < height; ++y) rows.push_back(reinterpret_cast<uint8_t*>(base + y * width));
        for (int32_t r = 0; r <= 64; ++r)
            for (int32_t j = 1; j <= 31; ++j) reciprocal[32 * r + j] = ((r - 32) * 65536) / j;
        uint8_t* table = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(lightBlock.data()) & ~uintptr_t(255)) + 256);
        for (int sub = 0; sub < 3; ++sub)
            for (int level = 0; level < 32; ++level)
                for (int c = 0; c < 32; ++c) table[1024 * sub + 32 * level + c] = static_cast<uint8_t>(c * level / 31);
        kx::raster.ReciprocalTable = reciprocal.data();
        kx::raster.LightTable = table;
        kx::raster.frameStride = width * 2;
        kx::raster.RowTable = rows.data();
        kx::raster.ClipLimitX = width << 16;
        kx::raster.ClipLimitY = height << 16;
        kx::raster.RasterizerMask = 13;
        kx::raster.columnDitherBase = kx::ColumnDitherSeeds + 3;
        kx::raster.rowDitherBase = kx::RowDitherSeeds + 5;
        kx::raster.columnDitherAltBase = kx::ColumnDitherSeedsAlt + 3;
        kx::FillMathTables(expTable.data() + 8192);
        kx::raster.ExpTable = expTable.data() + 8192;
        kx::depthBuffer = {aligned(depth.data()), width * 2, height};
        camera->record.farDistance = 100.0f;
        camera->record.backgroundPixel = 0x18E3;
        host::setCameraList(*engine, {camera.get()});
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
