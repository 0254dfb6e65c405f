// PresentRecord: what the device keeps for each frame buffer it made itself, hung on the
// frame-buffer RasterRecord (offset 44). Host memory, 40 bytes.
#pragma once

#include "kx_abi.h"
#include "platform/platform.h"

struct PresentRecord {
    plat::DC dc;                    // memory context holding the bitmap
    uint8_t* bits;                  // first byte of the bitmap's pixel memory (its bottom row)
    plat::BitmapInfo* bitmapInfo;   // header and masks, host memory
    plat::Bitmap bitmap;            // the DIB section
    plat::GdiObject previousObject; // what dc held before the bitmap was selected
    int32_t stretchWidth;           // destination size of stretched output; -1: no stretching
    int32_t stretchHeight;
    uint32_t reserved[2];           // 0
    plat::DDSurface surface;        // DirectDraw presentation only
};

KX_AT(PresentRecord, dc, 0);
KX_AT(PresentRecord, bits, 4);
KX_AT(PresentRecord, bitmapInfo, 8);
KX_AT(PresentRecord, bitmap, 12);
KX_AT(PresentRecord, previousObject, 16);
KX_AT(PresentRecord, stretchWidth, 20);
KX_AT(PresentRecord, stretchHeight, 24);
KX_AT(PresentRecord, reserved, 28);
KX_AT(PresentRecord, surface, 36);
static_assert(sizeof(PresentRecord) == 40);

inline constexpr int32_t kNoStretch = -1;
