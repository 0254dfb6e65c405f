// RasterRecord: host images, textures, frame buffers and depth rasters.
#pragma once

#include "kx_abi.h"

struct PresentRecord;

enum RasterKind : uint32_t { RasterPalettized = 1, RasterDirect = 2, RasterDepth3 = 3, RasterDepth = 4 };

// Raster flag bits (offset 64).
inline constexpr uint32_t RasterWritten = 1u << 0;     // the device has written the pixels
inline constexpr uint32_t RasterNeedsLock = 1u << 1;   // lock (644) before, unlock (648) after access
inline constexpr uint32_t RasterUnavailable = 1u << 2; // DirectDraw: the surface cannot be used
inline constexpr uint32_t RasterRowsMoved = 1u << 3;   // rows must be rebuilt

struct RasterRecord {
    uint32_t kind;               // 0: RasterKind
    uint32_t bitsPerPixel;       // 4: bits of the stored pixels; 0 = not yet described
    uint32_t redMask;            // 8
    uint32_t greenMask;          // 12
    uint32_t blueMask;           // 16
    uint32_t alphaMask;          // 20
    uint8_t* pixels;             // 24: first byte of row 0
    int32_t width;               // 28
    int32_t height;              // 32
    uint32_t depth;              // 36: depth in bits as the host asked for it (8, 15, 16, 24, 32)
    int32_t stride;              // 40: signed row stride in bytes
    PresentRecord* present;      // 44: presentation data of a device-made frame buffer
    uint32_t hostWord48;
    uint8_t* palette;            // 52: 256 entries of red, green, blue
    uint32_t hostWords56[2];
    uint32_t flags;              // 64
};

KX_AT(RasterRecord, kind, 0);
KX_AT(RasterRecord, bitsPerPixel, 4);
KX_AT(RasterRecord, redMask, 8);
KX_AT(RasterRecord, greenMask, 12);
KX_AT(RasterRecord, blueMask, 16);
KX_AT(RasterRecord, alphaMask, 20);
KX_AT(RasterRecord, pixels, 24);
KX_AT(RasterRecord, width, 28);
KX_AT(RasterRecord, height, 32);
KX_AT(RasterRecord, depth, 36);
KX_AT(RasterRecord, stride, 40);
KX_AT(RasterRecord, present, 44);
KX_AT(RasterRecord, palette, 52);
KX_AT(RasterRecord, flags, 64);
static_assert(sizeof(RasterRecord) == 68);
