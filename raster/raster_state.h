// The raster layer's globals: the tables every renderer reads and the per-camera state published
// at each camera begin-update. The raster layer (installation, begin update, shade sets) writes
// them; renderers and span routines only read them.
#pragma once

#include "kx_abi.h"

struct DeviceRecord;

namespace kx {

struct RasterLayer {
    uint32_t frameBufferDepth = 0;      // bits per pixel passed at installation
    DeviceRecord* record = nullptr;     // the record the layer was installed into
    int32_t* ReciprocalTable = nullptr; // 65 × 32 entries (d × 65536) / j, d = -32..32, j = 1..31
    uint8_t* LightTable = nullptr;      // current LightTable, 256-byte aligned: red, green, blue × 1024
    void* defaultLightBlock = nullptr;  // block of the default LightTable (freed at release)
    uint8_t* defaultLightTable = nullptr;
    void* eightBitColourBlock = nullptr;// 8-bit colour table block (only for an 8-bit frame buffer)
    uint8_t* eightBitColourTable = nullptr;  // its aligned address
    uint8_t* LogTable = nullptr;        // 512 bytes, entries 256..511 filled
    int32_t* ExpTable = nullptr;        // addressed from its middle: index -8192..8191

    // Per camera, from one begin update to the next.
    int32_t frameStride = 0;            // signed bytes from one frame row to the next
    uint8_t** RowTable = nullptr;       // first pixel of each viewport row
    int32_t ClipLimitX = 0;             // viewport width × 65536
    int32_t ClipLimitY = 0;             // viewport height × 65536
    uint32_t RasterizerMask = 15;       // 13 or 15
    const uint32_t* columnDitherBase = nullptr;     // ColumnDitherSeeds + (camera x AND 7)
    const uint32_t* rowDitherBase = nullptr;        // RowDitherSeeds + (camera y AND 7)
    const uint32_t* columnDitherAltBase = nullptr;  // ColumnDitherSeedsAlt + (camera x AND 7): right-to-left spans

    // Fog.
    float fogStart = 0.0f;
    float fogScale = 0.0f;              // 1 / (far - fogStart)
    float fogFar = 0.0f;                // far distance of the current camera at begin update
    int32_t fogRed = 0, fogGreen = 0, fogBlue = 0;  // fog colour levels 0..31
    int32_t fogOn = 0;

    // LightTable build parameters, kept across opens.
    int32_t lightShaping = 0;
    float lightThreshold = 0.75f;
};

inline RasterLayer raster;

// ReciprocalTable entry (d × 65536) / j for d = -32..32 and j = 1..31: row d + 32, column j.
inline int32_t reciprocalEntry(int32_t d, int32_t j) { return raster.ReciprocalTable[32 * (d + 32) + j]; }

}  // namespace kx
