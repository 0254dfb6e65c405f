// The LogTable and the ExpTable of the dithered perspective rasterizers: averaged log2 of a
// mantissa in 0.8 fixed point, and about 2^24 × 2^(-j/256) at signed index j.
#include <cmath>

#include "entry/host_services.h"
#include "raster/raster_layer.h"

namespace kx {
namespace {

uint8_t logTableData[512];  // entries 0..255 stay 0

constexpr int32_t kExpMiddle = 8192;  // entries below the middle pointer

void fillLogTable() {
    for (int32_t i = 256; i < 512; ++i) {
        const double mean = 256.0 * (std::log2(i / 256.0) + std::log2((i + 1) / 256.0)) / 2.0;
        logTableData[i] = static_cast<uint8_t>(mean);
    }
}

// Indices 7936..8191 are not written.
void fillExpTable(int32_t* middle) {
    for (int32_t m = -31; m <= 31; ++m) {
        for (int32_t k = 1; k <= 256; ++k) {
            const double mean = 16777216.0 * (std::exp2(k / 256.0) + std::exp2((k - 1) / 256.0)) / 2.0;
            const int32_t v = static_cast<int32_t>(mean);
            middle[256 * m - k] = m > 0 ? v >> m : static_cast<int32_t>(static_cast<uint32_t>(v) << -m);
        }
    }
}

}  // namespace

void FillMathTables(int32_t* expMiddle) {
    fillLogTable();
    raster.LogTable = logTableData;
    fillExpTable(expMiddle);
}

int32_t BuildMathTables() {
    fillLogTable();
    raster.LogTable = logTableData;
    if (!raster.ExpTable) {
        auto* block = static_cast<int32_t*>(hostAllocate(kExpTableBytes));
        if (!block) return 0;
        raster.ExpTable = block + kExpMiddle;
    }
    fillExpTable(raster.ExpTable);
    return 1;
}

void ReleaseMathTables() {
    if (!raster.ExpTable) return;
    hostRelease(raster.ExpTable - kExpMiddle);
    raster.ExpTable = nullptr;
}

}  // namespace kx
