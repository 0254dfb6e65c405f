// One installer of the raster globals for the tests and the benchmarks: the tables the renderers
// read besides the frame (ReciprocalTable, a LightTable, LogTable and ExpTable), built from their
// definitions, and a frame, its RowTable and its DepthBuffer put where the renderers look.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/depth_buffer.h"
#include "raster/dither_seeds.h"
#include "raster/raster_layer.h"
#include "raster/raster_state.h"

namespace kxtest {

// Light row L maps component c to (c × L) / 31: row 31 is the identity, row 0 black.
inline uint8_t testLight(int32_t level, int32_t component) { return static_cast<uint8_t>(component * level / 31); }

struct RasterTables {
    std::vector<int32_t> reciprocal = std::vector<int32_t>(65 * 32, 0);
    std::vector<uint8_t> lightBlock = std::vector<uint8_t>(3072 + 256, 0);
    std::vector<int32_t> expTable = std::vector<int32_t>(16384);

    RasterTables() {
        for (int32_t r = 0; r <= 64; ++r)
            for (int32_t j = 1; j <= 31; ++j) reciprocal[32 * r + j] = ((r - 32) * 65536) / j;
        uint8_t* table = lightTable();
        for (int32_t sub = 0; sub < 3; ++sub)
            for (int32_t level = 0; level < 32; ++level)
                for (int32_t c = 0; c < 32; ++c) table[1024 * sub + 32 * level + c] = testLight(level, c);
    }
    // The LightTable, on a 256-byte boundary inside its block.
    uint8_t* lightTable() {
        auto p = reinterpret_cast<uintptr_t>(lightBlock.data());
        return reinterpret_cast<uint8_t*>((p & ~uintptr_t(255)) + 256);
    }
};

// The frame the renderers draw into: its RowTable, stride and size, its DepthBuffer, and where the
// dither bases start in their seed tables.
struct RasterTarget {
    uint8_t** rows;
    int32_t frameStride;  // bytes
    int32_t width, height;
    uint16_t* depth;
    int32_t depthStride;  // bytes
    int32_t ditherColumn = 0, ditherRow = 0;
};

inline void installRasterGlobals(RasterTables& tables, const RasterTarget& target) {
    kx::raster.ReciprocalTable = tables.reciprocal.data();
    kx::raster.LightTable = tables.lightTable();
    kx::raster.frameStride = target.frameStride;
    kx::raster.RowTable = target.rows;
    kx::raster.ClipLimitX = target.width * 65536;
    kx::raster.ClipLimitY = target.height * 65536;
    kx::raster.columnDitherBase = kx::ColumnDitherSeeds + target.ditherColumn;
    kx::raster.rowDitherBase = kx::RowDitherSeeds + target.ditherRow;
    kx::raster.columnDitherAltBase = kx::ColumnDitherSeedsAlt + target.ditherColumn;
    kx::FillMathTables(tables.expTable.data() + 8192);
    kx::raster.ExpTable = tables.expTable.data() + 8192;
    kx::depthBuffer.base = target.depth;
    kx::depthBuffer.stride = target.depthStride;
    kx::depthBuffer.rows = target.height;
}

}  // namespace kxtest
