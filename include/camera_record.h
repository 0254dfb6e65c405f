// CameraRecord: the host's camera, with the fields the device reads and writes.
#pragma once

#include "kx_abi.h"

struct RasterRecord;

// Camera flag bits (offset 552).
inline constexpr uint32_t CameraRebuildRows = 1u << 1;  // rows must be rebuilt
inline constexpr uint32_t CameraEveryOtherRow = 1u << 2; // use every second row (stride doubled)

// Projection word (offset 536): bit 1 removes perspective-correct texturing.
inline constexpr uint32_t ProjectionPerspective = 1;
inline constexpr uint32_t ProjectionParallel = 2;

struct CameraRecord {
    CameraRecord* next;            // 0: next camera of the host's list
    uint8_t hostData4[80];
    int32_t windowX;               // 84: viewport origin on screen (bits 0..2: dither phase)
    int32_t windowY;               // 88
    int32_t width;                 // 92: viewport width in pixels
    int32_t height;                // 96: viewport height in pixels
    int32_t originX;               // 100: viewport origin in the frame buffer
    int32_t originY;               // 104
    float xScale;                  // 108: screen units per unit of x/z, 16.16 factor included
    float yScale;                  // 112
    float nearDistance;            // 116
    float farDistance;             // 120
    uint8_t hostData124[8];
    float depthOffset;             // 132: D0
    float depthScale;              // 136: Ds
    uint8_t hostData140[12];
    uint32_t backgroundPixel;      // 152: low 16 bits are the background pixel
    uint32_t hostWord156;
    RasterRecord* background;      // 160: background raster copied by entry 40
    uint8_t hostData164[92];
    RasterRecord* frameBuffer;     // 256
    RasterRecord* depthRaster;     // 260
    void* deviceHandle;            // 264: memory DC (GDI) or surface (DirectDraw)
    uint32_t createFrameBuffer;    // 268: non-zero when the device makes the frame buffer
    uint8_t hostData272[264];
    uint32_t projection;           // 536: low byte 1 perspective, 2 parallel
    uint32_t hostWord540;
    uint8_t** rowTable;            // 544: first pixel of each viewport row
    uint32_t hostWord548;
    uint32_t flags;                // 552
};

KX_AT(CameraRecord, next, 0);
KX_AT(CameraRecord, windowX, 84);
KX_AT(CameraRecord, windowY, 88);
KX_AT(CameraRecord, width, 92);
KX_AT(CameraRecord, height, 96);
KX_AT(CameraRecord, originX, 100);
KX_AT(CameraRecord, originY, 104);
KX_AT(CameraRecord, xScale, 108);
KX_AT(CameraRecord, yScale, 112);
KX_AT(CameraRecord, nearDistance, 116);
KX_AT(CameraRecord, farDistance, 120);
KX_AT(CameraRecord, depthOffset, 132);
KX_AT(CameraRecord, depthScale, 136);
KX_AT(CameraRecord, backgroundPixel, 152);
KX_AT(CameraRecord, background, 160);
KX_AT(CameraRecord, frameBuffer, 256);
KX_AT(CameraRecord, depthRaster, 260);
KX_AT(CameraRecord, deviceHandle, 264);
KX_AT(CameraRecord, createFrameBuffer, 268);
KX_AT(CameraRecord, projection, 536);
KX_AT(CameraRecord, rowTable, 544);
KX_AT(CameraRecord, flags, 552);
static_assert(sizeof(CameraRecord) == 556);
